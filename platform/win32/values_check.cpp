// Checks at compile time that the constants the window logic passes are
// the ones <windows.h> defines. The logic's header comes first, while its
// names are not yet macros.
#include "platform/win32_values.h"

namespace logic {
// Each value is copied under a name with a trailing underscore, because the Win32 headers define
// the plain names as macros: once they are included, w32::NIM_ADD would expand to w32:: followed
// by a number and no longer compile. A new constant needs both a copy here and an assertion below
// the includes.
constexpr auto NIM_ADD_ = w32::NIM_ADD;
constexpr auto NIM_DELETE_ = w32::NIM_DELETE;
constexpr auto NIF_MESSAGE_ = w32::NIF_MESSAGE;
constexpr auto NIF_ICON_ = w32::NIF_ICON;
constexpr auto NIF_TIP_ = w32::NIF_TIP;
// The tray callback reaches FormProc as a mouse move whose low word holds the mouse message, so
// these numbers are compared with an x position: a released right button arrives as x = 517.
constexpr auto WM_MOUSEMOVE_ = w32::WM_MOUSEMOVE;
constexpr auto WM_RBUTTONUP_ = w32::WM_RBUTTONUP;
constexpr auto MIIM_STATE_ = w32::MIIM_STATE;
constexpr auto MIIM_ID_ = w32::MIIM_ID;
constexpr auto MIIM_SUBMENU_ = w32::MIIM_SUBMENU;
constexpr auto MIIM_TYPE_ = w32::MIIM_TYPE;
constexpr auto MFT_STRING_ = w32::MFT_STRING;
constexpr auto MFT_SEPARATOR_ = w32::MFT_SEPARATOR;
constexpr auto MFS_CHECKED_ = w32::MFS_CHECKED;
constexpr auto MF_BYPOSITION_ = w32::MF_BYPOSITION;
constexpr auto TPM_NONOTIFY_ = w32::TPM_NONOTIFY;
// This flag makes TrackPopupMenu return the chosen item's identifier; without it the result only
// tells success from failure.
constexpr auto TPM_RETURNCMD_ = w32::TPM_RETURNCMD;
constexpr auto DRIVE_CDROM_ = w32::DRIVE_CDROM;
constexpr auto VK_F8_ = w32::VK_F8;
constexpr auto VK_F9_ = w32::VK_F9;
constexpr auto VK_F10_ = w32::VK_F10;
constexpr auto VK_F11_ = w32::VK_F11;
constexpr auto VK_F12_ = w32::VK_F12;
// auto keeps the signed type of the w32 constant, which matters here because the index is negative
// (-20).
constexpr auto GWL_EXSTYLE_ = w32::GWL_EXSTYLE;
constexpr auto WS_EX_LAYERED_ = w32::WS_EX_LAYERED;
constexpr auto LWA_ALPHA_ = w32::LWA_ALPHA;
constexpr auto NIM_MODIFY_ = w32::NIM_MODIFY;
constexpr auto MIIM_CHECKMARKS_ = w32::MIIM_CHECKMARKS;
// The text and type bits (64 and 256) are separate from MIIM_TYPE (16), so code that reads a mask
// must test each one.
constexpr auto MIIM_STRING_ = w32::MIIM_STRING;
constexpr auto MIIM_FTYPE_ = w32::MIIM_FTYPE;
constexpr auto MFT_BITMAP_ = w32::MFT_BITMAP;
constexpr auto MFT_OWNERDRAW_ = w32::MFT_OWNERDRAW;
constexpr auto MFS_DISABLED_ = w32::MFS_DISABLED;
constexpr auto MFS_DEFAULT_ = w32::MFS_DEFAULT;
constexpr auto TPM_CENTERALIGN_ = w32::TPM_CENTERALIGN;
constexpr auto TPM_RIGHTALIGN_ = w32::TPM_RIGHTALIGN;
constexpr auto TPM_VCENTERALIGN_ = w32::TPM_VCENTERALIGN;
constexpr auto TPM_BOTTOMALIGN_ = w32::TPM_BOTTOMALIGN;
constexpr auto GWL_STYLE_ = w32::GWL_STYLE;
constexpr auto WS_OVERLAPPEDWINDOW_ = w32::WS_OVERLAPPEDWINDOW;
// Bit 31 is set, so the std::int32_t copy is negative: 0x80000000 is held as -2147483648.
constexpr auto WS_POPUP_ = w32::WS_POPUP;
constexpr auto WS_VISIBLE_ = w32::WS_VISIBLE;
constexpr auto WS_EX_TOOLWINDOW_ = w32::WS_EX_TOOLWINDOW;
constexpr auto LWA_COLORKEY_ = w32::LWA_COLORKEY;
constexpr auto WM_LBUTTONDOWN_ = w32::WM_LBUTTONDOWN;
constexpr auto WM_LBUTTONUP_ = w32::WM_LBUTTONUP;
constexpr auto WM_LBUTTONDBLCLK_ = w32::WM_LBUTTONDBLCLK;
constexpr auto WM_RBUTTONDOWN_ = w32::WM_RBUTTONDOWN;
constexpr auto WM_MBUTTONDOWN_ = w32::WM_MBUTTONDOWN;
constexpr auto WM_MBUTTONUP_ = w32::WM_MBUTTONUP;
constexpr auto DRIVE_NO_ROOT_DIR_ = w32::DRIVE_NO_ROOT_DIR;
constexpr auto DRIVE_FIXED_ = w32::DRIVE_FIXED;
}  // namespace logic

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

static_assert(logic::NIM_ADD_ == NIM_ADD);
// The left side is the saved copy and the right side the macro from the Win32 headers; a
// difference stops the build.
static_assert(logic::NIM_DELETE_ == NIM_DELETE);
static_assert(logic::NIF_MESSAGE_ == NIF_MESSAGE);
static_assert(logic::NIF_ICON_ == NIF_ICON);
static_assert(logic::NIF_TIP_ == NIF_TIP);
static_assert(logic::WM_MOUSEMOVE_ == WM_MOUSEMOVE);
static_assert(logic::WM_RBUTTONUP_ == WM_RBUTTONUP);
static_assert(logic::MIIM_STATE_ == MIIM_STATE);
static_assert(logic::MIIM_ID_ == MIIM_ID);
static_assert(logic::MIIM_SUBMENU_ == MIIM_SUBMENU);
static_assert(logic::MIIM_TYPE_ == MIIM_TYPE);
// MFT_STRING is 0, so no bit test can find it; an item is a string when the other type bits are
// absent.
static_assert(logic::MFT_STRING_ == MFT_STRING);
static_assert(logic::MFT_SEPARATOR_ == MFT_SEPARATOR);
static_assert(logic::MFS_CHECKED_ == MFS_CHECKED);
static_assert(logic::MF_BYPOSITION_ == MF_BYPOSITION);
static_assert(logic::TPM_NONOTIFY_ == TPM_NONOTIFY);
static_assert(logic::TPM_RETURNCMD_ == TPM_RETURNCMD);
static_assert(logic::DRIVE_CDROM_ == DRIVE_CDROM);
static_assert(logic::VK_F8_ == VK_F8);
static_assert(logic::VK_F9_ == VK_F9);
static_assert(logic::VK_F10_ == VK_F10);
static_assert(logic::VK_F11_ == VK_F11);
static_assert(logic::VK_F12_ == VK_F12);
static_assert(logic::GWL_EXSTYLE_ == GWL_EXSTYLE);
static_assert(logic::WS_EX_LAYERED_ == WS_EX_LAYERED);
static_assert(logic::LWA_ALPHA_ == LWA_ALPHA);
static_assert(logic::NIM_MODIFY_ == NIM_MODIFY);
static_assert(logic::MIIM_CHECKMARKS_ == MIIM_CHECKMARKS);
static_assert(logic::MIIM_STRING_ == MIIM_STRING);
static_assert(logic::MIIM_FTYPE_ == MIIM_FTYPE);
static_assert(logic::MFT_BITMAP_ == MFT_BITMAP);
static_assert(logic::MFT_OWNERDRAW_ == MFT_OWNERDRAW);
// The value 3 covers two bits, so a test for any overlap also matches an item with just one of
// them set.
static_assert(logic::MFS_DISABLED_ == MFS_DISABLED);
static_assert(logic::MFS_DEFAULT_ == MFS_DEFAULT);
static_assert(logic::TPM_CENTERALIGN_ == TPM_CENTERALIGN);
static_assert(logic::TPM_RIGHTALIGN_ == TPM_RIGHTALIGN);
static_assert(logic::TPM_VCENTERALIGN_ == TPM_VCENTERALIGN);
static_assert(logic::TPM_BOTTOMALIGN_ == TPM_BOTTOMALIGN);
static_assert(logic::GWL_STYLE_ == GWL_STYLE);
static_assert(logic::WS_OVERLAPPEDWINDOW_ == WS_OVERLAPPEDWINDOW);
// The cast turns the negative copy back into 0x80000000, so that both sides are compared as
// unsigned values.
static_assert(static_cast<std::uint32_t>(logic::WS_POPUP_) == WS_POPUP);
static_assert(logic::WS_VISIBLE_ == WS_VISIBLE);
static_assert(logic::WS_EX_TOOLWINDOW_ == WS_EX_TOOLWINDOW);
static_assert(logic::LWA_COLORKEY_ == LWA_COLORKEY);
static_assert(logic::WM_LBUTTONDOWN_ == WM_LBUTTONDOWN);
static_assert(logic::WM_LBUTTONUP_ == WM_LBUTTONUP);
static_assert(logic::WM_LBUTTONDBLCLK_ == WM_LBUTTONDBLCLK);
static_assert(logic::WM_RBUTTONDOWN_ == WM_RBUTTONDOWN);
static_assert(logic::WM_MBUTTONDOWN_ == WM_MBUTTONDOWN);
static_assert(logic::WM_MBUTTONUP_ == WM_MBUTTONUP);
// Drive types are plain numbers, not flags: 1, 3 and 5 share their lowest bit, so a result must be
// compared for equality.
static_assert(logic::DRIVE_NO_ROOT_DIR_ == DRIVE_NO_ROOT_DIR);
static_assert(logic::DRIVE_FIXED_ == DRIVE_FIXED);
// Rgb needs no saved copy, since the macro RGB differs in case. Red goes in the lowest byte: 255 |
// (255 << 8) | (0 << 16) gives 0x00FFFF, which is yellow.
static_assert(w32::Rgb(255, 255, 0) == RGB(255, 255, 0));
