#include "platform/linux/tray_route.h"

namespace linuxqt {

const char* AreaName(TrayArea area) {
  switch (area) {
    case TrayArea::None:
      return "none";
    case TrayArea::Pending:
      return "pending";
    case TrayArea::XEmbed:
      return "XEmbed";
    case TrayArea::Sni:
      return "StatusNotifierItem";
  }
  return "?";
}

TrayRoute::Step TrayRoute::Start(const std::string& watcherOwner) {
  owner_ = watcherOwner;
  host_ = false;
  decided_ = owner_.empty();
  return Step{!owner_.empty(), false};
}

TrayRoute::Step TrayRoute::WatcherOwner(const std::string& owner) {
  owner_ = owner;
  host_ = false;
  if (!owner_.empty()) return Step{true, false};
  decided_ = true;
  return Settle(false);
}

TrayRoute::Step TrayRoute::HostAnswer(const std::string& owner, std::optional<bool> present) {
  // An answer from a watcher that has since been replaced.
  if (owner.empty() || owner != owner_) return {};
  // A host that registered meanwhile stays registered, whatever an answer
  // sent before it says.
  host_ = host_ || present.value_or(false);
  decided_ = true;
  return Settle(false);
}

TrayRoute::Step TrayRoute::HostRegistered(const std::string& sender) {
  // Only the watcher itself speaks for its hosts.
  if (owner_.empty() || sender != owner_) return {};
  host_ = true;
  decided_ = true;
  return Settle(false);
}

TrayRoute::Step TrayRoute::TrayManager(std::uint32_t window) {
  // Each announcement is a tray that has just taken the selection, also
  // one with the window id of an earlier tray (the X server reuses ids).
  if (window == 0) return {};
  return Settle(true);
}

TrayArea TrayRoute::Where() const {
  if (!decided_) return TrayArea::Pending;
  if (host_) return TrayArea::Sni;
  return onX_ ? TrayArea::XEmbed : TrayArea::None;
}

void TrayRoute::Shown(TrayArea area) {
  added_ = true;
  shown_ = area;
}

TrayRoute::Step TrayRoute::Settle(bool newTray) const {
  const TrayArea wanted = Where();
  if (!added_ || wanted == TrayArea::Pending || wanted == TrayArea::None) return {};
  // A new XEmbed tray shows no icon docked in the old one.
  if (newTray && wanted == TrayArea::XEmbed) return Step{false, true};
  // An item waits on the bus for the next watcher.
  if (shown_ == TrayArea::Sni) return {};
  return Step{false, shown_ != wanted};
}

}  // namespace linuxqt
