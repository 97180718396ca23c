# Cross-compiling for 64-bit Windows with MinGW-w64: the build run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DORVO_MINGW_PACKAGE g++-mingw-w64-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
