# `cpack -G DEB` (or scripts/package.sh) in the build folder makes kolmaro_<version>_<arch>.deb.
# Its library dependencies are worked out by dpkg-shlibdeps from the binary itself; what the
# program needs beyond its libraries is listed here.

set(KOLMARO_MAINTAINER "Kolmaro developers <maintainers@users.noreply.c-seed-8f0c3593.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(KOLMARO_DEB_VERSION "${PROJECT_VERSION}")

set(CPACK_PACKAGE_NAME kolmaro)
set(CPACK_PACKAGE_VENDOR "the Kolmaro developers")
set(CPACK_PACKAGE_VERSION "${KOLMARO_DEB_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KOLMARO_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOLMARO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# fonts-liberation2: the faces that stand in for Arial on paper and in the window.
# fonts-liberation: Liberation Sans Narrow, the window's and the grid's face.
# samba-common: /etc/samba/smb.conf, without which Samba's client libraries will not start.
# samba-dsdb-modules: Samba's LDAP client module, which the program loads at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-liberation, samba-common, samba-dsdb-modules")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "krb5-user")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "account reports of Windows domains and servers")
set(CPACK_PACKAGE_DESCRIPTION
    "Kolmaro is a desktop tool for administrators of Windows (Active Directory
or Samba) networks who work from Linux. Name a domain, or one server whose
local accounts are then read, pick a group, and run a report: every member
becomes one row of a table of account data (password age, privilege, home
directory, logon script, last logon, account expiry, bad passwords, groups).
.
Filters show only locked-out or disabled accounts, accounts with bad
passwords or with old passwords. The table sorts, finds, hides columns,
copies, saves and prints. The same report runs without a window for
scripts and scheduled jobs (kolmaro report).
.
It talks to domain controllers and servers through Samba's client
libraries (SAMR and LSA), and carries a sample domain to try it without a
network.")

include(GNUInstallDirs)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nfk ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's change log")
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kolmaro)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kolmaro)

include(CPack)
