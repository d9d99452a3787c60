# cmake --install: the programs into bin/, the guide (its Markdown and, when
# built, its web page), licence and changelog into share/doc/rabaty/, the manual pages into share/man/man1/. The checker
# and the guide are installed when the tree has them.
include(GNUInstallDirs)

set(rabaty_programs rabaty)
if(TARGET rabaty-sprawdz)
  list(APPEND rabaty_programs rabaty-sprawdz)
endif()
install(TARGETS ${rabaty_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(rabaty_documents ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/instrukcja.md)
  list(APPEND rabaty_documents ${PROJECT_SOURCE_DIR}/docs/instrukcja.md)
endif()
if(TARGET rabaty_guide)
  list(APPEND rabaty_documents ${PROJECT_BINARY_DIR}/instrukcja.html)
endif()
install(FILES ${rabaty_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  # The pages' headers name the project's version.
  foreach(program IN LISTS rabaty_programs)
    configure_file(${PROJECT_SOURCE_DIR}/docs/${program}.1.in ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endif()
