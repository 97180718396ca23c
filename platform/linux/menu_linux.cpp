// Popup menus: a menu handle holds its items as Windows keeps them, and
// TrackPopupMenu shows them as a QMenu run modally at the given point. Item
// texts keep Windows' '&' rule, which is also Qt's: "&&" shows one '&' and
// '&' before a letter makes it the access key.
#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/linux/live_handles.h"
#include "platform/linux/qt_backend.h"
#include "platform/linux/sni/menu_session.h"
#include "platform/linux/trace.h"
#include "platform/linux/trace_records.h"
#include "platform/win32_values.h"

namespace {

constexpr std::uint32_t kMftNotText = w32::MFT_BITMAP | w32::MFT_OWNERDRAW | w32::MFT_SEPARATOR;

struct MenuItem {
  std::uint32_t type = 0;
  std::uint32_t state = 0;
  std::uint32_t id = 0;
  std::string text;
  void* checkedBitmap = nullptr;
  void* uncheckedBitmap = nullptr;
};

struct Menu {
  std::vector<MenuItem> items;
};

linuxqt::LiveHandles<Menu>& Menus() {
  static linuxqt::LiveHandles<Menu> menus;
  return menus;
}

// The position of the item with a command identifier, or -1.
int PositionOfId(const Menu& menu, std::uint32_t id) {
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    if (menu.items[i].id == id && (menu.items[i].type & w32::MFT_SEPARATOR) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool Insert(Menu& menu, std::uint32_t where, bool byPosition, const platform::MenuItemInfoA& info) {
  // The record as the 32- or 64-bit Windows of the build knows it, with or
  // without the later hbmpItem field.
  if (info.cbSize != sizeof info && info.cbSize != sizeof info + sizeof(void*)) return false;
  std::size_t position = menu.items.size();
  if (byPosition) {
    position = std::min<std::size_t>(where, menu.items.size());
  } else {
    const int found = PositionOfId(menu, where);
    if (found < 0) return false;
    position = static_cast<std::size_t>(found);
  }
  MenuItem item;
  if ((info.fMask & w32::MIIM_STATE) != 0) item.state = info.fState;
  if ((info.fMask & w32::MIIM_ID) != 0) item.id = info.wID;
  if ((info.fMask & w32::MIIM_CHECKMARKS) != 0) {
    item.checkedBitmap = info.hbmpChecked;
    item.uncheckedBitmap = info.hbmpUnchecked;
  }
  if ((info.fMask & (w32::MIIM_TYPE | w32::MIIM_FTYPE)) != 0) item.type = info.fType;
  const bool typeText = (info.fMask & w32::MIIM_TYPE) != 0 && (info.fType & kMftNotText) == 0;
  if ((typeText || (info.fMask & w32::MIIM_STRING) != 0) && info.dwTypeData != nullptr) {
    item.text = info.dwTypeData;
  }
  if ((info.fMask & w32::MIIM_SUBMENU) != 0 && info.hSubMenu != nullptr) {
    trace::Note("menu submenus are not shown");
  }
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return true;
}

// Windows draws a checked item's checked bitmap, or its check mark when it
// has none, and an unchecked item's unchecked bitmap, or nothing.
void ShowCheck(QAction& action, const MenuItem& item) {
  const bool checked = (item.state & w32::MFS_CHECKED) != 0;
  const QPixmap* bitmap = linuxqt::PixmapOf(checked ? item.checkedBitmap : item.uncheckedBitmap);
  if (bitmap != nullptr) {
    action.setIcon(QIcon(*bitmap));
  } else if (checked) {
    action.setCheckable(true);
    action.setChecked(true);
  }
}

void Fill(QMenu& shown, const Menu& menu) {
  for (const MenuItem& item : menu.items) {
    if ((item.type & w32::MFT_SEPARATOR) != 0) {
      shown.addSeparator();
      continue;
    }
    QAction* action = shown.addAction(linuxqt::ToQString(item.text));
    action->setData(item.id);
    action->setEnabled((item.state & w32::MFS_DISABLED) == 0);
    ShowCheck(*action, item);
    if ((item.state & w32::MFS_DEFAULT) != 0) shown.setDefaultAction(action);
  }
}

// Each menu shows the same few check pictures, so each is encoded once and
// its PNG kept by the picture's cache key (which changes with its pixels).
QByteArray Png(const QPixmap* bitmap) {
  if (bitmap == nullptr) return {};
  static QHash<qint64, QByteArray> encoded;
  const auto known = encoded.constFind(bitmap->cacheKey());
  if (known != encoded.cend()) return *known;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  bitmap->save(&buffer, "PNG");
  constexpr qsizetype kKept = 8;  // more pictures than a menu uses
  if (encoded.size() >= kKept) encoded.clear();
  encoded.insert(bitmap->cacheKey(), png);
  return png;
}

// The items as a panel's menu shows them. An item with check bitmaps, or a
// checked one, carries a check mark, so that a panel that shows no pictures
// in menus still shows which are checked; the bitmap Windows would draw goes
// beside it.
std::vector<sni::MenuEntry> Exported(const Menu& menu) {
  std::vector<sni::MenuEntry> entries;
  for (const MenuItem& item : menu.items) {
    sni::MenuEntry entry;
    entry.command = item.id;
    if ((item.type & w32::MFT_SEPARATOR) != 0) {
      entry.separator = true;
      entries.push_back(std::move(entry));
      continue;
    }
    const bool checked = (item.state & w32::MFS_CHECKED) != 0;
    entry.text = linuxqt::ToQString(item.text);
    entry.enabled = (item.state & w32::MFS_DISABLED) == 0;
    if (checked || item.checkedBitmap != nullptr || item.uncheckedBitmap != nullptr) {
      entry.checkMark = checked ? 1 : 0;
    }
    entry.iconPng = Png(linuxqt::PixmapOf(checked ? item.checkedBitmap : item.uncheckedBitmap));
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The upper-left corner that puts the menu where the alignment flags say.
QPoint Placed(QMenu& shown, std::uint32_t flags, int x, int y) {
  const QSize size = shown.sizeHint();
  if ((flags & w32::TPM_RIGHTALIGN) != 0) {
    x -= size.width();
  } else if ((flags & w32::TPM_CENTERALIGN) != 0) {
    x -= size.width() / 2;
  }
  if ((flags & w32::TPM_BOTTOMALIGN) != 0) {
    y -= size.height();
  } else if ((flags & w32::TPM_VCENTERALIGN) != 0) {
    y -= size.height() / 2;
  }
  return {x, y};
}

// Writes a note when the menu is on screen, for whoever watches the trace.
class ShownNote : public QObject {
 public:
  explicit ShownNote(int items) : items_(items) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      const QRect box = static_cast<QWidget*>(watched)->geometry();
      trace::Note("menu shown x=" + std::to_string(box.x()) + " y=" + std::to_string(box.y()) +
                  " items=" + std::to_string(items_));
    }
    return false;
  }

 private:
  int items_;
};

// One popup serves every menu: its window is made and styled at the first
// right-click and only filled, placed and mapped at the next ones.
QMenu& ShownMenu() {
  static QMenu* shown = new QMenu;
  return *shown;
}

bool g_tracking = false;

}  // namespace

namespace api {

Hmenu CreatePopupMenu() {
  trace::Call("CreatePopupMenu", "");
  auto* menu = new Menu;
  Menus().Add(menu);
  trace::Ret("CreatePopupMenu", trace::Hex(menu));
  return menu;
}

std::int32_t InsertMenuItemA(Hmenu hmenu, std::uint32_t item, std::int32_t byPosition,
                             const platform::MenuItemInfoA* info) {
  trace::Call("InsertMenuItemA", trace::Hex(hmenu) + "," + std::to_string(item) + "," +
                                     std::to_string(byPosition) + "," + trace::Record(info));
  Menu* menu = Menus().Find(hmenu);
  const bool done =
      menu != nullptr && info != nullptr && Insert(*menu, item, byPosition != 0, *info);
  trace::Ret("InsertMenuItemA", done ? "1" : "0");
  return done ? 1 : 0;
}

std::int32_t SetMenuItemBitmaps(Hmenu hmenu, std::uint32_t position, std::uint32_t flags,
                                Hbitmap unchecked, Hbitmap checked) {
  trace::Call("SetMenuItemBitmaps", trace::Hex(hmenu) + "," + std::to_string(position) + "," +
                                        std::to_string(flags) + "," + trace::Hex(unchecked) + "," +
                                        trace::Hex(checked));
  Menu* menu = Menus().Find(hmenu);
  int index = -1;
  if (menu != nullptr) {
    if ((flags & w32::MF_BYPOSITION) != 0) {
      index = position < menu->items.size() ? static_cast<int>(position) : -1;
    } else {
      index = PositionOfId(*menu, position);
    }
  }
  if (index >= 0) {
    MenuItem& entry = menu->items[static_cast<std::size_t>(index)];
    entry.uncheckedBitmap = unchecked;
    entry.checkedBitmap = checked;
  }
  trace::Ret("SetMenuItemBitmaps", index >= 0 ? "1" : "0");
  return index >= 0 ? 1 : 0;
}

std::int32_t GetCursorPos(platform::Point* point) {
  trace::Call("GetCursorPos", trace::Hex(point));
  if (point == nullptr) {
    trace::Ret("GetCursorPos", "0");
    return 0;
  }
  const QPoint cursor = QCursor::pos();
  point->x = cursor.x();
  point->y = cursor.y();
  trace::Ret("GetCursorPos", "1 x=" + std::to_string(point->x) + " y=" + std::to_string(point->y));
  return 1;
}

// On Windows the menu's owner must be the foreground window for a click
// elsewhere to close the menu; Qt's popup grabs the pointer for that, so
// the hidden window is left as it is.
std::int32_t SetForegroundWindow(Hwnd hwnd) {
  trace::Call("SetForegroundWindow", trace::Hex(hwnd));
  const bool live = linuxqt::LiveWindow(hwnd) != nullptr;
  trace::Ret("SetForegroundWindow", live ? "1" : "0");
  return live ? 1 : 0;
}

std::int32_t TrackPopupMenu(Hmenu hmenu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            std::int32_t reserved, Hwnd hwnd, const void* rect) {
  trace::Call("TrackPopupMenu", trace::Hex(hmenu) + "," + std::to_string(flags) + "," +
                                    std::to_string(x) + "," + std::to_string(y) + "," +
                                    std::to_string(reserved) + "," + trace::Hex(hwnd) + "," +
                                    (rect != nullptr ? trace::Hex(rect) : std::string("NULL")));
  Menu* menu = Menus().Find(hmenu);
  // One menu at a time, as Windows allows one per thread.
  if (menu == nullptr || linuxqt::LiveWindow(hwnd) == nullptr || g_tracking) {
    trace::Ret("TrackPopupMenu", "0");
    return 0;
  }
  g_tracking = true;
  std::uint32_t chosen = 0;
  // The modal loops go on delivering timer ticks and tray callbacks.
  if (sni::MenuSession* panel = linuxqt::WaitingPanelMenu(hwnd); panel != nullptr) {
    chosen = panel->Track(Exported(*menu));
  } else {
    QMenu& shown = ShownMenu();
    Fill(shown, *menu);
    ShownNote note(static_cast<int>(menu->items.size()));
    shown.installEventFilter(&note);
    const QAction* action = shown.exec(Placed(shown, flags, x, y));
    if (action != nullptr) chosen = action->data().toUInt();
    shown.removeEventFilter(&note);
    shown.setDefaultAction(nullptr);
    shown.clear();
  }
  g_tracking = false;
  std::int32_t result = 0;
  if (chosen != 0) {
    // Without TPM_RETURNCMD Windows would post the choice to the owner as
    // WM_COMMAND and return success; the program always asks for the id.
    result = (flags & w32::TPM_RETURNCMD) != 0 ? static_cast<std::int32_t>(chosen) : 1;
  }
  trace::Ret("TrackPopupMenu", std::to_string(result));
  return result;
}

std::int32_t DestroyMenu(Hmenu hmenu) {
  trace::Call("DestroyMenu", trace::Hex(hmenu));
  Menu* menu = Menus().Find(hmenu);
  if (menu != nullptr) {
    Menus().Remove(menu);
    delete menu;
  }
  trace::Ret("DestroyMenu", menu != nullptr ? "1" : "0");
  return menu != nullptr ? 1 : 0;
}

}  // namespace api
