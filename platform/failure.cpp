/*
 * Builds the Failure values for the known kinds of error and formats them as report text; the
 * braces fill only description, so source keeps its default.
 */
#include "platform/failure.h"

namespace fw {

Failure OverflowFailure() {
  return {"Arithmetic overflow"};
}

Failure TypeMismatchFailure() {
  return {"Type mismatch"};
}

Failure MissingEntryPointFailure(const char* entryPoint, const char* library) {
  return {std::string("Entry point ") + entryPoint + " was not found in " + library};
}

Failure PlatformFailure(std::string what) {
  return {std::move(what)};
}

std::string ReportText(const Failure& failure) {
  return failure.description + " Source : " + failure.source;
}

}  // namespace fw
