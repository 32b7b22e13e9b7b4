# SPDX-License-Identifier: MIT
# The installer, build-windows/plumero-<version>-windows-x86_64.msi, made by
# Debian's wixl from the files the zip holds: installed for every user into
# Program Files\pLuMeRo, with a Start menu shortcut and an entry in Apps &
# features (version, publisher, icon). A later version replaces an earlier
# one (one upgrade code for every version); removal leaves nothing behind.
#
# Its codes are derived from the version, never drawn at random, so the same
# sources give the same MSI. Included by Zip.cmake, which sets the file list.
find_program(PLUMERO_WIXL wixl REQUIRED)

# Never to change: Windows knows every version of pLuMeRo by it.
set(PLUMERO_UPGRADE_CODE 7E1C6A52-3B8E-4F0D-9A51-2C4D6E8F1A37)
set(msi_namespace 5B0C1F1E-6A0B-4E44-93B5-8F3A2B7C9D10)

# plumero_msi(OUT VERSION): an MSI of the staged files that says it is
# VERSION; the tests build an older one to upgrade from.
function(plumero_msi out version)
  string(UUID msi_product_code NAMESPACE ${msi_namespace} NAME "product ${version}" TYPE SHA1 UPPER)
  string(UUID msi_package_code NAMESPACE ${msi_namespace} NAME "package ${version}" TYPE SHA1 UPPER)
  set(msi_version ${version})
  set(msi_upgrade_code ${PLUMERO_UPGRADE_CODE})
  set(msi_publisher ${PLUMERO_PUBLISHER})
  # Each file a component of its own, in its folder, keyed by its path.
  set(msi_files "")
  set(msi_refs "")
  foreach(folder "" platforms styles licenses)
    set(entries "")
    foreach(file ${msi_file_list})
      get_filename_component(dir "${file}" DIRECTORY)
      if(NOT dir STREQUAL folder)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "f_${file}" id)
      string(UUID guid NAMESPACE ${msi_namespace} NAME "file ${file}" TYPE SHA1 UPPER)
      string(APPEND entries
        "          <Component Id=\"${id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
        "            <File Id=\"${id}\" Source=\"${file}\" KeyPath=\"yes\"/>\n"
        "          </Component>\n")
      string(APPEND msi_refs "      <ComponentRef Id=\"${id}\"/>\n")
    endforeach()
    if(folder STREQUAL "")
      string(APPEND msi_files "${entries}")
    else()
      string(APPEND msi_files
        "          <Directory Id=\"d_${folder}\" Name=\"${folder}\">\n${entries}          </Directory>\n")
    endif()
  endforeach()
  string(UUID msi_shortcut_guid NAMESPACE ${msi_namespace} NAME "shortcut" TYPE SHA1 UPPER)
  # wixl finds a file by its path from the working folder, the staged one.
  file(RELATIVE_PATH msi_icon ${stage} ${resource_icon})
  get_filename_component(name ${out} NAME)
  string(REGEX REPLACE "\\.msi$" "" name ${name})
  set(wxs ${PROJECT_BINARY_DIR}/msi/${name}.wxs)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/plumero.wxs.in ${wxs} @ONLY)
  set(sign_msi)
  if(sign)
    set(sign_msi COMMAND ${sign} ${out}.partial)
  endif()
  # wixl dates the cabinet's files by their times and the package by its
  # own, and draws a revision at random: all set to the one date and code.
  add_custom_command(OUTPUT ${out}
    COMMAND touch -d @${PLUMERO_SOURCE_DATE_EPOCH} ${msi_file_list}
    COMMAND ${PLUMERO_WIXL} --arch x64 -o ${out}.partial ${wxs}
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/windows/msi-summary.py ${out}.partial
            ${PLUMERO_SOURCE_DATE_EPOCH} ${msi_package_code}
    ${sign_msi}
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.partial ${out}
    WORKING_DIRECTORY ${stage}
    DEPENDS ${zip} ${wxs} ${resource_icon} ${PROJECT_SOURCE_DIR}/cmake/windows/msi-summary.py
    COMMENT "Making ${name}.msi" VERBATIM)
endfunction()

set(msi ${PROJECT_BINARY_DIR}/${name}.msi)
plumero_msi(${msi} ${PROJECT_VERSION})
add_custom_target(windows_msi ALL DEPENDS ${msi})
if(PLUMERO_BUILD_TESTS)
  # An earlier version, for the test of an upgrade.
  set(PLUMERO_MSI_OLDER ${PROJECT_BINARY_DIR}/msi/plumero-0.9.0-older.msi)
  plumero_msi(${PLUMERO_MSI_OLDER} 0.9.0)
  add_custom_target(windows_msi_older ALL DEPENDS ${PLUMERO_MSI_OLDER})
endif()
