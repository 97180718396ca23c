// The object paths the checked decoder lets through to QtDBus: only those
// the D-Bus protocol allows, which QDBusObjectPath takes without a
// warning of its own.
#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QString>

#include "platform/linux/dbus/decode.h"

namespace {

TEST(DecodeTest, ObjectPathsAreThoseTheBusAllows) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"/", true},
      {"/org/freedesktop/portal/desktop/session/1_2/dorvo_3", true},
      {"/A/z/0/_", true},
      {"", false},
      {"org/freedesktop", false},
      {"/org/", false},
      {"//org", false},
      {"/org//freedesktop", false},
      {"/org.freedesktop", false},
      {"/org-freedesktop", false},
      {"/a path", false},
      {"/\xc3\xa9t\xc3\xa9", false},
      {"/a\x1b[2J", false},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(dbus::ValidObjectPath(text), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(QDBusObjectPath(text).path(), text) << "Qt takes it as it is";
    }
  }
}

}  // namespace
