// The notification-area icon: a StatusNotifierItem of our own where a panel
// shows such items (sni/status_notifier_item.h), else Qt's QSystemTrayIcon,
// which docks in an XEmbed tray. Clicks on it reach the owner window as the
// shell's callback: the callback message with the mouse message's number,
// which the tray window reads as a mouse move's x.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/api.h"
#include "platform/linux/qt_backend.h"
#include "platform/linux/services/labels.h"
#include "platform/linux/services/media_watch.h"
#include "platform/linux/sni/status_notifier_item.h"
#include "platform/linux/sni/tray_picture.h"
#include "platform/linux/trace.h"
#include "platform/linux/trace_records.h"
#include "platform/win32_values.h"

namespace {

struct TrayIcon {
  platform::Hwnd owner;
  std::uint32_t id;
  std::uint32_t callbackMessage = 0;        // 0: no callbacks (no NIF_MESSAGE)
  QSystemTrayIcon* icon = nullptr;          // in an XEmbed tray
  sni::StatusNotifierItem* item = nullptr;  // or on a StatusNotifierItem panel
};

std::vector<TrayIcon>& Icons() {
  static std::vector<TrayIcon> icons;
  return icons;
}

TrayIcon* Find(platform::Hwnd owner, std::uint32_t id) {
  for (TrayIcon& icon : Icons()) {
    if (icon.owner == owner && icon.id == id) return &icon;
  }
  return nullptr;
}

// The mouse messages Windows sends for each kind of click on the icon.
std::vector<std::uint32_t> MouseMessagesOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Context:
      return {w32::WM_RBUTTONDOWN, w32::WM_RBUTTONUP};
    case QSystemTrayIcon::Trigger:
      return {w32::WM_LBUTTONDOWN, w32::WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
      return {w32::WM_LBUTTONDBLCLK, w32::WM_LBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
      return {w32::WM_MBUTTONDOWN, w32::WM_MBUTTONUP};
    default:
      return {};
  }
}

const char* ReasonName(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Context:
      return "Context";
    case QSystemTrayIcon::Trigger:
      return "Trigger";
    case QSystemTrayIcon::DoubleClick:
      return "DoubleClick";
    case QSystemTrayIcon::MiddleClick:
      return "MiddleClick";
    default:
      return "Unknown";
  }
}

// Delivers the callbacks from the event loop, never inside the host's call
// itself: the tray window's handler runs the modal menu, and a modal loop
// inside Qt's handling of a D-Bus call keeps Qt from answering that call.
void Deliver(platform::Hwnd owner, std::uint32_t id, std::vector<std::uint32_t> mouseMessages) {
  QTimer::singleShot(0, qApp, [owner, id, mouseMessages] {
    // A right-click's menu asks for each drive's label in turn: those that
    // must be read from the drives are read side by side from here on.
    std::optional<services::LabelPrefetch> labels;
    if (std::find(mouseMessages.begin(), mouseMessages.end(), w32::WM_RBUTTONUP) !=
        mouseMessages.end()) {
      labels.emplace(services::Drives());
    }
    for (std::uint32_t mouseMessage : mouseMessages) {
      // Looked up afresh each time: the previous callback may have removed
      // the icon or destroyed the window.
      const TrayIcon* icon = Find(owner, id);
      platform::NativeWindow* window = linuxqt::LiveWindow(owner);
      if (icon == nullptr || window == nullptr) return;
      if (icon->callbackMessage != w32::WM_MOUSEMOVE) continue;
      trace::Note("tray callback " + linuxqt::Describe(*window) +
                  " message=" + std::to_string(icon->callbackMessage) +
                  " lParam=" + std::to_string(mouseMessage));
      window->host->NativeMouseMove(static_cast<std::int16_t>(mouseMessage));
    }
    if (const TrayIcon* icon = Find(owner, id); icon != nullptr && icon->item != nullptr) {
      icon->item->Session().DeliveryDone();
    }
  });
}

void Apply(TrayIcon& entry, const platform::NotifyIconDataA& data) {
  if ((data.uFlags & w32::NIF_MESSAGE) != 0) entry.callbackMessage = data.uCallbackMessage;
  if ((data.uFlags & w32::NIF_ICON) != 0) {
    const QIcon* picture = linuxqt::IconOf(data.hIcon);
    const QIcon shown = picture != nullptr ? *picture : QIcon();
    if (entry.item != nullptr) entry.item->SetIcon(shown);
    if (entry.icon != nullptr) entry.icon->setIcon(sni::RimmedIcon(shown));
  }
  if ((data.uFlags & w32::NIF_TIP) != 0) {
    const QString tip = linuxqt::ToQString(data.szTip, strnlen(data.szTip, sizeof data.szTip));
    if (entry.item != nullptr) entry.item->SetToolTip(tip);
    if (entry.icon != nullptr) entry.icon->setToolTip(tip);
  }
}

std::string Describe(const TrayIcon& entry) {
  return "id=" + std::to_string(entry.id) + " hwnd=" + trace::Hex(entry.owner);
}

// Off X, an icon shows only through a StatusNotifierItem host. With none
// (offscreen, minimal, or Wayland without a host) there is no notification
// area, as on Windows with no shell, and the icon is refused.
bool OnX() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The icon as a StatusNotifierItem of our own, or null where it cannot be
// put on the bus.
// Panels of StatusNotifierItems may keep the menu they fetched: each item's
// menu is built again when a disc comes, changes or goes. An XEmbed tray
// shows the menu the program builds at each click, and needs nothing.
void WatchMedia() {
  static services::MediaWatch* watch = nullptr;
  if (watch != nullptr) return;
  watch = new services::MediaWatch(services::Drives(), [] {
    for (TrayIcon& icon : Icons()) {
      if (icon.item != nullptr) icon.item->Session().Refresh();
    }
  });
}

sni::StatusNotifierItem* NewItem(platform::Hwnd owner, std::uint32_t id) {
  WatchMedia();
  static int made = 0;
  auto* item = new sni::StatusNotifierItem(QDBusConnection::sessionBus(), ++made,
                                           [owner, id](std::uint32_t down, std::uint32_t up) {
                                             Deliver(owner, id, {down, up});
                                           });
  if (item->Registered()) return item;
  delete item;
  return nullptr;
}

QSystemTrayIcon* NewXEmbedIcon(platform::Hwnd owner, std::uint32_t id) {
  auto* icon = new QSystemTrayIcon();
  QObject::connect(icon, &QSystemTrayIcon::activated,
                   [owner, id](QSystemTrayIcon::ActivationReason reason) {
                     trace::Note("tray activated id=" + std::to_string(id) +
                                 " hwnd=" + trace::Hex(owner) + " reason=" + ReasonName(reason));
                     Deliver(owner, id, MouseMessagesOf(reason));
                   });
  return icon;
}

bool Add(const platform::NotifyIconDataA& data) {
  if (linuxqt::LiveWindow(data.hWnd) == nullptr || Find(data.hWnd, data.uID) != nullptr) {
    return false;
  }
  TrayIcon entry{data.hWnd, data.uID};
  if (sni::StatusNotifierItem::HostPresent(QDBusConnection::sessionBus())) {
    entry.item = NewItem(data.hWnd, data.uID);
  }
  if (entry.item == nullptr && OnX()) entry.icon = NewXEmbedIcon(data.hWnd, data.uID);
  if (entry.item == nullptr && entry.icon == nullptr) {
    trace::Note(
        "tray icon refused id=" + std::to_string(data.uID) + " hwnd=" + trace::Hex(data.hWnd) +
        " platform=" + QGuiApplication::platformName().toStdString() + ": no notification area");
    return false;
  }
  Apply(entry, data);
  if (entry.icon != nullptr) entry.icon->show();
  const QString tip = entry.icon != nullptr
                          ? entry.icon->toolTip()
                          : linuxqt::ToQString(data.szTip, strnlen(data.szTip, sizeof data.szTip));
  trace::Note("tray icon shown " + Describe(entry) +
              " tip=" + trace::Quoted(tip.toStdString().c_str()) +
              " via=" + (entry.item != nullptr ? "StatusNotifierItem" : "XEmbed"));
  Icons().push_back(entry);
  return true;
}

void Remove(TrayIcon* entry) {
  trace::Note("tray icon removed " + Describe(*entry));
  if (entry->icon != nullptr) {
    entry->icon->hide();
    entry->icon->deleteLater();
  }
  // Off the bus now, so the panel drops the icon at once; the object goes
  // once the event being handled (perhaps its own menu's choice) is over.
  if (entry->item != nullptr) {
    entry->item->Leave();
    entry->item->deleteLater();
  }
  Icons().erase(Icons().begin() + (entry - Icons().data()));
}

}  // namespace

namespace linuxqt {

void RemoveTrayIconsOf(platform::Hwnd owner) {
  // Explorer drops the icons of a window that no longer exists.
  for (std::size_t i = Icons().size(); i-- > 0;) {
    if (Icons()[i].owner == owner) Remove(&Icons()[i]);
  }
}

sni::MenuSession* WaitingPanelMenu(platform::Hwnd owner) {
  for (TrayIcon& icon : Icons()) {
    if (icon.owner == owner && icon.item != nullptr && icon.item->Session().Wanted()) {
      return &icon.item->Session();
    }
  }
  return nullptr;
}

}  // namespace linuxqt

namespace api {

std::int32_t Shell_NotifyIconA(std::uint32_t message, platform::NotifyIconDataA* data) {
  trace::Call("Shell_NotifyIconA", std::to_string(message) + "," + trace::Record(data));
  bool done = false;
  if (data != nullptr) {
    TrayIcon* entry = Find(data->hWnd, data->uID);
    if (message == w32::NIM_ADD) {
      done = Add(*data);
    } else if (message == w32::NIM_MODIFY && entry != nullptr) {
      Apply(*entry, *data);
      done = true;
    } else if (message == w32::NIM_DELETE && entry != nullptr) {
      Remove(entry);
      done = true;
    }
  }
  trace::Ret("Shell_NotifyIconA", done ? "1" : "0");
  return done ? 1 : 0;
}

}  // namespace api
