// What the D-Bus fuzzers share: a session bus daemon of their own (no
// service activation, so nothing on the machine is started by a name they
// call), and a peer on it made with plain libdbus that sends the fuzzer's
// messages to the code under test, which listens through QtDBus on its own
// connection in the same process, as the program does.
#pragma once

#include <dbus/dbus.h>

#include <string>

namespace fuzzing {

// The daemon's address, started on first use and stopped with the process.
const std::string& PrivateBusAddress();

class Peer {
 public:
  explicit Peer(const std::string& address);  // aborts if it cannot connect
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  std::string UniqueName() const;
  bool Own(const char* name);
  void Send(DBusMessage* message);
  // The reply to call (a method return or an error), or nullptr when none
  // came within timeoutMs. Messages that arrive meanwhile are kept for
  // Next(). The caller unrefs the reply.
  DBusMessage* Call(DBusMessage* call, int timeoutMs);
  // The next message received, without waiting; nullptr when there is none.
  DBusMessage* Next();

 private:
  DBusConnection* connection_;
};

// Aborts with the text: the fuzzer's way of reporting a fault.
[[noreturn]] void Fault(const std::string& what);

}  // namespace fuzzing
