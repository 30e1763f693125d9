# What the packages hold and how they are made (cmake --workflow --preset
# deb, zip): the program, its page, its documents, in Debian's places or
# in a folder of the Windows zip's own.
set(CPACK_PACKAGE_CONTACT "kv1sndx developers <maintainers@users.noreply.c-seed-4db150f2.example>")

include(GNUInstallDirs)
if(WIN32)
  # The zip unpacks into a folder of its own, kv1sndx-VERSION.
  set(folder ${PROJECT_NAME}-${PROJECT_VERSION})
  install(TARGETS kv1sndx RUNTIME DESTINATION ${folder})
  install(FILES ${KV1SNDX_WEB_PAGE} DESTINATION ${folder} OPTIONAL)
  install(FILES README.md CHANGELOG.md DESTINATION ${folder})
  install(FILES LICENSE DESTINATION ${folder} RENAME LICENSE.txt)
  # The libraries linked in, whose licences ask for their notices beside
  # the program (cmake/deps.sh puts them there).
  if(KV1SNDX_ARCHIVES)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/build-deps/mingw/licences/ DESTINATION ${folder}/licences
            OPTIONAL)
  endif()
else()
  # The manual page and the changelog, compressed as Debian installs them.
  set(gz ${CMAKE_BINARY_DIR}/gz)
  configure_file(doc/kv1sndx.1.in ${CMAKE_BINARY_DIR}/kv1sndx.1 @ONLY)
  add_custom_command(OUTPUT ${gz}/kv1sndx.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/kv1sndx.1 ${gz}/kv1sndx.1
    COMMAND gzip -9nf ${gz}/kv1sndx.1
    DEPENDS ${CMAKE_BINARY_DIR}/kv1sndx.1
    VERBATIM)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${gz}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gz}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/debchangelog.py
      ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${gz}/changelog.gz ${PROJECT_NAME} ${CPACK_PACKAGE_CONTACT}
    DEPENDS CHANGELOG.md cmake/debchangelog.py
    VERBATIM)
  add_custom_target(docs ALL DEPENDS ${gz}/kv1sndx.1.gz ${gz}/changelog.gz)

  install(TARGETS kv1sndx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped as Debian strips: the compiler's notes too.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kv1sndx\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
  # The page in /usr/share/kv1sndx is the program for a browser, not documentation.
  install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME kv1sndx)
  install(FILES ${gz}/kv1sndx.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${gz}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${KV1SNDX_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/kv1sndx OPTIONAL)
endif()

set(CPACK_PACKAGE_NAME kv1sndx)
set(CPACK_PACKAGE_VENDOR "kv1sndx developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Extracts the recorded speech of Korvane 1 as WAV files")
set(CPACK_PACKAGE_DESCRIPTION "\
kv1sndx reads the language resource files of the game Korvane 1 (citalog.res,
gerbark.res and the others in the CD's DATA folder) and saves every recorded
voice log in them as a standard WAV file: 8-bit PCM, one channel, 22050
samples a second, the samples exactly as found.
.
It asks for the input file and an output base name, as the original tool
did, or takes the files on its command line, extracts each next to itself,
and lists what a file holds without writing anything.")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the files are in a folder of their own
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
