// Hours of simulated use. A seeded random user taps, presses and holds F8 to
// F12, right-clicks the tray icon and picks drives from the menu or dismisses
// it, and puts discs in, swaps them and takes them out, while the program's
// timers run on the virtual clock. After every step the windows, timers,
// pictures, regions, menus and doors are checked against what the program is
// allowed to do; the doors against a model of its own fed with the command
// strings the program sent.
//
// A failure names the seed and the step. DORVO_SOAK_SEED replays another
// run; DORVO_SOAK_HOURS changes how much virtual time it covers (a whole
// day by default: the hotkey poll runs every 10 ms of it);
// DORVO_SOAK_TRACE=1 prints every action, wait and door operation. The seed
// also picks the order of simultaneous timers (even: start order, odd: the
// reverse) unless DORVO_SIM_TIE_ORDER fixes it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/lifetime.h"
#include "feedback/Form1.h"
#include "feedback/Startup.h"
#include "hotkeys/Hotkeys.h"
#include "platform/form.h"
#include "platform/win32_values.h"
#include "tests/common/cp1252_case.h"
#include "tests/unit/fixture.h"
#include "tray/frmTray.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature. That
// query stands in an #if of its own because a compiler without __has_feature could not parse the
// call, even behind an && in the same condition.
#define DORVO_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORVO_SOAK_SANITIZED 1
#endif
#endif
#ifdef DORVO_SOAK_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr std::uint32_t kDefaultSeed = 8;
constexpr double kDefaultHours = 24.0;

// Windows does not run a window timer more often than every 10 ms; the
// hotkey poll asks for 1 ms and gets 10.
constexpr std::uint64_t kResolutionMs = 10;
constexpr std::uint64_t kCloseMs = 10000;  // the hotkeys' close timers

// The hotkey list entries 0 to 4 are polled through these keys.
constexpr int kKeys[5] = {w32::VK_F12, w32::VK_F11, w32::VK_F10, w32::VK_F9, w32::VK_F8};
// Must keep the order of kKeys: one index selects the key, its name and its hotkey list entry.
constexpr const char* kKeyNames[5] = {"F12", "F11", "F10", "F9", "F8"};

// The drive at index i of cdLetters_ has the menu id 1004 + i. RightClick subtracts this base to
// get from an answer back to the drive.
constexpr std::int32_t kFirstDriveId = 1004;
constexpr std::uint32_t kSeparatorId = 1001;
constexpr std::uint32_t kExitId = 1000;

// Pictures each form holds while it is loaded.
constexpr int kTrayPictures = 3;     // the tray icon and the two check marks
constexpr int kStartupPictures = 1;  // the banner
constexpr int kForm1Pictures = 1;    // the eject picture
// Hotkeys: the poll and five close timers; Startup: one; Form1: one phase.
constexpr int kMostTimers = 6 + 1 + 1;

// Where the run is, for a report from the sanitizers, which end the process.
std::uint32_t g_seed = 0;
// Global because the sanitizer's callback takes no arguments and cannot reach the SoakRun object.
// Run copies its step number here at the start of each step.
std::uint64_t g_step = 0;

#ifdef DORVO_SOAK_SANITIZED
// Called by the sanitizer runtime as the process dies, when the test can no longer report a
// failure through SoakRun::Failure().
void ReportWhereTheSoakStopped() {
  std::fprintf(stderr,
               "soak test stopped by a sanitizer: seed %u, step %llu (replay with "
               "DORVO_SOAK_SEED=%u)\n",
               g_seed, static_cast<unsigned long long>(g_step), g_seed);
}
#endif

// The drive item's text as the menu gets it: the caption, with each '&'
// doubled so that it shows.
std::string ExpectedItemText(const std::string& label, char letter) {
  // An empty label on D gives "No Disc (D:)". The ampersands are doubled last, after the casing,
  // so a caption "R&b (D:)" becomes "R&&b (D:)".
  const std::string drive = std::string(1, letter) + ":)";
  const std::string caption =
      label.empty() ? "No Disc (" + drive : cp1252::ProperCase(label) + " (" + drive;
  std::string text;
  for (char c : caption) text += c == '&' ? std::string("&&") : std::string(1, c);
  return text;
}

// For failure messages: label bytes may be anything.
std::string Printable(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Without the cast, a char that is signed would turn bytes from 0x80 up into negative numbers,
    // and \xC9 would print as FFFFFFC9. Quotes and backslashes are written in hex too, so that the
    // quoted text can be read in only one way.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

// Runs of white space count as one separator and give no empty words. The command for an empty
// letter, "open : type cdaudio alias Drive wait", therefore still has seven words, with ":" as the
// second.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !(text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

// ASCII only, which is enough for the fixed command words and drive letters it is given.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Both cases give the same index, so 'd' and 'D' are 3. Anything that is not a letter gives -1,
// which ParseMci stores as "no drive".
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// A command string as the multimedia service reads it: words separated by
// white space, the alias without regard to case.
struct MciCommand {
  enum class Kind { kOpen, kSetDoorOpen, kSetDoorClosed, kClose, kUnknown } kind = Kind::kUnknown;
  std::string alias;  // lower case
  int device = -1;    // kOpen: the drive named, if the name is a drive
};

// A command counts only if its number of words and its fixed words match exactly; anything else
// stays kUnknown, which the model ignores. Lowering the alias makes DriveD from the menu and
// Drived from a hotkey one and the same device. Each size is tested before the words are indexed,
// so short input is never read past its end.
MciCommand ParseMci(const std::string& text) {
  const std::vector<std::string> w = SplitWords(text);
  MciCommand c;
  if (w.size() == 7 && w[0] == "open" && w[2] == "type" && w[3] == "cdaudio" && w[4] == "alias" &&
      w[6] == "wait") {
    c.kind = MciCommand::Kind::kOpen;
    c.alias = Lower(w[5]);
    c.device = w[1].size() == 2 && w[1][1] == ':' ? DriveIndex(w[1][0]) : -1;
  } else if (w.size() == 4 && w[0] == "set" && w[2] == "door" && w[3] == "open") {
    c.kind = MciCommand::Kind::kSetDoorOpen;
    c.alias = Lower(w[1]);
  } else if (w.size() == 4 && w[0] == "set" && w[2] == "door" && w[3] == "closed") {
    c.kind = MciCommand::Kind::kSetDoorClosed;
    c.alias = Lower(w[1]);
  } else if (w.size() == 2 && w[0] == "close") {
    c.kind = MciCommand::Kind::kClose;
    c.alias = Lower(w[1]);
  }
  return c;
}

// What the multimedia service does with the commands: opening under a taken
// alias fails, and so does opening anything but a CD-ROM drive; setting a
// door or closing through an alias that is not open fails; a door moves
// only when a "set ... door" command succeeds.
class DoorModel {
 public:
  // Returns the drive whose door a successful "door open" moved, if any.
  std::optional<int> Send(const MciCommand& c, bool failsAll,
                          const std::array<std::uint32_t, 26>& driveTypes) {
    // While all commands fail, neither the aliases nor the doors may change.
    if (failsAll) return std::nullopt;
    const auto found = aliases.find(c.alias);
    switch (c.kind) {
      case MciCommand::Kind::kOpen:
        // A taken alias keeps its earlier entry. The open itself then does nothing, but the "door
        // open" that follows still finds the alias and moves the door.
        if (found == aliases.end() && c.device >= 0 &&
            driveTypes[static_cast<std::size_t>(c.device)] == w32::DRIVE_CDROM) {
          aliases[c.alias] = c.device;
        }
        return std::nullopt;
      case MciCommand::Kind::kSetDoorOpen:
      case MciCommand::Kind::kSetDoorClosed: {
        if (found == aliases.end()) return std::nullopt;
        const bool open = c.kind == MciCommand::Kind::kSetDoorOpen;
        // The index cannot be negative: kOpen stores a device only after checking that it is at
        // least 0.
        doorOpen[static_cast<std::size_t>(found->second)] = open;
        return open ? std::optional<int>(found->second) : std::nullopt;
      }
      case MciCommand::Kind::kClose:
        // Closing only frees the alias. The door stays where the last "set" command put it.
        if (found != aliases.end()) aliases.erase(found);
        return std::nullopt;
      case MciCommand::Kind::kUnknown:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Both members are compared as a whole with the simulated machine's own after each replay, so
  // they use the same indexing and the same lower-case keys.
  std::array<bool, 26> doorOpen{};
  std::map<std::string, int> aliases;
};

// One door operation as DoorControl sends it: two command strings.
struct DoorOperation {
  std::string second;  // the string that must follow the first
  bool open;
  std::string letter;  // as sent: upper case from the menu, lower from a key
  // Parsed once during set-up, so that a long run does not split the same few strings again for
  // every operation.
  MciCommand commands[2];
};

class SoakRun {
 public:
  // Every random choice of the run draws from rng_. Adding, removing or reordering a draw
  // therefore changes what a given seed replays.
  SoakRun(std::uint32_t seed, std::uint64_t durationMs, bool trace)
      : seed_(seed), durationMs_(durationMs), trace_(trace), rng_(seed) {}

  const std::string& Failure() const { return failure_; }

  // The machine gets its drives before app::Main, so that the program finds them at start-up. Each
  // turn of the loop then takes one action, checks, lets time pass and checks again: the first
  // check sees what the action did at once, the second what the timers did. The first failure ends
  // the loop and skips the exit sequence.
  void Run() {
    SetUpMachine();
    app::Main();
    tray_ = fw::Loaded<frmTray>();
    hotkeys_ = fw::Loaded<Hotkeys>();
    // Fail returns nothing, so "return Fail(...)" records the failure and leaves in one statement.
    // The other checks use the same form.
    if (tray_ == nullptr || hotkeys_ == nullptr) return Fail("the program did not start");
    CheckStartedState();
    CheckAll(false);

    while (!Failed() && sim::M().now < durationMs_) {
      g_step = ++step_;
      BeginStep();
      Act();
      if (Failed()) break;
      CheckAll(false);
      if (Failed()) break;
      const std::uint64_t delay = StepDelay();
      if (trace_) Trace("wait " + std::to_string(delay) + " ms");
      sim::Advance(delay);
      CheckAll(false);
      EndStep();
    }
    if (Failed()) return;
    // The exit counts as a step of its own, so a failure there is not blamed on the last random
    // action.
    ++step_;
    ExitAtTheEnd();
  }

  std::string Summary() const {
    std::ostringstream out;
    out << step_ << " steps over " << sim::M().now << " ms; CD-ROM drives \"" << cdLetters_
        << "\"; " << rightClicks_ << " menus, " << menuChoices_ << " drive choices, " << keyPresses_
        << " key presses, " << doorOperations_ << " door operations, " << doorMoves_
        << " doors opened, " << form1Windows_ << " notifications";
    return out.str();
  }

 private:
  // --- random choices ---
  std::uint64_t Uniform(std::uint64_t lo, std::uint64_t hi) {
    // Both bounds are included, and lo must not exceed hi. The standard fixes the output of
    // mt19937 but not that of the distributions, so a seed may give a different run with another
    // standard library.
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng_);
  }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int RandomEntry() { return static_cast<int>(Uniform(0, 4)); }

  // Never returns an empty label, because an empty label stands for a drive without a disc. Half
  // the labels come from the list of awkward cases; the others are 1 to 32 random bytes. The entry
  // with a NUL passes its length, 10, as a plain literal would end after "NUL".
  std::string RandomLabel() {
    static const std::vector<std::string> kKnown = {"MY MUSIC",
                                                    "MY_MUSIC",
                                                    "AUDIO CD",
                                                    "R&B HITS",
                                                    "R&B",
                                                    "x-ray 2PAC",
                                                    "\xC9T\xC9",
                                                    "VOL 1\tDISC 2",
                                                    "  SPACED  OUT ",
                                                    "mIxEd CaSe",
                                                    std::string(32, 'A'),
                                                    std::string("NUL\0INSIDE", 10),
                                                    "123 456",
                                                    "\xFF\x80\x7F",
                                                    "a\nb\rc\vd\fe",
                                                    "WINDOWS_XP-CD"};
    if (Chance(0.5)) return kKnown[Uniform(0, kKnown.size() - 1)];
    std::string label(Uniform(1, 32), ' ');
    for (char& c : label) {
      // Out of 100: 40 capitals, 20 small letters, 15 white space and 25 any byte at all, which
      // includes NUL, '&' and the codes beyond ASCII.
      const auto kind = Uniform(0, 99);
      if (kind < 40) {
        c = static_cast<char>('A' + Uniform(0, 25));
      } else if (kind < 60) {
        c = static_cast<char>('a' + Uniform(0, 25));
      } else if (kind < 75) {
        c = " \t\n\v\f\r"[Uniform(0, 5)];
      } else {
        c = static_cast<char>(Uniform(0, 255));
      }
    }
    return label;
  }

  // --- set-up ---
  void SetUpMachine() {
    // The checks of this run read the machine's state and its door commands, not its call log.
    sim::M().logCalls = false;
    sim::M().timerResolutionMs = static_cast<std::uint32_t>(kResolutionMs);
    // Two drives that are not CD-ROMs and must turn up neither in the menu nor in the hotkey list.
    sim::SetDrive('A', 2);
    sim::SetDrive('C', 3);
    std::string pool = "DEFGHIJKLMNOPQRSTUVWXYZ";
    std::shuffle(pool.begin(), pool.end(), rng_);
    // One run in twenty has no CD-ROM drive. The others have 1 to 7, which can be more than the
    // five hotkey entries, so some drives may be reachable through the menu alone.
    cdLetters_ = pool.substr(0, Chance(0.05) ? 0 : Uniform(1, 7));
    std::sort(cdLetters_.begin(), cdLetters_.end());
    for (char letter : cdLetters_) sim::SetCdrom(letter, Chance(0.6) ? RandomLabel() : "");
    // The hotkey list: lower-case letters, highest first; missing entries
    // are empty and still send their commands with an empty letter.
    for (std::size_t e = 0; e < 5; ++e) {
      // With the drives "DFK" the entries are "k", "f", "d", "" and "".
      entryLetter_[e] = e < cdLetters_.size()
                            ? std::string(1, Lower(cdLetters_)[cdLetters_.size() - 1 - e])
                            : std::string();
    }
    believedOpen_.assign(cdLetters_.size(), false);
    // Lists in advance every command pair the program may send, so that Replay can look an
    // operation up by its first string. That string contains both the letter and the direction,
    // which makes it a unique key.
    for (const std::string& letter : Candidates()) {
      for (const bool open : {true, false}) {
        const std::string first =
            open ? "open " + letter + ": type cdaudio alias Drive" + letter + " wait"
                 : "set Drive" + letter + " door closed";
        const std::string second =
            open ? "set Drive" + letter + " door open" : "close Drive" + letter;
        operations_[first] = {second, open, letter, {ParseMci(first), ParseMci(second)}};
      }
    }
    std::printf("[ soak     ] seed %u, %.2f h of virtual time, CD-ROM drives \"%s\", %s\n", seed_,
                static_cast<double>(durationMs_) / 3600000.0, cdLetters_.c_str(),
                sim::M().tieOrder == sim::TieOrder::Start ? "simultaneous timers in start order"
                                                          : "simultaneous timers in reverse order");
  }

  // The empty letter is always included, for the hotkey entries without a drive. Each drive
  // appears in upper case for the menu and in lower case for the keys.
  std::vector<std::string> Candidates() const {
    std::vector<std::string> letters = {""};
    for (char letter : cdLetters_) {
      letters.push_back(std::string(1, letter));
      letters.push_back(Lower(std::string(1, letter)));
    }
    return letters;
  }

  // Compares the program's two views of the drives with the ones set up. The drive table has one
  // entry more than there are drives: entry 0 is not examined, and entry i + 1 belongs to
  // cdLetters_[i].
  void CheckStartedState() {
    const auto& drives = tray_->Drives;
    if (drives.size() != cdLetters_.size() + 1) return Fail("the drive table has the wrong size");
    for (std::size_t i = 0; i < cdLetters_.size(); ++i) {
      if (drives[i + 1].Letter != std::string(1, cdLetters_[i]) ||
          drives[i + 1].MenuId != kFirstDriveId + static_cast<std::int32_t>(i)) {
        return Fail("drive table entry " + std::to_string(i + 1) + " is " + drives[i + 1].Letter +
                    "/" + std::to_string(drives[i + 1].MenuId));
      }
    }
    for (int e = 0; e < 5; ++e) {
      if (hotkeys_->Combo1.List(e) != entryLetter_[static_cast<std::size_t>(e)]) {
        return Fail("hotkey entry " + std::to_string(e) + " is " +
                    Printable(hotkeys_->Combo1.List(e)));
      }
    }
  }

  // --- steps ---
  void BeginStep() {
    sim::Machine& m = sim::M();
    // Taken before the releases below, so that a key let go at the start of this step still counts
    // as pressed when the step's commands are checked.
    for (std::size_t e = 0; e < 5; ++e) active_[e] = down_[e] || pending_[e];
    for (std::size_t e = 0; e < 5; ++e) {
      // The wait is normally cut to end exactly at a release, but time that passes inside an open
      // menu can run beyond it, hence the <=.
      if (down_[e] && releaseAt_[e] <= m.now) {
        if (trace_) Trace(std::string("release ") + kKeyNames[e]);
        sim::KeyUp(kKeys[e]);
        down_[e] = false;
      }
    }
    if (m.mciFailsAll && m.now >= failingUntil_) {
      m.mciFailsAll = false;
      // From here on the close timers can work again, so the limit on how long a door stays open
      // is counted from this moment.
      lastFailing_ = m.now;
    }
  }

  void EndStep() {
    if (sim::M().mciFailsAll) lastFailing_ = sim::M().now;
  }

  void Act() {
    // Out of 1000: 120 taps, 125 short presses, 5 long holds, 160 right-clicks, 50 other mouse
    // messages, 150 disc changes, 5 failing periods, and 385 steps in which nothing is done.
    const auto roll = Uniform(0, 999);
    if (roll < 250) return;  // time just passes
    if (roll < 370) return TapKey(RandomEntry());
    if (roll < 495) return PressKey(RandomEntry(), Uniform(20, 400));
    if (roll < 500) return PressKey(RandomEntry(), Uniform(1000, 30000));  // held
    if (roll < 660) return RightClick();
    if (roll < 710) return OtherTrayEvent();
    if (roll < 860) return ChangeDisc();
    if (roll < 865) return StartFailingPeriod();
    // and otherwise, too, time just passes
  }

  std::uint64_t StepDelay() {
    const auto roll = Uniform(0, 999);
    // 60 % of the waits last up to half a second, 32 % up to 4 s, 7.5 % up to 30 s and 0.5 % up to
    // ten minutes. Short waits make actions overlap; long ones let the notification and the close
    // timers run out.
    std::uint64_t delay = roll < 600   ? Uniform(1, 500)
                          : roll < 920 ? Uniform(500, 4000)
                          : roll < 995 ? Uniform(4000, 30000)
                                       : Uniform(30000, 600000);
    const std::uint64_t now = sim::M().now;
    // Keys come up on time.
    for (std::size_t e = 0; e < 5; ++e) {
      if (down_[e] && releaseAt_[e] > now) delay = std::min(delay, releaseAt_[e] - now);
    }
    // The last wait ends exactly at the planned duration.
    if (durationMs_ > now) delay = std::min(delay, durationMs_ - now);
    if (sim::M().mciFailsAll && failingUntil_ > now) {
      delay = std::min(delay, failingUntil_ - now);
    }
    // The loop in Run ends by the clock, so each step has to move it.
    return std::max<std::uint64_t>(delay, 1);
  }

  void MarkPressed(int entry) {
    const auto e = static_cast<std::size_t>(entry);
    ++keyPresses_;
    active_[e] = true;
    // The first press not yet seen sets the deadline. A second tap at 105 ms, after one at 100,
    // leaves it at 110 ms.
    if (!pending_[e]) {
      pending_[e] = true;
      pressedAt_[e] = sim::M().now;
    }
  }

  void TapKey(int entry) {
    if (trace_) Trace(std::string("tap ") + kKeyNames[entry]);
    sim::KeyTap(kKeys[entry]);
    MarkPressed(entry);
  }

  // Pressing a key that is already down is no new press for the program; it can only prolong the
  // hold.
  void PressKey(int entry, std::uint64_t ms) {
    const auto e = static_cast<std::size_t>(entry);
    if (trace_) Trace(std::string("press ") + kKeyNames[e] + " for " + std::to_string(ms) + " ms");
    if (!down_[e]) {
      sim::KeyDown(kKeys[e]);
      down_[e] = true;
      releaseAt_[e] = 0;
      MarkPressed(entry);
    }
    // The later release wins: a key held until 5000 ms and "pressed" again at 1000 for 20 ms stays
    // down until 5000.
    releaseAt_[e] = std::max(releaseAt_[e], sim::M().now + ms);
  }

  void ChangeDisc() {
    // Without a drive, size() - 1 below would wrap round to a huge unsigned number.
    if (cdLetters_.empty()) return;
    const char letter = cdLetters_[Uniform(0, cdLetters_.size() - 1)];
    // A reference into the simulated machine, so the assignments below change the disc itself.
    std::string& label = sim::M().labels[static_cast<std::size_t>(DriveIndex(letter))];
    if (label.empty()) {
      label = RandomLabel();  // a disc goes in
    } else if (Chance(0.5)) {
      label.clear();  // it comes out
    } else {
      label = RandomLabel();  // another one goes in
    }
    if (trace_) Trace(std::string("label of ") + letter + ": " + Printable(label));
  }

  void StartFailingPeriod() {
    // A period already running is left as it is, neither prolonged nor restarted.
    if (sim::M().mciFailsAll) return;
    sim::M().mciFailsAll = true;
    failingUntil_ = sim::M().now + Uniform(500, 30000);
    if (trace_) Trace("commands fail until " + std::to_string(failingUntil_));
  }

  // Mouse messages over the icon other than the right button's release.
  void OtherTrayEvent() {
    static constexpr std::uint32_t kMessages[] = {512, 513, 514, 515, 516, 518, 519, 520, 521};
    const std::uint32_t message = kMessages[Uniform(0, std::size(kMessages) - 1)];
    if (trace_) Trace("mouse message " + std::to_string(message));
    const std::size_t menus = sim::M().menus.size();
    if (!sim::TrayEvent(message)) return Fail("the tray icon is gone");
    if (sim::M().menus.size() != menus) {
      return Fail("mouse message " + std::to_string(message) + " opened a menu");
    }
    // The list was emptied by the last check and no time has passed since, so anything in it comes
    // from this message.
    if (!sim::M().mciCommands.empty()) {
      return Fail("mouse message " + std::to_string(message) + " sent door commands");
    }
  }

  // Plays a whole right-click. TrayEvent returns only after OnMenu has answered and the program
  // has acted on the answer, so the menu, its destruction and the door commands can all be checked
  // right after it.
  void RightClick() {
    ++rightClicks_;
    // Worked out before the click, from the discs as they are now: the menu has to show the
    // current labels.
    expectedItemTexts_.clear();
    for (char letter : cdLetters_) {
      expectedItemTexts_.push_back(
          ExpectedItemText(sim::M().labels[static_cast<std::size_t>(DriveIndex(letter))], letter));
    }
    const std::size_t menusBefore = sim::M().menus.size();
    menusShown_ = 0;
    choice_ = 0;
    sim::M().onTrackPopupMenu = [this](const sim::Menu& menu) { return OnMenu(menu); };
    if (Chance(0.5)) sim::TrayEvent(516);  // the button going down does nothing
    const bool delivered = sim::TrayEvent(w32::WM_RBUTTONUP);
    sim::M().onTrackPopupMenu = nullptr;
    // OnMenu may have recorded a failure while the event was running; the checks below would only
    // report its consequences.
    if (Failed()) return;
    if (!delivered) return Fail("the tray icon is gone");
    if (menusShown_ != 1 || sim::M().menus.size() != menusBefore + 1) {
      return Fail("a right-click created " + std::to_string(sim::M().menus.size() - menusBefore) +
                  " menus and showed " + std::to_string(menusShown_));
    }
    // Each menu is looked at once. CheckForms later compares menusChecked_ with the number of
    // menus, which exposes one created outside a right-click.
    for (; menusChecked_ < sim::M().menus.size(); ++menusChecked_) {
      if (!sim::M().menus[menusChecked_].destroyed) {
        return Fail("menu #" + std::to_string(menusChecked_) +
                    " was not destroyed when ShowTrayMenu returned");
      }
    }

    // Since the menu closed: the chosen drive's two commands, nothing else.
    std::vector<std::string> sent = TakeCommands();
    if (choice_ == 0) {
      if (!sent.empty()) return Fail("a dismissed menu sent " + sent.front());
      return;
    }
    ++menuChoices_;
    const auto i = static_cast<std::size_t>(choice_ - kFirstDriveId);
    // Flipped first, so that the new value tells which operation the choice must cause: false
    // becomes true for an open. It flips even while commands fail, since the program's check mark
    // follows the choices and not the door.
    believedOpen_[i] = !believedOpen_[i];
    const std::string l(1, cdLetters_[i]);
    const std::vector<std::string> expected =
        believedOpen_[i]
            ? std::vector<std::string>{"open " + l + ": type cdaudio alias Drive" + l + " wait",
                                       "set Drive" + l + " door open"}
            : std::vector<std::string>{"set Drive" + l + " door closed", "close Drive" + l};
    if (sent != expected) {
      return Fail("choosing " + l + ": sent " + std::to_string(sent.size()) +
                  " commands, not the expected " + expected.front());
    }
    // TakeCommands has removed these commands from the machine, so the model has to get them here
    // or it would miss them.
    Replay(sent, true);
    const Form1* form1 = fw::Loaded<Form1>();
    if (form1 == nullptr || !form1->Visible()) {
      return Fail("no notification shown after choosing " + l);
    }
  }

  // The menu's modal loop: the items are checked, and the user may take a
  // while, press a key or click the icon again before answering.
  std::int32_t OnMenu(const sim::Menu& menu) {
    ++menusShown_;
    CheckMenuItems(menu);
    if (Chance(0.15)) {
      static constexpr std::uint32_t kNested[] = {512, 516, 517};
      const std::size_t menus = sim::M().menus.size();
      // One of the three messages is the release of the right button, which opens a menu at any
      // other time.
      sim::TrayEvent(kNested[Uniform(0, 2)]);
      if (sim::M().menus.size() != menus) Fail("a second menu opened while the first was open");
    }
    if (Chance(0.3)) {
      if (Chance(0.3)) TapKey(RandomEntry());
      sim::Advance(Uniform(1, 20000));
      // This also takes the commands that the hotkey timers sent while the menu was open. Left in
      // the list, they would be mistaken for the commands of the choice.
      CheckAll(true);
    }
    // 0 means dismissed. The test for an empty drive list comes first, which keeps Uniform from
    // being called with size() - 1 of an empty string.
    choice_ = cdLetters_.empty() || Chance(0.4)
                  ? 0
                  : kFirstDriveId + static_cast<std::int32_t>(Uniform(0, cdLetters_.size() - 1));
    if (trace_) Trace("menu answers " + std::to_string(choice_));
    return choice_;
  }

  void CheckMenuItems(const sim::Menu& menu) {
    const std::size_t n = cdLetters_.size();
    // One item per drive, then the separator and the exit item.
    if (menu.items.size() != n + 2) {
      return Fail("the menu has " + std::to_string(menu.items.size()) + " items for " +
                  std::to_string(n) + " drives");
    }
    for (std::size_t i = 0; i < n; ++i) {
      const sim::MenuItem& item = menu.items[i];
      if (item.id != static_cast<std::uint32_t>(kFirstDriveId) + i) {
        return Fail("menu item " + std::to_string(i) + " has id " + std::to_string(item.id));
      }
      if (item.text != expectedItemTexts_[i]) {
        return Fail("menu item " + std::to_string(i) + " reads " + Printable(item.text) +
                    ", expected " + Printable(expectedItemTexts_[i]));
      }
      // The check mark must agree with the choices made so far, even if a close timer has shut the
      // door in the meantime.
      if (item.type != w32::MFT_STRING ||
          item.state != (believedOpen_[i] ? w32::MFS_CHECKED : 0u)) {
        return Fail("menu item " + std::to_string(i) + " has type " + std::to_string(item.type) +
                    " and state " + std::to_string(item.state));
      }
      if (item.unchecked != tray_->MenuPicContainer[0].Picture() ||
          item.checked != tray_->MenuPicContainer[1].Picture()) {
        return Fail("menu item " + std::to_string(i) + " lacks its check pictures");
      }
    }
    if (menu.items[n].id != kSeparatorId || menu.items[n].type != w32::MFT_SEPARATOR ||
        menu.items[n + 1].id != kExitId || menu.items[n + 1].text != "E&xit") {
      return Fail("the menu does not end with the separator and E&xit");
    }
    if (menu.trackFlags != (w32::TPM_RETURNCMD | w32::TPM_NONOTIFY) ||
        menu.owner != tray_->hWnd() || sim::M().foreground != tray_->hWnd()) {
      return Fail("the menu is not tracked by the foreground tray window");
    }
  }

  // --- the door commands ---
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> taken;
    // The swap leaves the machine's list empty, so each command is replayed exactly once.
    taken.swap(sim::M().mciCommands);
    return taken;
  }

  // Checks the commands come as whole operations from an allowed source and
  // runs them through the model. Menu operations use the drive table's
  // upper-case letters; hotkey operations the list's lower-case letters.
  void Replay(const std::vector<std::string>& commands, bool fromMenu) {
    if (commands.size() % 2 != 0) return Fail("a door operation was cut short");
    for (std::size_t i = 0; i < commands.size(); i += 2) {
      const auto found = operations_.find(commands[i]);
      if (found == operations_.end() || found->second.second != commands[i + 1]) {
        return Fail("unexpected commands " + Printable(commands[i]) + ", " +
                    Printable(commands[i + 1]));
      }
      const DoorOperation& op = found->second;
      ++doorOperations_;
      if (trace_) Trace(commands[i] + "; " + commands[i + 1]);
      // An empty letter counts as not upper case and so belongs to the hotkeys: each menu drive
      // has a letter.
      const bool upper = !op.letter.empty() && op.letter[0] >= 'A' && op.letter[0] <= 'Z';
      if (fromMenu != upper) {
        return Fail("a " + std::string(fromMenu ? "menu" : "hotkey") + " operation on " +
                    Printable(op.letter));
      }
      if (!fromMenu) {
        bool mapped = false, pressed = false;
        for (std::size_t e = 0; e < 5; ++e) {
          // Several entries can share the empty letter: with two drives, entries 2 to 4 do. A
          // press on any of them accounts for the open, and the open settles all of them.
          if (entryLetter_[e] != op.letter) continue;
          mapped = true;
          pressed = pressed || active_[e];
          // Only an open answers a press. Close operations come from the timers and need no key.
          if (op.open) pending_[e] = false;
        }
        if (!mapped) return Fail("a hotkey operation on unlisted drive " + Printable(op.letter));
        if (op.open && !pressed) {
          return Fail("the door of " + Printable(op.letter) + " was opened with no key pressed");
        }
      }
      for (const MciCommand& command : op.commands) {
        // The failure flag changes only when the command list has just been emptied, so its
        // present value is the one these commands met.
        const std::optional<int> opened =
            model_.Send(command, sim::M().mciFailsAll, sim::M().driveTypes);
        if (opened) {
          ++doorMoves_;
          // This is the time of the check, which can be later than that of the command. The limit
          // in CheckKeysAndDoors therefore starts late rather than early and raises no false
          // alarm.
          lastOpen_[static_cast<std::size_t>(*opened)] = sim::M().now;
        }
      }
    }
    // Any difference means that a door moved without a matching command, or failed to move on one.
    if (model_.doorOpen != sim::M().doorOpen) {
      std::string doors;
      for (std::size_t d = 0; d < 26; ++d) {
        if (model_.doorOpen[d] != sim::M().doorOpen[d]) doors += static_cast<char>('A' + d);
      }
      return Fail("the doors of " + doors + " are not where the commands sent put them");
    }
    if (model_.aliases != sim::M().mciAliases) {
      return Fail("the open devices differ from the commands sent");
    }
  }

  // --- invariants ---
  void CheckAll(bool insideMenu) {
    // The order matters. Replay comes first because it settles pending_, lastOpen_ and the model's
    // doors, which CheckKeysAndDoors reads. CheckWindowsAndRegions has to precede CheckForm1
    // because it fills windowIndex_, through which WindowFor finds a new window.
    if (Failed()) return;
    Replay(TakeCommands(), false);
    if (!Failed()) CheckWindowsAndRegions();
    if (!Failed()) CheckForms(insideMenu);
    if (!Failed()) CheckForm1();
    if (!Failed()) CheckDrives();
    if (!Failed()) CheckKeysAndDoors();
  }

  void CheckForms(bool insideMenu) {
    const sim::Machine& m = sim::M();
    if (fw::Loaded<frmTray>() != tray_ || fw::Loaded<Hotkeys>() != hotkeys_) {
      return Fail("the tray or hotkey window was unloaded");
    }
    const Startup* startup = fw::Loaded<Startup>();
    // The splash hides but stays loaded, which is why its picture is always part of the total
    // below.
    if (startup == nullptr) return Fail("the splash window was unloaded");
    if (m.now >= 2000 && startup->Visible()) return Fail("the splash is still shown");
    if (hotkeys_->Visible() || tray_->Visible()) return Fail("a hidden window is shown");
    if (!hotkeys_->Keytimer.Enabled()) return Fail("the hotkey poll stopped");
    if (m.trayIcons.size() != 1)
      return Fail("the tray icon count is " + std::to_string(m.trayIcons.size()));
    if (!m.messageBoxes.empty()) return Fail("an error was reported: " + m.messageBoxes.front());

    const Form1* form1 = fw::Loaded<Form1>();
    int enabled = 0;
    const std::initializer_list<const fw::Timer*> always = {
        &hotkeys_->Keytimer, &hotkeys_->Timer1, &hotkeys_->Timer2, &hotkeys_->Timer3,
        &hotkeys_->Timer4,   &hotkeys_->Timer5, &startup->Timer1};
    for (const fw::Timer* t : always) {
      enabled += t->Enabled() ? 1 : 0;
    }
    if (form1 != nullptr) {
      enabled += form1->Timer1.Enabled() + form1->Timer2.Enabled() + form1->Timer3.Enabled();
    }
    // The machine's running timers must equal the enabled ones of the loaded forms. More would
    // mean a timer left behind by an unloaded form, fewer one that is enabled but can never fire.
    if (sim::RunningTimerCount() != enabled || enabled > kMostTimers) {
      return Fail(std::to_string(sim::RunningTimerCount()) + " timers run for " +
                  std::to_string(enabled) + " enabled");
    }
    // Inside the menu's loop a form unloaded there is not freed yet.
    if (!insideMenu) {
      const int pictures =
          kTrayPictures + kStartupPictures + (form1 != nullptr ? kForm1Pictures : 0);
      if (m.livePictures != pictures) {
        return Fail(std::to_string(m.livePictures) + " pictures are loaded, expected " +
                    std::to_string(pictures));
      }
      if (m.menus.size() != menusChecked_) return Fail("a menu was created outside a right-click");
    }
  }

  void CheckForm1() {
    const Form1* form = fw::Loaded<Form1>();
    if (form == nullptr) return;
    // Exactly one of the three phase timers must be enabled. Two would run two phases at once, and
    // with none the form would stay for good.
    const int phases = form->Timer1.Enabled() + form->Timer2.Enabled() + form->Timer3.Enabled();
    if (phases > 1) return Fail("Form1 has " + std::to_string(phases) + " phase timers enabled");
    if (phases == 0) return Fail("Form1 is loaded with no phase timer: it would never go away");
    const std::string& amount = form->Amount.Text;
    int value = -1;
    // Only the texts "10", "20" up to "200" are accepted; "95" or an empty text leaves value at
    // -1.
    for (int a = 10; a <= 200; a += 10) {
      if (amount == std::to_string(a)) value = a;
    }
    if (value < 0) return Fail("Form1's Amount is " + Printable(amount));
    if (form->Timer2.Enabled() && value != 200) return Fail("Form1 holds at " + amount);
    if (!form->Visible()) return Fail("Form1 is loaded but hidden");
    // Ties the form's own count to what is on the screen: the window's alpha must be the number in
    // Amount.
    const sim::Window* window = WindowFor(form->hWnd());
    if (window == nullptr || window->alpha != value) {
      return Fail("Form1's alpha is not its Amount " + amount);
    }
    const auto* region = static_cast<const sim::Region*>(window->region);
    if (region == nullptr || region->released || region->owner != form->hWnd()) {
      return Fail("Form1 has lost its round region");
    }
  }

  void CheckDrives() {
    const auto& drives = tray_->Drives;
    if (drives.size() != believedOpen_.size() + 1) return Fail("the drive table changed size");
    for (std::size_t i = 1; i < drives.size(); ++i) {
      const fw::Boolean isOpen = drives[i].IsOpen;
      // A Boolean is a number here, so any value other than the two proper ones is reported rather
      // than taken for true.
      if (isOpen != fw::kTrue && isOpen != fw::kFalse) {
        return Fail("Drives(" + std::to_string(i) + ").IsOpen is " + std::to_string(isOpen));
      }
      if ((isOpen == fw::kTrue) != believedOpen_[i - 1]) {
        return Fail("Drives(" + std::to_string(i) + ").IsOpen does not follow the choices");
      }
    }
  }

  // The map holds positions rather than pointers, because a position stays valid while the
  // machine's list of windows grows.
  const sim::Window* WindowFor(platform::Hwnd handle) {
    const auto found = windowIndex_.find(handle);
    return found == windowIndex_.end() ? nullptr : &sim::M().windows[found->second];
  }

  // Only the windows and regions not yet finished with are looked at again.
  void CheckWindowsAndRegions() {
    const auto& windows = sim::M().windows;
    for (; windowsSeen_ < windows.size(); ++windowsSeen_) {
      windowIndex_[windows[windowsSeen_].handle] = windowsSeen_;
      liveWindows_.push_back(windowsSeen_);
      if (std::string(windows[windowsSeen_].design.name) == "Form1") ++form1Windows_;
    }
    // After an erase the next element moves into slot k, so k advances only when the entry is
    // kept.
    for (std::size_t k = 0; k < liveWindows_.size();) {
      const sim::Window& w = windows[liveWindows_[k]];
      if (!w.destroyed) {
        ++k;
        continue;
      }
      if (w.visible) return Fail(std::string("destroyed window ") + w.design.name + " is visible");
      liveWindows_.erase(liveWindows_.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (static_cast<int>(liveWindows_.size()) != fw::LoadedCount()) {
      return Fail(std::to_string(liveWindows_.size()) + " windows exist for " +
                  std::to_string(fw::LoadedCount()) + " loaded forms");
    }

    const auto& regions = sim::M().regions;
    for (; regionsSeen_ < regions.size(); ++regionsSeen_) liveRegions_.push_back(regionsSeen_);
    for (std::size_t k = 0; k < liveRegions_.size();) {
      const std::size_t index = liveRegions_[k];
      const sim::Region& region = regions[index];
      const std::string name = "region #" + std::to_string(index);
      // Regions are examined between program events, so one that was just created must already
      // have been handed to a window.
      if (region.owner == nullptr) return Fail(name + " was never handed to a window");
      const sim::Window* owner = WindowFor(region.owner);
      if (owner == nullptr) return Fail(name + " belongs to an unknown window");
      // A window that has been given another region may have its old one released while it lives
      // on. Only the region it currently uses must not be.
      const bool current = owner->region == &region;
      if (owner->destroyed && !region.released) {
        return Fail(name + " was not released with its window");
      }
      if (!owner->destroyed && current && region.released) {
        return Fail(name + " was released while its window still uses it");
      }
      if (region.released) {
        liveRegions_.erase(liveRegions_.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
  }

  void CheckKeysAndDoors() {
    const std::uint64_t now = sim::M().now;
    for (std::size_t e = 0; e < 5; ++e) {
      // A key pressed at 105 ms must have been answered once the clock reads 115, because a poll
      // due at that very moment has run by then.
      if (pending_[e] && now >= pressedAt_[e] + kResolutionMs) {
        return Fail(std::string(kKeyNames[e]) + " pressed at " + std::to_string(pressedAt_[e]) +
                    " ms did not open its door (" + Printable(entryLetter_[e]) + ")");
      }
    }
    // Every close timer fires at least every 10 s plus one poll, so a listed
    // drive's door cannot stay open longer than that after it was last
    // opened, unless the commands were failing meanwhile.
    for (std::size_t e = 0; e < 5; ++e) {
      // Entries without a drive move no door. Drives beyond the fifth have no entry and no close
      // timer, so this loop does not reach them and their doors may stay open.
      if (entryLetter_[e].empty()) continue;
      const auto d = static_cast<std::size_t>(DriveIndex(entryLetter_[e][0]));
      const std::uint64_t since = std::max(lastOpen_[d], sim::M().mciFailsAll ? now : lastFailing_);
      // A door opened at 5000 ms may still be open at 15010 but not at 15011. While commands fail,
      // since equals now, so the check cannot trip; afterwards it counts from the end of the
      // failing period.
      if (model_.doorOpen[d] && now > since + kCloseMs + kResolutionMs) {
        return Fail("the door of " + entryLetter_[e] + " is still open " +
                    std::to_string(now - since) + " ms after it was last opened");
      }
    }
  }

  // --- the end: E&xit, once ---
  void ExitAtTheEnd() {
    for (std::size_t e = 0; e < 5; ++e) {
      if (down_[e]) sim::KeyUp(kKeys[e]);
    }
    sim::M().onTrackPopupMenu = [](const sim::Menu&) { return static_cast<std::int32_t>(kExitId); };
    const bool delivered = sim::TrayEvent(w32::WM_RBUTTONUP);
    sim::M().onTrackPopupMenu = nullptr;
    // E&xit unloads both forms, so these pointers are dropped before anything could follow them.
    tray_ = nullptr;
    hotkeys_ = nullptr;
    const sim::Machine& m = sim::M();
    if (!delivered) return Fail("the tray icon was gone before E&xit");
    if (!TakeCommands().empty()) return Fail("E&xit sent door commands");
    if (fw::LoadedCount() != 0) return Fail("forms are still loaded after E&xit");
    if (!m.trayIcons.empty()) return Fail("the tray icon stayed after E&xit");
    if (!m.quitRequested) return Fail("E&xit did not end the event loop");
    if (sim::RunningTimerCount() != 0) return Fail("timers still run after E&xit");
    if (m.livePictures != 0) return Fail("pictures are still loaded after E&xit");
    for (const sim::Window& w : m.windows) {
      if (!w.destroyed) return Fail(std::string("window ") + w.design.name + " survived E&xit");
    }
    for (const sim::Region& r : m.regions) {
      if (!r.released) return Fail("a region survived E&xit");
    }
    for (const sim::Menu& menu : m.menus) {
      if (!menu.destroyed) return Fail("a menu survived E&xit");
    }
    // A further minute is six times the interval of the close timers: one that had survived would
    // show itself by its commands.
    sim::Advance(60000);
    if (!TakeCommands().empty()) return Fail("door commands were sent after E&xit");
  }

  // The text itself is the flag, and it is never empty after Fail because it begins with the seed.
  bool Failed() const { return !failure_.empty(); }

  void Trace(const std::string& what) const {
    std::printf("%llu %llu: %s\n", static_cast<unsigned long long>(step_),
                static_cast<unsigned long long>(sim::M().now), what.c_str());
  }

  void Fail(const std::string& what) {
    // Keeps the first failure; later ones are often only its consequences.
    if (Failed()) return;
    std::ostringstream out;
    out << "seed " << seed_ << ", step " << step_ << " (t=" << sim::M().now << " ms): " << what
        << "\n  replay with DORVO_SOAK_SEED=" << seed_;
    failure_ = out.str();
  }

  const std::uint32_t seed_;
  const std::uint64_t durationMs_;
  const bool trace_;  // every action, wait and door operation to the output
  std::mt19937 rng_;
  std::uint64_t step_ = 0;
  std::string failure_;

  frmTray* tray_ = nullptr;
  Hotkeys* hotkeys_ = nullptr;
  std::string cdLetters_;  // upper case, in drive order
  std::array<std::string, 5> entryLetter_;
  // Indexed like cdLetters_, so the program's Drives entry for it is one higher.
  std::vector<bool> believedOpen_;  // what each drive's check mark should say
  // Every operation the program may send, by its first command string.
  std::unordered_map<std::string, DoorOperation> operations_;

  // Keys: held until releaseAt_; a press not yet seen by a poll is pending.
  std::array<bool, 5> down_{};
  std::array<std::uint64_t, 5> releaseAt_{};
  std::array<bool, 5> pending_{};
  std::array<std::uint64_t, 5> pressedAt_{};
  std::array<bool, 5> active_{};  // down or pressed at some time in this step

  DoorModel model_;
  std::array<std::uint64_t, 26> lastOpen_{};
  std::uint64_t failingUntil_ = 0;
  std::uint64_t lastFailing_ = 0;

  // The menu being shown.
  std::vector<std::string> expectedItemTexts_;
  int menusShown_ = 0;
  // 0 also stands for a dismissed menu, and is set again before each right-click.
  std::int32_t choice_ = 0;

  // How far the checks have got in the machine's lists, which keep finished menus, windows and
  // regions. Only later entries and those still live are examined again.
  std::size_t menusChecked_ = 0;
  std::size_t windowsSeen_ = 0;
  std::size_t regionsSeen_ = 0;
  std::vector<std::size_t> liveWindows_;
  std::vector<std::size_t> liveRegions_;
  std::unordered_map<platform::Hwnd, std::size_t> windowIndex_;

  std::uint64_t rightClicks_ = 0, menuChoices_ = 0, keyPresses_ = 0, doorOperations_ = 0,
                doorMoves_ = 0, form1Windows_ = 0;
};

class SoakTest : public DorvoTest {};

TEST_F(SoakTest, HoursOfRandomUseKeepEveryInvariant) {
  std::uint32_t seed = kDefaultSeed;
  if (const char* text = std::getenv("DORVO_SOAK_SEED"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: "0x10" is 16 and "010"
    // is 8. Trailing characters, as in "8x", fail the test instead of being dropped.
    ASSERT_TRUE(*end == '\0' && value <= 0xFFFFFFFFull) << "DORVO_SOAK_SEED=" << text;
    seed = static_cast<std::uint32_t>(value);
  }
  double hours = kDefaultHours;
  if (const char* text = std::getenv("DORVO_SOAK_HOURS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    hours = std::strtod(text, &end);
    // From just above 0 to a year. The comparisons also reject "nan", which strtod would accept.
    ASSERT_TRUE(*end == '\0' && hours > 0 && hours <= 24 * 365) << "DORVO_SOAK_HOURS=" << text;
  }
  g_seed = seed;
  g_step = 0;
#ifdef DORVO_SOAK_SANITIZED
  __sanitizer_set_death_callback(&ReportWhereTheSoakStopped);
#endif
  RecordProperty("seed", std::to_string(seed));
  // Timers due at the same instant run in either order on Windows: the
  // seed picks one, unless the environment has fixed it for the whole run.
  if (std::getenv("DORVO_SIM_TIE_ORDER") == nullptr) {
    // The default seed 8 is even and gives the start order.
    sim::M().tieOrder = seed % 2 == 0 ? sim::TieOrder::Start : sim::TieOrder::ReverseStart;
  }

  const char* trace = std::getenv("DORVO_SOAK_TRACE");
  // 24 hours are 86,400,000 ms; a fraction of a millisecond is cut off. Any trace value that
  // begins with "0" counts as off.
  SoakRun run(seed, static_cast<std::uint64_t>(hours * 3600000.0),
              trace != nullptr && *trace != '\0' && *trace != '0');
  run.Run();
  // Printed before the assertion, so that a failed run shows how far it got as well.
  std::printf("[ soak     ] %s\n", run.Summary().c_str());
#ifdef DORVO_SOAK_SANITIZED
  // Removed so that a sanitizer stop in a later test is not reported as one of the soak run.
  __sanitizer_set_death_callback(nullptr);
#endif
  ASSERT_TRUE(run.Failure().empty()) << run.Failure();
}

}  // namespace
