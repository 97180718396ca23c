/*
 * Gives the Linux tests scratch folders, shell commands, disc images and helper processes that
 * talk over pipes. A Child forks and execs a program, takes lines through Write and gives them
 * back through ReadLine, which keeps unread bytes in buffered_ between calls. PrivateBus is built
 * on Child: it starts a bus daemon and takes the first line it prints as the address. Cleanup
 * hangs on destructors, so a helper lives as long as its object.
 */
#include "tests/linux/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace testsupport {
namespace {

constexpr int kBusStartSeconds = 60;  // only a daemon that never starts reaches it

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dorvo-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing filesystem errors out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  // An exit status of 3 gives 3; a shell ended by a signal gives -1.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void MakeIso(const std::string& path, const std::string& volumeId) {
  const std::filesystem::path tree = path + ".tree";
  std::filesystem::create_directories(tree);
  std::ofstream(tree / "track.txt") << "one small file\n";
  const std::string command = "xorriso -as mkisofs -input-charset UTF-8 -J -V " +
                              ShellQuoted(volumeId) + " -o " + ShellQuoted(path) + " " +
                              ShellQuoted(tree.string()) + " >/dev/null 2>&1";
  ASSERT_EQ(Run(command), 0) << command;
  std::filesystem::remove_all(tree);
}

Child::Child(const std::vector<std::string>& argv, const std::string& busAddress, bool quiet) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children, where a stray copy of in[1] would hold
  // back end-of-input. The dup2 copies lack the flag and survive exec.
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
  // While the parent held this write end, ReadLine could never see the output end.
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Child::~Child() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  // After Finish pid_ is -1, and kill(-1) would signal every process the user may signal.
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
    // One read may bring several lines: after "a\nb\n", the second call returns b without polling.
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
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    pollfd ready{out_, POLLIN, 0};
    // The 20 ms cap gives the event loop regular turns.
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

// daemon_ must stay declared before address_, whose initialiser reads from it.
PrivateBus::PrivateBus()
    // Quiet: as root it says it may not raise its descriptor limit.
    : daemon_({DORVO_DBUS_DAEMON, "--session", "--nofork", "--print-address=1"}, "", true),
      address_(daemon_.ReadLine(kBusStartSeconds)) {}

}  // namespace testsupport
