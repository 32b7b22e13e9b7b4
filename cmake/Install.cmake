# SPDX-License-Identifier: MIT
# What `cmake --install` and the package put where a desktop looks for it:
# the two programs, the desktop entry and the AppStream metadata named after
# the application id, the icons under that name in the hicolor theme, the
# man pages, and the copyright and changelog in the documentation folder.
include(GNUInstallDirs)
set(PLUMERO_APP_ID io.github.plumero.Plumero)

install(TARGETS plumero plumero-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) drops the compilers'
# version notes too, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program plumero plumero-replay)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(FILES resources/${PLUMERO_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${PLUMERO_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128)
  install(FILES resources/icons/plumero-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${PLUMERO_APP_ID}.png)
endforeach()
install(FILES ${PLUMERO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's forms: the licence in the machine-readable copyright format, the
# release notes as a compressed Debian changelog.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -n -9 -c \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
          ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
# Built with everything, and alone as `docs` for the package.
add_custom_target(docs ALL DEPENDS ${PLUMERO_MAN_PAGES} ${changelog})
install(FILES packaging/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
