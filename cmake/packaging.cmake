# Packages made by CPack from the install rules: `cmake --build <build> --target package`
# (or `cpack --config <build>/CPackConfig.cmake`) writes into the build directory
#   Linux:   korvel_<version>_<arch>.deb   (Debian package: /usr/bin/korvel, manual page, documents,
#            licence)
#   Windows: korvel-<version>-windows-<arch>.zip   (korvel.exe, the manual as korvel.html, an
#            example EVENT.BAT, README, licence, sample generator; needs mandoc for the manual)
set(KORVEL_PACKAGE_CONTACT "korvel developers <korvel@example.org>" CACHE STRING
  "Maintainer named in the packages (name <address>)")

set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "korvel developers")
set(CPACK_PACKAGE_CONTACT "${KORVEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "korvel is run on a node of a multi-node Zelkor bulletin board after each
caller has left. It reads the board's caller log, counts the doors (external
programs) that the caller ran and the minutes spent in them into the door data
file that all nodes share, and rewrites two paged Door Usage Report bulletins,
one plain and one in ANSI colour, for the board's callers to read.

Every node runs it against the same files while the board works on them: the
files are opened with DOS access and sharing codes and guarded by byte-range
locks, which the program enforces itself with open file description locks, and
they stay byte-compatible with what the board reads and writes.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build.*/")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KORVEL_PACKAGE_ARCH x64)
  else()
    set(KORVEL_PACKAGE_ARCH x86)
  endif()
  set(CPACK_PACKAGE_FILE_NAME "korvel-${PROJECT_VERSION}-windows-${KORVEL_PACKAGE_ARCH}")
  # The zip unpacks into a folder of its own name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the binary needs, as dpkg-shlibdeps works them out from it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The example generator is a Python script; korvel itself does not need Python.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
  # What only the Debian package holds (its copyright file, a changelog of the package's version
  # and lintian's overrides), added to the staged tree together with compressing the manual page
  # there; the CPACK_ names reach the script through CPackConfig.cmake.
  set(CPACK_KORVEL_DEBIAN_SOURCE_DIR ${CMAKE_SOURCE_DIR}/packaging/debian)
  set(CPACK_KORVEL_DEBIAN_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging/debian)
  # The changelog's date: now, or SOURCE_DATE_EPOCH for a reproducible package.
  string(TIMESTAMP KORVEL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CPACK_KORVEL_DEBIAN_SOURCE_DIR}/changelog.in
    ${CPACK_KORVEL_DEBIAN_BINARY_DIR}/changelog @ONLY)
  set(CPACK_KORVEL_STRIP "${CMAKE_STRIP}")
  set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_KORVEL_DEBIAN_SOURCE_DIR}/prepare_package_tree.cmake)
endif()

include(CPack)
