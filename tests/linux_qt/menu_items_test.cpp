// Menu items as a panel's menu shows them: Windows' '&' access keys turned
// into dbusmenu's '_', check marks, separators, disabled items, pictures.
#include "platform/linux/sni/menu_items.h"

#include <gtest/gtest.h>

namespace {

// A single '&' becomes '_', a doubled one a literal '&', and one at the end disappears. A literal
// '_' is doubled so that the host does not take it for a mark. Pairs are read from the left:
// "&&&x" is "&&" and then "&x", which gives "&_x".
TEST(MenuItems, AccessKeysAndLiteralCharactersKeepTheirMeaning) {
  const struct {
    const char* windows;
    const char* dbusmenu;
  } cases[] = {
      {"E&xit", "E_xit"},
      {"Rock && Roll (D:)", "Rock & Roll (D:)"},
      {"My_music (D:)", "My__music (D:)"},
      {"&Rock & &Roll", "_Rock _ _Roll"},  // Windows marks each; the host takes the first
      {"Trailing &", "Trailing "},
      {"&&&x", "&_x"},
      {"No Disc (E:)", "No Disc (E:)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sni::MnemonicLabel(QString::fromUtf8(c.windows)), QString::fromUtf8(c.dbusmenu))
        << c.windows;
  }
}

TEST(MenuItems, PropertiesSayOnlyWhatDiffersFromTheDefaults) {
  sni::MenuEntry separator;
  separator.separator = true;
  separator.text = QStringLiteral("/separator/");
  // The whole map is compared, so this also shows that a separator's own text is dropped.
  EXPECT_EQ(sni::PropertiesOf(separator),
            (QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}));

  sni::MenuEntry exit;
  exit.text = QStringLiteral("E&xit");
  // The label stands alone: an enabled entry without picture or check mark sends no "enabled",
  // "icon-data" or toggle properties.
  EXPECT_EQ(sni::PropertiesOf(exit),
            (QVariantMap{{QStringLiteral("label"), QStringLiteral("E_xit")}}));

  sni::MenuEntry drive;
  drive.text = QStringLiteral("My Music (D:)");
  drive.checkMark = 1;
  // The length is given because the bytes are data, not text. They need not form a complete
  // picture, since the test only expects them back unchanged.
  drive.iconPng = QByteArray("\x89PNG", 4);
  drive.enabled = false;
  const QVariantMap properties = sni::PropertiesOf(drive);
  EXPECT_EQ(properties.value(QStringLiteral("label")).toString(), QStringLiteral("My Music (D:)"));
  EXPECT_EQ(properties.value(QStringLiteral("toggle-type")).toString(),
            QStringLiteral("checkmark"));
  EXPECT_EQ(properties.value(QStringLiteral("toggle-state")).toInt(), 1);
  EXPECT_EQ(properties.value(QStringLiteral("icon-data")).toByteArray(), drive.iconPng);
  EXPECT_EQ(properties.value(QStringLiteral("enabled")), QVariant(false));

  drive.checkMark = 0;
  EXPECT_EQ(sni::PropertiesOf(drive).value(QStringLiteral("toggle-state")).toInt(), 0)
      << "an unchecked drive still carries an empty check mark";
}

}  // namespace
