/*
 * Gives a whole window one opacity by adding the layered style and then applying the alpha; an
 * fw::Failure on the way ends in a message box.
 */
#include "feedback/Module2.h"

#include "platform/api.h"
#include "platform/convert.h"
#include "platform/events.h"
#include "platform/win32_values.h"

namespace Module2 {

void SetWindowAlpha(platform::Hwnd hwnd, std::int16_t alpha) {
  try {
    const std::int32_t style = api::GetWindowLongA(hwnd, w32::GWL_EXSTYLE);
    // The OR keeps the window's other extended styles; the alpha call below needs the layered bit
    // already set.
    api::SetWindowLongA(hwnd, w32::GWL_EXSTYLE, style | w32::WS_EX_LAYERED);
    // Only LWA_ALPHA is passed, so the key colour makes nothing transparent.
    const std::uint32_t colorKey = w32::Rgb(255, 255, 0);
    const std::uint8_t alphaByte = fw::ToByte(alpha);
    api::SetLayeredWindowAttributes(hwnd, colorKey, alphaByte, w32::LWA_ALPHA);
  } catch (const fw::Failure& failure) {
    fw::MsgBox(fw::ReportText(failure));
  }
}

}  // namespace Module2
