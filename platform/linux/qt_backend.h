// What the Qt files of the Linux backend share: the native window behind a
// form, the lookups that turn the program's handles back into objects, and
// text conversion. Handles are the addresses of these objects; a handle is
// looked up in the list of live objects before use, so a stale handle fails
// the call the way Windows fails it instead of touching freed memory.
#pragma once

#include <QRegion>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/backend.h"

class QIcon;
class QPixmap;

namespace sni {
class MenuSession;
}  // namespace sni

namespace linuxqt {

class FormWidget;

}  // namespace linuxqt

namespace platform {

struct NativeWindow {
  std::string name;
  WindowHost* host = nullptr;
  linuxqt::FormWidget* widget = nullptr;  // deleted later: it may be inside its own event
  std::int32_t style = 0;                 // GWL_STYLE, as Windows would report it
  std::int32_t exStyle = 0;               // GWL_EXSTYLE
  int alpha = 255;                        // the layered opacity, 0 to 255
  bool paintsAlpha = false;               // the alpha is painted (see painted_alpha.h)
  std::unique_ptr<QRegion> region;        // owned after SetWindowRgn
  std::map<std::uintptr_t, int> timers;   // the form's timer id -> Qt's timer id
};

}  // namespace platform

namespace linuxqt {

// The widget that stands for a form's window: it draws the form's
// drawables and turns its timer events into the form's timer events.
class FormWidget : public QWidget {
 public:
  FormWidget(platform::NativeWindow* window, Qt::WindowFlags flags);
  // The window is being destroyed: no event reaches the form from now on.
  void Detach() { window_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  platform::NativeWindow* window_;
};

// The live window behind a handle, or null.
platform::NativeWindow* LiveWindow(platform::Hwnd handle);
// Applies the window's layered alpha (or full opacity) to its widget: as
// its opacity property, or by painting it again when it paints its alpha.
void ApplyOpacity(platform::NativeWindow& window);
// Gives the window its region (null: none) as its shape, or by painting it
// again when it paints its alpha.
void ApplyRegion(platform::NativeWindow& window);
// How the trace names a window: its form's name and handle.
std::string Describe(const platform::NativeWindow& window);

// The pictures behind icon and bitmap handles, or null for a handle that is
// not a live picture of that kind.
const QIcon* IconOf(void* handle);
const QPixmap* PixmapOf(void* handle);

// Removes the tray icons of a window that is being destroyed.
void RemoveTrayIconsOf(platform::Hwnd owner);
// Tells every live window that the taskbar was created, as Explorer does
// when it starts: the windows add their tray icons again.
void RaiseTaskbarCreated();
// The menu a panel is asking the window's tray icon for, or null: while it
// is there, the window's popup menu goes to the panel instead of the screen.
sni::MenuSession* WaitingPanelMenu(platform::Hwnd owner);

// The program's ANSI text to and from Qt's strings.
QString ToQString(const std::string& text);
QString ToQString(const char* text, std::size_t length);

}  // namespace linuxqt
