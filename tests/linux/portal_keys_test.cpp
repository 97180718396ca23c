// The desktop portal's global shortcuts as the key source: the tests'
// portal (fake_portal.py) on a private session bus, a QCoreApplication for
// QtDBus's signal delivery, and a simulated clock for how long a key stays
// held. Each test has a bus of its own, and each portal client a connection
// of its own. The portal ties a connection to an application id at its
// first call, as xdg-desktop-portal does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/services/portal_keys.h"
#include "platform/win32_values.h"
#include "tests/linux/fake_portal.h"

namespace services {

// For GoogleTest's messages.
void PrintTo(PortalState state, std::ostream* out) {
  // The state's value is used as the index with no check, so these names must match the
  // enumerators of PortalState in order and number.
  static const char* const kNames[] = {"Starting", "Bound", "Refused", "Failed", "Absent", "Lost"};
  *out << kNames[static_cast<int>(state)];
}

}  // namespace services

namespace {

using services::PortalShortcuts;
using services::PortalState;
using std::chrono::milliseconds;

// F12, F11 and F8 are the keys of open-drive-1, open-drive-2 and open-drive-5, and those shortcuts
// are the ones the tests press.
constexpr int kVkF8 = w32::VK_F8, kVkF11 = w32::VK_F11, kVkF12 = w32::VK_F12;
constexpr int kWaitSeconds = 60;  // only a client that never gets there reaches it
constexpr char kAppId[] = "org.example.DorvoTest";
// The client's own wording of a full bind, each id with its trigger in quotes, from open-drive-1
// to open-drive-5. Some tests compare whole sentences built from it, so its commas and spaces
// count too.
const std::string kAllBound =
    R"(open-drive-1 "F12", open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9", )"
    R"(open-drive-5 "F8")";
// Follows the last unassigned id in the client's sentence, hence the space it begins with.
const std::string kGiveKeys = " (give them keys in the desktop's keyboard settings)";

// A test starts a FakePortal on bus_, calls StartClient and Settled, then sends the portal
// commands, calls Deliver and looks at Query or changes_. Tests that loop over cases share one
// connection and one clock between rounds, so each round clears changes_ and drops its client.
class PortalKeysTest : public ::testing::Test {
 protected:
  // The client goes while its connection and the members its callbacks write to still exist. Then
  // Qt forgets the named connection, and only after this body does the bus daemon in bus_ stop.
  ~PortalKeysTest() override {
    client_.reset();
    QDBusConnection::disconnectFromBus(name_);
  }

  // The listener appends to changes_ and the clock callback returns now_, so both must outlive the
  // client. The new client is built before the old one in client_ is released, so a test that
  // loops resets client_ itself and never has two on the connection.
  void StartClient() {
    client_ = std::make_unique<PortalShortcuts>(
        connection_, QString::fromLatin1(kAppId),
        [this](PortalState state, const std::string& why) { changes_.emplace_back(state, why); },
        [this] { return now_; });
    client_->Start();
  }

  // Runs the event loop until the client has left its first state.
  PortalState Settled() {
    // Real time, not now_: the simulated clock stands still while the bus works, so a deadline on
    // it would never pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (client_->state() == PortalState::Starting &&
           std::chrono::steady_clock::now() < deadline) {
      // The 50 ms bound brings the loop back to its deadline check even while events keep coming.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Still Starting if the deadline passed, so a caller that compares the result fails instead of
    // hanging.
    return client_->state();
  }

  // For a change after the bind, where Settled would return at once because the state is no longer
  // Starting. A failed ASSERT leaves only this helper, and the calling test goes on.
  void WaitForState(PortalState wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (client_->state() != wanted && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_EQ(client_->state(), wanted);
  }

  // Returns once every signal the portal sent before now has reached the
  // client: the portal's reply to a call made now comes after them on the
  // bus, and QtDBus queues them for this thread before it hands the reply.
  void Deliver() {
    // What the reply says does not matter, only its place after the signals. QDBus::Block waits
    // without running the event loop, so the signals stay queued until the next two lines.
    connection_.call(Ping(), QDBus::Block, kWaitSeconds * 1000);
    // The signals already queued for this thread are handled first, then anything else that is
    // ready.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // A portal call that needs no session.
  static QDBusMessage Ping() {
    // Deliver uses this call for its order on the bus. The registration test uses it to make a
    // portal call on the connection before the client's Register.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ping << QStringLiteral("org.freedesktop.portal.GlobalShortcuts") << QStringLiteral("version");
    return ping;
  }

  void ExpectBindOfFiveShortcuts(testsupport::FakePortal& portal);

  // The path is built from the connection's unique name without its colon and with dots made
  // underscores. For ":1.42" and the token "dorvo_7" it gives
  // "/org/freedesktop/portal/desktop/request/1_42/dorvo_7".
  std::string PredictedRequest(const QString& token) const {
    QString sender = connection_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return ("/org/freedesktop/portal/desktop/request/" + sender + "/" + token).toStdString();
  }

  // The order of these members matters: connection_ is initialized from the address of bus_ and
  // from name_, so both must stand before it. Destruction runs the other way, with client_ first
  // and the daemon last.
  testsupport::PrivateBus bus_;
  // Qt keeps connections by name, so the fixture's address in the name keeps this connection apart
  // from that of any other living fixture.
  QString name_ = QStringLiteral("portal-test-%1").arg(reinterpret_cast<quintptr>(this));
  QDBusConnection connection_ =
      QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name_);
  // Moves only when a test adds to it, so how long a key stays held does not depend on how fast
  // the test runs.
  services::HeldKeys::Clock::time_point now_{std::chrono::hours(1)};
  // Every call of the listener in order, for all clients of the test until it is cleared.
  std::vector<std::pair<PortalState, std::string>> changes_;
  std::unique_ptr<PortalShortcuts> client_;
};

// A field that is missing or no string reads as empty text.
std::string Text(const QJsonValue& value) {
  return value.toString().toStdString();
}

// The portal documents let a Response come before the call's reply: only a
// client that subscribed to the predicted path before the call receives it.
TEST_F(PortalKeysTest, BindsFiveShortcutsInOneSessionThroughPredictedRequests) {
  // Both rounds expect the same result. With "--early-response" a client that subscribed only
  // after the reply would miss the Response and never leave Starting.
  const std::pair<const char*, std::vector<std::string>> orders[] = {
      {"each Response after its reply", {}},
      {"each Response before its reply", {"--early-response"}},
  };
  for (const auto& [order, options] : orders) {
    SCOPED_TRACE(order);
    // The sentence of the round before would break the count of exactly one change.
    changes_.clear();
    testsupport::FakePortal portal(bus_, options);
    StartClient();
    ExpectBindOfFiveShortcuts(portal);
    // The client must go before the portal, which ends with this scope. A client still alive could
    // see the portal leave the bus and report Lost.
    client_.reset();
  }
}

// Keeps the array's order, which the checks of the earlier calls rely on.
std::vector<std::string> Texts(const QJsonArray& array) {
  std::vector<std::string> texts;
  for (const QJsonValue& value : array) texts.push_back(Text(value));
  return texts;
}

// Takes the portal's records in the order the client makes its calls, which are Register,
// CreateSession and BindShortcuts, then compares them with each other and with the connection. The
// text the listener got is checked last.
void PortalKeysTest::ExpectBindOfFiveShortcuts(testsupport::FakePortal& portal) {
  // A client that never settled may have said nothing, so changes_ is tested for empty before its
  // first sentence is used as the message.
  ASSERT_EQ(Settled(), PortalState::Bound) << (changes_.empty() ? "" : changes_[0].second);
  ASSERT_EQ(Text(portal.Next("call").value("method")),
            "org.freedesktop.host.portal.Registry.Register")
      << "the first call";
  const QJsonObject registered = portal.Next("register");
  const QJsonObject created = portal.Next("create_session");
  const QJsonObject bound = portal.Next("bind");

  // Register came first of all our calls, and the calls that followed on
  // the same connection went out under its id.
  EXPECT_EQ(Text(registered.value("sender")), connection_.baseService().toStdString());
  // The portal's record of Register names the id given to the client, and the loop below finds the
  // same id on the two later calls.
  EXPECT_EQ(Text(registered.value("app_id")), kAppId);
  EXPECT_EQ(Texts(registered.value("earlier").toArray()), std::vector<std::string>{});
  EXPECT_TRUE(registered.value("options").toObject().isEmpty());
  // By CreateSession the connection has made two calls, Register and then the read of the portal's
  // version. A further call, or the two swapped, fails here.
  EXPECT_EQ(Texts(created.value("earlier").toArray()),
            (std::vector<std::string>{"org.freedesktop.host.portal.Registry.Register",
                                      "org.freedesktop.DBus.Properties.Get"}));
  for (const QJsonObject& call : {created, bound}) {
    EXPECT_EQ(Text(call.value("sender")), Text(registered.value("sender")));
    EXPECT_EQ(Text(call.value("app_id")), kAppId);
  }

  // Each call's Response came on the path made from our unique name and the
  // token we chose.
  const QJsonObject sessionOptions = created.value("options").toObject();
  // The token is read back from the recorded options, so the path can be worked out here without
  // knowing how the client makes its tokens.
  const QString sessionToken = sessionOptions.value("handle_token").toString();
  const QString bindToken = bound.value("options").toObject().value("handle_token").toString();
  EXPECT_TRUE(sessionToken.startsWith("dorvo_")) << sessionToken.toStdString();
  EXPECT_NE(sessionToken, bindToken) << "a new token for each request";
  EXPECT_EQ(Text(created.value("request")), PredictedRequest(sessionToken));
  EXPECT_EQ(Text(bound.value("request")), PredictedRequest(bindToken));
  // Only its presence is checked. The session itself is compared through its handle, which must be
  // the same in CreateSession's answer and in the bind.
  EXPECT_FALSE(sessionOptions.value("session_handle_token").toString().isEmpty());
  EXPECT_EQ(Text(bound.value("session")), Text(created.value("session")));
  EXPECT_EQ(Text(bound.value("parent_window")), "");

  // Each shortcut is recorded as a pair of its id and its properties, such as ["open-drive-1",
  // {"preferred_trigger": "F12", "description": ...}]. The loop splits the pairs into three lists
  // with the same order.
  std::vector<std::string> triggers, ids, descriptions;
  for (const QJsonValue& shortcut : bound.value("shortcuts").toArray()) {
    ids.push_back(Text(shortcut.toArray().at(0)));
    const QJsonObject properties = shortcut.toArray().at(1).toObject();
    triggers.push_back(Text(properties.value("preferred_trigger")));
    descriptions.push_back(Text(properties.value("description")));
  }
  EXPECT_EQ(triggers, (std::vector<std::string>{"F12", "F11", "F10", "F9", "F8"}));
  // A set drops duplicates, so five left of five means that no two are equal.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 5u) << "distinct ids";
  EXPECT_EQ(std::set<std::string>(descriptions.begin(), descriptions.end()).size(), 5u);
  for (const std::string& description : descriptions) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(description.rfind("Open the door of the CD drive", 0), 0u) << description;
  }
  // A bind without trouble is told once: neither Starting nor an accepted Register reaches the
  // listener.
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].second, "the desktop portal bound the hotkeys: " + kAllBound);
}

// What the listener was told, in order: a state and a part of its sentence.
using Told = std::vector<std::pair<PortalState, std::string>>;

// States must be equal, but a sentence need only contain the expected part. The sizes are asserted
// first because the loop uses one index for both lists.
void ExpectTold(const Told& changes, const Told& expected) {
  ASSERT_EQ(changes.size(), expected.size()) << (changes.empty() ? "" : changes.back().second);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].first, expected[i].first) << i;
    EXPECT_NE(changes[i].second.find(expected[i].second), std::string::npos)
        << changes[i].second << "\nhas no\n"
        << expected[i].second;
  }
}

// One row: how the portal and the connection are set up, and all that the listener must then hear.
struct Registration {
  const char* name;
  std::vector<std::string> options;  // fake_portal.py's
  bool calledBefore;                 // the connection made a portal call before the client
  Told told;
};

// GNOME's backend binds nothing for a caller without an application id
// (response 2 at once), and answers 2 with the shortcuts listed for one
// with an id. Only a Register that is the connection's first call gives one.
TEST_F(PortalKeysTest, TheApplicationIdIsRegisteredFirstWhereThePortalTakesIt) {
  // Stops after the error's name and a colon, so a row can add the portal's own message or leave
  // it open.
  const std::string refused =
      std::string("the desktop portal did not register the application id ") + kAppId +
      " (org.freedesktop.portal.Error.Failed: ";
  const std::string bound = "the desktop portal bound the hotkeys: " + kAllBound;
  const std::string noBind = "the desktop portal could not bind the global shortcuts (response 2)";
  // An Unknown error from Register means a portal without the Registry, and the client goes on
  // without a word. For another error it tells the listener with the state still Starting, then
  // goes on to the bind all the same, so such a row can end in Bound or in Failed.
  const Registration registrations[] = {
      {"GNOME's answer to a registered caller: 2 with the shortcuts",
       {"--bind", "gnome"},
       false,
       {{PortalState::Bound, bound}}},
      {"no Registry: UnknownMethod",
       {"--registry", "unknown-method"},
       false,
       {{PortalState::Bound, bound}}},
      {"no Registry: UnknownInterface",
       {"--registry", "unknown-interface"},
       false,
       {{PortalState::Bound, bound}}},
      {"no Registry: UnknownObject",
       {"--registry", "unknown-object"},
       false,
       {{PortalState::Bound, bound}}},
      {"no Registry, and GNOME's answer to a caller without an id",
       {"--registry", "unknown-method", "--bind", "gnome"},
       false,
       {{PortalState::Failed, noBind}}},
      {"the id refused",
       {"--registry", "fail"},
       false,
       {{PortalState::Starting,
         refused + "Could not register app ID: App info not found for 'org.example.DorvoTest'); "
                   "desktops that need it will bind no hotkeys"},
        {PortalState::Bound, bound}}},
      {"the id refused, and GNOME's answer",
       {"--registry", "fail", "--bind", "gnome"},
       false,
       {{PortalState::Starting, refused}, {PortalState::Failed, noBind}}},
      {"a connection that called the portal before",
       {"--bind", "gnome"},
       true,
       {{PortalState::Starting,
         refused + "Could not register app ID: Connection already associated with an "
                   "application ID)"},
        {PortalState::Failed, noBind}}},
  };
  // The portal is made anew in each round and starts with no id tied to the connection, so
  // Register can again be the first call it sees.
  for (const Registration& registration : registrations) {
    SCOPED_TRACE(registration.name);
    changes_.clear();
    testsupport::FakePortal portal(bus_, registration.options);
    // Must come after the portal is up and before the client starts: this call then ties the
    // connection, and the client's Register comes second and is refused.
    if (registration.calledBefore) connection_.call(Ping(), QDBus::Block, kWaitSeconds * 1000);
    StartClient();
    // The state is not compared here, as the last entry of the row's told list holds it.
    Settled();
    // GNOME follows its bind with ShortcutsChanged: the same keys, not
    // said again.
    if (registration.options == std::vector<std::string>{"--bind", "gnome"} &&
        !registration.calledBefore) {
      // Waits until the signal has been sent, so that a sentence said twice would be in changes_
      // before the check. Only the first row meets the condition, since in the others no such bind
      // succeeds.
      portal.Next("shortcuts_changed");
      Deliver();
    }
    ExpectTold(changes_, registration.told);
    client_.reset();
  }
}

// Here the sentences are compared whole, unlike those of Told, so the list must hold every one of
// them in order.
struct Change {
  const char* name;
  std::vector<std::string> options;   // fake_portal.py's
  std::vector<const char*> commands;  // the portal's, once bound
  // The sentence of the bind, then of each change said.
  std::vector<std::string> said;
};

TEST_F(PortalKeysTest, TheKeysTheDesktopBindsAreSaidWithTheUnassignedOnes) {
  const std::string bound = "the desktop portal bound the hotkeys: ";
  const std::string changed = "the desktop changed the hotkeys: ";
  // A signal that changes no key adds no sentence. In "every trigger gone" the six commands give
  // five sentences after the bind's, because open-drive-5 is already unassigned when its trigger
  // goes missing.
  const Change changes[] = {
      {"a trigger the user changed",
       {},
       {"change open-drive-1 Press F7"},
       {bound + kAllBound,
        changed +
            R"(open-drive-1 "Press F7", open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9", )"
            R"(open-drive-5 "F8")"}},
      {"an empty trigger",
       {},
       {"unassign open-drive-2 empty"},
       {bound + kAllBound,
        changed +
            R"(open-drive-1 "F12", open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8")" +
            "; unassigned: open-drive-2" + kGiveKeys}},
      {"a missing trigger",
       {},
       {"unassign open-drive-5 missing"},
       {bound + kAllBound,
        changed +
            R"(open-drive-1 "F12", open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9")" +
            "; unassigned: open-drive-5" + kGiveKeys}},
      {"the same triggers again", {}, {"change open-drive-1 F12"}, {bound + kAllBound}},
      {"every trigger gone",
       {},
       {"unassign open-drive-1 empty", "unassign open-drive-2 missing",
        "unassign open-drive-3 empty", "unassign open-drive-4 empty", "unassign open-drive-5 empty",
        "unassign open-drive-5 missing"},
       {bound + kAllBound,
        changed +
            R"(open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8"; )" +
            "unassigned: open-drive-1" + kGiveKeys,
        changed + R"(open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8"; )" +
            "unassigned: open-drive-1, open-drive-2" + kGiveKeys,
        changed + R"(open-drive-4 "F9", open-drive-5 "F8"; )" +
            "unassigned: open-drive-1, open-drive-2, open-drive-3" + kGiveKeys,
        changed + R"(open-drive-5 "F8"; )" +
            "unassigned: open-drive-1, open-drive-2, open-drive-3, open-drive-4" + kGiveKeys,
        changed +
            "none; unassigned: open-drive-1, open-drive-2, open-drive-3, open-drive-4, "
            "open-drive-5" +
            kGiveKeys}},
      {"a bind that leaves a key unassigned, as KDE's does where another program holds it",
       {"--unassigned", "open-drive-1"},
       {},
       {bound + R"(open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8")" +
        "; unassigned: open-drive-1" + kGiveKeys}},
      {"a key the user gives back",
       {"--unassigned", "open-drive-1", "--unassigned", "open-drive-3"},
       {"change open-drive-1 F7"},
       {bound + R"(open-drive-2 "F11", open-drive-4 "F9", open-drive-5 "F8")" +
            "; unassigned: open-drive-1, open-drive-3" + kGiveKeys,
        changed + R"(open-drive-1 "F7", open-drive-2 "F11", open-drive-4 "F9", open-drive-5 "F8")" +
            "; unassigned: open-drive-3" + kGiveKeys}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    changes_.clear();
    testsupport::FakePortal portal(bus_, change.options);
    StartClient();
    ASSERT_EQ(Settled(), PortalState::Bound);
    for (const char* command : change.commands) portal.Command(command);
    // One call is enough for all the commands, since the ping's reply comes after every signal
    // they caused.
    Deliver();
    std::vector<std::string> said;
    for (const auto& [state, why] : changes_) {
      // The state stays Bound even when no key is left, because the session is still there.
      EXPECT_EQ(state, PortalState::Bound) << why;
      said.push_back(why);
    }
    EXPECT_EQ(said, change.said);
    client_.reset();
  }
}

TEST_F(PortalKeysTest, AKeyHeldWhenItsTriggerGoesIsLetGo) {
  testsupport::FakePortal portal(bus_);
  StartClient();
  ASSERT_EQ(Settled(), PortalState::Bound);
  portal.Command("activate open-drive-2");
  Deliver();
  // In Query's answer 0x8000 means the key is down and 0x0001 that it was pressed since the last
  // query. Asking clears the second bit, so a key still held next gives 0x8000.
  EXPECT_EQ(client_->Query(kVkF11), 0x8001);
  portal.Command("change open-drive-2 F7");
  Deliver();
  // The key is still asked for as F11 although the desktop now has F7: the virtual key goes with
  // the shortcut's id, not with the trigger the user chose.
  EXPECT_EQ(client_->Query(kVkF11), 0x8000) << "a new trigger: still held";
  portal.Command("unassign open-drive-2 empty");
  Deliver();
  EXPECT_EQ(client_->Query(kVkF11), 0x0000) << "no trigger: let go";
}

// A script of the portal's signals and of the key poll's queries.
struct Step {
  const char* command;  // for the portal, or nullptr
  int advanceMs;        // on the simulated clock, before the command
  int virtualKey;       // queried after the step, unless kNoQuery
  std::uint16_t expected;
};
// A query clears the pressed bit, so a step that must leave it for a later query asks nothing. No
// step queries key 0.
constexpr int kNoQuery = 0;

// The steps of a script share one client, so a key held in one step is still held in the next.
struct Script {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(PortalKeysTest, ActivatedHoldsAKeyAndDeactivatedLetsItGo) {
  // Taken from the client's own limit, so the scripts follow if it changes.
  const int held = static_cast<int>(
      std::chrono::duration_cast<milliseconds>(services::HeldKeys::kHoldLimit).count());
  // A key is down while less than the limit has passed since its last Activated. In the second
  // script 1000 + (held - 1001) is held - 1 ms, so it is still down; in the fourth held - 1 and
  // then 1 more reach the limit, and it is let go. A repeated Activated starts the count again and
  // sets the pressed bit again.
  const Script scripts[] = {
      {"a press",
       {{"activate open-drive-1", 0, kVkF12, 0x8001},
        {nullptr, 0, kVkF11, 0x0000},
        {"deactivate open-drive-1", 0, kVkF12, 0x0000}}},
      {"a hold and its release",
       {{"activate open-drive-1", 0, kVkF12, 0x8001},
        {nullptr, 1000, kVkF12, 0x8000},
        {nullptr, held - 1001, kVkF12, 0x8000},
        {"deactivate open-drive-1", 0, kVkF12, 0x0000}}},
      {"a press and release between two polls",
       {{nullptr, 0, kVkF12, 0x0000},
        {"activate open-drive-1", 0, kNoQuery, 0},
        {"deactivate open-drive-1", 0, kVkF12, 0x0001},
        {nullptr, 0, kVkF12, 0x0000}}},
      {"Activated without Deactivated",
       {{"activate open-drive-5", 0, kVkF8, 0x8001},
        {nullptr, held - 1, kVkF8, 0x8000},
        {nullptr, 1, kVkF8, 0x0000},
        {nullptr, 60000, kVkF8, 0x0000}}},
      {"a repeated Activated keeps the key down",
       {{"activate open-drive-1", 0, kVkF12, 0x8001},
        {"activate open-drive-1", held - 1, kVkF12, 0x8001},
        {nullptr, held - 1, kVkF12, 0x8000},
        {nullptr, 1, kVkF12, 0x0000}}},
      {"a shortcut that is not ours",
       {{"activate someone-else", 0, kVkF12, 0x0000}, {nullptr, 0, kVkF8, 0x0000}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    testsupport::FakePortal portal(bus_);
    StartClient();
    ASSERT_EQ(Settled(), PortalState::Bound);
    for (const Step& step : script.steps) {
      // The clock moves before the command, so the client handles the signal at the new time. It
      // is not set back between scripts, as only differences count.
      now_ += milliseconds(step.advanceMs);
      if (step.command != nullptr) {
        portal.Command(step.command);
        Deliver();
      }
      if (step.virtualKey == kNoQuery) continue;
      EXPECT_EQ(client_->Query(step.virtualKey), step.expected)
          << (step.command ? step.command : "") << " +" << step.advanceMs << " ms";
    }
    client_.reset();
  }
}

struct Outcome {
  const char* name;
  std::vector<std::string> options;  // fake_portal.py's; "none": no portal at all
  PortalState state;
  const char* said;  // part of what the client says about it
  bool sessionMade;  // the client then closes it
};

TEST_F(PortalKeysTest, NoBindIsSaidOnceAndGivesNoKeys) {
  // Absent stands for a portal whose version cannot be read, Failed for one that is there but
  // gives no session or bind, and Refused for the user's no. The client's limit of 3 s for
  // CreateSession runs on real time, since the test leaves now_ alone.
  const Outcome outcomes[] = {
      {"the user refuses", {"--bind", "refuse"}, PortalState::Refused, "refused", true},
      {"the bind fails", {"--bind", "fail"}, PortalState::Failed, "(response 2)", true},
      {"the bind is an error",
       {"--bind", "error"},
       PortalState::Failed,
       "BindShortcuts failed (org.freedesktop.portal.Error.Failed",
       true},
      {"the session fails", {"--session", "fail"}, PortalState::Failed, "(response 2)", false},
      {"the session never comes",
       {"--session", "silent"},
       PortalState::Failed,
       "did not answer CreateSession within 3 s",
       false},
      {"a portal without global shortcuts",
       {"--no-shortcuts"},
       PortalState::Absent,
       "no desktop portal with global shortcuts (org.freedesktop.DBus.Error.InvalidArgs",
       false},
      {"no portal",
       {"none"},
       PortalState::Absent,
       "org.freedesktop.DBus.Error.ServiceUnknown",
       false},
  };
  for (const Outcome& outcome : outcomes) {
    SCOPED_TRACE(outcome.name);
    changes_.clear();
    // A pointer, because the row "none" starts no portal. It is used below only where a session
    // was made, which that row excludes.
    std::unique_ptr<testsupport::FakePortal> portal;
    if (outcome.options != std::vector<std::string>{"none"}) {
      portal = std::make_unique<testsupport::FakePortal>(bus_, outcome.options);
    }
    StartClient();
    EXPECT_EQ(Settled(), outcome.state);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].first, outcome.state);
    EXPECT_NE(changes_[0].second.find(outcome.said), std::string::npos) << changes_[0].second;
    if (outcome.sessionMade) {
      // Waits for the client to close the session before the portal sends Activated, so the signal
      // comes for a session the client has given up.
      portal->Next("session_closed");
      portal->Command("activate open-drive-1");
      Deliver();
      EXPECT_EQ(client_->Query(kVkF12), 0x0000) << "a session that is not bound gives no keys";
    }
    client_.reset();
    // Counted after the client is gone, so a sentence said while it is destroyed would fail as
    // well.
    EXPECT_EQ(changes_.size(), 1u) << "said once";
  }
}

TEST_F(PortalKeysTest, ABindTheUserHasNotAnsweredLeavesTheClientWaiting) {
  testsupport::FakePortal portal(bus_, {"--bind", "silent"});
  StartClient();
  // Waiting for the portal's record of the bind replaces Settled, which would spend its whole 60 s
  // on a client that rightly stays in Starting.
  portal.Next("bind");
  Deliver();
  EXPECT_EQ(client_->state(), PortalState::Starting);
  EXPECT_TRUE(changes_.empty());
}

TEST_F(PortalKeysTest, ThePortalGoingAwayLetsTheKeysGo) {
  // Both endings lead to Lost and differ only in the sentence.
  const std::pair<const char*, const char*> endings[] = {
      {"quit", "the desktop portal left the session bus"},
      {"close-session", "the desktop portal closed the shortcuts' session"},
  };
  for (const auto& [command, said] : endings) {
    SCOPED_TRACE(command);
    changes_.clear();
    testsupport::FakePortal portal(bus_);
    StartClient();
    ASSERT_EQ(Settled(), PortalState::Bound);
    portal.Command("activate open-drive-1");
    Deliver();
    // The key is held first and the clock stands still, so the 0x0000 below can come only from
    // losing the portal, not from the hold limit.
    EXPECT_EQ(client_->Query(kVkF12), 0x8001);
    if (std::string(command) == "quit") {
      portal.Quit();
    } else {
      portal.Command(command);
    }
    // After "quit" no portal is left to answer Deliver's call, so the test waits for the state
    // itself.
    WaitForState(PortalState::Lost);
    EXPECT_EQ(client_->Query(kVkF12), 0x0000) << "held no more";
    ASSERT_EQ(changes_.size(), 2u);
    EXPECT_EQ(changes_[1], std::make_pair(PortalState::Lost, std::string(said)));
    client_.reset();
  }
}

// Qt's own warnings while a test runs: a message from a peer must never
// reach Qt in a form it complains about.
std::vector<std::string>& QtWarnings() {
  // Qt's message handler is a plain function that can capture nothing, so the list it fills is
  // kept here, where the test can reach it too.
  static std::vector<std::string> warnings;
  return warnings;
}

// Keeps warnings and anything graver. While installed it takes the place of Qt's own output, so
// debug and info messages are dropped.
void KeepQtWarning(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg) QtWarnings().push_back(text.toStdString());
}

struct Malformed {
  const char* name;
  std::vector<std::string> options;  // fake_portal.py's
  const char* signal;                // a command for a signal once bound; nullptr: none
  PortalState state;
  const char* said;  // part of the one sentence the client says
};

// A reply or signal of another shape than the portal's documents give is
// said once, in the client's words, decoded no further, and neither ends
// the program nor holds a key.
TEST_F(PortalKeysTest, AMalformedReplyOrSignalIsSaidOnceAndReadNoFurther) {
  // A row with an option spoils a reply while the client starts, which ends in Failed. A row with
  // a signal spoils one after a normal bind, and there the client stays Bound and only tells of
  // it.
  const Malformed cases[] = {
      {"the version a string",
       {"--malformed", "version-string"},
       nullptr,
       PortalState::Failed,
       "version query with a value of signature (s), not a variant holding (u)"},
      {"CreateSession's Response as (s)",
       {"--malformed", "response-signature"},
       nullptr,
       PortalState::Failed,
       "Response to CreateSession came as (s), not (ua{sv})"},
      {"the session handle an integer",
       {"--malformed", "session-handle-int"},
       nullptr,
       PortalState::Failed,
       "a handle that is no object path (of signature (i))"},
      {"the session handle no object path",
       {"--malformed", "session-handle-bad-path"},
       nullptr,
       PortalState::Failed,
       "a handle that is no object path (\"not/a path\x1b[2J\")"},
      {"the bind's shortcuts as (as)",
       {"--malformed", "bind-shortcuts-as"},
       nullptr,
       PortalState::Failed,
       "listed the shortcuts as (as), not (a(sa{sv}))"},
      {"the bind's shortcuts as (a(ss))",
       {"--malformed", "bind-shortcuts-a(ss)"},
       nullptr,
       PortalState::Failed,
       "listed the shortcuts as (a(ss)), not (a(sa{sv}))"},
      {"ShortcutsChanged as (oa(ss))",
       {},
       "malformed changed-a(ss)",
       PortalState::Bound,
       "sent ShortcutsChanged as (oa(ss)), not (oa(sa{sv}))"},
      {"each trigger_description an integer",
       {"--malformed", "trigger-int"},
       nullptr,
       PortalState::Failed,
       "BindShortcuts listed a trigger_description that is no string"},
      {"ShortcutsChanged as (oas)",
       {},
       "malformed changed-as",
       PortalState::Bound,
       "sent ShortcutsChanged as (oas), not (oa(sa{sv}))"},
      {"ShortcutsChanged with an integer trigger_description",
       {},
       "malformed changed-trigger-int",
       PortalState::Bound,
       "ShortcutsChanged with a trigger_description that is no string"},
      {"Activated with the session as a string",
       {},
       "malformed activated-string-session",
       PortalState::Bound,
       "sent Activated as (ssta{sv}), not (osta{sv})"},
      {"Activated as (os)",
       {},
       "malformed activated-short",
       PortalState::Bound,
       "sent Activated as (os), not (osta{sv})"},
      {"Deactivated with an integer id",
       {},
       "malformed deactivated-int-id",
       PortalState::Bound,
       "sent Deactivated as (oita{sv}), not (osta{sv})"},
  };
  // The handler holds for the whole process, so the one before is kept and put back after the last
  // case.
  const QtMessageHandler previous = qInstallMessageHandler(KeepQtWarning);
  for (const Malformed& malformed : cases) {
    SCOPED_TRACE(malformed.name);
    changes_.clear();
    QtWarnings().clear();
    testsupport::FakePortal portal(bus_, malformed.options);
    StartClient();
    Settled();
    if (malformed.signal != nullptr) {
      ASSERT_EQ(client_->state(), PortalState::Bound);
      // Drops the bind's sentence, so the count of one below covers only what the signal caused.
      changes_.clear();
      // Twice: said once all the same.
      portal.Command(malformed.signal);
      portal.Command(malformed.signal);
      Deliver();
    }
    EXPECT_EQ(client_->state(), malformed.state);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].first, malformed.state);
    EXPECT_NE(changes_[0].second.find(malformed.said), std::string::npos) << changes_[0].second;
    // No row sends a well-formed Activated, so a held key would mean that a malformed message had
    // been acted on.
    EXPECT_EQ(client_->Query(kVkF12), 0x0000) << "no key held";
    EXPECT_EQ(QtWarnings(), std::vector<std::string>{});
    client_.reset();
  }
  qInstallMessageHandler(previous);
}

}  // namespace

int main(int argc, char** argv) {
  // QtDBus needs the application object to deliver signals, and the tests run its event loop, so
  // it is made before the first test and outlives the last one.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
