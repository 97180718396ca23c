/*
 * Writes advice about a permission failure to standard error, once per path: ReportNoAccess passes
 * each failure to one AccessReports that lives as long as the process.
 */
#include "platform/linux/services/device_access.h"

#include <cerrno>
#include <iostream>

namespace services {

std::string NoAccessAdvice(const std::string& path) {
  return "dorvo: no permission to open " + path +
         ", so its door and disc label are out of reach. The user of the active seat gets "
         "access to optical drives by itself; other users need the cdrom group "
         "(sudo adduser \"$USER\" cdrom, then log in again).";
}

bool AccessReports::Report(const std::string& path, int error, std::ostream& out) {
  if (error != EACCES && error != EPERM) return false;
  // insert both checks and records: its second is false when the path was already there.
  if (!reported_.insert(path).second) return false;
  out << NoAccessAdvice(path) << std::endl;
  return true;
}

void ReportNoAccess(const std::string& path, int error) {
  static AccessReports reports;
  reports.Report(path, error, std::cerr);
}

}  // namespace services
