// Shared by the simulated backend's files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"

namespace platform {
struct NativeWindow {
  std::size_t index;  // into sim::M().windows
};
}  // namespace platform

namespace sim {

void Log(std::string call);
platform::WindowHost* HostOf(platform::NativeWindow* window);
void StartTimer(platform::NativeWindow* window, std::uintptr_t id, std::uint32_t interval);
void StopTimer(platform::NativeWindow* window, std::uintptr_t id);
void StopTimers(platform::NativeWindow* window);
// A fake handle of the given kind, distinct from every other.
void* NewHandle(std::uintptr_t kind);
// Fails the call if a test removed its entry point.
void RequireEntryPoint(const char* name, const char* library);

}  // namespace sim
