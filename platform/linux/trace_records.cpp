/*
 * Turns a record into one line of name=value pairs inside braces. Each Record builds a temporary
 * Fields, chains its appends in a fixed order and takes the finished string from Close. Number and
 * Handle only format their value and pass it to Text, which places the commas. A null record gives
 * NULL without braces.
 */
#include "platform/linux/trace_records.h"

#include <cstring>

#include "platform/linux/trace.h"

namespace trace {
namespace {

// Fields appended one at a time ("a + b + c" of many strings trips a false
// -Wrestrict warning of GCC 12 at -O3).
class Fields {
 public:
  Fields& Number(const char* name, unsigned long long value) {
    return Text(name, std::to_string(value));
  }
  Fields& Handle(const char* name, const void* value) { return Text(name, Hex(value)); }
  Fields& Text(const char* name, const std::string& value) {
    // A length above 1 means something already follows the opening brace, so the first field gets
    // no comma and each later one does.
    out_ += out_.size() > 1 ? "," : "";
    out_ += name;
    out_ += '=';
    out_ += value;
    return *this;
  }
  std::string Close() { return out_ + "}"; }

 private:
  std::string out_ = "{";
};

}  // namespace

std::string Record(const platform::NotifyIconDataA* data) {
  if (data == nullptr) return "NULL";
  // The tip may fill its array with no NUL, so strnlen bounds the read; the copy then gives Quoted
  // the terminator it relies on.
  const std::string tip(data->szTip, strnlen(data->szTip, sizeof data->szTip));
  return Fields()
      .Number("cbSize", data->cbSize)
      .Handle("hWnd", data->hWnd)
      .Number("uID", data->uID)
      .Number("uFlags", data->uFlags)
      .Number("uCallbackMessage", data->uCallbackMessage)
      .Handle("hIcon", data->hIcon)
      .Text("szTip", Quoted(tip.c_str()))
      .Close();
}

std::string Record(const platform::MenuItemInfoA* info) {
  if (info == nullptr) return "NULL";
  return Fields()
      .Number("cbSize", info->cbSize)
      .Number("fMask", info->fMask)
      .Number("fType", info->fType)
      .Number("fState", info->fState)
      .Number("wID", info->wID)
      .Handle("hSubMenu", info->hSubMenu)
      .Handle("hbmpChecked", info->hbmpChecked)
      .Handle("hbmpUnchecked", info->hbmpUnchecked)
      .Number("dwItemData", info->dwItemData)
      .Text("dwTypeData", Quoted(info->dwTypeData))
      .Number("cch", info->cch)
      .Close();
}

}  // namespace trace
