#include "ui/command_gate.h"

#include <QMetaObject>

#include <algorithm>

#include "devicelink/device_run.h"
#include "ui/busy_flags.h"

namespace ui {

TCommandGate::TCommandGate(QObject* parent) : QObject(parent) {
  setObjectName("CommandGate");
  SetModalGuard(this);
}

TCommandGate::~TCommandGate() {
  SetModalGuard(nullptr);
}

bool TCommandGate::Command(TCommand command) {
  if (closing_) return false;
  // Chosen when nothing runs, it runs now; what was kept (a page change
  // settling) follows it.
  if (!Busy()) {
    Drop(command.key);
    Run(command);
    return true;
  }
  return Later(std::move(command));
}

bool TCommandGate::Later(TCommand command) {
  if (closing_) return false;
  // The operator's last word counts: a choice made again replaces the kept
  // one, which keeps its turn.
  const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const TCommand& c) { return c.key == command.key; });
  if (kept != kept_.end()) {
    *kept = std::move(command);
  } else {
    kept_.push_back(std::move(command));
  }
  ResumeLater();
  return true;
}

bool TCommandGate::Keeps(const void* key) const {
  return std::any_of(kept_.begin(), kept_.end(), [key](const TCommand& c) { return c.key == key; });
}

void TCommandGate::Drop(const void* key) {
  std::erase_if(kept_, [key](const TCommand& c) { return c.key == key; });
}

void TCommandGate::Tick(const std::function<void()>& body) {
  if (closing_ || Busy()) return;
  Run(body);
}

void TCommandGate::DialogCommand(const std::function<void()>& body) {
  if (closing_ || modals_.empty() || modals_.back().depth != depth_) return;
  Run(body);
}

void TCommandGate::RunNow(const std::function<void()>& body) {
  Run(body);
}

void TCommandGate::Post(std::function<void()> call) {
  if (closing_) return;
  QMetaObject::invokeMethod(
      this,
      [this, call = std::move(call)] {
        if (!closing_) call();
      },
      Qt::QueuedConnection);
}

// Whether it may run is asked as part of its run: a refusal is said as the
// command's own outcome, after which the frame shows the page as it stands.
void TCommandGate::Run(const TCommand& command) {
  Run([&command] {
    const TRefusal refusal = command.may_run ? command.may_run() : TRefusal::kNone;
    if (refusal == TRefusal::kNone) {
      command.body();
    } else if (command.refused) {
      command.refused(refusal);
    }
  });
}

void TCommandGate::Run(const std::function<void()>& body) {
  const bool outermost = depth_ == 0;
  ++depth_;
  CommBusy = 1;
  if (outermost && !closing_ && begins_) begins_();
  {
    devicelink::TRun run;
    if (closing_) run.Stop();
    try {
      body();
    } catch (...) {
      if (error_handler_) error_handler_(std::current_exception());
    }
    if (outermost && !closing_ && ended_hook_) {
      try {
        ended_hook_();
      } catch (...) {
        if (error_handler_) error_handler_(std::current_exception());
      }
    }
    // A write run the close ended (or that failed after it): what it may not
    // have sent is reported when the program ends.
    if (run.StopAsked() && !run.NotSent().empty()) {
      const uint16_t com = run.Connection().com_number;
      auto port = std::find_if(not_sent_at_close_.begin(), not_sent_at_close_.end(),
                               [com](const TNotSent& n) { return n.com_number == com; });
      if (port == not_sent_at_close_.end()) {
        port = not_sent_at_close_.insert(not_sent_at_close_.end(), TNotSent{com, {}});
      }
      for (uint16_t address : run.NotSent()) {
        if (std::find(port->blocks.begin(), port->blocks.end(), address) == port->blocks.end()) {
          port->blocks.push_back(address);
        }
      }
    }
  }
  --depth_;
  CommBusy = depth_ > 0 ? 1 : 0;
  AfterRun();
}

void TCommandGate::AfterRun() {
  if (closing_) {
    if (depth_ == 0) {
      if (ended_) {
        // Once, after the command's own scopes have closed.
        QMetaObject::invokeMethod(this, std::exchange(ended_, nullptr), Qt::QueuedConnection);
      }
    } else {
      DismissWaitedModal();
    }
    return;
  }
  ResumeLater();
}

// Nothing is kept once the close is asked (Close empties the list and Later
// takes nothing more), so no round is posted for it then.
void TCommandGate::ResumeLater() {
  if (kept_.empty() || run_posted_ || Busy()) return;
  run_posted_ = true;
  QMetaObject::invokeMethod(this, &TCommandGate::RunNext, Qt::QueuedConnection);
}

void TCommandGate::RunNext() {
  run_posted_ = false;
  if (kept_.empty() || Busy()) return;
  const TCommand command = std::move(kept_.front());
  kept_.erase(kept_.begin());
  Run(command);
}

void TCommandGate::Close(std::function<void()> ended) {
  if (closing_) return;
  closing_ = true;
  kept_.clear();
  devicelink::StopRuns();
  if (depth_ == 0) {
    if (ended) ended();
    return;
  }
  ended_ = std::move(ended);
  DismissWaitedModal();
}

void TCommandGate::ModalBegins(std::function<void()> dismiss) {
  // Once the close is asked only the report of what was not sent opens, and
  // it stays until the operator has read it.
  modals_.push_back({depth_, ++modal_ids_, std::move(dismiss)});
}

void TCommandGate::ModalEnds() {
  if (!modals_.empty()) modals_.pop_back();
  // Kept while a window of no command was open: they run now.
  ResumeLater();
}

// The modal window a command waits on, with nothing running inside it, is
// closed as Cancel would close it; its command then ends as after a Cancel.
// Posted, so it finds the window's event loop running; the window may be gone
// by then, and then nothing is left to close.
void TCommandGate::DismissWaitedModal() {
  if (modals_.empty() || modals_.back().depth != depth_) return;
  const uint64_t id = modals_.back().id;
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        std::function<void()> dismiss;
        for (const TModal& m : modals_) {
          if (m.id == id) dismiss = m.dismiss;
        }
        if (dismiss) dismiss();
      },
      Qt::QueuedConnection);
}

}  // namespace ui
