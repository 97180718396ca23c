// The desktop portal's global shortcuts (PortalShortcuts) talking to a
// portal played by the fuzzer's input: each of the portal's replies
// (Register, the version, CreateSession, BindShortcuts) and Responses well
// formed or not, an error, or of a type of the input's choosing, then its
// signals (Activated, Deactivated, ShortcutsChanged, the session's Closed)
// with their bodies chosen the same way. The portal is a plain libdbus
// peer on the fuzzers' private bus that owns the portal's name, so the
// program takes its messages as the portal's.
//
// Faults: a crash, libdbus's abort on a type it was not asked for, or the
// program no longer handling messages (a call to an object of the
// harness's own on the program's connection unanswered for 10 s).
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/services/portal_keys.h"
#include "tests/fuzz/bus_peer.h"
#include "tests/fuzz/dbus_values.h"

namespace {

using fuzzing::Bytes;

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";
// The Sync object lives here on the program's own connection, beside whatever the program does
// with it.
constexpr char kSyncPath[] = "/fuzz/sync";
constexpr int kAnswerMs = 10000;
// Bounds the time one long input can take, as each signal costs a full round trip.
constexpr int kMaxSignals = 6;

// Answers anything: when its answer comes, the program has handled every
// message that came before, and sent every call it made meanwhile.
class Sync : public QDBusVirtualObject {
 public:
  explicit Sync(QDBusConnection bus) : bus_(std::move(bus)) {}
  QString introspect(const QString&) const override { return {}; }
  // Returning true tells QtDBus the call was dealt with, so it sends no error reply of its own.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    bus_.send(message.createReply());
    return true;
  }

 private:
  QDBusConnection bus_;
};

// What outlives a single input: the bus connections of both sides and the Qt application. The
// portal's peer and the program's connection are separate clients of the same private bus, so
// messages between them really cross it.
struct Env {
  Env() : portal(fuzzing::PrivateBusAddress()) {
    // QCoreApplication keeps references to argc and argv for its whole life, so they must not be
    // locals of this constructor.
    static int argc = 1;
    static char name[] = "portal_keys_fuzz";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromStdString(fuzzing::PrivateBusAddress()), QStringLiteral("fuzz")));
    if (!bus->isConnected()) fuzzing::Fault("QtDBus could not connect to the private bus");
    sync = std::make_unique<Sync>(*bus);
    bus->registerVirtualObject(QString::fromLatin1(kSyncPath), sync.get());
    // The name is owned before any PortalShortcuts exists, so its first call already finds a
    // portal on the bus.
    if (!portal.Own(kService)) fuzzing::Fault("the portal's name could not be had");
    program = bus->baseService().toStdString();
  }
  fuzzing::Peer portal;
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<QDBusConnection> bus;
  std::unique_ptr<Sync> sync;
  // The unique name of the program's connection, such as ":1.42": where Synced sends its calls and
  // what RequestPath builds the request's path from.
  std::string program;
};

// Built at the first input and then shared by the later ones, which spares them a new connection
// each.
Env& E() {
  static Env env;
  return env;
}

// Must run off the Qt thread: the call blocks here until that thread's event loop has run the Sync
// object's handler.
void Synced(Env& env) {
  DBusMessage* call =
      dbus_message_new_method_call(env.program.c_str(), kSyncPath, "org.example.Fuzz", "Sync");
  DBusMessage* reply = env.portal.Call(call, kAnswerMs);
  dbus_message_unref(call);
  if (reply == nullptr) fuzzing::Fault("the program stopped handling the bus's messages");
  dbus_message_unref(reply);
}

// The portal's side of one conversation.
class Portal {
 public:
  Portal(Env& env, Bytes& in) : env_(env), in_(in) {}

  // Two stages. First the program's calls are answered until a sync brings no new one, since an
  // answer may lead to the next call; then signals are sent one by one while input is left.
  void Run() {
    for (;;) {
      // Comes before the queue is read, so that calls the program made in response to the last
      // round are already there.
      Synced(env_);
      bool answered = false;
      while (DBusMessage* m = env_.portal.Next()) {
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
          Answer(m);
          // Only calls ask for another round. Other messages, such as the bus's own signals, are
          // dropped, or they could keep the loop going for nothing.
          answered = true;
        }
        dbus_message_unref(m);
      }
      if (!answered) break;
    }
    for (int n = 0; n < kMaxSignals && !in_.empty(); ++n) {
      Signal();
      // Each signal is handled before the next is sent, and calls it sets off are answered below.
      Synced(env_);
      while (DBusMessage* m = env_.portal.Next()) {
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) Answer(m);
        dbus_message_unref(m);
      }
    }
  }

 private:
  // The reply: as the portal gives it (body of signature expected, made
  // by well), an error, or a body of the input's choosing.
  template <class Well>
  void Reply(DBusMessage* call, const char* expected, Well well) {
    DBusMessage* reply = nullptr;
    // Two of four choices are well formed, so that many inputs get past the early replies to the
    // later steps. The callback runs only for these, and input bytes it reads are consumed only
    // then.
    switch (in_.Pick(4)) {
      case 0:
      case 1:
        reply = dbus_message_new_method_return(call);
        well(reply);
        break;
      case 2: {
        const std::string name = in_.U8() & 1 ? "org.freedesktop.DBus.Error.UnknownMethod"
                                              : "org.freedesktop.portal.Error.Failed";
        const std::string text = in_.Text(fuzzing::kWords);
        reply = dbus_message_new_error(call, name.c_str(), text.c_str());
        break;
      }
      default:
        reply = dbus_message_new_method_return(call);
        // The signature is read from the input first, then the values that fill it.
        fuzzing::AppendValues(reply, fuzzing::BodySignature(in_, expected), in_);
    }
    env_.portal.Send(reply);
    dbus_message_unref(reply);
  }

  // The request path the program expects its Response at.
  std::string RequestPath(DBusMessage* call) const {
    std::string token;
    DBusMessageIter args, dict, entry, value;
    dbus_message_iter_init(call, &args);
    // CreateSession's options come first; BindShortcuts has the session's path before its arrays,
    // which this steps over. A call without any array gives an empty path.
    while (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
      if (!dbus_message_iter_next(&args)) return {};
    }
    dbus_message_iter_recurse(&args, &dict);
    // BindShortcuts has a(sa{sv}) before its a{sv}.
    if (dbus_message_iter_get_element_type(&args) != DBUS_TYPE_DICT_ENTRY) {
      // Two steps: past the shortcuts to the parent window's string, then to the options.
      dbus_message_iter_next(&args);
      dbus_message_iter_next(&args);
      dbus_message_iter_recurse(&args, &dict);
    }
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
      dbus_message_iter_recurse(&dict, &entry);
      const char* key = "";
      dbus_message_iter_get_basic(&entry, &key);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &value);
      if (std::string(key) == "handle_token" &&
          dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
        const char* text = "";
        dbus_message_iter_get_basic(&value, &text);
        token = text;
      }
      dbus_message_iter_next(&dict);
    }
    // The portal's rule for request paths drops the colon of the caller's unique name and turns
    // dots into underscores: ":1.42" with token "t" becomes
    // "/org/freedesktop/portal/desktop/request/1_42/t".
    std::string sender = env_.program.substr(1);
    for (char& c : sender) c = c == '.' ? '_' : c;
    return std::string(kPath) + "/request/" + sender + "/" + token;
  }

  void AppendPath(DBusMessage* m, const std::string& path) {
    const char* text = path.c_str();
    dbus_message_append_args(m, DBUS_TYPE_OBJECT_PATH, &text, DBUS_TYPE_INVALID);
  }

  // A variant in an a{sv} entry: of the type given, or of the input's.
  void Entry(DBusMessageIter* dict, const char* key, const char* type,
             const std::function<void(DBusMessageIter*)>& well) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    // Three of four entries get the type given and a value from the callback.
    if (in_.Pick(4) != 0) {
      dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, type, &variant);
      well(&variant);
    } else {
      const std::string made = fuzzing::MadeUpType(in_, 1);
      dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, made.c_str(), &variant);
      // AppendValues can only write to a message's body, not into an open variant. The value is
      // therefore built in a message that is never sent and copied from there.
      DBusMessage* scratch = dbus_message_new_signal("/", "a.b", "c");
      fuzzing::AppendValues(scratch, made, in_);
      DBusMessageIter from;
      dbus_message_iter_init(scratch, &from);
      Copy(&from, &variant);
      dbus_message_unref(scratch);
    }
    // Containers close in the reverse of the order they were opened in.
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
  }

  // Copies the one value the source iterator stands on, recursing into containers, without moving
  // that iterator; the loop below steps through a container's contents.
  static void Copy(DBusMessageIter* from, DBusMessageIter* to) {
    const int type = dbus_message_iter_get_arg_type(from);
    if (dbus_type_is_basic(type)) {
      // For string-like types this holds a pointer into the source message, which must therefore
      // live until the copy is done.
      DBusBasicValue value;
      dbus_message_iter_get_basic(from, &value);
      dbus_message_iter_append_basic(to, type, &value);
      return;
    }
    DBusMessageIter inner, out;
    dbus_message_iter_recurse(from, &inner);
    // Opening a container takes the contained type for arrays and variants, but null for structs
    // and dictionary entries.
    char* signature = type == DBUS_TYPE_ARRAY || type == DBUS_TYPE_VARIANT
                          ? dbus_message_iter_get_signature(&inner)
                          : nullptr;
    if (type == DBUS_TYPE_ARRAY) {
      dbus_free(signature);
      // An array's element type is its own signature without the leading a, "{sv}" from "a{sv}",
      // which holds for an empty array too. The length of the whole is just enough room: one
      // character less, plus the NUL.
      char* whole = dbus_message_iter_get_signature(from);
      signature = static_cast<char*>(dbus_malloc(std::strlen(whole)));
      std::strcpy(signature, whole + 1);
      dbus_free(whole);
    }
    dbus_message_iter_open_container(to, type, signature, &out);
    dbus_free(signature);
    while (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
      Copy(&inner, &out);
      dbus_message_iter_next(&inner);
    }
    dbus_message_iter_close_container(to, &out);
  }

  void String(DBusMessageIter* to, const std::string& text) {
    const char* value = text.c_str();
    dbus_message_iter_append_basic(to, DBUS_TYPE_STRING, &value);
  }

  // a(sa{sv}) as the portal lists shortcuts.
  void ShortcutList(DBusMessageIter* to) {
    DBusMessageIter list, shortcut, properties;
    dbus_message_iter_open_container(to, DBUS_TYPE_ARRAY, "(sa{sv})", &list);
    // Up to five shortcuts. Their ids come from the input, so they may repeat, be empty or be ones
    // the program never bound.
    for (int n = in_.U8() % 6; n > 0; --n) {
      dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &shortcut);
      String(&shortcut, in_.Text(fuzzing::kWords));
      dbus_message_iter_open_container(&shortcut, DBUS_TYPE_ARRAY, "{sv}", &properties);
      if (in_.U8() & 1) {
        Entry(&properties, "trigger_description", "s",
              [this](DBusMessageIter* v) { String(v, in_.Text(fuzzing::kWords)); });
      }
      dbus_message_iter_close_container(&shortcut, &properties);
      dbus_message_iter_close_container(&list, &shortcut);
    }
    dbus_message_iter_close_container(to, &list);
  }

  // Response(u response, a{sv} results) at path.
  void Response(const std::string& path, bool session) {
    // One in eight goes to a path other than the request's, where the program should not be
    // waiting.
    const std::string at = in_.Pick(8) == 0 ? std::string(kPath) + "/request/x/y" : path;
    DBusMessage* signal = dbus_message_new_signal(at.c_str(), kRequest, "Response");
    if (in_.Pick(4) == 0) {
      fuzzing::AppendValues(signal, fuzzing::BodySignature(in_, "ua{sv}"), in_);
    } else {
      // Zero is the portal's code for success. It is sent in at least three of four cases, or few
      // conversations would get past the session.
      const dbus_uint32_t code = in_.Pick(4) == 0 ? in_.U8() % 4 : 0;
      DBusMessageIter args, results;
      dbus_message_iter_init_append(signal, &args);
      dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
      dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
      if (session) {
        // The handle is sent both as an object path and as a plain string, so that a receiver
        // meets either type.
        const bool typed = in_.U8() & 1;
        Entry(&results, "session_handle", typed ? "o" : "s", [this, typed](DBusMessageIter* v) {
          const char* text = session_.c_str();
          dbus_message_iter_append_basic(v, typed ? DBUS_TYPE_OBJECT_PATH : DBUS_TYPE_STRING,
                                         &text);
        });
      } else {
        Entry(&results, "shortcuts", "a(sa{sv})", [this](DBusMessageIter* v) { ShortcutList(v); });
      }
      dbus_message_iter_close_container(&args, &results);
    }
    env_.portal.Send(signal);
    dbus_message_unref(signal);
  }

  void Answer(DBusMessage* call) {
    const std::string member = dbus_message_get_member(call);
    if (member == "Register") {
      Reply(call, "", [](DBusMessage*) {});
    } else if (member == "Get") {
      Reply(call, "v", [](DBusMessage* reply) {
        DBusMessageIter args, variant;
        dbus_message_iter_init_append(reply, &args);
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
        // The version property is a uint32 inside the variant that Get returns.
        const dbus_uint32_t version = 1;
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
        dbus_message_iter_close_container(&args, &variant);
      });
    } else if (member == "CreateSession" || member == "BindShortcuts") {
      const bool session = member == "CreateSession";
      const std::string request = RequestPath(call);
      // The path is set before the reply, because the Response below and later signals name it. A
      // second CreateSession in one run moves on to "/session/2", and signals then follow the
      // newer session.
      if (session) session_ = std::string(kPath) + "/session/" + std::to_string(++sessions_);
      Reply(call, "o", [&](DBusMessage* reply) { AppendPath(reply, request); });
      // Sent after the reply, as a portal does. One request in eight gets no Response at all and
      // leaves the program waiting.
      if (in_.Pick(8) != 0) Response(request, session);
    } else {
      // Other methods get an empty reply, so a caller is not left to time out.
      DBusMessage* reply = dbus_message_new_method_return(call);
      env_.portal.Send(reply);
      dbus_message_unref(reply);
    }
  }

  void Signal() {
    static const char* const kSignals[] = {"Activated", "Deactivated", "ShortcutsChanged", "Closed",
                                           "Response"};
    const std::size_t which = in_.Pick(std::size(kSignals));
    const std::string name = kSignals[which];
    if (name == "Response") {
      // A Response nobody asked for at that moment, in the form of either request's results.
      Response(std::string(kPath) + "/request/old", in_.U8() & 1);
      return;
    }
    const bool closed = name == "Closed";
    // Closed comes from the session's own object and interface, the others from the portal's main
    // object.
    DBusMessage* signal = dbus_message_new_signal(closed ? session_.c_str() : kPath,
                                                  closed ? kSession : kShortcuts, name.c_str());
    const char* expected = closed                       ? "a{sv}"
                           : name == "ShortcutsChanged" ? "oa(sa{sv})"
                                                        : "osta{sv}";
    if (in_.Pick(3) == 0) {
      fuzzing::AppendValues(signal, fuzzing::BodySignature(in_, expected), in_);
    } else if (closed) {
      fuzzing::AppendValues(signal, expected, in_);
    } else {
      // One in eight names a session that is not the program's.
      AppendPath(signal, in_.Pick(8) == 0 ? std::string(kPath) + "/session/other" : session_);
      DBusMessageIter args;
      // The append iterator is made after the path is in, so it continues behind the first
      // argument.
      dbus_message_iter_init_append(signal, &args);
      if (name == "ShortcutsChanged") {
        ShortcutList(&args);
      } else {
        String(&args, in_.Text(fuzzing::kWords));
        // Read as 32 bits but stored in 64, the width the signature's t demands.
        const dbus_uint64_t time = in_.U32();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT64, &time);
        DBusMessageIter options;
        // The options stay empty, but the array must be there for the body to match "osta{sv}".
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
        dbus_message_iter_close_container(&args, &options);
      }
    }
    env_.portal.Send(signal);
    dbus_message_unref(signal);
  }

  Env& env_;
  Bytes& in_;
  // A valid path even before the first CreateSession, so a Closed or Activated signal can be sent
  // when no session was ever made.
  std::string session_ = std::string(kPath) + "/session/0";
  int sessions_ = 0;
};

}  // namespace

// One input is one conversation on two threads. The program runs in the event loop here, while the
// portal blocks on its replies in a thread of its own; on a single thread neither could wait for
// the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Env& env = E();
  auto shortcuts =
      std::make_unique<services::PortalShortcuts>(*env.bus, QStringLiteral("org.example.dorvo"),
                                                  [](services::PortalState, const std::string&) {});
  QEventLoop loop;
  // Start runs from the event loop rather than before it, as the program would call it in normal
  // running.
  QTimer::singleShot(0, shortcuts.get(), [&] { shortcuts->Start(); });
  std::thread portal([&] {
    // Only the portal's thread reads the input, so the order of choices does not depend on how the
    // threads interleave.
    Bytes in(data, size);
    Portal(env, in).Run();
    // Queued, so that quit runs on the loop's own thread. It also cannot get lost if the portal
    // finishes before exec has begun, when a direct quit would do nothing.
    QMetaObject::invokeMethod(
        &loop, [&] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // The thread uses loop, env and the input by reference, so it must end before this function
  // does.
  portal.join();
  // Destroyed only when the portal has gone quiet, and before the next input makes a new one on
  // the same connection.
  shortcuts.reset();
  return 0;
}
