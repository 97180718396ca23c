// What the user is told when a drive's device cannot be opened for lack of
// permission: once per device, on standard error, with what to do about it.
// The user of the active seat gets access to optical drives by itself
// (systemd-logind gives it to them); other users need the cdrom group.
#pragma once

#include <set>
#include <string>

namespace services {

// The advice for a device that could not be opened for lack of permission.
std::string NoAccessAdvice(const std::string& path);

// The devices already reported.
class AccessReports {
 public:
  // Adds the advice for path, as a line, to out when error is EACCES or
  // EPERM and path was not reported before; whether it did.
  bool Report(const std::string& path, int error, std::string& out);

 private:
  std::set<std::string> reported_;
};

// The process's reports, written to standard error.
void ReportNoAccess(const std::string& path, int error);

}  // namespace services
