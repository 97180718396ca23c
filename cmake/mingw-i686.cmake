# Cross-compiling for 32-bit Windows with MinGW-w64: the release program.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DORVO_MINGW_PACKAGE g++-mingw-w64-i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
