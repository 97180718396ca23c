// The choice of Qt platform, on a table of machines: what is asked for, what
// answers, which plugins are installed. The machine's own probes are checked
// on what this machine surely has and surely lacks.
#include "platform/linux/platform_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <ostream>
#include <set>

#include "platform/linux/platform_probes.h"

namespace {

using linuxqt::PlatformRequest;

// What a made-up computer offers. By default no server answers and there is no Wayland plugin, so
// a case names only what differs. Naming plugins replaces the whole default set and does not add
// to it.
struct Machine {
  bool x = false;
  bool wayland = false;
  std::set<std::string> plugins{"xcb", "offscreen", "minimal"};
};

// Answers from the table, counting the connections the choice asks for.
class TableProbes : public linuxqt::PlatformProbes {
 public:
  // Keeps a reference, so the Machine must outlive the probes.
  explicit TableProbes(const Machine& machine) : machine_(machine) {}
  bool XServerAnswers() override {
    ++xAsked;
    return machine_.x;
  }
  bool WaylandAnswers() override {
    ++waylandAsked;
    return machine_.wayland;
  }
  // The lookup is exact, case included: "MINIMAL" as written would not be found in the default
  // set.
  bool Installed(const std::string& platform) override { return machine_.plugins.count(platform); }
  int xAsked = 0;
  int waylandAsked = 0;

 private:
  const Machine& machine_;
};

// One row of the table: the request and the machine go in, the platform and a part of the message
// come out.
struct Case {
  const char* what;
  PlatformRequest request;
  Machine machine;
  const char* platform;  // "": none can start
  const char* said;      // in the notice, or in the failure when none can start; "": nothing said
};

// GoogleTest finds this through the namespace of Case and prints the description for a failing
// row, in place of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

const Machine kX{.x = true};
const Machine kNothing{};
const Machine kWayland{.wayland = true, .plugins = {"xcb", "wayland", "wayland-egl", "offscreen"}};
const Machine kXWithoutPlugin{.x = true, .plugins = {"offscreen"}};

// A request as it comes from the environment. The second field names where the wish came from and
// is quoted in the messages, which is why the command line row below builds its request by hand
// with "-platform".
PlatformRequest Env(const char* asked, const char* display, const char* wayland = "") {
  return {asked, "QT_QPA_PLATFORM", display, wayland};
}

class PlatformChoiceTable : public testing::TestWithParam<Case> {};

TEST_P(PlatformChoiceTable, StartsWhatCanStartOrSaysWhyNothingCan) {
  const Case& c = GetParam();
  TableProbes probes(c.machine);
  const linuxqt::PlatformChoice choice = linuxqt::ChoosePlatform(c.request, probes);
  EXPECT_EQ(choice.platform, c.platform);
  // A choice without a platform explains itself in failure, any other in notice.
  const std::string& said = choice.platform.empty() ? choice.failure : choice.notice;
  // Silence needs a check of its own, because searching for an empty string succeeds in any text.
  if (*c.said == '\0') {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_NE(said.find(c.said), std::string::npos) << "said: " << said;
  }
  // Checked in both directions: no platform without a failure text, and no failure text beside a
  // platform.
  EXPECT_EQ(choice.platform.empty(), !choice.failure.empty()) << "a failure exactly when none";
  // The counters catch a choice that connects again to word its message. A list such as
  // "wayland;xcb" must not ask the same server twice either.
  EXPECT_LE(probes.xAsked, 1) << "one connection to X at most";
  EXPECT_LE(probes.waylandAsked, 1) << "one connection to Wayland at most";
}

// The rows fix the order of preference. An X server that answers wins even when Wayland is asked
// for, and the notice says so; Wayland is used only when X does not answer. Platforms such as
// offscreen are taken as asked, with options and capitals kept. In a list, empty entries and
// missing plugins are passed over: "bogus;;offscreen" gives offscreen, while ";" counts as no wish
// at all.
INSTANTIATE_TEST_SUITE_P(
    Machines, PlatformChoiceTable,
    testing::Values(
        Case{"an X server answers", Env("", ":0"), kX, "xcb", ""},
        Case{"no display at all", Env("", ""), kNothing, "",
             "DISPLAY is not set; WAYLAND_DISPLAY is not set"},
        Case{"DISPLAY names a silent server", Env("", ":9"), kNothing, "",
             "no X server answers at DISPLAY=:9"},
        Case{"X answers, its plugin is missing", Env("", ":0"), kXWithoutPlugin, "",
             "plugin \"xcb\" is not installed"},
        Case{"Wayland alone", Env("", "", "wayland-0"), kWayland, "wayland",
             "no X server, so the windows use Wayland"},
        Case{"Wayland alone without its plugin", Env("", "", "wayland-0"), kNothing, "",
             "DISPLAY is not set; Qt's platform plugin \"wayland\" is not installed"},
        Case{"a silent Wayland socket", Env("", "", "wayland-1"), Machine{.plugins = {"wayland"}},
             "", "no Wayland compositor answers at wayland-1"},
        Case{"wayland asked, X answers", Env("wayland", ":0"), kX, "xcb",
             "QT_QPA_PLATFORM asks for wayland, but the windows use the X server at DISPLAY=:0"},
        Case{"wayland-egl asked, X answers", Env("wayland-egl", ":1", "wayland-0"), kX, "xcb",
             "asks for wayland-egl"},
        Case{"wayland asked, no X, no plugin", Env("wayland", ""), kNothing, "",
             "QT_QPA_PLATFORM=wayland cannot start: DISPLAY is not set; Qt's platform plugin "
             "\"wayland\" is not installed"},
        Case{"wayland asked, no X, a compositor", Env("wayland", "", "w"), kWayland, "wayland",
             "the windows use Wayland"},
        Case{"xcb asked, the server is silent", Env("xcb", ":9"), kNothing, "",
             "QT_QPA_PLATFORM=xcb cannot start: no X server answers at DISPLAY=:9"},
        Case{"xcb with options", Env("xcb:nograb", ":0"), kX, "xcb:nograb", ""},
        Case{"offscreen asked, X answers", Env("offscreen", ":0"), kX, "offscreen", ""},
        Case{"offscreen with options", Env("offscreen:a=b", ""), kNothing, "offscreen:a=b", ""},
        Case{"minimal in capitals", Env("MINIMAL", ""), kNothing, "MINIMAL", ""},
        Case{"a plugin that is not there", Env("eglfs", ":0"), kX, "",
             "QT_QPA_PLATFORM=eglfs cannot start: Qt's platform plugin \"eglfs\" is not installed"},
        Case{"a list: the first that can start", Env("wayland;xcb", ""), kNothing, "",
             "DISPLAY is not set; Qt's platform plugin \"wayland\" is not installed"},
        Case{"a list: past a missing one", Env("bogus;;offscreen", ""), kNothing, "offscreen", ""},
        Case{"asked on the command line",
             {"wayland", "-platform", ":0", ""},
             kX,
             "xcb",
             "-platform asks for wayland"},
        Case{"an empty list is nothing asked", Env(";", ":0"), kX, "xcb", ""}));

TEST(PlatformChoice, AsksNoServerForAPlatformThatNeedsNone) {
  // This table's X server would answer at once, so only the counters can show that it was asked.
  TableProbes probes(kX);
  EXPECT_EQ(linuxqt::ChoosePlatform(Env("offscreen", "10.1.1.1:0"), probes).platform, "offscreen");
  EXPECT_EQ(probes.xAsked + probes.waylandAsked, 0) << "a silent remote display can stall";
}

// A command line, the platform expected from it, and the arguments that must remain in their
// order.
struct Arguments {
  std::vector<std::string> given;
  const char* taken;  // nullptr: none
  std::vector<std::string> left;
};

// Both spellings, with one dash or two, are removed together with their values, and the last one
// wins: of "a" and "b" the result is "b". An option with no value after it stays, as does a longer
// name that merely begins the same way. The first argument is the program's name and is never read
// as an option.
TEST(PlatformChoice, TakesThePlatformArgumentOutOfTheCommandLine) {
  const Arguments table[] = {
      {{"dorvo", "-platform", "offscreen"}, "offscreen", {"dorvo"}},
      {{"dorvo", "--platform", "a", "-x", "-platform", "b"}, "b", {"dorvo", "-x"}},
      {{"dorvo", "-platform"}, nullptr, {"dorvo", "-platform"}},
      {{"-platform", "x"}, nullptr, {"-platform", "x"}},
      {{"dorvo", "-platformtheme", "x"}, nullptr, {"dorvo", "-platformtheme", "x"}},
  };
  for (const Arguments& row : table) {
    // The arguments are passed as writable char pointers, as main receives them. They point into
    // these strings, so storage must stay unchanged and alive until the last comparison.
    std::vector<std::string> storage = row.given;
    std::vector<char*> arguments;
    for (std::string& s : storage) arguments.push_back(s.data());
    const auto taken = linuxqt::TakePlatformArgument(arguments);
    EXPECT_EQ(taken.has_value(), row.taken != nullptr) << row.given.size() << " arguments";
    if (taken && row.taken) {
      EXPECT_EQ(*taken, row.taken);
    }
    // Building strings from the remaining pointers compares their texts, not their addresses.
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end()), row.left);
  }
}

TEST(MachineProbes, FindPluginsByTheirKeys) {
  linuxqt::MachineProbes probes;
  EXPECT_TRUE(probes.Installed("offscreen"));  // the tests run on it
  // Qt's plugin keys are matched without regard to case.
  EXPECT_TRUE(probes.Installed("OffScreen"));
  EXPECT_FALSE(probes.Installed("no-such-platform"));
}

// Listens on a socket of its own in place of a compositor. Nothing accepts the connections: the
// kernel completes a connect to a listening Unix socket as long as its queue has room.
TEST(MachineProbes, ConnectToTheSocketsTheEnvironmentNames) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char folder[] = "/tmp/dorvo-probe-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/wayland-test";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no NUL; the zeroed address supplies it.
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 4), 0);

  linuxqt::MachineProbes probes;
  setenv("XDG_RUNTIME_DIR", folder, 1);
  setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  EXPECT_TRUE(probes.WaylandAnswers()) << "a name in XDG_RUNTIME_DIR";
  setenv("WAYLAND_DISPLAY", path.c_str(), 1);
  EXPECT_TRUE(probes.WaylandAnswers()) << "a path of its own";
  // The runtime folder is still set, but it holds no socket of this name.
  setenv("WAYLAND_DISPLAY", "wayland-none", 1);
  EXPECT_FALSE(probes.WaylandAnswers());
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(probes.WaylandAnswers()) << "wayland-0 with no runtime folder to find it in";

  // A display number no server has.
  setenv("DISPLAY", ":65531", 1);
  EXPECT_FALSE(probes.XServerAnswers());
  unsetenv("DISPLAY");

  // Closing leaves the socket's file behind. It has to be unlinked before rmdir, which removes
  // only empty folders.
  close(listening);
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
