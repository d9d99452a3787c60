# cmake --install: the programs into bin/, the guide, licence and changelog
# into share/doc/rabaty/, the manual pages into share/man/man1/. The checker
# and the guide are installed when the tree has them.
include(GNUInstallDirs)

set(rabaty_programs rabaty)
set(rabaty_manual_pages ${PROJECT_SOURCE_DIR}/docs/rabaty.1)
if(TARGET rabaty-sprawdz)
  list(APPEND rabaty_programs rabaty-sprawdz)
  list(APPEND rabaty_manual_pages ${PROJECT_SOURCE_DIR}/docs/rabaty-sprawdz.1)
endif()
install(TARGETS ${rabaty_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(rabaty_documents ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/instrukcja.md)
  list(APPEND rabaty_documents ${PROJECT_SOURCE_DIR}/docs/instrukcja.md)
endif()
install(FILES ${rabaty_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  install(FILES ${rabaty_manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
