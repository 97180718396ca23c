// How the trace shows the records the program hands to the shell and the
// menu manager: every field by its Win32 name, numbers in decimal, handles
// in hexadecimal and texts quoted, e.g.
//   {cbSize=104,hWnd=55d1c2a0,uID=1,uFlags=7,uCallbackMessage=512,
//    hIcon=55d1c3f0,szTip="Dorvo (Right Click)"}
#pragma once

#include <string>

#include "platform/handles.h"

namespace trace {

// szTip up to its NUL, or all 64 characters when it has none.
std::string Record(const platform::NotifyIconDataA* data);
// dwTypeData up to its NUL; cch as the program gave it.
std::string Record(const platform::MenuItemInfoA* info);

}  // namespace trace
