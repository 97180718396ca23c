# The Linux desktop edition's program: the window logic on the Qt 6 backend
# of platform/linux, with the toolkit-free services of platform/linux/services
# and the pictures of assets/ built in as Qt resources.
find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets)

set(dorvo_root ${CMAKE_CURRENT_LIST_DIR}/..)

# The backend's parts that need Qt but no display, which the tests and the
# package's icon export use too: icon files and bitmaps (decoded without
# Qt's image plugins), round-cornered regions and windows that paint their
# alpha, the trace's records and the choice of Qt platform.
add_library(dorvo_linux_qt_parts STATIC
    ${dorvo_root}/platform/linux/icon_file.cpp
    ${dorvo_root}/platform/linux/dib.cpp
    ${dorvo_root}/platform/linux/platform_choice.cpp
    ${dorvo_root}/platform/linux/platform_probes.cpp
    ${dorvo_root}/platform/linux/painted_alpha.cpp
    ${dorvo_root}/platform/linux/round_rect.cpp
    ${dorvo_root}/platform/linux/trace_records.cpp
    ${dorvo_root}/platform/linux/sni/menu_items.cpp
    ${dorvo_root}/platform/linux/sni/registration.cpp
    ${dorvo_root}/platform/linux/sni/tray_picture.cpp
    ${dorvo_root}/platform/linux/tray_route.cpp)
target_include_directories(dorvo_linux_qt_parts PUBLIC ${dorvo_root})
target_link_libraries(dorvo_linux_qt_parts PUBLIC dorvo_linux_services Qt6::Gui)

# The tray item and its menu on the session bus, which the tests put on a
# private bus of their own.
add_library(dorvo_linux_sni STATIC
    ${dorvo_root}/platform/linux/sni/dbus_types.cpp
    ${dorvo_root}/platform/linux/sni/dbus_menu.cpp
    ${dorvo_root}/platform/linux/sni/menu_session.cpp
    ${dorvo_root}/platform/linux/sni/method_arguments.cpp
    ${dorvo_root}/platform/linux/sni/read_only_properties.cpp
    ${dorvo_root}/platform/linux/sni/status_notifier_item.cpp)
target_include_directories(dorvo_linux_sni PUBLIC ${dorvo_root})
target_compile_definitions(dorvo_linux_sni PRIVATE QT_NO_KEYWORDS)
target_link_libraries(dorvo_linux_sni PUBLIC dorvo_linux_qt_parts Qt6::DBus Qt6::Gui)

add_executable(dorvo-linux
    ${DORVO_LOGIC_SOURCES}
    ${dorvo_root}/platform/linux/main_linux.cpp
    ${dorvo_root}/platform/linux/window_linux.cpp
    ${dorvo_root}/platform/linux/layered_linux.cpp
    ${dorvo_root}/platform/linux/tray_linux.cpp
    ${dorvo_root}/platform/linux/tray_selection.cpp
    ${dorvo_root}/platform/linux/tray_watch.cpp
    ${dorvo_root}/platform/linux/menu_linux.cpp
    ${dorvo_root}/platform/linux/pictures_linux.cpp
    ${dorvo_root}/platform/linux/loop_linux.cpp
    ${dorvo_root}/platform/linux/text_qt.cpp
)
# AUTOMOC for the tray watch's D-Bus signal slot.
set_target_properties(dorvo-linux PROPERTIES OUTPUT_NAME dorvo AUTOMOC ON)
target_include_directories(dorvo-linux PRIVATE ${dorvo_root})
# The whole program is built without Qt's keywords, so that a name such as
# "emit" or "slots" in the logic can never turn into a macro.
target_compile_definitions(dorvo-linux PRIVATE QT_NO_KEYWORDS)
target_link_libraries(dorvo-linux PRIVATE dorvo_linux_services dorvo_linux_qt_parts dorvo_linux_sni
                                          Qt6::Widgets)

# The program runs all day, so what it keeps resident counts more than a
# few per cent of speed: its code is built for size, and the functions and
# data it never uses are left out of the executable.
foreach(part dorvo-linux dorvo_linux_qt_parts dorvo_linux_services)
  target_compile_options(${part} PRIVATE -Os -ffunction-sections -fdata-sections)
endforeach()
target_link_options(dorvo-linux PRIVATE -Wl,--gc-sections)

# The pictures by their file names; platform/linux/pictures_linux.cpp maps
# the resource numbers of assets/resources.h to them.
qt_add_resources(dorvo-linux dorvo_pictures
    OPTIONS --compress-algo zlib
    PREFIX /
    BASE ${dorvo_root}/assets
    FILES
    ${dorvo_root}/assets/dorvo.ico
    ${dorvo_root}/assets/tray.ico
    ${dorvo_root}/assets/check_closed.bmp
    ${dorvo_root}/assets/check_open.bmp
    ${dorvo_root}/assets/eject.bmp
    ${dorvo_root}/assets/banner.bmp)

if(DORVO_TESTS)
  enable_testing()
  set(DORVO_ROOT ${dorvo_root})
  add_subdirectory(${dorvo_root}/tests/linux_qt ${CMAKE_BINARY_DIR}/tests/linux_qt)
endif()
