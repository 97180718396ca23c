// The multimedia service's command strings, for the backends that have no
// Windows multimedia service to send them to: the interpreter of the open,
// set-door and close commands with their device aliases, on top of a small
// interface that moves a drive's door. The simulated machine moves a flag;
// the Linux edition moves the real tray.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace mci {

// The error numbers that Windows' mciSendString returns (MCIERR_BASE 256
// plus the error's offset).
inline constexpr std::uint32_t kUnrecognizedKeyword = 259;    // MCIERR_UNRECOGNIZED_KEYWORD
inline constexpr std::uint32_t kUnrecognizedCommand = 261;    // MCIERR_UNRECOGNIZED_COMMAND
inline constexpr std::uint32_t kHardware = 262;               // MCIERR_HARDWARE
inline constexpr std::uint32_t kInvalidDeviceName = 263;      // MCIERR_INVALID_DEVICE_NAME
inline constexpr std::uint32_t kMissingCommandString = 267;   // MCIERR_MISSING_COMMAND_STRING
inline constexpr std::uint32_t kMissingStringArgument = 269;  // MCIERR_MISSING_STRING_ARGUMENT
inline constexpr std::uint32_t kMissingParameter = 273;       // MCIERR_MISSING_PARAMETER
inline constexpr std::uint32_t kUnsupportedFunction = 274;    // MCIERR_UNSUPPORTED_FUNCTION
inline constexpr std::uint32_t kDeviceNotReady = 276;         // MCIERR_DEVICE_NOT_READY
inline constexpr std::uint32_t kExtensionNotFound = 281;      // MCIERR_EXTENSION_NOT_FOUND
inline constexpr std::uint32_t kFlagsNotCompatible = 284;     // MCIERR_FLAGS_NOT_COMPATIBLE
inline constexpr std::uint32_t kDuplicateAlias = 289;         // MCIERR_DUPLICATE_ALIAS
inline constexpr std::uint32_t kMissingDeviceName = 292;      // MCIERR_MISSING_DEVICE_NAME
inline constexpr std::uint32_t kDuplicateFlags = 295;         // MCIERR_DUPLICATE_FLAGS

// The drives behind the service, by index: 0 for A: up to 25 for Z:.
class Drives {
 public:
  // Whether the drive can be opened as a CD audio device.
  virtual bool IsCdDrive(int drive) const = 0;
  // Opens or closes the drive's door: 0, or the error number of the failure.
  virtual std::uint32_t MoveDoor(int drive, bool open) = 0;

 protected:
  ~Drives() = default;
};

// The open devices: alias in lower case -> drive index.
using Aliases = std::map<std::string, int>;

// Carries out one command string and returns 0 or an error number:
//
//   open <X:> [type cdaudio] [alias <name>] [wait]
//   set <alias> door open|door closed [wait]
//   close <alias> [wait]
//
// Commands and keywords are read without regard to case and separated by
// spaces or tabs, in any order after the device name. An alias is matched
// without regard to case; without one, the device name is the alias.
std::uint32_t Run(const std::string& command, Aliases& aliases, Drives& drives);

}  // namespace mci
