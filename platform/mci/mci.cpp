/*
 * Parses and runs the text commands open, set and close. Run splits the command into words, checks
 * the verb and passes the words to the matching handler, which reads the flags through Flags. Open
 * records a drive index under a lower-case key in the caller's aliases; set and close find the
 * device by that key. The result is 0 or an error code, and each handler reads all its flags
 * before it changes anything.
 */
#include "platform/mci/mci.h"
#include "platform/drive_letter.h"

#include <optional>
#include <vector>

namespace mci {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      // The moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The flags after the device name, read one by one.
class Flags {
 public:
  // Keeps a reference, so the words must outlive this object.
  explicit Flags(const std::vector<std::string>& words) : words_(words) {}

  bool Done() const { return next_ >= words_.size(); }
  // Does not check the end; call it only while Done is false.
  std::string Take() { return Lower(words_[next_++]); }
  // The value after a keyword such as "alias".
  std::optional<std::string> Value() {
    // Unlike Take, keeps the case as written; empty when the keyword was the last word.
    if (Done()) return std::nullopt;
    return words_[next_++];
  }
  // Takes "wait", which every command accepts once; false the second time.
  bool Wait() {
    if (wait_) return false;
    wait_ = true;
    return true;
  }

 private:
  const std::vector<std::string>& words_;
  std::size_t next_ = 2;  // after the command and the device name
  bool wait_ = false;
};

std::uint32_t Open(const std::vector<std::string>& words, Aliases& aliases, Drives& drives) {
  const std::string& device = words[1];
  std::optional<std::string> type;
  std::optional<std::string> alias;
  for (Flags flags(words); !flags.Done();) {
    const std::string flag = flags.Take();
    if (flag == "type" || flag == "alias") {
      std::optional<std::string>& target = flag == "type" ? type : alias;
      // Tested before the value is read, so a second "alias" with nothing after it counts as a
      // duplicate, not as a missing argument.
      if (target) return kDuplicateFlags;
      target = flags.Value();
      if (!target) return kMissingStringArgument;
    } else if (flag == "wait") {
      if (!flags.Wait()) return kDuplicateFlags;
    } else {
      return kUnrecognizedKeyword;
    }
  }
  // Without a type the service would go by the element's file extension,
  // and a drive name has none.
  if (!type) return kExtensionNotFound;
  // Without an alias the device name itself is the key: "open D: type cdaudio" is stored as "d:",
  // and with "alias DriveD" as "drived".
  const std::string key = Lower(alias ? *alias : device);
  if (aliases.count(key) != 0) return kDuplicateAlias;
  const int drive = platform::DriveIndexOfName(device);
  // The negative index is ruled out before IsCdDrive is asked.
  if (Lower(*type) != "cdaudio" || drive < 0 || !drives.IsCdDrive(drive)) {
    return kInvalidDeviceName;
  }
  aliases[key] = drive;
  return 0;
}

std::uint32_t SetDoor(const std::vector<std::string>& words, int drive, Drives& drives) {
  std::optional<bool> open;
  for (Flags flags(words); !flags.Done();) {
    const std::string flag = flags.Take();
    if (flag == "door") {
      const std::optional<std::string> value = flags.Value();
      // A missing position becomes empty text and so fails as an unrecognized keyword.
      const std::string position = value ? Lower(*value) : "";
      if (position != "open" && position != "closed") return kUnrecognizedKeyword;
      const bool wantsOpen = position == "open";
      // "door open door open" is a duplicate; "door open door closed" is a contradiction and gets
      // the other code.
      if (open) return *open == wantsOpen ? kDuplicateFlags : kFlagsNotCompatible;
      open = wantsOpen;
    } else if (flag == "wait") {
      if (!flags.Wait()) return kDuplicateFlags;
    } else {
      return kUnrecognizedKeyword;
    }
  }
  if (!open) return kMissingParameter;
  return drives.MoveDoor(drive, *open);
}

std::uint32_t Close(const std::vector<std::string>& words, Aliases& aliases,
                    Aliases::iterator device) {
  for (Flags flags(words); !flags.Done();) {
    if (flags.Take() != "wait") return kUnrecognizedKeyword;
    if (!flags.Wait()) return kDuplicateFlags;
  }
  // Erased only after the flags are accepted, so a faulty close leaves the device open. The
  // iterator is invalid afterwards.
  aliases.erase(device);
  return 0;
}

}  // namespace

std::uint32_t Run(const std::string& command, Aliases& aliases, Drives& drives) {
  const std::vector<std::string> words = Words(command);
  if (words.empty()) return kMissingCommandString;
  const std::string verb = Lower(words[0]);
  // The verb is judged before the word count: an unknown verb alone is an unrecognized command,
  // while "open" alone lacks its device name.
  if (verb != "open" && verb != "set" && verb != "close") return kUnrecognizedCommand;
  if (words.size() < 2) return kMissingDeviceName;
  if (verb == "open") return Open(words, aliases, drives);

  // The other commands address a device opened earlier, by its alias.
  const auto device = aliases.find(Lower(words[1]));
  if (device == aliases.end()) return kInvalidDeviceName;
  if (verb == "set") return SetDoor(words, device->second, drives);
  return Close(words, aliases, device);
}

}  // namespace mci
