// The kernel's cdrom interface, as the door and label services use it: a
// device opened so that an empty drive opens too, and each request written
// to the call trace with its outcome, for instance
//
//   Note ioctl(/dev/sr0,CDROMEJECT)=0
//   Note ioctl(/home/u/x.iso,CDROMEJECT)=-1 ENOTTY
#pragma once

#include <string>

namespace services {

// An open file descriptor that closes itself.
class Device {
 public:
  // Opens path read-only and non-blocking: a drive with no disc opens at
  // once instead of refusing or waiting. A failure is traced; error() then
  // holds its errno. A lack of permission is also reported on standard
  // error, once per device, with what to do about it.
  explicit Device(const std::string& path);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  bool IsBlockDevice() const;

  // Sends a cdrom request with its argument; name is the request's name
  // for the trace. Returns the kernel's answer, or -1 with error() set.
  int Request(unsigned long request, const char* name, long argument = 0);

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
};

// "ENOTTY" for ENOTTY: the symbolic name of an errno value.
std::string ErrnoName(int error);

}  // namespace services
