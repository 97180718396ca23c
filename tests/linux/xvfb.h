// A private X server (Xvfb) for the key tests, and xdotool to press keys on
// it through the XTEST extension, as a user's keyboard would.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <set>
#include <string>

namespace testsupport {

class Xvfb {
 public:
  // Starts Xvfb on a display number it picks itself; throws if it cannot.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

  // Runs "xdotool <arguments>" on this display; its exit status. xdotool
  // ends only once the server has handled its requests.
  int Xdotool(const std::string& arguments) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A client connection of the test's own to the server, with its screen's
// root window.
class XConnection {
 public:
  explicit XConnection(const std::string& display);  // throws if it cannot connect
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return root_; }
  // Returns once the server has handled every request sent before.
  void RoundTrip() const;

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

// Presses and releases keys through XTEST on a connection of its own, and
// returns only once the server has handled each request, so the events are
// on their way to every client before the next step of a test. A key stays
// down until it is released, also after its client has gone (as after
// "xdotool keydown"), so the presser releases what it holds when it is
// destroyed.
class KeyPresser {
 public:
  explicit KeyPresser(const std::string& display);
  ~KeyPresser();
  KeyPresser(const KeyPresser&) = delete;
  KeyPresser& operator=(const KeyPresser&) = delete;

  // By keysym: 0xFFC5 (F8) to 0xFFC9 (F12), 'a', ...
  void Down(std::uint32_t keysym);
  void Up(std::uint32_t keysym);

 private:
  void Send(std::uint8_t type, std::uint32_t keysym);

  XConnection connection_;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::set<std::uint32_t> held_;
};

}  // namespace testsupport
