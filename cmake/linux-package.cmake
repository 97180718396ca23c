# The Debian package of the Linux desktop edition (CPack's DEB generator):
#
#   cmake --build --preset linux --target package    # build/linux/dorvo_*.deb
#
# It installs the program, its manual page, a desktop entry for the
# applications menu, the icon in the hicolor theme, AppStream metadata, and
# the copyright file and changelog in /usr/share/doc/dorvo. The desktop
# entry and the metadata are named after the application id DORVO_APP_ID
# (cmake/linux.cmake), the id the program gives the desktop portal, which
# finds the program's desktop file by it. The log-in autostart entry, named
# the same, is shipped but not enabled: the program reads F8 to F12 for
# every application, so each user turns it on for themselves with
#   cp /usr/share/dorvo/autostart/org.example.dorvo.desktop ~/.config/autostart/
#
# The package's packaging lives in Dorvo's own source, so it is a native
# Debian package (no Debian revision): its changelog is changelog.gz.
include(GNUInstallDirs)

set(DORVO_MAINTAINER "Dorvo developers <dorvo@example.org>"
    CACHE STRING "The package's Maintainer: a name and an e-mail address")

set(dorvo_root ${CMAKE_CURRENT_LIST_DIR}/..)
set(dorvo_packaging ${dorvo_root}/packaging/linux)

# The icon file's images as the PNG files an icon theme holds.
add_executable(dorvo-icon-export ${dorvo_root}/packaging/linux/export_icons.cpp)
target_link_libraries(dorvo-icon-export PRIVATE dorvo_linux_qt_parts)
set(dorvo_icon_sizes 16x16 32x32 48x48 128x128)
set(dorvo_icon_files)
foreach(size IN LISTS dorvo_icon_sizes)
  list(APPEND dorvo_icon_files ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor/${size}/apps/dorvo.png)
endforeach()
add_custom_command(
    OUTPUT ${dorvo_icon_files}
    COMMAND dorvo-icon-export ${dorvo_root}/assets/dorvo.ico ${CMAKE_CURRENT_BINARY_DIR}/icons
    DEPENDS dorvo-icon-export ${dorvo_root}/assets/dorvo.ico
    COMMENT "Writing the icon theme's PNG files of assets/dorvo.ico")
add_custom_target(dorvo-icons ALL DEPENDS ${dorvo_icon_files})

# The manual page and the changelog, gzipped as Debian wants them: at the
# highest compression, with no name or time stamp inside.
configure_file(${dorvo_packaging}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
configure_file(${dorvo_packaging}/dorvo.1.in ${CMAKE_CURRENT_BINARY_DIR}/doc/dorvo.1 @ONLY)
configure_file(${dorvo_packaging}/dorvo.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${DORVO_APP_ID}.metainfo.xml @ONLY)
set(dorvo_gzipped)
foreach(source IN ITEMS ${CMAKE_CURRENT_BINARY_DIR}/doc/dorvo.1 ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
  get_filename_component(name ${source} NAME)
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(
      OUTPUT ${gzipped}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzipped
      COMMAND gzip -9n -c ${source} > ${gzipped}
      DEPENDS ${source}
      COMMENT "Compressing ${name} for the package")
  list(APPEND dorvo_gzipped ${gzipped})
endforeach()
add_custom_target(dorvo-package-docs ALL DEPENDS ${dorvo_gzipped})

install(TARGETS dorvo-linux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped as Debian strips programs: the symbols, and the compilers'
# .comment and .note sections.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment
  --remove-section=.note \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/dorvo
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gzipped/dorvo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dorvo_packaging}/copyright ${CMAKE_CURRENT_BINARY_DIR}/gzipped/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dorvo)
install(FILES ${dorvo_packaging}/dorvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${DORVO_APP_ID}.desktop)
# Named as the menu's entry, so that the program has one name wherever the
# session starts it from.
install(FILES ${dorvo_packaging}/dorvo-autostart.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvo/autostart RENAME ${DORVO_APP_ID}.desktop)
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${DORVO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvo)
set(CPACK_PACKAGE_VENDOR "Dorvo")
set(CPACK_PACKAGE_CONTACT "${DORVO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DORVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "open and close CD-ROM drive doors from the notification area")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Dorvo puts an icon in the notification area whose menu lists every CD-ROM\n\
drive by its disc's label, opening or closing the door of the drive chosen.\n\
F12 down to F8 open the doors of the highest five drives, which close again\n\
within ten seconds. An eject picture fades in and out on each door movement.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program links, found by dpkg-shlibdeps; Qt's X platform
# plugin and its image readers come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform, used only on a Wayland desktop with no XWayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS qt6-wayland)
include(CPack)
