// The desktop portal's global shortcuts as the key source: the tests'
// portal (fake_portal.py) on a private session bus, a QCoreApplication for
// QtDBus's signal delivery, and a simulated clock for how long a key stays
// held. Each test has a bus of its own, and each portal client a connection
// of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/services/portal_keys.h"
#include "platform/win32_values.h"
#include "tests/linux/fake_portal.h"

namespace {

using services::PortalShortcuts;
using services::PortalState;
using std::chrono::milliseconds;

constexpr int kVkF8 = w32::VK_F8, kVkF11 = w32::VK_F11, kVkF12 = w32::VK_F12;
constexpr int kWaitSeconds = 60;  // only a client that never gets there reaches it

class PortalKeysTest : public ::testing::Test {
 protected:
  ~PortalKeysTest() override {
    client_.reset();
    QDBusConnection::disconnectFromBus(name_);
  }

  void StartClient() {
    client_ = std::make_unique<PortalShortcuts>(
        connection_,
        [this](PortalState state, const std::string& why) { changes_.emplace_back(state, why); },
        [this] { return now_; });
    client_->Start();
  }

  // Runs the event loop until the client has left its first state.
  PortalState Settled() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (client_->state() == PortalState::Starting &&
           std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return client_->state();
  }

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
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ping << QStringLiteral("org.freedesktop.portal.GlobalShortcuts") << QStringLiteral("version");
    connection_.call(ping, QDBus::Block, kWaitSeconds * 1000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  void ExpectBindOfFiveShortcuts(testsupport::FakePortal& portal);

  std::string PredictedRequest(const QString& token) const {
    QString sender = connection_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return ("/org/freedesktop/portal/desktop/request/" + sender + "/" + token).toStdString();
  }

  testsupport::PrivateBus bus_;
  QString name_ = QStringLiteral("portal-test-%1").arg(reinterpret_cast<quintptr>(this));
  QDBusConnection connection_ =
      QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name_);
  services::HeldKeys::Clock::time_point now_{std::chrono::hours(1)};
  std::vector<std::pair<PortalState, std::string>> changes_;
  std::unique_ptr<PortalShortcuts> client_;
};

std::string Text(const QJsonValue& value) {
  return value.toString().toStdString();
}

// The portal documents let a Response come before the call's reply: only a
// client that subscribed to the predicted path before the call receives it.
TEST_F(PortalKeysTest, BindsFiveShortcutsInOneSessionThroughPredictedRequests) {
  const std::pair<const char*, std::vector<std::string>> orders[] = {
      {"each Response after its reply", {}},
      {"each Response before its reply", {"--early-response"}},
  };
  for (const auto& [order, options] : orders) {
    SCOPED_TRACE(order);
    changes_.clear();
    testsupport::FakePortal portal(bus_, options);
    StartClient();
    ExpectBindOfFiveShortcuts(portal);
    client_.reset();
  }
}

void PortalKeysTest::ExpectBindOfFiveShortcuts(testsupport::FakePortal& portal) {
  ASSERT_EQ(Settled(), PortalState::Bound) << (changes_.empty() ? "" : changes_[0].second);
  const QJsonObject created = portal.Next("create_session");
  const QJsonObject bound = portal.Next("bind");

  // Each call's Response came on the path made from our unique name and the
  // token we chose.
  const QJsonObject sessionOptions = created.value("options").toObject();
  const QString sessionToken = sessionOptions.value("handle_token").toString();
  const QString bindToken = bound.value("options").toObject().value("handle_token").toString();
  EXPECT_TRUE(sessionToken.startsWith("dorvo_")) << sessionToken.toStdString();
  EXPECT_NE(sessionToken, bindToken) << "a new token for each request";
  EXPECT_EQ(Text(created.value("request")), PredictedRequest(sessionToken));
  EXPECT_EQ(Text(bound.value("request")), PredictedRequest(bindToken));
  EXPECT_FALSE(sessionOptions.value("session_handle_token").toString().isEmpty());
  EXPECT_EQ(Text(bound.value("session")), Text(created.value("session")));
  EXPECT_EQ(Text(bound.value("parent_window")), "");

  std::vector<std::string> triggers, ids, descriptions;
  for (const QJsonValue& shortcut : bound.value("shortcuts").toArray()) {
    ids.push_back(Text(shortcut.toArray().at(0)));
    const QJsonObject properties = shortcut.toArray().at(1).toObject();
    triggers.push_back(Text(properties.value("preferred_trigger")));
    descriptions.push_back(Text(properties.value("description")));
  }
  EXPECT_EQ(triggers, (std::vector<std::string>{"F12", "F11", "F10", "F9", "F8"}));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 5u) << "distinct ids";
  EXPECT_EQ(std::set<std::string>(descriptions.begin(), descriptions.end()).size(), 5u);
  for (const std::string& description : descriptions) {
    EXPECT_EQ(description.rfind("Open the door of the CD drive", 0), 0u) << description;
  }
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].second,
            "open-drive-1=F12 open-drive-2=F11 open-drive-3=F10 open-drive-4=F9 open-drive-5=F8");
}

// A script of the portal's signals and of the key poll's queries.
struct Step {
  const char* command;  // for the portal, or nullptr
  int advanceMs;        // on the simulated clock, before the command
  int virtualKey;       // queried after the step, unless kNoQuery
  std::uint16_t expected;
};
constexpr int kNoQuery = 0;

struct Script {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(PortalKeysTest, ActivatedHoldsAKeyAndDeactivatedLetsItGo) {
  const int held = static_cast<int>(
      std::chrono::duration_cast<milliseconds>(services::HeldKeys::kHoldLimit).count());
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
      portal->Next("session_closed");
      portal->Command("activate open-drive-1");
      Deliver();
      EXPECT_EQ(client_->Query(kVkF12), 0x0000) << "a session that is not bound gives no keys";
    }
    client_.reset();
    EXPECT_EQ(changes_.size(), 1u) << "said once";
  }
}

TEST_F(PortalKeysTest, ABindTheUserHasNotAnsweredLeavesTheClientWaiting) {
  testsupport::FakePortal portal(bus_, {"--bind", "silent"});
  StartClient();
  portal.Next("bind");
  Deliver();
  EXPECT_EQ(client_->state(), PortalState::Starting);
  EXPECT_TRUE(changes_.empty());
}

TEST_F(PortalKeysTest, ThePortalGoingAwayLetsTheKeysGo) {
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
    EXPECT_EQ(client_->Query(kVkF12), 0x8001);
    if (std::string(command) == "quit") {
      portal.Quit();
    } else {
      portal.Command(command);
    }
    WaitForState(PortalState::Lost);
    EXPECT_EQ(client_->Query(kVkF12), 0x0000) << "held no more";
    ASSERT_EQ(changes_.size(), 2u);
    EXPECT_EQ(changes_[1], std::make_pair(PortalState::Lost, std::string(said)));
    client_.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
