#include "tests/fuzz/bus_peer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fuzzing {
namespace {

// A session bus that starts no service on request and lets every peer own
// any name and call anyone.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

pid_t g_daemon = -1;

void StopDaemon() {
  if (g_daemon > 0) {
    kill(g_daemon, SIGTERM);
    waitpid(g_daemon, nullptr, 0);
    g_daemon = -1;
  }
}

std::string StartDaemon() {
  char dir[] = "/tmp/dorvo-fuzz-bus-XXXXXX";
  if (mkdtemp(dir) == nullptr) Fault("no folder for the bus's configuration");
  const std::string config = std::string(dir) + "/bus.conf";
  std::ofstream(config) << kConfig;
  int out[2];
  if (pipe(out) != 0) Fault("no pipe for the bus's address");
  const pid_t parent = getpid();
  g_daemon = fork();
  if (g_daemon < 0) Fault("cannot start dbus-daemon");
  if (g_daemon == 0) {
    // Ends with the fuzzer, also when the fuzzer crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string configArg = "--config-file=" + config;
    execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string address;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
  close(out[0]);
  if (address.empty()) Fault("dbus-daemon gave no address");
  std::atexit(StopDaemon);
  return address;
}

}  // namespace

void Fault(const std::string& what) {
  std::fprintf(stderr, "FAULT: %s\n", what.c_str());
  std::abort();
}

const std::string& PrivateBusAddress() {
  static const std::string address = StartDaemon();
  return address;
}

Peer::Peer(const std::string& address) {
  dbus_threads_init_default();
  DBusError error;
  dbus_error_init(&error);
  connection_ = dbus_connection_open_private(address.c_str(), &error);
  if (connection_ == nullptr || !dbus_bus_register(connection_, &error)) {
    Fault(std::string("the peer could not connect: ") +
          (dbus_error_is_set(&error) ? error.message : "?"));
  }
  dbus_connection_set_exit_on_disconnect(connection_, false);
}

Peer::~Peer() {
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

std::string Peer::UniqueName() const {
  return dbus_bus_get_unique_name(connection_);
}

bool Peer::Own(const char* name) {
  DBusError error;
  dbus_error_init(&error);
  const int result = dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  dbus_error_free(&error);
  return result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ||
         result == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
}

void Peer::Send(DBusMessage* message) {
  if (!dbus_connection_send(connection_, message, nullptr)) Fault("the peer could not send");
  dbus_connection_flush(connection_);
}

DBusMessage* Peer::Call(DBusMessage* call, int timeoutMs) {
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(connection_, call, &pending, timeoutMs) ||
      pending == nullptr) {
    Fault("the peer could not call");
  }
  dbus_connection_flush(connection_);
  dbus_pending_call_block(pending);
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  dbus_pending_call_unref(pending);
  // libdbus answers a call that timed out with an error of its own.
  if (reply != nullptr && dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY)) {
    dbus_message_unref(reply);
    return nullptr;
  }
  return reply;
}

DBusMessage* Peer::Next() {
  dbus_connection_read_write(connection_, 0);
  return dbus_connection_pop_message(connection_);
}

}  // namespace fuzzing
