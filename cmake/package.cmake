# Installation and the Debian package. `cmake --install` and `cpack -G DEB`
# run the same install() rules, so both put the same files in the same places
# under the prefix (/usr/local by default, /usr in the package):
#
#   bin/dravix
#   share/man/man1/dravix.1.gz
#   share/bash-completion/completions/dravix
#   share/doc/dravix/README.md, docs/GUIDE.md, copyright, changelog.gz
include(GNUInstallDirs)

# Debian keeps manual pages and changelogs compressed; gzip -9n leaves no time
# stamp in the header, so the same page gives the same bytes.
set(DRAVIX_GZIPPED)
foreach(page dravix.1 packaging/changelog)
  get_filename_component(name ${page} NAME)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${page} -DOUT=${out}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gzip.cmake
    VERBATIM)
  list(APPEND DRAVIX_GZIPPED ${out})
endforeach()
add_custom_target(dravix_docs ALL DEPENDS ${DRAVIX_GZIPPED})

install(TARGETS dravix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dravix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(WIN32)
  return()
endif()
install(FILES completion/dravix DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES README.md packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README as in the sources, so that its links lead to the guide.
install(FILES docs/GUIDE.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# cpack -G DEB, in a Release build: dravix_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME dravix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "dravix maintainers")
set(CPACK_PACKAGE_CONTACT "dravix maintainers <dravix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FTP upload script generator for a web site kept on disk")
set(CPACK_PACKAGE_DESCRIPTION
"dravix walks a directory tree and writes a command script for a command-line
FTP client: one upload line per file, optionally a start directory on the
server, cd lines around each subdirectory and mkdir lines that build the
server's tree. It can lower names by Shift_JIS-aware regular-expression case
rules, rename .htm to .html, and list only the files changed since the last
run (per-directory base-time files).

It never opens a network connection and never stores a password: the script
is run by the client of your choice. The DOS form (CR LF, DOS paths) is
written for FTP.EXE; the host forms for the system's own ftp clients,
OpenSSH's sftp and lftp.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# libstdc++ and libgcc are linked in (faster start-up, see the link options),
# so dpkg-shlibdeps finds libc alone and names the oldest libc6 that has every
# symbol the program uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Directories 0755 whatever the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the install() rules above: no CMake export files or components.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
