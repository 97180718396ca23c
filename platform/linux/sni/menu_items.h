// A popup menu's items as a panel's menu shows them (the dbusmenu
// protocol's item properties). Windows marks an item's access key with '&'
// and writes a literal '&' as "&&"; dbusmenu marks it with '_' and writes a
// literal '_' as "__".
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <cstdint>

namespace sni {

struct MenuEntry {
  bool separator = false;
  QString text;  // Windows' form, with '&' marks
  bool enabled = true;
  int checkMark = -1;         // -1: the item has no check mark; 0 or 1: unchecked, checked
  QByteArray iconPng;         // the picture beside the text, or empty
  std::uint32_t command = 0;  // what the menu returns when the item is chosen
};

QString MnemonicLabel(const QString& windowsText);

// The item's dbusmenu properties, leaving out those at their defaults.
QVariantMap PropertiesOf(const MenuEntry& entry);

}  // namespace sni
