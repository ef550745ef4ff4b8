#include "devicelink/device_run.h"

#include <stdexcept>


namespace devicelink {
namespace {
// Runs live on the UI thread, as every exchange does.
TRun* g_innermost = nullptr;
}  // namespace

TRun::TRun() : outer_(g_innermost), connection_(CurrentConnection()) {
  // A run inside a stopped one (a modal window's command during the close)
  // is stopped from its start.
  if (outer_ != nullptr) stop_ = outer_->stop_;
  g_innermost = this;
}

TRun::~TRun() {
  // Runs end in the order they began; anything else is a fault of the program,
  // and the list is left as it is rather than pointing at a run that is gone.
  if (g_innermost == this) g_innermost = outer_;
}

void TRun::Rebind() {
  connection_ = CurrentConnection();
}

bool TRun::Admit(bool write, uint16_t address) {
  if (!ended_ && (connection_.Empty() || CurrentConnection() != connection_)) ended_ = true;
  if (!ended_ && stop_ && !writing_) ended_ = true;
  if (ended_) {
    Refused(write, address);
    return false;
  }
  if (write) writing_ = true;
  return true;
}

void TRun::AddNotSent(uint16_t address) {
  not_sent_.push_back(address);
  if (!whole_set_) not_sent_outside_sets_.push_back(address);
}

void TRun::Refused(bool write, uint16_t address) {
  // A set the close ended before its first write leaves the device's own set
  // whole: nothing of it is missing there.
  if (write && (writing_ || (whole_set_ && !stop_))) AddNotSent(address);
}

void TRun::Completed(bool ok, bool write, uint16_t address) {
  if (ok) return;
  if (write) AddNotSent(address);
  if (stop_) ended_ = true;
}

TRun* CurrentRun() {
  return g_innermost;
}

bool RunEnded() {
  return g_innermost != nullptr && g_innermost->Ended();
}

void StopRuns() {
  for (TRun* run = g_innermost; run != nullptr; run = run->outer_) run->Stop();
}

void RebindRuns(uint64_t from, uint64_t to) {
  for (TRun* run = g_innermost; run != nullptr; run = run->outer_) {
    if (run->connection_.number == from) run->connection_.number = to;
  }
}

}  // namespace devicelink
