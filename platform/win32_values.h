// The Win32 constants the window logic passes, under their Win32 names, and
// those of the same calls that the Linux backend interprets. The Win32
// backend takes the values from <windows.h> instead; that they are the same
// is checked in platform/win32/values_check.cpp.
#pragma once

#include <cstdint>

namespace w32 {

// Shell_NotifyIconA
constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;
constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;

// Window messages as numbers
constexpr std::uint32_t WM_MOUSEMOVE = 512;
constexpr std::uint32_t WM_LBUTTONDOWN = 513;
constexpr std::uint32_t WM_LBUTTONUP = 514;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_RBUTTONUP = 517;
constexpr std::uint32_t WM_MBUTTONDOWN = 519;
constexpr std::uint32_t WM_MBUTTONUP = 520;

// Menus
constexpr std::uint32_t MIIM_STATE = 1;
constexpr std::uint32_t MIIM_ID = 2;
constexpr std::uint32_t MIIM_SUBMENU = 4;
constexpr std::uint32_t MIIM_CHECKMARKS = 8;
constexpr std::uint32_t MIIM_TYPE = 16;
constexpr std::uint32_t MIIM_STRING = 64;
constexpr std::uint32_t MIIM_FTYPE = 256;
constexpr std::uint32_t MFT_STRING = 0;
constexpr std::uint32_t MFT_BITMAP = 4;
constexpr std::uint32_t MFT_OWNERDRAW = 0x100;
constexpr std::uint32_t MFT_SEPARATOR = 0x800;
constexpr std::uint32_t MFS_DISABLED = 3;
constexpr std::uint32_t MFS_CHECKED = 8;
constexpr std::uint32_t MFS_DEFAULT = 0x1000;
constexpr std::uint32_t MF_BYPOSITION = 0x400;
constexpr std::uint32_t TPM_CENTERALIGN = 4;
constexpr std::uint32_t TPM_RIGHTALIGN = 8;
constexpr std::uint32_t TPM_VCENTERALIGN = 0x10;
constexpr std::uint32_t TPM_BOTTOMALIGN = 0x20;
constexpr std::uint32_t TPM_NONOTIFY = 0x80;
constexpr std::uint32_t TPM_RETURNCMD = 0x100;

// Drives and keys
constexpr std::uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr std::uint32_t DRIVE_FIXED = 3;
constexpr std::uint32_t DRIVE_CDROM = 5;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;

// Window styles and layered windows
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr std::int32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr std::int32_t WS_POPUP = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t WS_VISIBLE = 0x10000000;
constexpr std::int32_t WS_EX_TOOLWINDOW = 0x80;
constexpr std::int32_t WS_EX_LAYERED = 0x80000;
constexpr std::uint32_t LWA_COLORKEY = 1;
constexpr std::uint32_t LWA_ALPHA = 2;

constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
  return r | (g << 8) | (b << 16);
}

}  // namespace w32
