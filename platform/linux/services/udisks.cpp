#include "platform/linux/services/udisks.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/linux/dbus/decode.h"
#include "platform/linux/services/say.h"
#include "platform/linux/trace.h"

namespace services::udisks {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kConnectionName = QStringLiteral("dorvo-udisks2");

// A block device as udisks2 lists it.
struct Block {
  QString object;
  QString drive;                     // the drive's object, "/" for none
  std::vector<std::string> devices;  // its device file and the links to it
  bool mounted = false;
};

// A byte string property ("ay") without its terminating NUL.
std::string Text(const QByteArray& bytes) {
  std::string text = bytes.toStdString();
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// A property of an interface's a{sv}, when it is there and of signature; a
// property of another signature makes the answer malformed.
template <typename T>
bool Property(const QVariantMap& properties, const char* name, const char* signature, T& value) {
  const auto entry = dbus::TakeEntry<T>(properties, QString::fromLatin1(name), signature);
  if (entry.state == dbus::Entry<T>::Found) value = entry.value;
  return entry.state != dbus::Entry<T>::Wrong;
}

std::vector<std::string> Texts(const QList<QByteArray>& list) {
  std::vector<std::string> texts;
  for (const QByteArray& bytes : list) texts.push_back(Text(bytes));
  return texts;
}

// The block devices in GetManagedObjects' answer (a{oa{sa{sv}}}); none
// when the answer or a property read has another shape.
std::optional<std::vector<Block>> Blocks(const QDBusMessage& reply) {
  using Objects = QMap<QDBusObjectPath, QMap<QString, QVariantMap>>;
  if (!dbus::Shaped(reply, "a{oa{sa{sv}}}")) return std::nullopt;
  const auto objects = dbus::Take<Objects>(reply.arguments().at(0), "a{oa{sa{sv}}}");
  std::vector<Block> blocks;
  for (auto object = objects->cbegin(); object != objects->cend(); ++object) {
    const auto block = object->constFind(kBlock);
    if (block == object->constEnd()) continue;
    QDBusObjectPath drive(QStringLiteral("/"));
    QByteArray device;
    QList<QByteArray> links, mountPoints;
    if (!Property(*block, "Drive", "o", drive) || !Property(*block, "Device", "ay", device) ||
        !Property(*block, "Symlinks", "aay", links)) {
      return std::nullopt;
    }
    const auto filesystem = object->constFind(kFilesystem);
    if (filesystem != object->constEnd() &&
        !Property(*filesystem, "MountPoints", "aay", mountPoints)) {
      return std::nullopt;
    }
    Block entry{object.key().path(), drive.path(), Texts(links), !mountPoints.isEmpty()};
    entry.devices.push_back(Text(device));
    blocks.push_back(std::move(entry));
  }
  return blocks;
}

Outcome OutcomeOf(const QDBusError& error) {
  const QString name = error.name();
  if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
      error.type() == QDBusError::TimedOut) {
    return Outcome::kTimedOut;
  }
  if (name == "org.freedesktop.UDisks2.Error.DeviceBusy") return Outcome::kBusy;
  // NotAuthorized, NotAuthorizedCanObtain, NotAuthorizedDismissed: polkit
  // said no; the bus's own errors: no service, no such method, no access.
  if (name.startsWith("org.freedesktop.UDisks2.Error.NotAuthorized") ||
      name.startsWith("org.freedesktop.DBus.Error.")) {
    return Outcome::kUnavailable;
  }
  return Outcome::kFailed;
}

// A connection of its own for one eject, closed after it: a system bus that
// was missing or restarted is found again at the next eject.
class Bus {
 public:
  Bus() : connection_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, kConnectionName)) {}
  ~Bus() { QDBusConnection::disconnectFromBus(kConnectionName); }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  bool IsConnected() const { return connection_.isConnected(); }
  QDBusError LastError() const { return connection_.lastError(); }

  // Calls method of udisks2's object with args; traced as "udisks2
  // method(object)=ok" or the error's name.
  QDBusMessage Call(const QString& object, const QString& interface, const QString& method,
                    const QVariantList& args, int boundMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, object, interface, method);
    call.setArguments(args);
    const QDBusMessage reply = connection_.call(call, QDBus::Block, boundMs);
    const bool failed = reply.type() == QDBusMessage::ErrorMessage;
    trace::Note("udisks2 " + method.toStdString() + "(" +
                (object == kRoot ? std::string() : object.toStdString()) +
                ")=" + (failed ? reply.errorName().toStdString() : std::string("ok")));
    return reply;
  }

 private:
  QDBusConnection connection_;
};

// Never ask the user for a password from here: the door command waits
// meanwhile. The seat's own user is allowed without asking.
QVariantList Options() {
  return {QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}}};
}

// The device as given, and the file a link such as /dev/cdrom leads to.
std::vector<std::string> Names(const std::string& device) {
  std::vector<std::string> names{device};
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(device, error);
  if (!error && target != device) names.push_back(target.string());
  return names;
}

const Block* FindBlock(const std::vector<Block>& blocks, const std::string& device) {
  for (const std::string& name : Names(device)) {
    for (const Block& block : blocks) {
      for (const std::string& known : block.devices) {
        if (known == name) return &block;
      }
    }
  }
  return nullptr;
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kEjected:
      return "ejected";
    case Outcome::kBusy:
      return "busy";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kTimedOut:
      return "timed out";
    case Outcome::kUnavailable:
      break;
  }
  return "unavailable";
}

int CallBoundMs(const char* setting) {
  if (setting == nullptr) return kCallBoundMs;
  int seconds = 0;
  const char* end = setting + std::strlen(setting);
  const auto [rest, error] = std::from_chars(setting, end, seconds);
  if (error != std::errc() || rest != end || seconds < 1 || seconds > 120) return kCallBoundMs;
  return seconds * 1000;
}

int CallBoundMs() {
  static const int bound = CallBoundMs(std::getenv("DORVO_UDISKS_TIMEOUT"));
  return bound;
}

Outcome EjectDrive(const std::string& device, int boundMs) {
  Bus bus;
  if (!bus.IsConnected()) {
    trace::Note("udisks2 system bus: " + bus.LastError().name().toStdString());
    return Outcome::kUnavailable;
  }
  const QDBusMessage objects = bus.Call(kRoot, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                        QStringLiteral("GetManagedObjects"), {}, boundMs);
  if (objects.type() == QDBusMessage::ErrorMessage) return OutcomeOf(QDBusError(objects));
  const std::optional<std::vector<Block>> read = Blocks(objects);
  if (!read) {
    SayOnce("udisks2 objects",
            "udisks2 answered GetManagedObjects with a reply of another shape than"
            " a{oa{sa{sv}}} with the properties udisks2 documents; doors are asked of the"
            " kernel instead");
    return Outcome::kUnavailable;
  }
  const std::vector<Block>& blocks = *read;
  const Block* block = FindBlock(blocks, device);
  if (block == nullptr || block->drive == "/") {
    trace::Note("udisks2 knows no drive of " + device);
    return Outcome::kUnavailable;
  }
  // Every mounted file system of the drive, not only the one given: a
  // drive is ejected only when nothing of it is mounted.
  for (const Block& other : blocks) {
    if (other.drive != block->drive || !other.mounted) continue;
    const QDBusMessage reply =
        bus.Call(other.object, kFilesystem, QStringLiteral("Unmount"), Options(), boundMs);
    // Unmounted meanwhile by someone else: as good as done.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() != "org.freedesktop.UDisks2.Error.NotMounted") {
      return OutcomeOf(QDBusError(reply));
    }
  }
  const QDBusMessage reply =
      bus.Call(block->drive, kDrive, QStringLiteral("Eject"), Options(), boundMs);
  return reply.type() == QDBusMessage::ErrorMessage ? OutcomeOf(QDBusError(reply))
                                                    : Outcome::kEjected;
}

}  // namespace services::udisks
