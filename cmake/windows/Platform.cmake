# SPDX-License-Identifier: MIT
# The Windows build (the windows preset, cross-compiled with MinGW-w64):
# every program in one folder, bin/, beside the DLLs it needs, as the zip
# holds them, so the tests run what users get. The Windows files of each part
# are chosen in that part's own CMakeLists.txt.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# The checked string and memory functions (cmake/Hardening.cmake) live in
# GCC's libssp on MinGW: linked in, so no libssp DLL needs shipping.
link_libraries(-l:libssp.a)
