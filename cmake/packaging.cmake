# Install rules and the Debian package.
#   cmake --install build --prefix P    P/bin/d6502 and d6502trace, their pages in P/share/man/man1/, P/share/doc/d6502/,
#                                       the platform files in P/share/d6502/platforms/
#   cd build && cpack -G DEB            d6502_<version>_<arch>.deb, the same files under /usr
# Both install the same files: manual pages and the changelog compressed as Debian wants them, and the
# copyright file in Debian's machine-readable form, written from LICENSE.
include(GNUInstallDirs)

# What is installed; a new program, manual page, document or example is one line in its list.
set(d6502programs      # targets, into bin/
  d6502
  d6502trace
)
set(d6502manpages      # the extension is the section: docs/NAME.1 goes to man1/NAME.1.gz
  docs/d6502.1
  docs/d6502trace.1
)
set(d6502docs          # into share/doc/d6502/, beside copyright and changelog.gz
  README.md
  LICENSE
)
set(d6502examples      # into share/doc/d6502/examples/
)
# The machines' symbol files, into share/d6502/platforms/, where d6502trace --platform looks for them
# beside its own prefix.
file(GLOB d6502platforms CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/share/d6502/platforms/*.sym)

# Directories that install creates get these whatever the umask, so the package is the same everywhere.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(packdir ${CMAKE_BINARY_DIR}/packaging)
find_program(GZIP gzip REQUIRED)
set(compressed)
# -9n: the best compression and no name or time in the header, so the same text gives the same bytes.
function(gzipped source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP} -9n -c ${source} > ${output} DEPENDS ${source} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()

foreach(page IN LISTS d6502manpages)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[^.]+$" section ${name})
  gzipped(${PROJECT_SOURCE_DIR}/${page} ${packdir}/${name}.gz)
  install(FILES ${packdir}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
gzipped(${PROJECT_SOURCE_DIR}/debian/changelog ${packdir}/changelog.gz)
add_custom_target(compresseddocs ALL DEPENDS ${compressed})

# The holder and the terms come from LICENSE, so the two cannot disagree.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c)\" line")
endif()
set(copyright ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" licensetext)
# In the copyright file a blank line of the text is " ." and every line starts with a blank.
string(REPLACE "\n\n" "\n.\n" licensetext "${licensetext}")
string(REPLACE "\n" "\n " licensetext " ${licensetext}")
configure_file(${PROJECT_SOURCE_DIR}/debian/copyright.in ${packdir}/copyright @ONLY)

install(TARGETS ${d6502programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
list(TRANSFORM d6502docs PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${d6502docs} ${packdir}/copyright ${packdir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${d6502platforms} DESTINATION ${CMAKE_INSTALL_DATADIR}/d6502/platforms)
if(d6502examples)
  list(TRANSFORM d6502examples PREPEND ${PROJECT_SOURCE_DIR}/)
  install(FILES ${d6502examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME d6502)
set(CPACK_PACKAGE_VENDOR "the d6502 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The same contact as in debian/changelog; lintian wants a name and an address.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "d6502 developers <d6502@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "d6502 turns a raw image of 6502 code into an assembly-style listing, with\nlabels, data regions and comments taken from an optional data file.\n.\nd6502trace follows the code of an image and writes that data file for it:\nwhich bytes are code, data and text, and names for routines and data. It\nalso writes assembler source for ca65, acme or 64tass that rebuilds the image.")
# Depends from the libraries the binary links, when dpkg-shlibdeps (dpkg-dev) is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
