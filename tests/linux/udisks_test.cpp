// Ejecting through udisks2, against a udisks2 of the tests' own
// (fake_udisks2.py) on a private bus the tests start. QtDBus's system bus
// is pointed at it through DBUS_SYSTEM_BUS_ADDRESS, which libdbus reads
// once per process: the tests of a process share one bus, and the test
// without a bus runs in a fresh process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/services/udisks.h"
#include "tests/linux/support.h"

namespace {

using services::udisks::EjectDrive;
using services::udisks::Outcome;

constexpr int kGenerousMs = 60000;  // for calls a test does not mean to cut off
constexpr int kShortMs = 500;
constexpr int kReadySeconds = 60;  // only a fake that never starts reaches it

const std::string kRoot = "/org/freedesktop/UDisks2";
const std::string kOptions = " auth.no_user_interaction=True";
const std::string kListing = "GetManagedObjects " + kRoot;
const std::string kUnmountSr0 = "Unmount " + kRoot + "/block_devices/sr0" + kOptions;
const std::string kUnmountSr0p1 = "Unmount " + kRoot + "/block_devices/sr0p1" + kOptions;
const std::string kEjectA = "Eject " + kRoot + "/drives/CD_A" + kOptions;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Case {
  const char* what;
  std::vector<std::string> fake = {};  // its options
  bool service = true;                 // whether the fake runs at all
  std::string device = "/dev/sr0";
  int boundMs = kGenerousMs;
  Outcome outcome = Outcome::kEjected;
  std::vector<std::string> calls = {};
};

class UdisksTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = new testsupport::PrivateBus;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
  }
  static void TearDownTestSuite() { delete bus_; }
  void SetUp() override {
    ASSERT_NE(bus_, nullptr) << "dbus-daemon did not start";
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
  }

  // Runs EjectDrive against a fake started for c; checks what it answers
  // and what the fake was asked, in order. The time the call took.
  std::chrono::milliseconds Check(const Case& c) {
    const std::string log = dir_ / ("calls-" + std::to_string(++runs_));
    std::ofstream{log};
    std::optional<testsupport::Child> fake;
    if (c.service) {
      std::vector<std::string> argv{
          "/usr/bin/python3", DORVO_FAKE_UDISKS2, "--address", bus_->address(), "--log", log};
      argv.insert(argv.end(), c.fake.begin(), c.fake.end());
      fake.emplace(argv);
      EXPECT_EQ(fake->ReadLine(kReadySeconds), "ready") << c.what;
    }
    const auto began = std::chrono::steady_clock::now();
    const Outcome outcome = EjectDrive(c.device, c.boundMs);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    EXPECT_EQ(outcome, c.outcome) << c.what << ": " << services::udisks::OutcomeName(outcome);
    // A call cut off by its bound may reach a busy fake after that.
    for (int i = 0; i < 600 && Lines(log).size() < c.calls.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Lines(log), c.calls) << c.what;
    return took;
  }

  static testsupport::PrivateBus* bus_;
  testsupport::TempDir dir_;
  int runs_ = 0;
};

testsupport::PrivateBus* UdisksTest::bus_ = nullptr;

TEST_F(UdisksTest, MountedFileSystemsAreUnmountedThenTheDriveEjected) {
  const Case cases[] = {
      {.what = "every mounted file system of the drive, then the drive",
       .calls = {kListing, kUnmountSr0, kUnmountSr0p1, kEjectA}},
      {.what = "a link to the device",
       .device = "/dev/cdrom",
       .calls = {kListing, kUnmountSr0, kUnmountSr0p1, kEjectA}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(UdisksTest, ABusyFileSystemStaysMountedAndTheDriveIsNotEjected) {
  const Case cases[] = {
      {.what = "a busy file system",
       .fake = {"--unmount=busy"},
       .outcome = Outcome::kBusy,
       .calls = {kListing, kUnmountSr0}},
      {.what = "a drive in use",
       .fake = {"--eject=busy"},
       .outcome = Outcome::kBusy,
       .calls = {kListing, kUnmountSr0, kUnmountSr0p1, kEjectA}},
      {.what = "an eject that fails",
       .fake = {"--eject=failed"},
       .outcome = Outcome::kFailed,
       .calls = {kListing, kUnmountSr0, kUnmountSr0p1, kEjectA}},
  };
  for (const Case& c : cases) Check(c);
}

// Unavailable: the door command falls back to the kernel's request.
TEST_F(UdisksTest, WhatUdisksCannotOrMayNotDoIsUnavailable) {
  const Case cases[] = {
      {.what = "unmounting not allowed",
       .fake = {"--unmount=notauth"},
       .outcome = Outcome::kUnavailable,
       .calls = {kListing, kUnmountSr0}},
      {.what = "ejecting not allowed",
       .fake = {"--eject=notauth"},
       .outcome = Outcome::kUnavailable,
       .calls = {kListing, kUnmountSr0, kUnmountSr0p1, kEjectA}},
      {.what = "a device udisks2 does not know",
       .device = "/dev/sr7",
       .outcome = Outcome::kUnavailable,
       .calls = {kListing}},
      {.what = "a device of no drive",
       .device = "/dev/loop0",
       .outcome = Outcome::kUnavailable,
       .calls = {kListing}},
      {.what = "no udisks2 on the bus", .service = false, .outcome = Outcome::kUnavailable},
  };
  for (const Case& c : cases) Check(c);
}

// A listing whose properties have other types than udisks2's is read no
// further: the door is asked of the kernel instead.
TEST_F(UdisksTest, AMalformedListingIsUnavailable) {
  const Case cases[] = {
      {.what = "Device a string",
       .fake = {"--objects=device-string"},
       .outcome = Outcome::kUnavailable,
       .calls = {kListing}},
      {.what = "Drive a string",
       .fake = {"--objects=drive-string"},
       .outcome = Outcome::kUnavailable,
       .calls = {kListing}},
      {.what = "Symlinks strings",
       .fake = {"--objects=symlinks-strings"},
       .outcome = Outcome::kUnavailable,
       .calls = {kListing}},
      {.what = "MountPoints strings",
       .fake = {"--objects=mounts-strings"},
       .outcome = Outcome::kUnavailable,
       .calls = {kListing}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(UdisksTest, ACallWithNoAnswerIsCutOffByItsBound) {
  const Case cases[] = {
      {.what = "a service that never answers",
       .fake = {"--objects=silent"},
       .boundMs = kShortMs,
       .outcome = Outcome::kTimedOut,
       .calls = {kListing}},
      {.what = "an unmount that never ends",
       .fake = {"--unmount=silent"},
       .boundMs = kShortMs,
       .outcome = Outcome::kTimedOut,
       .calls = {kListing, kUnmountSr0}},
  };
  for (const Case& c : cases) {
    // Qt's timers may fire up to 5 % early.
    EXPECT_GE(Check(c).count(), kShortMs * 95 / 100) << c.what;
  }
}

// The program's trace (DORVO_TRACE, set for the whole process in main)
// names each call to udisks2 and its answer.
TEST_F(UdisksTest, TheTraceNamesEachCallAndItsAnswer) {
  const std::string trace = std::getenv("DORVO_TRACE");
  const std::size_t before = Lines(trace).size();
  Check({.what = "a busy file system",
         .fake = {"--unmount=busy"},
         .outcome = Outcome::kBusy,
         .calls = {kListing, kUnmountSr0}});
  std::vector<std::string> notes;
  const std::vector<std::string> lines = Lines(trace);
  for (std::size_t i = before; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t note = line.find(":Note ");
    if (note != std::string::npos) notes.push_back(line.substr(note + 6));
  }
  const std::vector<std::string> expected = {
      "udisks2 GetManagedObjects()=ok",
      "udisks2 Unmount(" + kRoot + "/block_devices/sr0)=org.freedesktop.UDisks2.Error.DeviceBusy",
  };
  EXPECT_EQ(notes, expected);
}

// In a fresh process (gtest runs the statement in a new run of this
// program), where libdbus has not read a bus address yet.
TEST(UdisksNoBusTest, NoSystemBusIsUnavailable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testsupport::TempDir dir;
  const std::string address = "unix:path=" + (dir / "no-bus");
  EXPECT_EXIT(
      {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        std::exit(EjectDrive("/dev/sr0", kGenerousMs) == Outcome::kUnavailable ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(UdisksBoundTest, ASettingOfWholeSecondsLengthensTheBound) {
  using services::udisks::CallBoundMs;
  using services::udisks::kCallBoundMs;
  const std::pair<const char*, int> cases[] = {
      {nullptr, kCallBoundMs}, {"", kCallBoundMs},   {"30", 30000},         {"1", 1000},
      {"120", 120000},         {"0", kCallBoundMs},  {"121", kCallBoundMs}, {"-5", kCallBoundMs},
      {"5s", kCallBoundMs},    {" 5", kCallBoundMs}, {"2.5", kCallBoundMs},
  };
  for (const auto& [setting, bound] : cases) {
    EXPECT_EQ(CallBoundMs(setting), bound) << (setting ? setting : "unset");
  }
}

}  // namespace

// QtDBus wants an application object; its calls block without an event loop.
int main(int argc, char** argv) {
  const testsupport::TempDir dir;
  setenv("DORVO_TRACE", (dir / "trace").c_str(), 1);
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
