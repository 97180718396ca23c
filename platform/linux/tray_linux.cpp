// The notification-area icon as a QSystemTrayIcon (StatusNotifierItem where
// a host is registered on the session bus, else XEmbed). Clicks on it reach
// the owner window as the shell's callback: the callback message with the
// mouse message's number, which the tray window reads as a mouse move's x.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/api.h"
#include "platform/linux/qt_backend.h"
#include "platform/linux/trace.h"
#include "platform/linux/trace_records.h"
#include "platform/win32_values.h"

namespace {

struct TrayIcon {
  platform::Hwnd owner;
  std::uint32_t id;
  std::uint32_t callbackMessage = 0;  // 0: no callbacks (no NIF_MESSAGE)
  QSystemTrayIcon* icon;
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

// Delivers the callbacks from the event loop, never inside the activation
// itself: the tray window's handler runs the modal menu, and a modal loop
// inside Qt's handling of a StatusNotifierItem host's ContextMenu call
// keeps Qt from answering that call.
void Deliver(platform::Hwnd owner, std::uint32_t id, QSystemTrayIcon::ActivationReason reason) {
  QTimer::singleShot(0, qApp, [owner, id, reason] {
    for (std::uint32_t mouseMessage : MouseMessagesOf(reason)) {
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
  });
}

void Apply(TrayIcon& entry, const platform::NotifyIconDataA& data) {
  if ((data.uFlags & w32::NIF_MESSAGE) != 0) entry.callbackMessage = data.uCallbackMessage;
  if ((data.uFlags & w32::NIF_ICON) != 0) {
    const QIcon* picture = linuxqt::IconOf(data.hIcon);
    entry.icon->setIcon(picture != nullptr ? *picture : QIcon());
  }
  if ((data.uFlags & w32::NIF_TIP) != 0) {
    entry.icon->setToolTip(linuxqt::ToQString(data.szTip, strnlen(data.szTip, sizeof data.szTip)));
  }
}

std::string Describe(const TrayIcon& entry) {
  return "id=" + std::to_string(entry.id) + " hwnd=" + trace::Hex(entry.owner);
}

// Off X, an icon shows only through a StatusNotifierItem host that is there
// when the icon is made: Qt asks once. With none (offscreen, minimal, or
// Wayland without a host) there is no notification area, as on Windows with
// no shell, and the icon is refused.
bool NoNotificationArea() {
  return QGuiApplication::platformName() != QLatin1String("xcb") &&
         !QSystemTrayIcon::isSystemTrayAvailable();
}

bool Add(const platform::NotifyIconDataA& data) {
  if (linuxqt::LiveWindow(data.hWnd) == nullptr || Find(data.hWnd, data.uID) != nullptr) {
    return false;
  }
  if (NoNotificationArea()) {
    trace::Note(
        "tray icon refused id=" + std::to_string(data.uID) + " hwnd=" + trace::Hex(data.hWnd) +
        " platform=" + QGuiApplication::platformName().toStdString() + ": no notification area");
    return false;
  }
  TrayIcon entry{data.hWnd, data.uID, 0, new QSystemTrayIcon()};
  Apply(entry, data);
  const platform::Hwnd owner = entry.owner;
  const std::uint32_t id = entry.id;
  QObject::connect(entry.icon, &QSystemTrayIcon::activated,
                   [owner, id](QSystemTrayIcon::ActivationReason reason) {
                     trace::Note("tray activated id=" + std::to_string(id) +
                                 " hwnd=" + trace::Hex(owner) + " reason=" + ReasonName(reason));
                     Deliver(owner, id, reason);
                   });
  entry.icon->show();
  trace::Note("tray icon shown " + Describe(entry) +
              " tip=" + trace::Quoted(entry.icon->toolTip().toStdString().c_str()) +
              " available=" + (QSystemTrayIcon::isSystemTrayAvailable() ? "1" : "0"));
  Icons().push_back(entry);
  return true;
}

void Remove(TrayIcon* entry) {
  trace::Note("tray icon removed " + Describe(*entry));
  entry->icon->hide();
  entry->icon->deleteLater();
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
