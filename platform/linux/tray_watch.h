// Watches the desktop's trays for the whole run and tells the tray icons
// when to move (tray_route.h decides): the owner of
// org.kde.StatusNotifierWatcher on the session bus, every change of it,
// with or without a gap; StatusNotifierHostRegistered from that owner; and
// the XEmbed tray's selection on X (tray_selection.h). Nothing here waits
// for a peer: the watcher is asked for its host with an asynchronous call,
// bounded in time, and its answer is read only when it has the shape the
// protocol gives it.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/tray_route.h"
#include "platform/linux/tray_selection.h"

namespace linuxqt {

class TrayWatch : public QObject {
  Q_OBJECT

 public:
  struct Listener {
    std::function<void()> move;            // the icons belong elsewhere now
    std::function<void()> hostRegistered;  // items register again
  };

  TrayWatch(QDBusConnection bus, bool onX, Listener listener);

  TrayArea Where() const { return route_.Where(); }
  void Shown(TrayArea area) { route_.Shown(area); }

 private Q_SLOTS:
  void OnHostRegistered(const QDBusMessage& signal);

 private:
  void Take(TrayRoute::Step step);
  void AskHost(const QString& owner);

  QDBusConnection bus_;
  Listener listener_;
  TrayRoute route_;
  QDBusServiceWatcher watcher_;
  std::unique_ptr<TraySelection> selection_;
  bool constructed_ = false;
  QTimer askAgain_;
  std::string lastSaid_;
};

}  // namespace linuxqt
