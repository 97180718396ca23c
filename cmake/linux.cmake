# The Linux desktop edition: the window logic on platform/linux.

# Hardened as Debian builds its programs: checked string and memory calls
# where the compiler knows the buffer sizes (which needs optimisation), and
# every symbol bound at start with the relocation table then made read-only.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The application id: the desktop file's name (<id>.desktop), the AppStream
# component's id, and the id the program registers with the desktop portal,
# which needs that desktop file installed. Reverse DNS of a domain the
# project holds, as D-Bus names are written; in lower case, or
# appstreamcli's pedantic check notes it (cid-contains-uppercase-letter).
set(DORVO_APP_ID "org.example.dorvo"
    CACHE STRING "The application id: reverse DNS of a domain the project holds")
string(LENGTH "${DORVO_APP_ID}" dorvo_app_id_length)
if(NOT DORVO_APP_ID MATCHES "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$"
   OR dorvo_app_id_length GREATER 255)
  message(FATAL_ERROR "DORVO_APP_ID \"${DORVO_APP_ID}\" is no application id: two or more"
                      " elements separated by dots, each of letters, digits and '_' and not"
                      " starting with a digit, 255 characters at most, as in org.example.dorvo")
endif()

# --- Services that need no widgets: drives, labels, doors (MCI), keys, text,
# trace. A library of their own so that their table tests link without Qt's
# GUI; the doors reach udisks2 on the system bus and the keys the desktop
# portal on the session bus through QtDBus (with moc for the portal's slots).
find_package(PkgConfig REQUIRED)
find_package(Qt6 6.2 REQUIRED COMPONENTS DBus)
pkg_check_modules(DORVO_SERVICE_DEPS REQUIRED IMPORTED_TARGET blkid libudev xcb xcb-xinput xcb-keysyms)
add_library(dorvo_linux_services STATIC
            platform/linux/trace.cpp
            platform/mci/mci.cpp
            platform/linux/services/api_services.cpp
            platform/linux/services/cdrom.cpp
            platform/linux/services/device_access.cpp
            platform/linux/services/doors.cpp
            platform/linux/services/drives.cpp
            platform/linux/services/held_keys.cpp
            platform/linux/services/key_source.cpp
            platform/linux/services/keys.cpp
            platform/linux/services/labels.cpp
            platform/linux/services/media_watch.cpp
            platform/linux/services/mounts.cpp
            platform/linux/services/portal_keys.cpp
            platform/linux/services/services.cpp
            platform/linux/services/text_utf8.cpp
            platform/linux/services/udev_media.cpp
            platform/linux/services/udisks.cpp)
target_include_directories(dorvo_linux_services PUBLIC ${CMAKE_SOURCE_DIR})
find_package(Threads REQUIRED)  # the key state's reader
target_link_libraries(dorvo_linux_services PUBLIC PkgConfig::DORVO_SERVICE_DEPS Threads::Threads
                                                  Qt6::DBus)
set_target_properties(dorvo_linux_services PROPERTIES AUTOMOC ON)
target_compile_definitions(dorvo_linux_services PRIVATE QT_NO_KEYWORDS
                                                  PUBLIC DORVO_APP_ID="${DORVO_APP_ID}")

# --- The program: windows, timers, tray, menus and pictures on Qt 6.
include(cmake/linux-program.cmake)
include(cmake/linux-package.cmake)

# --- Table tests of the services.
if(DORVO_TESTS)
  enable_testing()
  add_subdirectory(tests/linux)
endif()
# The hotkey poll's cost: bench/key_poll/run.sh runs it.
add_executable(dorvo_key_poll_bench bench/key_poll/key_poll_bench.cpp)
target_link_libraries(dorvo_key_poll_bench PRIVATE dorvo_linux_services)
# Learning whether a disc is mounted: bench/mounts/run.sh runs it.
add_executable(dorvo_mounts_bench bench/mounts/mounts_bench.cpp)
target_link_libraries(dorvo_mounts_bench PRIVATE dorvo_linux_services)
# The footprint benchmark's Linux yardstick (bench/run_bench.py --linux).
add_subdirectory(bench)
