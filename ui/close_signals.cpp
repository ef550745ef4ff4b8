#include "ui/close_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace ui {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// Made once and kept until the process ends: a signal that comes while the
// program winds down (after the window and this object are gone) still finds
// the handler and a pipe to write to, and so is ignored instead of ending the
// process with the signal's status.
int g_pipe[2] = {-1, -1};
bool g_receiver = false;

// Runs on whatever thread the signal meets: only what is safe there. The pipe
// does not block: bytes nobody reads any more are dropped once it is full.
extern "C" void OnCloseSignal(int /*number*/) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved;
}

void InstallOnce() {
  if (g_pipe[0] >= 0) return;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    throw std::runtime_error("no pipe for the close signals");
  }
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) sigaction(number, &action, nullptr);
}

void Drain() {
  char bytes[64];
  while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

TCloseSignals::TCloseSignals(QObject* parent, std::function<void()> close)
    : QObject(parent), close_(std::move(close)) {
  if (g_receiver) throw std::logic_error("close signals installed twice");
  InstallOnce();
  // What came before this receiver was nobody's to act on.
  Drain();
  g_receiver = true;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TCloseSignals::Arrived);
}

TCloseSignals::~TCloseSignals() {
  delete notifier_;
  g_receiver = false;
}

void TCloseSignals::Arrived() {
  // Every byte read: several signals are one close (a second one changes
  // nothing while the close waits).
  Drain();
  if (close_) close_();
}

}  // namespace ui
