#include "tests/linux/fake_portal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr int kWaitSeconds = 60;  // only a portal that never answers reaches it

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& busAddress, bool quiet) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    if (!busAddress.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Child::~Child() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void Child::Write(const std::string& line) {
  const std::string text = line + "\n";
  if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write to " + std::to_string(pid_));
  }
}

std::string Child::ReadLine(int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (true) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("no line from the child in time");
    // The event loop runs meanwhile: what the child answers may be what
    // the code under test does next.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pollfd ready{out_, POLLIN, 0};
    if (poll(&ready, 1, std::min<int>(static_cast<int>(left.count()), 20)) < 0 && errno != EINTR) {
      throw std::runtime_error("poll failed");
    }
    char chunk[4096];
    const ssize_t got =
        (ready.revents & (POLLIN | POLLHUP)) != 0 ? read(out_, chunk, sizeof chunk) : -1;
    if (got == 0) throw std::runtime_error("the child's output ended");
    if (got > 0) buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

void Child::Finish() {
  close(in_);
  in_ = -1;
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

PrivateBus::PrivateBus()
    // Quiet: as root it says it may not raise its descriptor limit.
    : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, "", true),
      address_(daemon_.ReadLine(kWaitSeconds)) {}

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
