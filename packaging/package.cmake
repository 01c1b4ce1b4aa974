# Installed by `make install` and packed by `make deb`: the program
# stripped, the manual gzipped, the shells' completions, and under
# share/doc/callback-config the copyright and the example file. The package adds what only a Debian
# package has: the changelog made from NEWS and lintian's overrides
# (package-files.cmake), and its maintainer (maintainer.cmake), both
# decided when the package is made, so that building and installing need
# no maintainer.
include(GNUInstallDirs)
install(TARGETS callback-config RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# strip keeps the linker's .comment section, which only names the tools
# that built the program; Debian's own packaging drops it too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:callback-config>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/callback-config.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The shells' completions, where bash-completion and Debian's zsh look;
# their own component too, so that a test can install them alone.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/completions/bash/callback-config
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT completions)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/completions/zsh/_callback-config
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT completions)

# The copyright in Debian's machine-readable format, made from LICENSE, which
# holds the terms once: its copyright line and the permission text below it.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: not the MIT licence, its copyright line and "
                      "its permission text")
endif()
set(copyright_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
file(CONFIGURE OUTPUT copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Comment: The program is linked statically: it holds parts of the GNU C
 Library, of GCC's C++ library and of ncurses' terminfo library, each under
 its own terms, found in /usr/share/doc/libc6/copyright,
 /usr/share/doc/libstdc++6/copyright and /usr/share/doc/libtinfo6/copyright.

Files: *
Copyright: ${copyright_holders}
License: Expat
${license_text}
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/CALLBACK.CFG
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# `make deb`: the program is linked statically, so it depends on no other
# package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "editor for the BBS callback verifier's CALLBACK.CFG")
set(CPACK_PACKAGE_DESCRIPTION
    "callback-config shows the twelve settings of a bulletin board's callback
verifier (the program that calls a new user back and raises their security
level) on one 80x25 colour form in the terminal, lets the sysop change them
with keys that fit each field, and writes CALLBACK.CFG back byte for byte as
the verifier reads it. Its options print, check and set the settings from
scripts, without the form.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Read by the two scripts below when the package is made.
set(CPACK_CBCFG_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_CBCFG_SOURCE_DATE_EPOCH ${CBCFG_SOURCE_DATE_EPOCH})
set(CPACK_CBCFG_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PROJECT_CONFIG_FILE
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/maintainer.cmake)
set(CPACK_PRE_BUILD_SCRIPTS
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/package-files.cmake)
include(CPack)
