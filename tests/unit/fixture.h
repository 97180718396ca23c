// The fixture every unit test runs in: a fresh simulated machine, and
// helpers to start the program and work its tray menu.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim.h"

class frmTray;

class DorvoTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::Reset(); }
  void TearDown() override { sim::Reset(); }

  // Runs the program's start-up as the process does.
  static void StartProgram();
  static frmTray& Tray();

  // Right-clicks the tray icon; the open menu answers with choice.
  static void RightClickAndChoose(std::int32_t choice);

  static std::vector<std::string> Mci() { return sim::M().mciCommands; }
};
