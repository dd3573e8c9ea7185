# The Debian package, by CPack's DEB generator over the install rules
# (scripts/package): the install rules already say what goes where, so the
# package cannot drift from `cmake --install`. Depends is what
# dpkg-shlibdeps finds in the linked libraries, plus the libraries the
# program opens itself with dlopen, which it cannot see.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nephelon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NEPHELON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion for a home weather station")
# The long description: CPack puts the summary above it as the synopsis.
set(CPACK_PACKAGE_DESCRIPTION
    "Nephelon reads the current-data file that a home weather station's
software keeps rewriting, logs every reading into an SQLite or PostgreSQL
database, draws history graphs and summaries, writes RSS files and graph
pictures for a web site, imports history files, fetches readings from
another installation over TCP, serves a live web page and publishes the
readings over MQTT.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NEPHELON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NEPHELON_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time (core/RuntimeLibrary): PostgreSQL's client, mail,
# the web page's server and MQTT, each by the soname these packages hold.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5, libcurl4, libmicrohttpd12, libmosquitto1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client, mosquitto-clients")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql, mosquitto")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package is built in a folder of its own: never the build tree's
# leftovers of an earlier package.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
