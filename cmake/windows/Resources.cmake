# SPDX-License-Identifier: MIT
# Each Windows program's resources, made at build time from what the project
# already holds: the icon (from resources/icons, by make-icon.py), the version
# Explorer shows in Properties, Details (the project's one version), and the
# application manifest (app.manifest.in: Windows 10 and 11, the user's own
# rights, long paths, UTF-8 as the code page, the current common controls).
enable_language(RC)
set(PLUMERO_PUBLISHER "the pLuMeRo developers")

set(resources ${PROJECT_BINARY_DIR}/resources)
set(resource_icon ${resources}/plumero.ico)
set(icon_sources)
foreach(size 16 32 48 64 128)
  list(APPEND icon_sources ${PROJECT_SOURCE_DIR}/resources/icons/plumero-${size}.png)
endforeach()
add_custom_command(OUTPUT ${resource_icon}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/windows/make-icon.py ${resource_icon}
          ${icon_sources}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/make-icon.py ${icon_sources}
  COMMENT "Making the programs' icon" VERBATIM)
add_custom_target(windows_icon DEPENDS ${resource_icon})

set(resource_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
string(REPLACE "." "," resource_version_commas ${resource_version})
set(resource_publisher ${PLUMERO_PUBLISHER})
set(resource_copyright "Copyright (c) 2026 ${PLUMERO_PUBLISHER}; MIT licence")

function(plumero_windows_resources target description)
  set(resource_name ${target})
  set(resource_description ${description})
  set(resource_manifest ${resources}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/app.manifest.in ${resource_manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/app.rc.in ${resources}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${resources}/${target}.rc)
  set_source_files_properties(${resources}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${resource_icon};${resource_manifest}")
  add_dependencies(${target} windows_icon)
endfunction()

plumero_windows_resources(plumero "pLuMeRo, a small freehand drawing program")
plumero_windows_resources(plumero-replay "pLuMeRo's session replayer")
