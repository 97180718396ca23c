#include "platform/linux/services/device_access.h"

#include <cerrno>
#include <cstdio>

namespace services {

std::string NoAccessAdvice(const std::string& path) {
  return "dorvo: no permission to open " + path +
         ", so its door and disc label are out of reach. The user of the active seat gets "
         "access to optical drives by itself; other users need the cdrom group "
         "(sudo adduser \"$USER\" cdrom, then log in again).";
}

bool AccessReports::Report(const std::string& path, int error, std::string& out) {
  if (error != EACCES && error != EPERM) return false;
  if (!reported_.insert(path).second) return false;
  out += NoAccessAdvice(path) + "\n";
  return true;
}

// Written with stdio rather than a C++ stream: the first stream a process
// makes sets up every facet of the C++ locale, a few hundred kilobytes of
// the C++ library brought into memory for one line.
void ReportNoAccess(const std::string& path, int error) {
  static AccessReports reports;
  std::string line;
  if (reports.Report(path, error, line)) std::fputs(line.c_str(), stderr);
}

}  // namespace services
