# What `cmake --install` and the package put where a desktop looks for it:
# the programs, the desktop entry and the AppStream metadata named after the
# application id, the icons under that name in the hicolor theme, and the
# man pages.
include(GNUInstallDirs)
set(PLUMERO_APP_ID io.github.plumero.Plumero)

install(TARGETS plumero plumero-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
add_custom_target(docs ALL DEPENDS ${PLUMERO_MAN_PAGES})
