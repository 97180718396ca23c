/*
 * Watches the tray selection of one X screen over a private xcb connection. The constructor finds
 * the atoms, selects the root window's events, asks for the present owner and ties the socket to
 * the Qt event loop; from then on Read passes each announced window to the callback. The first
 * owner is only stored, not announced. Where setup stops early, no notifier exists and Read never
 * runs.
 */
#include "platform/linux/tray_selection.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/trace.h"

namespace linuxqt {

TraySelection::TraySelection(Announced announced) : announced_(std::move(announced)) {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns a connection object even on failure, so the error has to be asked for; the
  // destructor still releases that object.
  if (xcb_connection_has_error(connection_) != 0) {
    trace::Note("tray selection: no X server to watch");
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return;
  const xcb_window_t root = screens.data->root;
  selection_ = Atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber)).c_str());
  manager_ = Atom("MANAGER");
  if (selection_ == XCB_ATOM_NONE || manager_ == XCB_ATOM_NONE) return;
  // A tray's MANAGER message goes to the root window with StructureNotify.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Selected before the owner is asked for: in the other order, a tray arriving in between would
  // show in neither.
  xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
  if (owner != nullptr) firstOwner_ = owner->owner;
  std::free(owner);
  notifier_ =
      new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
  xcb_flush(connection_);
  trace::Note("tray selection: owner at start " +
              trace::Hex(reinterpret_cast<void*>(static_cast<std::uintptr_t>(firstOwner_))));
}

TraySelection::~TraySelection() {
  // The notifier goes first, since disconnecting closes the descriptor it watches.
  delete notifier_;
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

// Waits for the server's reply. The 0 makes the server create a missing atom, so the lookup works
// before any tray has run.
xcb_atom_t TraySelection::Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void TraySelection::Read() {
  // Drains the queue: events xcb has already read would not make the socket readable again.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The mask drops the top bit, which marks events sent by another client: 161 becomes 33, a
    // client message.
    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      // MANAGER: time, the selection, the new owner's window.
      if (message->type == manager_ && message->format == 32 &&
          message->data.data32[1] == selection_ && message->data.data32[2] != 0) {
        const std::uint32_t window = message->data.data32[2];
        trace::Note("tray selection: taken by " +
                    trace::Hex(reinterpret_cast<void*>(static_cast<std::uintptr_t>(window))));
        announced_(window);
      }
    }
    std::free(event);
  }
  // A null event means an empty queue or a broken connection, hence this check.
  if (xcb_connection_has_error(connection_) != 0) {
    // The server went away: nothing more comes from it.
    notifier_->setEnabled(false);
  }
}

}  // namespace linuxqt
