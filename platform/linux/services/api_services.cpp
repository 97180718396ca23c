// The Win32 calls that the Linux edition answers without a toolkit: drive
// types from the drive table, the multimedia service's door commands, and
// the key state. Each call is traced as it is made and as it returns;
// numbers in decimal, key codes and key states in hexadecimal.
#include <cstdio>
#include <string>

#include "platform/api.h"
#include "platform/linux/services/doors.h"
#include "platform/linux/services/drives.h"
#include "platform/linux/services/key_source.h"
#include "platform/linux/trace.h"
#include "platform/mci/mci.h"

namespace {

std::string HexNumber(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

}  // namespace

namespace api {

std::uint32_t GetDriveTypeA(const char* rootPathName) {
  trace::Call("GetDriveTypeA", trace::Quoted(rootPathName));
  const std::uint32_t type = services::DriveType(services::Drives(), rootPathName);
  trace::Ret("GetDriveTypeA", std::to_string(type));
  return type;
}

std::uint32_t mciSendStringA(const char* command, char* returnText, std::uint32_t returnLength,
                             Hwnd callback) {
  trace::Call("mciSendStringA", trace::Quoted(command) + "," + trace::Hex(returnText) + "," +
                                    std::to_string(returnLength) + "," + trace::Hex(callback));
  // The open devices live as long as the process, as Windows keeps them
  // until the program closes them or ends.
  static mci::Aliases aliases;
  services::TrayDrives drives(services::Drives());
  const std::uint32_t result = mci::Run(command != nullptr ? command : "", aliases, drives);
  // None of these commands answers with text.
  if (returnText != nullptr && returnLength > 0) returnText[0] = '\0';
  trace::Ret("mciSendStringA", std::to_string(result));
  return result;
}

std::int16_t GetAsyncKeyState(std::int32_t vKey) {
  // Polled every few milliseconds: build the trace lines only when tracing.
  const bool traced = trace::Enabled();
  if (traced) trace::Call("GetAsyncKeyState", HexNumber(static_cast<unsigned>(vKey)));
  const std::uint16_t state = services::QueryKey(vKey);
  if (traced) trace::Ret("GetAsyncKeyState", HexNumber(state));
  return static_cast<std::int16_t>(state);
}

}  // namespace api
