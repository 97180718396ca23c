// Window translucency: one constant opacity for a whole window.
#pragma once

#include <cstdint>

#include "platform/handles.h"

namespace Module2 {

// Makes the window layered and gives it the alpha (0 transparent, 255
// opaque). Any failure, such as an alpha outside 0 to 255 or a platform
// without layered windows, is shown in the error report; the call always
// returns normally and the steps done before the failure stay in effect.
void SetWindowAlpha(platform::Hwnd hwnd, std::int16_t alpha);

}  // namespace Module2
