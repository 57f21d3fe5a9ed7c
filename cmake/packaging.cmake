# Install rules and the Debian package.
#   cmake --install build --prefix P    P/bin/d6502, P/share/man/man1/d6502.1, P/share/doc/d6502/
#   cd build && cpack -G DEB            d6502_<version>_<arch>.deb, the same files under /usr
include(GNUInstallDirs)

# Directories that install creates get these whatever the umask, so the package is the same everywhere.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS d6502 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/d6502.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME d6502)
set(CPACK_PACKAGE_VENDOR "the d6502 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the d6502 developers")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "d6502 turns a raw image of 6502 code into an assembly-style listing, with\nlabels, data regions and comments taken from an optional data file.")
# Depends from the libraries the binary links, when dpkg-shlibdeps (dpkg-dev) is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
