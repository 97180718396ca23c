/*
 * Opens a device in the constructor, sends it requests through ioctl and closes it in the
 * destructor. A failed open leaves the descriptor at -1 and its errno in error_. Each Request then
 * overwrites error_, so error() tells only of the latest step.
 */
#include "platform/linux/services/cdrom.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/services/device_access.h"
#include "platform/linux/trace.h"

namespace services {

Device::Device(const std::string& path) : path_(path) {
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    trace::Note("open(" + path_ + ")=-1 " + ErrnoName(error_));
    ReportNoAccess(path_, error_);
  }
}

Device::~Device() {
  if (fd_ >= 0) close(fd_);
}

bool Device::IsBlockDevice() const {
  struct stat status {};
  return fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISBLK(status.st_mode);
}

int Device::Request(unsigned long request, const char* name, long argument) {
  const int result = ioctl(fd_, request, argument);
  // errno is saved before the trace calls below, which may change it. A positive answer is no
  // error here: error_ becomes 0.
  error_ = result < 0 ? errno : 0;
  if (trace::Enabled()) {
    std::string note = "ioctl(";
    note.append(path_).append(",").append(name).append(")=").append(std::to_string(result));
    if (result < 0) note.append(" ").append(ErrnoName(error_));
    trace::Note(note);
  }
  return result;
}

std::string ErrnoName(int error) {
  const char* name = strerrorname_np(error);
  return name != nullptr ? name : "errno " + std::to_string(error);
}

}  // namespace services
