/*
 * Gives tests a throwaway X server and simulated key events. Constructing Xvfb forks the server
 * and blocks until it reports its display number; the resulting ":N" name is what xdotool runs and
 * test connections are pointed at. A key travels from keysym to key code to a fake XTEST event,
 * followed by a round trip. Connections should be destroyed before the Xvfb that serves them,
 * because a KeyPresser still sends releases in its destructor.
 */
#include "tests/linux/xvfb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/linux/support.h"

namespace testsupport {

Xvfb::Xvfb() {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(ready[0]);
    // Xvfb writes the display number it chose to this descriptor when it
    // accepts connections. It must not reset when its last client leaves,
    // as it does between two tests: a connection made then fails.
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
           "640x480x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close the parent would itself keep the pipe open for writing, and the read below
  // would never see its end if the server died early.
  close(ready[1]);
  std::string number;
  char c = 0;
  while (true) {
    const ssize_t got = read(ready[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    // A constructor that throws gets no destructor call, so the child is ended and reaped here.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

int Xvfb::Xdotool(const std::string& arguments) const {
  return Run("DISPLAY=" + display_ + " xdotool " + arguments);
}

XConnection::XConnection(const std::string& display)
    : connection_(xcb_connect(display.c_str(), nullptr)) {
  // xcb_connect reports failure through this check, not by a null pointer, and even a failed
  // connection has to be disconnected.
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot connect to " + display);
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XConnection::~XConnection() {
  xcb_disconnect(connection_);
}

void XConnection::RoundTrip() const {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

KeyPresser::KeyPresser(const std::string& display)
    : connection_(display), symbols_(xcb_key_symbols_alloc(connection_.get())) {}

KeyPresser::~KeyPresser() {
  while (!held_.empty()) Up(*held_.begin());
  xcb_key_symbols_free(symbols_);
}

void KeyPresser::Down(std::uint32_t keysym) {
  Send(XCB_KEY_PRESS, keysym);
  // Recorded only after Send succeeds, so a keysym without a key code is never held.
  held_.insert(keysym);
}

void KeyPresser::Up(std::uint32_t keysym) {
  Send(XCB_KEY_RELEASE, keysym);
  held_.erase(keysym);
}

void KeyPresser::Send(std::uint8_t type, std::uint32_t keysym) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
  if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
    std::free(codes);
    throw std::runtime_error("no key code for keysym " + std::to_string(keysym));
  }
  xcb_test_fake_input(connection_.get(), type, codes[0], XCB_CURRENT_TIME, connection_.root(), 0, 0,
                      0);
  std::free(codes);
  // The server has handled the key when the round trip is over.
  connection_.RoundTrip();
}

}  // namespace testsupport
