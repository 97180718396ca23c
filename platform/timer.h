// A window timer. While enabled it raises its event every Interval ms,
// counted from the moment it went from disabled to enabled. Enabling an
// enabled timer changes nothing; enabling a disabled one starts a fresh
// countdown. (Win32's SetTimer restarts a running timer, so the native
// timer is only touched on a real change of state.)
#pragma once

#include <cstdint>
#include <functional>

namespace fw {

class Form;

class Timer {
 public:
  Timer(Form& owner, std::uint32_t intervalMs, bool enabled, std::function<void()> onTimer);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }

 private:
  friend class Form;
  std::uintptr_t Id() const { return reinterpret_cast<std::uintptr_t>(this); }
  void Start();  // the owner's window now exists
  void Tick();

  Form& owner_;
  std::uint32_t interval_;
  bool enabled_;
  std::function<void()> onTimer_;
};

}  // namespace fw
