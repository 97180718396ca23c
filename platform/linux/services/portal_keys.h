// F8 to F12 through the desktop portal's global shortcuts
// (org.freedesktop.portal.GlobalShortcuts), the way a Wayland desktop gives
// a program keys typed into any window.
//
// Start first tells the portal who we are: Register(app id) on
// org.freedesktop.host.portal.Registry. A program outside a sandbox has no
// application id otherwise, and GNOME binds no shortcut for a program
// without one, while KDE files each session's shortcuts under a new name.
// The portal ties a connection to an application id at the connection's
// first portal call, so the bus given here must have made none, and every
// later call waits for Register's reply. A portal without the Registry is
// asked without it, and so is one that refuses the id, of which the
// listener is told.
//
// Then it asks for the GlobalShortcuts interface's version, creates one
// session (CreateSession) and binds five shortcuts to it (BindShortcuts),
// one for each hotkey, with the function keys as the preferred triggers;
// the desktop may ask the user to confirm them, or let them pick other
// keys. Every step answers through a Request object's Response signal: we
// subscribe to the path the portal will use (built from our unique bus name
// and the handle_token we pass) before each call, and follow the path the
// call returns if the portal chose another. The bind counts as done on
// response 0, and on response 2 when its results list the shortcuts, as
// GNOME 48's backend answers after binding them.
//
// Once bound, Activated holds a key down and Deactivated lets it go (see
// held_keys.h for a Deactivated that never comes), and ShortcutsChanged
// tells us the triggers the user chose in the desktop's settings. A
// shortcut whose trigger_description is empty or missing is one the desktop
// left unassigned: no key gives it. Everything runs on the Qt event loop of
// the thread that made the object: no call waits for the bus, each method
// call's reply is bounded by kCallTimeout, and so is the session's
// Response. The bind's Response is not bounded, since the user may take
// their time over the desktop's dialog.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/linux/services/held_keys.h"

namespace services {

struct PortalShortcut;

enum class PortalState {
  Starting,  // asking; the keys come from elsewhere meanwhile
  Bound,     // the portal gives the keys
  Refused,   // the user said no to the shortcuts
  Failed,    // the portal answered with an error, or not in time
  Absent,    // no portal, or one without global shortcuts
  Lost       // bound, then the portal or its session went away
};

class PortalShortcuts : public QObject {
  Q_OBJECT

 public:
  using Clock = HeldKeys::Clock;
  // Told each change of state, and news within one, each with a sentence
  // for the user: Starting when the portal would not register the
  // application id; Bound with the keys the desktop bound, and again each
  // time the user changes them; the other states with why the portal's
  // part ended.
  using Listener = std::function<void(PortalState, const std::string& why)>;
  static constexpr int kCallTimeoutMs = 3000;
  static constexpr std::size_t kHotkeyCount = 5;

  // bus: a connection that has made no call to the portal yet. appId: the
  // application id to register, the name of the program's desktop file.
  PortalShortcuts(QDBusConnection bus, QString appId, Listener listener,
                  std::function<Clock::time_point()> clock = Clock::now);
  ~PortalShortcuts() override;

  void Start();
  PortalState state() const { return state_; }

  // GetAsyncKeyState's answer from the portal's shortcuts.
  std::uint16_t Query(int virtualKey) { return keys_.Query(virtualKey, clock_()); }

 private Q_SLOTS:
  void OnResponse(const QDBusMessage& signal);
  void OnActivated(const QDBusMessage& signal);
  void OnDeactivated(const QDBusMessage& signal);
  void OnShortcutsChanged(const QDBusMessage& signal);
  void OnSessionClosed(const QDBusMessage& signal);

 private:
  enum class Step { None, Register, Version, Session, Bind };

  void QueryVersion();
  void Registered(const QDBusMessage& reply);
  void CreateSession();
  void BindShortcuts();
  void Call(Step step, const QDBusMessage& call);
  void ExpectResponse(const QString& requestPath);
  void TookReply(Step step, const QDBusMessage& reply);
  void SessionCreated(std::uint32_t code, const QVariantMap& results);
  void ShortcutsBound(std::uint32_t code, const QVariantMap& results);
  // Takes the triggers the portal lists. whole: the list is all the
  // desktop bound, so a shortcut it leaves out is unassigned; otherwise it
  // holds only the shortcuts that changed. Returns whether any changed.
  bool TakeTriggers(const QList<PortalShortcut>& shortcuts, bool whole);
  // The keys bound and the shortcuts left unassigned, for the user.
  std::string Bindings(const std::string& lead) const;
  void PortalGone(const std::string& why);
  void Finish(PortalState state, const std::string& why);
  // Whether the signal is of signature and for our session. A signal of
  // another signature is told to the listener the first time.
  bool OurSession(const QDBusMessage& signal, const char* signature);
  QString NewToken();
  QString RequestPath(const QString& token) const;
  // Listens to the portal's Activated, Deactivated and ShortcutsChanged, or
  // stops listening.
  void ListenToShortcuts(bool wanted);

  QDBusConnection bus_;
  QString appId_;
  Listener listener_;
  std::function<Clock::time_point()> clock_;
  HeldKeys keys_;
  PortalState state_ = PortalState::Starting;
  Step waiting_ = Step::None;  // the Response expected
  QString requestPath_;        // where it comes from
  QString owner_;              // the portal's unique bus name
  QString sessionPath_;
  QTimer responseDeadline_;
  // Each hotkey's trigger_description, in kHotkeys' order: empty for one
  // left unassigned, none while the portal has not said.
  std::array<std::optional<QString>, kHotkeyCount> triggers_;
  bool listening_ = false;
  std::set<QString> malformed_;  // the kinds of malformed signal the listener was told
  unsigned tokens_ = 0;
};

}  // namespace services
