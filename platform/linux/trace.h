// The call trace of the Linux edition. When the environment variable
// DORVO_TRACE names a file, every call of platform/api.h is written to it as
// it is made and as it returns, one line each, so that tests can watch the
// program from outside as they watch the Windows build through Wine's relay
// trace:
//
//   12.345:Call mciSendStringA("open D: type cdaudio alias DriveD wait",0,0,0)
//   12.346:Ret  mciSendStringA() retval=0
//   12.346:Note ioctl(/dev/sr0,CDROMEJECT)=-1 ENOTTY
//
// The time is seconds on the monotonic clock. Notes record what the backend
// did on the program's behalf (device calls, tray events).
#pragma once

#include <string>
#include <string_view>

namespace trace {

bool Enabled();
void Call(const char* name, const std::string& args);
void Ret(const char* name, const std::string& result);
void Note(const std::string& text);

// A text argument as the trace shows it: in double quotes, with '"', '\'
// and bytes outside printable ASCII escaped (\n, \t, \xNN).
std::string Quoted(const char* text);
std::string Hex(const void* pointer);

// Text from outside (peers on the bus, discs, the environment) as it may be
// shown: on standard error, in the trace, on the screen. Valid UTF-8 is kept;
// every C0 control character, DEL, C1 control character and byte that is
// not valid UTF-8 is written as \xNN (ESC as \x1b, a carriage return as
// \x0d), so that no text can move a terminal's cursor, clear it or forge a
// line of its own.
std::string Visible(std::string_view text);

}  // namespace trace
