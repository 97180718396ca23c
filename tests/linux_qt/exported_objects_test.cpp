// The tray item and its menu on a private session bus, called by a peer
// (bus_peer.py) that sends any signature: a call whose arguments are not
// of its method's signature is answered InvalidArgs and read no further;
// one that is gets its answer.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "platform/linux/sni/status_notifier_item.h"
#include "tests/linux/support.h"

namespace {

// Starts a private bus, exports a tray item on it and has a child process call that item with
// chosen signatures. Each table row goes to the peer as one JSON message, and the line it prints
// back is compared with the row's answer. The recorded clicks then show which calls got as far as
// the item's callback.
constexpr int kWaitSeconds = 60;  // only a peer that never answers reaches it
// A failed call comes back as "error " and the D-Bus error name, and the whole line has to match.
const char kInvalidArgs[] = "error org.freedesktop.DBus.Error.InvalidArgs";

struct Call {
  const char* path;
  const char* interface;
  const char* member;
  // Sent apart from the values, because JSON alone can't fix the D-Bus types: 0 could be an i, a u
  // or the content of a v.
  const char* signature;
  // One outer array with an element per argument: "[1, 2]" is two integers for "ii", "[[1, 2]]" a
  // single list for "ai", and "[]" no arguments.
  const char* values;  // JSON
  std::string answer;  // bus_peer.py's line, or its start
};

class ExportedObjectsTest : public ::testing::Test {
 protected:
  // This body runs before any member is destroyed, so the item goes while its connection is open
  // and name_ can still be used. Qt keeps a named connection in its own table until
  // disconnectFromBus is called, so destroying connection_ alone would leave the name taken for
  // the next fixture.
  ~ExportedObjectsTest() override {
    item_.reset();
    QDBusConnection::disconnectFromBus(name_);
  }

  // Sends one call and blocks until the peer's next line, so calls never overlap and each line
  // read belongs to the call just sent.
  std::string Answer(const Call& call) {
    // baseService is the unique name the bus gave this connection, so the peer reaches the item
    // without it owning a well-known name.
    QJsonObject message{{"destination", connection_.baseService()},
                        {"path", call.path},
                        {"interface", call.interface},
                        {"member", call.member},
                        {"signature", call.signature},
                        {"values", QJsonDocument::fromJson(call.values).array()}};
    // Compact output has no line breaks, which keeps the message on a single line.
    peer_.Write(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString());
    return peer_.ReadLine(kWaitSeconds);
  }

  // Members are initialised in the order they are declared, and the later ones use the earlier:
  // the connection and the peer need the bus address, the item needs the connection. Moving one up
  // would read a member not yet constructed.
  testsupport::PrivateBus bus_;
  QString name_ = QStringLiteral("exported-objects-test");
  QDBusConnection connection_ =
      QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name_);
  std::vector<std::uint32_t> clicks_;
  // The callback writes to clicks_, which is declared earlier and therefore outlives the item.
  // Only the first of its two arguments is kept, since the test needs just the number of calls.
  std::unique_ptr<sni::StatusNotifierItem> item_ = std::make_unique<sni::StatusNotifierItem>(
      connection_, 1, [this](std::uint32_t down, std::uint32_t) { clicks_.push_back(down); });
  testsupport::Child peer_{{"/usr/bin/python3", DORVO_SOURCE_DIR "/tests/linux_qt/bus_peer.py"},
                           bus_.address()};
};

const char kMenu[] = "/MenuBar";
const char kDbusMenu[] = "com.canonical.dbusmenu";
const char kItemPath[] = "/StatusNotifierItem";
const char kItem[] = "org.kde.StatusNotifierItem";
// Served at both paths; the interface whose property is meant travels as the first argument,
// inside the values.
const char kProperties[] = "org.freedesktop.DBus.Properties";

TEST_F(ExportedObjectsTest, EachMethodTakesOnlyItsOwnSignature) {
  ASSERT_TRUE(item_->Registered());
  // The greeting has to be read before the first call, or each answer would be compared with the
  // line before it.
  ASSERT_EQ(peer_.ReadLine(kWaitSeconds), "ready");
  // Rejected rows differ from the method's signature in a type, in the number of arguments or in
  // nesting, as "(i)" for "i". In the answered EventGroup row the reply lists id 7 but not 0. The
  // last row is refused although "ssv" is the standard signature of Set, so there the error does
  // not come from the argument types.
  const Call calls[] = {
      // The menu's calls with ids of another type: a struct or a string
      // where an integer goes, an integer list where events go.
      {kMenu, kDbusMenu, "GetGroupProperties", "a(ii)as", "[[[1, 2]], []]", kInvalidArgs},
      {kMenu, kDbusMenu, "GetGroupProperties", "ai", "[[1]]", kInvalidArgs},
      {kMenu, kDbusMenu, "GetGroupProperties", "asas", "[[\"1\"], []]", kInvalidArgs},
      {kMenu, kDbusMenu, "EventGroup", "ai", "[[1, 2]]", kInvalidArgs},
      {kMenu, kDbusMenu, "EventGroup", "a(ii)", "[[[1, 2]]]", kInvalidArgs},
      {kMenu, kDbusMenu, "EventGroup", "a(ssvu)", "[[[\"1\", \"clicked\", 0, 0]]]", kInvalidArgs},
      {kMenu, kDbusMenu, "AboutToShowGroup", "a(ii)", "[[[0, 0]]]", kInvalidArgs},
      {kMenu, kDbusMenu, "AboutToShowGroup", "i", "[0]", kInvalidArgs},
      {kMenu, kDbusMenu, "Event", "ssvu", "[\"1\", \"clicked\", 0, 0]", kInvalidArgs},
      {kMenu, kDbusMenu, "Event", "is", "[1, \"clicked\"]", kInvalidArgs},
      {kMenu, kDbusMenu, "Event", "isvuu", "[1, \"clicked\", 0, 0, 0]", kInvalidArgs},
      {kMenu, kDbusMenu, "Event", "", "[]", kInvalidArgs},
      {kMenu, kDbusMenu, "GetLayout", "sias", "[\"0\", -1, []]", kInvalidArgs},
      {kMenu, kDbusMenu, "GetLayout", "ii", "[0, -1]", kInvalidArgs},
      {kMenu, kDbusMenu, "GetProperty", "ss", "[\"1\", \"label\"]", kInvalidArgs},
      {kMenu, kDbusMenu, "AboutToShow", "s", "[\"0\"]", kInvalidArgs},
      {kMenu, kDbusMenu, "AboutToShow", "(i)", "[[0]]", kInvalidArgs},
      {kMenu, kProperties, "Get", "s", "[\"com.canonical.dbusmenu\"]", kInvalidArgs},
      {kMenu, kProperties, "GetAll", "i", "[1]", kInvalidArgs},
      {kMenu, kProperties, "Set", "ss", "[\"com.canonical.dbusmenu\", \"Status\"]", kInvalidArgs},
      // The item's.
      {kItemPath, kItem, "ContextMenu", "ss", "[\"1\", \"2\"]", kInvalidArgs},
      {kItemPath, kItem, "Activate", "i", "[1]", kInvalidArgs},
      {kItemPath, kItem, "SecondaryActivate", "(ii)", "[[1, 2]]", kInvalidArgs},
      {kItemPath, kItem, "Scroll", "ii", "[1, 2]", kInvalidArgs},
      {kItemPath, kItem, "ProvideXdgActivationToken", "as", "[[\"x\"]]", kInvalidArgs},
      {kItemPath, kProperties, "Get", "sv", "[\"org.kde.StatusNotifierItem\", 1]", kInvalidArgs},
      {kItemPath, kProperties, "GetAll", "", "[]", kInvalidArgs},
      // Of their own signatures, answered.
      {kMenu, kDbusMenu, "GetGroupProperties", "aias", "[[0], [\"children-display\"]]",
       "reply [[[0, {\"children-display\": \"submenu\"}]]]"},
      {kMenu, kDbusMenu, "GetProperty", "is", "[0, \"children-display\"]", "reply [\"submenu\"]"},
      {kMenu, kDbusMenu, "Event", "isvu", "[0, \"hovered\", 0, 0]", "reply []"},
      {kMenu, kDbusMenu, "EventGroup", "a(isvu)",
       "[[[7, \"clicked\", 0, 0], [0, \"hovered\", 0, 0]]]", "reply [[7]]"},
      {kMenu, kDbusMenu, "AboutToShow", "i", "[3]", "reply [false]"},
      {kMenu, kDbusMenu, "AboutToShowGroup", "ai", "[[5]]", "reply [[], []]"},
      {kMenu, kProperties, "Get", "ss", "[\"com.canonical.dbusmenu\", \"Version\"]", "reply [3]"},
      {kItemPath, kItem, "Scroll", "is", "[1, \"vertical\"]", "reply []"},
      {kItemPath, kItem, "ProvideXdgActivationToken", "s", "[\"x\"]", "reply []"},
      {kItemPath, kItem, "Activate", "ii", "[1, 2]", "reply []"},
      {kItemPath, kProperties, "Get", "ss", "[\"org.kde.StatusNotifierItem\", \"Id\"]",
       "reply [\"dorvo\"]"},
      {kItemPath, kProperties, "Set", "ssv", "[\"org.kde.StatusNotifierItem\", \"Id\", \"x\"]",
       kInvalidArgs},
  };
  for (const Call& call : calls) {
    // Names the row in a failure, for example "/MenuBar GetLayout(ii)", as many rows share a
    // method.
    SCOPED_TRACE(std::string(call.path) + " " + call.member + "(" + call.signature + ")");
    EXPECT_EQ(Answer(call), call.answer);
  }
  // Only the well-formed Activate reached the program; nothing that came
  // with another signature did.
  EXPECT_EQ(clicks_.size(), 1u);
}

}  // namespace
