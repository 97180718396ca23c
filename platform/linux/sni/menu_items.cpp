/*
 * Turns one menu entry into the property map a panel reads, converting its label from Windows'
 * access-key marks to dbusmenu's. A property left out of the map tells the host to use the
 * protocol's default.
 */
#include "platform/linux/sni/menu_items.h"

namespace sni {

// One pass over the text: "A_B && &C" becomes "A__B & _C".
QString MnemonicLabel(const QString& windowsText) {
  QString label;
  label.reserve(windowsText.size());
  for (qsizetype i = 0; i < windowsText.size(); ++i) {
    const QChar c = windowsText[i];
    if (c == QLatin1Char('_')) {
      label += QStringLiteral("__");
    } else if (c != QLatin1Char('&')) {
      label += c;
    } else if (i + 1 < windowsText.size() && windowsText[i + 1] == QLatin1Char('&')) {
      label += QLatin1Char('&');
      // Steps over the second '&' of the pair, so that "&&&X" gives "&_X".
      ++i;
    } else if (i + 1 < windowsText.size()) {
      label += QLatin1Char('_');
    }
    // A '&' that ends the text marks nothing and is not shown.
  }
  return label;
}

QVariantMap PropertiesOf(const MenuEntry& entry) {
  QVariantMap properties;
  // A separator carries its type alone; its text, check mark and picture are ignored.
  if (entry.separator) {
    properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    return properties;
  }
  properties.insert(QStringLiteral("label"), MnemonicLabel(entry.text));
  if (!entry.enabled) properties.insert(QStringLiteral("enabled"), false);
  if (entry.checkMark >= 0) {
    properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
    properties.insert(QStringLiteral("toggle-state"), entry.checkMark);
  }
  if (!entry.iconPng.isEmpty()) properties.insert(QStringLiteral("icon-data"), entry.iconPng);
  return properties;
}

}  // namespace sni
