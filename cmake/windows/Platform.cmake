# SPDX-License-Identifier: MIT
# The Windows build (the windows preset, cross-compiled with MinGW-w64): the
# Windows files of the platform layer, and every program in one folder,
# bin/, beside the DLLs it needs, as the zip holds them, so the tests run
# what users get.
target_sources(plumero_platform PRIVATE
  platform/AskSaveNameWindows.cpp
  platform/DisplayWindows.cpp
  platform/FramePositionWindows.cpp
  platform/NativePathWindows.cpp
  platform/SaveFileWindows.cpp)
# The Unicode (W) forms of the system's calls; windows.h without its min and
# max macros.
target_compile_definitions(plumero_platform PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
# The save's security calls (advapi32); libssp again after the library, for
# a program whose own code pulls none of it in first.
target_link_libraries(plumero_platform PRIVATE ole32 uuid shell32 advapi32 -l:libssp.a)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# The checked string and memory functions (cmake/Hardening.cmake) live in
# GCC's libssp on MinGW: linked in, so no libssp DLL needs shipping.
link_libraries(-l:libssp.a)
