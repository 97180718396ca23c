/*
 * Runs the Python portal as a child process and keeps the tests in step with it. Construction and
 * each command block until the portal confirms with an event, so a test goes on only after the
 * portal has acted. Events passed over during such a wait are lost to later calls.
 */
#include "tests/linux/fake_portal.h"

#include <QJsonDocument>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr int kWaitSeconds = 60;  // only a portal that never answers reaches it

}  // namespace

FakePortal::FakePortal(const PrivateBus& bus, const std::vector<std::string>& options)
    : process_(
          [&] {
            std::vector<std::string> argv{"/usr/bin/python3",
                                          DORVO_SOURCE_DIR "/tests/e2e_linux/fake_portal.py"};
            argv.insert(argv.end(), options.begin(), options.end());
            return argv;
          }(),
          bus.address()) {
  Next("ready");
}

QJsonObject FakePortal::Next(const std::string& event) {
  while (true) {
    const std::string line = process_.ReadLine(kWaitSeconds);
    // A line that is not a JSON object parses to an empty one and is skipped.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (object.value("event").toString().toStdString() == event) return object;
    if (object.value("event").toString() == "error") {
      throw std::runtime_error("the portal: " + object.value("text").toString().toStdString());
    }
  }
}

void FakePortal::Command(const std::string& command) {
  process_.Write(command);
  Next("sent");
}

void FakePortal::Quit() {
  process_.Write("quit");
  process_.Finish();
}

}  // namespace testsupport
