#include "platform/text.h"

#include "platform/backend.h"

namespace fw {

std::string VolumeLabel(const std::string& letterColon) {
  return platform::VolumeLabel(letterColon);
}

std::string ProperCase(const std::string& text) {
  return platform::ProperCase(text);
}

}  // namespace fw
