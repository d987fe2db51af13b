# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the two Debian packages cpack makes
# of it: `brimbell` (the desktop program, brimbell-cli, the ads and sound plugins, the
# menu entry, icons, metainfo) and `brimbell-service` (the Alarm service,
# its systemd unit, config and maintainer scripts).
#
#   cpack --config build/CPackConfig.cmake -B out     # out/brimbell_*.deb, out/brimbell-service_*.deb
include(GNUInstallDirs)

set(BRIMBELL_APP_ID "com.brimbell.app")
set(BRIMBELL_HOMEPAGE "https://brimbell.app" CACHE STRING "Home page named by the packages and the metainfo")
set(BRIMBELL_CONTACT_EMAIL "hello@brimbell.app" CACHE STRING "Maintainer address of the packages")
set(BRIMBELL_SCREENSHOT_URL "${BRIMBELL_HOMEPAGE}/screenshots" CACHE STRING
    "Where docs/screenshots is published; the metainfo's screenshots point there")
# The release's date, kept here so a rebuild makes the same packages.
set(BRIMBELL_RELEASE_DATE "2026-12-21")
set(BRIMBELL_RELEASE_DATE_RFC2822 "Mon, 21 Dec 2026 12:00:00 +0000")

set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gen})

# --- brimbell: the desktop program ---------------------------------------
# The ads strip loads its plugin from ../lib/brimbell next to the program,
# in the build tree as once installed.
install(TARGETS brimbell brimbell-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT brimbell)
install(TARGETS brimbell_ad_pages_views LIBRARY DESTINATION lib/brimbell
        COMPONENT brimbell)
# Likewise the sound plugin, loaded on the first ring.
install(TARGETS brimbell_sound LIBRARY DESTINATION lib/brimbell COMPONENT brimbell)
install(FILES ${pkg}/${BRIMBELL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT brimbell)
configure_file(${pkg}/${BRIMBELL_APP_ID}.metainfo.xml.in ${gen}/${BRIMBELL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${gen}/${BRIMBELL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT brimbell)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/window-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BRIMBELL_APP_ID}.png COMPONENT brimbell)
endforeach()
# cpack adds an ldconfig call for any shared object under /usr/lib, the ads
# plugin too; harmless, and said so to lintian.
install(FILES ${pkg}/brimbell.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME brimbell COMPONENT brimbell)
# Sounds, icons, the course template and the built-in holiday table are built
# into the program. The service reads the operator's holiday table at run time,
# by default from share/brimbell/holidays beside its bin folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/holidays DESTINATION ${CMAKE_INSTALL_DATADIR}/brimbell
        COMPONENT service)

# --- brimbell-service -------------------------------------------------------
install(TARGETS brimbell-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
# Debian 12 keeps units in /lib/systemd/system; absolute, so a --prefix of
# /usr does not move it.
install(FILES ${pkg}/brimbell-service.service DESTINATION /lib/systemd/system COMPONENT service)
install(FILES ${pkg}/config.json DESTINATION /etc/brimbell-service COMPONENT service)
install(FILES ${PROJECT_SOURCE_DIR}/service/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brimbell-service
        COMPONENT service)

# --- documents every Debian package carries ------------------------------
configure_file(${pkg}/copyright.in ${gen}/copyright @ONLY)
configure_file(${pkg}/changelog.in ${gen}/changelog @ONLY)
find_program(BRIMBELL_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${gen}/changelog.gz
  COMMAND ${BRIMBELL_GZIP} -9nc ${gen}/changelog > ${gen}/changelog.gz
  DEPENDS ${gen}/changelog VERBATIM)
add_custom_target(brimbell_package_docs ALL DEPENDS ${gen}/changelog.gz)
foreach(page brimbell.1 brimbell-cli.1 brimbell-service.8)
  configure_file(${pkg}/${page} ${gen}/${page} @ONLY)
  add_custom_command(OUTPUT ${gen}/${page}.gz
    COMMAND ${BRIMBELL_GZIP} -9nc ${gen}/${page} > ${gen}/${page}.gz
    DEPENDS ${gen}/${page} VERBATIM)
  list(APPEND package_docs ${gen}/${page}.gz)
endforeach()
add_custom_target(brimbell_man_pages ALL DEPENDS ${package_docs})
install(FILES ${gen}/brimbell.1.gz ${gen}/brimbell-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT brimbell)
install(FILES ${gen}/brimbell-service.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT service)
foreach(component brimbell service)
  if(component STREQUAL "service")
    set(docdir ${CMAKE_INSTALL_DATADIR}/doc/brimbell-service)
  else()
    set(docdir ${CMAKE_INSTALL_DATADIR}/doc/brimbell)
  endif()
  install(FILES ${gen}/copyright ${gen}/changelog.gz DESTINATION ${docdir} COMPONENT ${component})
endforeach()

# --- CPack --------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimbell)
set(CPACK_PACKAGE_VENDOR "The Brimbell developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL brimbell service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Brimbell developers <${BRIMBELL_CONTACT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BRIMBELL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_BRIMBELL_PACKAGE_NAME brimbell)
set(CPACK_DEBIAN_BRIMBELL_PACKAGE_SECTION utils)
# Plugins Qt loads by name, which shlibdeps cannot see: the X11 platform is
# in libqt6gui6, the media backend in libqt6multimedia6, MP3 decoding in
# GStreamer's good plugins.
set(CPACK_DEBIAN_BRIMBELL_PACKAGE_DEPENDS "gstreamer1.0-plugins-good, qt6-image-formats-plugins")
set(CPACK_DEBIAN_BRIMBELL_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-noto-cjk")
# Continuation lines as cpack wants them: it indents each by one space.
set(CPACK_COMPONENT_BRIMBELL_DESCRIPTION
    "desktop alarm clock with reminders, class bells and pomodoros
Brimbell rings alarms once, daily, on working days, weekly, monthly or by
the lunar calendar, reminds of calendar entries, rings a school's class
bells from a timetable workbook and times pomodoros, in simplified and
traditional Chinese. Alarms are kept with the user's account on an Alarm
service (package brimbell-service).
.
brimbell-cli checks timetable workbooks and answers lunar calendar
questions from a terminal.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME brimbell-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_SERVICE_PACKAGE_SUGGESTS "postgresql, sqlite3")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA ${pkg}/postinst ${pkg}/prerm ${pkg}/postrm ${pkg}/conffiles)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "Alarm service for the Brimbell alarm clock
The service the Brimbell desktop program signs in to: e-mail one-time-code
login, every account's alarm records, the ads strip and the version check,
over HTTP and JSON. It keeps its data in SQLite for a family or a class, or
in PostgreSQL with several service nodes behind a reverse proxy.
.
The package runs it as a systemd unit under its own system user, with the
configuration in /etc/brimbell-service and the data in
/var/lib/brimbell-service.")

include(CPack)
