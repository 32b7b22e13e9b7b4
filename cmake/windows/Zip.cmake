# SPDX-License-Identifier: MIT
# The Windows build's product: build-windows/plumero-<version>-windows-x86_64.zip,
# one folder that runs as it is unzipped, with nothing installed:
#
#   plumero.exe, plumero-replay.exe     the programs
#   Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll
#   platforms/qwindows.dll              the Windows desktop
#   platforms/qoffscreen.dll            plumero-replay's off-screen window
#   styles/qwindowsvistastyle.dll       the system's look
#   libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll   MinGW's runtime
#   LICENSE.txt, README.txt             ours, and how to run it
#   licenses/                           Qt's and MinGW's runtime licences
#
# Programs and libraries are stripped. The same DLLs are copied beside the
# build's own programs in bin/, so that the tests run them as users get them.
#
# The same sources give the same zip and MSI, byte for byte: every date in
# them (the PE header's, which strip stamps; the zip's; the MSI's) is
# PLUMERO_SOURCE_DATE_EPOCH, the SOURCE_DATE_EPOCH of the configure's
# environment, or else the time of the checkout's last commit; files go in
# a fixed order with fixed permissions (make-zip.py).
set_target_properties(plumero PROPERTIES WIN32_EXECUTABLE ON) # no console window

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE libwinpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(dll ${libstdcxx} ${libgcc} ${libwinpthread})
  if(NOT IS_ABSOLUTE ${dll} OR NOT EXISTS ${dll})
    message(FATAL_ERROR "MinGW's runtime DLL ${dll} not found")
  endif()
endforeach()

# (file in the zip, where it comes from), in the zip's order.
set(runtime
  Qt6Core.dll $<TARGET_FILE:Qt6::Core>
  Qt6Gui.dll $<TARGET_FILE:Qt6::Gui>
  Qt6Widgets.dll $<TARGET_FILE:Qt6::Widgets>
  libgcc_s_seh-1.dll ${libgcc}
  libstdc++-6.dll ${libstdcxx}
  libwinpthread-1.dll ${libwinpthread}
  platforms/qoffscreen.dll $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>
  platforms/qwindows.dll $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
  styles/qwindowsvistastyle.dll $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)
set(licences
  licenses/GPL-3.0.txt /usr/share/common-licenses/GPL-3
  licenses/LGPL-3.0.txt /usr/share/common-licenses/LGPL-3
  licenses/MinGW-w64-runtime.txt /usr/share/doc/mingw-w64-common/copyright
  licenses/GCC-runtime.txt /usr/share/doc/gcc-mingw-w64-base/copyright
  licenses/Qt.txt /usr/share/doc/libqt6core6/copyright)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600) # not a checkout: 2026-01-01
  endif()
endif()
set(PLUMERO_SOURCE_DATE_EPOCH ${epoch} CACHE STRING
    "The one date in the zip and the MSI, in seconds since 1970 (SOURCE_DATE_EPOCH)")
set(strip ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PLUMERO_SOURCE_DATE_EPOCH} ${CMAKE_STRIP})

# Signing (sign.sh), when a certificate is given: our two programs in the zip
# and the MSI, and the programs in it. Without one nothing is signed and
# nothing else changes.
set(PLUMERO_SIGN_CERT "" CACHE FILEPATH
    "A code signing certificate (PEM, with its chain) for the programs and the MSI")
set(PLUMERO_SIGN_KEY "" CACHE FILEPATH
    "The certificate's private key (PEM); PLUMERO_SIGN_PASSWORD in the environment unlocks it")
set(sign)
if(PLUMERO_SIGN_CERT OR PLUMERO_SIGN_KEY)
  if(NOT EXISTS "${PLUMERO_SIGN_CERT}" OR NOT EXISTS "${PLUMERO_SIGN_KEY}")
    message(FATAL_ERROR "Signing needs both PLUMERO_SIGN_CERT and PLUMERO_SIGN_KEY, as files")
  endif()
  find_program(PLUMERO_OSSLSIGNCODE osslsigncode REQUIRED)
  set(sign ${CMAKE_CURRENT_LIST_DIR}/sign.sh ${PLUMERO_SIGN_CERT} ${PLUMERO_SIGN_KEY}
      ${PLUMERO_SOURCE_DATE_EPOCH})
endif()

set(bin ${PROJECT_BINARY_DIR}/bin)
set(name plumero-${PROJECT_VERSION}-windows-x86_64)
set(stage ${PROJECT_BINARY_DIR}/zip/${name})
set(zip ${PROJECT_BINARY_DIR}/${name}.zip)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.txt.in ${PROJECT_BINARY_DIR}/zip/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
  COPYONLY)

set(deploy COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/platforms ${bin}/styles)
set(pack
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/platforms ${stage}/styles ${stage}/licenses
  COMMAND ${strip} -o ${stage}/plumero.exe $<TARGET_FILE:plumero>
  COMMAND ${strip} -o ${stage}/plumero-replay.exe $<TARGET_FILE:plumero-replay>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/zip/README.txt ${PROJECT_BINARY_DIR}/zip/LICENSE.txt ${stage})
if(sign)
  list(APPEND pack COMMAND ${sign} ${stage}/plumero.exe ${stage}/plumero-replay.exe)
endif()
set(sources)
set(msi_file_list plumero.exe plumero-replay.exe README.txt LICENSE.txt)
while(runtime)
  list(POP_FRONT runtime file source)
  list(APPEND deploy COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${bin}/${file})
  list(APPEND pack COMMAND ${strip} -o ${stage}/${file} ${source})
  list(APPEND sources ${source})
  list(APPEND msi_file_list ${file})
endwhile()
while(licences)
  list(POP_FRONT licences file source)
  list(APPEND pack COMMAND ${CMAKE_COMMAND} -E copy ${source} ${stage}/${file})
  list(APPEND sources ${source})
  list(APPEND msi_file_list ${file})
endwhile()

# The DLLs beside the programs in bin/, for every build.
add_custom_target(windows_runtime ALL ${deploy}
  COMMENT "Copying Qt's and MinGW's DLLs into bin/" VERBATIM)

# The zip (make-zip.py): its files named one by one, in the order above.
add_custom_command(OUTPUT ${zip}
  ${pack}
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make-zip.py ${zip} ${stage}
          ${PLUMERO_SOURCE_DATE_EPOCH} ${msi_file_list}
  DEPENDS plumero plumero-replay ${sources} ${CMAKE_CURRENT_LIST_DIR}/make-zip.py
          ${PROJECT_BINARY_DIR}/zip/README.txt
          ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
  COMMENT "Packing ${name}.zip" VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${zip})

include(${CMAKE_CURRENT_LIST_DIR}/Msi.cmake)
