// A run-time failure of a step: the program's counterpart of a raised error.
// Handlers that recover from failures catch it; the framework catches what
// reaches an event's boundary so that nothing unwinds through Windows.
#pragma once

#include <string>

namespace fw {

struct Failure {
  std::string description;
  std::string source = "Dorvo";
};

Failure OverflowFailure();
Failure TypeMismatchFailure();
Failure MissingEntryPointFailure(const char* entryPoint, const char* library);
Failure PlatformFailure(std::string what);

// The text of the program's error report.
std::string ReportText(const Failure& failure);

// Runs one step; a failure abandons the step and the caller goes on.
template <class Step>
void ResumeNext(Step&& step) {
  try {
    step();
  } catch (const Failure&) {
  }
}

}  // namespace fw
