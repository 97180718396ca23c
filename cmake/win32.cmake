# The Windows program: the window logic on the Win32 backend, one static
# executable whose only imports are DLLs that ship with Windows.
enable_language(RC)

add_executable(dorvo WIN32
    ${DORVO_LOGIC_SOURCES}
    platform/win32/api_win32.cpp
    platform/win32/window_win32.cpp
    platform/win32/services_win32.cpp
    platform/win32/winmain.cpp
    platform/win32/values_check.cpp
    platform/win32/terminate_win32.cpp
    assets/dorvo.rc)
target_include_directories(dorvo PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(dorvo PRIVATE WINVER=0x0501 _WIN32_WINNT=0x0501)
target_compile_options(dorvo PRIVATE -ffunction-sections -fdata-sections)
target_link_options(dorvo PRIVATE -static -s -Wl,--gc-sections)
target_link_libraries(dorvo PRIVATE user32 gdi32 shell32 winmm)
add_subdirectory(bench)
