// The program's application id: the name of its desktop file
// (<id>.desktop), its AppStream component's id, and the id the desktop
// portal knows it by. The build sets it from the cache variable
// DORVO_APP_ID (cmake/linux.cmake).
#pragma once

#ifndef DORVO_APP_ID
#error "DORVO_APP_ID comes from the build: configure with cmake/linux.cmake"
#endif

namespace services {

inline constexpr char kAppId[] = DORVO_APP_ID;

}  // namespace services
