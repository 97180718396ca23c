# The Debian package of the Linux desktop edition (CPack's DEB generator):
#
#   cmake --build --preset linux --target package    # build/linux/dorvo_*.deb
#
# It installs the program, a desktop entry for the applications menu and
# the icon in the hicolor theme. The log-in autostart entry is shipped but
# not enabled: the program reads F8 to F12 for every application, so each
# user turns it on for themselves with
#   cp /usr/share/dorvo/autostart/dorvo.desktop ~/.config/autostart/
include(GNUInstallDirs)

set(dorvo_root ${CMAKE_CURRENT_LIST_DIR}/..)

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

install(TARGETS dorvo-linux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dorvo_root}/packaging/linux/dorvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dorvo_root}/packaging/linux/dorvo-autostart.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvo/autostart RENAME dorvo.desktop)
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvo)
set(CPACK_PACKAGE_VENDOR "Dorvo")
set(CPACK_PACKAGE_CONTACT "Dorvo developers")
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
set(CPACK_STRIP_FILES ON)
include(CPack)
