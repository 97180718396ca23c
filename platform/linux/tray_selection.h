// The XEmbed tray of the X screen: who owns the selection
// _NET_SYSTEM_TRAY_S<screen> at start, and each tray that takes it later,
// as the MANAGER client message the new owner sends to the root window
// announces it. A connection of its own, read on the Qt event loop, so
// that the root window's events it selects are its own.
#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace linuxqt {

class TraySelection : public QObject {
 public:
  using Announced = std::function<void(std::uint32_t window)>;

  // Connects to the X server of DISPLAY; without one, it tells nothing.
  explicit TraySelection(Announced announced);
  ~TraySelection() override;

  // The selection's owner when the watch began, or 0.
  std::uint32_t FirstOwner() const { return firstOwner_; }

 private:
  void Read();
  xcb_atom_t Atom(const char* name);

  Announced announced_;
  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  xcb_atom_t manager_ = XCB_ATOM_NONE;
  std::uint32_t firstOwner_ = 0;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace linuxqt
