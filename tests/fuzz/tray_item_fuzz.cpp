// The tray icon's objects on the bus (the StatusNotifierItem and its
// dbusmenu) called by a peer with messages made from the fuzzer's input:
// the calls real panels make, with the types the protocols give them or
// with types of the input's choosing, in any order. The program's part is
// played as the window logic plays it: a right-click asked for by a panel
// builds the drive menu and waits in it (MenuSession::Track) while the bus
// is served.
//
// Faults: a crash (or libdbus's abort on a type it was not asked for); the
// item not answering Properties.Get within 10 s after any call; and a door
// moving that nobody chose: a choice returned from the menu needs a
// well-typed "clicked" event for one of the menu's items that came after
// the panel asked for the menu, and there are never more choices than such
// clicks, nor than the panel's requests for the menu.
//
// Built twice: DORVO_FUZZ_MENU aims the calls at the menu (/MenuBar), its
// absence at the item (/StatusNotifierItem).
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/sni/status_notifier_item.h"
#include "platform/win32_values.h"
#include "tests/fuzz/bus_peer.h"
#include "tests/fuzz/dbus_values.h"

namespace {

using fuzzing::Bytes;

constexpr char kMenuPath[] = "/MenuBar";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenu[] = "com.canonical.dbusmenu";
constexpr char kItem[] = "org.kde.StatusNotifierItem";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr int kAnswerMs = 10000;
constexpr int kMaxCalls = 8;

struct Method {
  const char* path;
  const char* interface;
  const char* member;
  const char* signature;  // what the protocol gives it
};

#ifdef DORVO_FUZZ_MENU
const Method kMethods[] = {
    {kMenuPath, kMenu, "GetLayout", "iias"},
    {kMenuPath, kMenu, "GetGroupProperties", "aias"},
    {kMenuPath, kMenu, "GetProperty", "is"},
    {kMenuPath, kMenu, "Event", "isvu"},
    {kMenuPath, kMenu, "EventGroup", "a(isvu)"},
    {kMenuPath, kMenu, "AboutToShow", "i"},
    {kMenuPath, kMenu, "AboutToShowGroup", "ai"},
    {kMenuPath, kProperties, "Get", "ss"},
    {kMenuPath, kProperties, "GetAll", "s"},
    {kMenuPath, kProperties, "Set", "ssv"},
    {kMenuPath, "org.freedesktop.DBus.Introspectable", "Introspect", ""},
};
#else
const Method kMethods[] = {
    {kItemPath, kItem, "ContextMenu", "ii"},
    {kItemPath, kItem, "Activate", "ii"},
    {kItemPath, kItem, "SecondaryActivate", "ii"},
    {kItemPath, kItem, "Scroll", "is"},
    {kItemPath, kItem, "ProvideXdgActivationToken", "s"},
    {kItemPath, kProperties, "Get", "ss"},
    {kItemPath, kProperties, "GetAll", "s"},
    {kItemPath, kProperties, "Set", "ssv"},
    {kItemPath, "org.freedesktop.DBus.Introspectable", "Introspect", ""},
    // The menu is asked for and clicked as a panel does after ContextMenu.
    {kMenuPath, kMenu, "AboutToShow", "i"},
    {kMenuPath, kMenu, "Event", "isvu"},
};
#endif

// The drive menu as the program builds it: two drives, a separator, Exit.
std::vector<sni::MenuEntry> DriveMenu() {
  std::vector<sni::MenuEntry> entries(4);
  entries[0].text = QStringLiteral("&My Disc (D:)");
  entries[0].checkMark = 0;
  entries[0].command = 1;
  entries[1].text = QStringLiteral("No Disc (E:)");
  entries[1].checkMark = 1;
  entries[1].command = 2;
  entries[2].separator = true;
  entries[3].text = QStringLiteral("E&xit");
  entries[3].command = 3;
  return entries;
}
constexpr int kItems = 4;

struct Env {
  Env() : peer(fuzzing::PrivateBusAddress()) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(fuzzing::PrivateBusAddress()));
    static int argc = 1;
    static char name[] = "tray_item_fuzz";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromStdString(fuzzing::PrivateBusAddress()), QStringLiteral("fuzz")));
    if (!bus->isConnected()) fuzzing::Fault("QtDBus could not connect to the private bus");
  }
  fuzzing::Peer peer;
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<QDBusConnection> bus;
  int items = 0;
};

Env& E() {
  static Env env;
  return env;
}

// What the peer's calls were, as far as the menu's choices go.
struct Tally {
  std::atomic<int> asks{0};    // requests for the menu
  std::atomic<int> clicks{0};  // well-typed clicks on an item, after a request
  std::atomic<int> choices{0};
};

bool IsMenuCall(DBusMessage* m, const char* member) {
  return dbus_message_is_method_call(m, kMenu, member) &&
         std::string(dbus_message_get_path(m)) == kMenuPath;
}

// Counts what a well-typed call asks of the menu.
void Count(DBusMessage* m, Tally& tally) {
  DBusMessageIter args;
  const bool some = dbus_message_iter_init(m, &args);
  if (IsMenuCall(m, "GetLayout") && dbus_message_has_signature(m, "iias")) {
    ++tally.asks;
  } else if (IsMenuCall(m, "AboutToShow") && dbus_message_has_signature(m, "i")) {
    dbus_int32_t id = -1;
    dbus_message_iter_get_basic(&args, &id);
    if (id == 0) ++tally.asks;
  } else if (IsMenuCall(m, "AboutToShowGroup") && dbus_message_has_signature(m, "ai")) {
    ++tally.asks;  // at most one, whether or not the root is among the ids
  } else if (some && ((IsMenuCall(m, "Event") && dbus_message_has_signature(m, "isvu")) ||
                      (IsMenuCall(m, "EventGroup") && dbus_message_has_signature(m, "a(isvu)")))) {
    const bool group = dbus_message_has_signature(m, "a(isvu)");
    DBusMessageIter list = args, event = args;
    if (group) dbus_message_iter_recurse(&args, &list);
    while (dbus_message_iter_get_arg_type(&list) != DBUS_TYPE_INVALID) {
      if (group) dbus_message_iter_recurse(&list, &event);
      dbus_int32_t id = -1;
      const char* name = "";
      dbus_message_iter_get_basic(&event, &id);
      dbus_message_iter_next(&event);
      dbus_message_iter_get_basic(&event, &name);
      if (std::string(name) == "clicked" && id >= 1 && id <= kItems && tally.asks > 0) {
        ++tally.clicks;
      } else if (std::string(name) == "opened" && id == 0) {
        ++tally.asks;
      }
      if (!group) break;
      dbus_message_iter_next(&list);
    }
  }
}

DBusMessage* MakeCall(Bytes& in, const std::string& service) {
  const Method& method = kMethods[in.Pick(std::size(kMethods))];
  const std::uint8_t flags = in.U8();
  // Now and then with no interface: the object then finds the method by
  // its name alone.
  DBusMessage* call = dbus_message_new_method_call(
      service.c_str(), method.path, (flags & 1) != 0 ? nullptr : method.interface, method.member);
  if ((flags & 2) != 0) dbus_message_set_no_reply(call, true);
  fuzzing::AppendValues(call, fuzzing::BodySignature(in, method.signature), in);
  return call;
}

// The item still answers: Properties.Get of its Status. What it answered
// otherwise, or nothing when it does.
std::string Unanswered(fuzzing::Peer& peer, const std::string& service) {
  DBusMessage* get = dbus_message_new_method_call(service.c_str(), kItemPath, kProperties, "Get");
  const char* interface = kItem;
  const char* name = "Status";
  dbus_message_append_args(get, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                           DBUS_TYPE_INVALID);
  DBusMessage* reply = peer.Call(get, kAnswerMs);
  dbus_message_unref(get);
  if (reply == nullptr) return "no answer within " + std::to_string(kAnswerMs / 1000) + " s";
  std::string answer;
  if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    answer = dbus_message_get_error_name(reply) != nullptr ? dbus_message_get_error_name(reply)
                                                           : "an answer of another kind";
  }
  dbus_message_unref(reply);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Env& env = E();
  Tally tally;
  std::unique_ptr<sni::StatusNotifierItem> item;
  item = std::make_unique<sni::StatusNotifierItem>(
      *env.bus, ++env.items, [&item, &tally](std::uint32_t /*down*/, std::uint32_t up) {
        if (up != w32::WM_RBUTTONUP) return;
        // From the event loop, as the tray delivers its callbacks; from a
        // timer rather than a posted event, since Qt's GLib dispatcher does
        // not deliver, in a loop run from a posted event, the events posted
        // just before it started until another one comes.
        QTimer::singleShot(1, item.get(), [&item, &tally] {
          sni::MenuSession& session = item->Session();
          if (session.Wanted() && session.Track(DriveMenu()) != 0) ++tally.choices;
          item->Session().DeliveryDone();
        });
      });
  if (!item->Registered()) fuzzing::Fault("the item could not be put on the bus");
  const std::string service =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(env.items);

  QEventLoop loop;
  std::atomic<bool> done{false};
  std::string stuck;
  std::thread peer([&] {
    Bytes in(data, size);
    for (int n = 0; n < kMaxCalls && !in.empty() && stuck.empty(); ++n) {
      DBusMessage* call = MakeCall(in, service);
      Count(call, tally);
      env.peer.Send(call);
      if (const std::string answer = Unanswered(env.peer, service); !answer.empty()) {
        stuck = std::string("the item stopped answering after ") + dbus_message_get_member(call) +
                ": " + answer;
      }
      dbus_message_unref(call);
      while (DBusMessage* m = env.peer.Next()) dbus_message_unref(m);
    }
    done = true;
  });
  // The end is seen by a timer of the main thread: an event posted from the
  // peer's thread just before the menu's loop starts waits there until the
  // next one comes.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!done) return;
    poll.stop();
    if (!stuck.empty()) fuzzing::Fault(stuck);
    item->Leave();  // a menu still waiting ends
    loop.quit();
  });
  poll.start(2);
  loop.exec();
  peer.join();
  item.reset();
  if (tally.choices > tally.clicks || tally.choices > tally.asks) {
    fuzzing::Fault("a door moved that nobody chose: " + std::to_string(tally.choices) +
                   " choices from " + std::to_string(tally.clicks) + " clicks after " +
                   std::to_string(tally.asks) + " requests for the menu");
  }
  return 0;
}
