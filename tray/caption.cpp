/*
 * Builds a drive's caption with each '&' single and, as a separate step, the doubled form for the
 * menu, so "R&b Hits (D:)" becomes "R&&b Hits (D:)".
 */
#include "tray/caption.h"

#include "platform/text.h"

namespace tray {

std::string CaptionText(const std::string& properLabel, const std::string& letter) {
  if (properLabel.empty()) return "No Disc (" + letter + ":)";
  return properLabel + " (" + letter + ":)";
}

std::string DriveCaption(const std::string& letter) {
  return CaptionText(fw::ProperCase(fw::VolumeLabel(letter + ":")), letter);
}

std::string MenuItemText(const std::string& caption) {
  std::string text;
  text.reserve(caption.size() + 2);
  for (char c : caption) {
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

}  // namespace tray
