/*
 * Runs the device side of parameter edits as lists of steps. WriteAndReadBack and
 * WriteWithoutReadBack build step lists, and RunEditSteps executes them with a progress bar,
 * noting the first failed exchange but carrying on. ReportedOrRead and ActedOnDeviceValues run
 * before anything is sent: they read blocks the device has not reported and decide whether sending
 * may go on. DeviceValueUnknown and ReportNotArrived handle blocks whose writes got no
 * acknowledgement.
 */
#include "services/parameter_edit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "devicelink/device_run.h"
#include "devicelink/link_state.h"
#include "devicelink/window_scopes.h"
#include "services/bulk_transfer.h"
#include "services/data_folders.h"
#include "services/status_note.h"

namespace services {

TEditResult RunEditSteps(const std::vector<TEditStep>& steps, int progress_max) {
  TEditResult result;
  if (!devicelink::DeviceOnline) return result;
  result.ran = true;
  // The default maximum counts Step entries plus Write and Read entries with an exchange that are
  // counted, never pauses. For example, the single WriteAndReadBack (write, pause, read) gives 2.
  if (progress_max < 0) {
    progress_max = 0;
    for (const TEditStep& s : steps) {
      if (s.kind == TEditStep::Kind::Step || (s.exchange && s.counted)) ++progress_max;
    }
  }
  devicelink::TProgressScope progress;
  StartProgress(progress_max);
  for (size_t i = 0; i < steps.size(); ++i) {
    const TEditStep& s = steps[i];
    switch (s.kind) {
      case TEditStep::Kind::Write:
      case TEditStep::Kind::Read:
        // Every exchange runs even after a failure, but the ok guard keeps only the first one. If
        // steps 0 and 2 both fail, failed_step stays 0.
        if (!s.exchange() && result.ok) {
          result.ok = false;
          result.failed_step = static_cast<int>(i);
        }
        // The bar still advances after a failed exchange, so it reaches progress_max.
        if (s.counted) StepProgress();
        break;
      case TEditStep::Kind::Pause:
        WaitMs(s.ms);
        break;
      case TEditStep::Kind::Step:
        StepProgress();
        break;
    }
  }
  return result;
}

TEditResult WriteAndReadBack(const std::function<bool()>& write,
                             const std::function<bool()>& read) {
  return RunEditSteps({WriteStep(write), PauseStep(kEditPauseMs), ReadStep(read)});
}

TEditResult WriteAndReadBack(std::initializer_list<std::function<bool()>> writes,
                             std::initializer_list<std::function<bool()>> reads) {
  std::vector<TEditStep> steps;
  for (const auto& w : writes) {
    steps.push_back(WriteStep(w));
    steps.push_back(PauseStep(kEditPauseMs));
  }
  for (const auto& r : reads) steps.push_back(ReadStep(r));
  return RunEditSteps(steps);
}

TEditResult WriteWithoutReadBack(const std::function<bool()>& write) {
  return RunEditSteps({WriteStep(write), PauseStep(kEditPauseMs), ProgressStep()});
}

bool ReportedOrRead(uint16_t block_address, const std::function<bool()>& read) {
  // Short-circuit order: read is called only when online and the block is not yet reported.
  if (!devicelink::DeviceOnline || devicelink::Reported(block_address) || read()) return true;
  // A run that ended during the read gets no status note.
  if (!devicelink::RunEnded()) ShowStatusNote(TStatusNote::Text(kNotSentUnread));
  return false;
}

TActedOn ActedOnDeviceValues(const std::vector<uint16_t>& blocks,
                             const std::function<void()>& read_page) {
  const auto reported = [&] {
    return std::all_of(blocks.begin(), blocks.end(),
                       [](uint16_t b) { return devicelink::Reported(b); });
  };
  if (!devicelink::DeviceOnline || reported()) return TActedOn::kDeviceValues;
  // Records are captured before the read so they can be compared byte for byte afterwards.
  // before[i] pairs with blocks[i].
  const std::vector<std::string> before = RecordsOf(blocks);
  read_page();
  // An ended run is checked before the reported state, so it never gets a note.
  if (devicelink::RunEnded()) return TActedOn::kEnded;
  if (!reported()) {
    ShowStatusNote(TStatusNote::Text(kNotSentUnread));
    return TActedOn::kUnread;
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (devicelink::RecordBytes(blocks[i]) != before[i]) {
      ShowStatusNote(TStatusNote::Text(kNotSentReadAnew));
      return TActedOn::kReadAnew;
    }
  }
  return TActedOn::kDeviceValues;
}

std::vector<std::string> RecordsOf(const std::vector<uint16_t>& blocks) {
  std::vector<std::string> records;
  for (uint16_t b : blocks) records.push_back(devicelink::RecordBytes(b));
  return records;
}

bool DeviceValueUnknown(uint16_t block_address) {
  // Checked first, so an unacknowledged write counts as unknown offline too.
  if (devicelink::Unconfirmed(block_address)) return true;
  return devicelink::DeviceOnline && !devicelink::Reported(block_address);
}

void ReportNotArrived(const std::vector<uint16_t>& blocks) {
  if (blocks.empty()) return;
  const TStatusNote note = TStatusNote::NotArrived(blocks);
  ShowStatusNote(note);
  // A failed log write is swallowed, since the status bar already shows the note.
  try {
    AppendErrorLog(StatusNoteText(note));
  } catch (const std::exception&) {
    // The status bar says it.
  }
}

}  // namespace services
