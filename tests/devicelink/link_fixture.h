// A flow computer on a pseudo-terminal, linked as COM1 in a temporary data folder,
// and the program's port connected to it: the device link as it runs for real.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicelink/connection.h"
#include "devicelink/device_run.h"
#include "devicelink/device_data.h"
#include "devicelink/frame_transfer.h"
#include "devicelink/link_state.h"
#include "devicelink/window_link.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "serial/sio_port.h"
#include "tests/services/home_scope.h"
#include "tools/flowsim/port_link.h"
#include "tools/flowsim/pty_device.h"
#include "tools/flowsim/simulator.h"

namespace devicelink::testing {

// Records what the link shows in the window.
class RecordingWindowLink : public TWindowLink {
 public:
  // label_changes counts every call, so a test can tell a label left alone from one set again to
  // the same caption.
  void SetOnlineLabel(const std::string& caption, uint32_t colour) override {
    label = caption;
    label_colour = colour;
    ++label_changes;
  }
  // progress_events keeps the order of show, hide and max calls, which the single fields below
  // lose.
  void SetProgressVisible(bool visible) override {
    progress_visible = visible;
    progress_events.push_back(visible ? "show" : "hide");
  }
  void SetProgressMax(int max) override {
    progress_max = max;
    progress_events.push_back("max " + std::to_string(max));
  }
  void SetProgressPosition(int position) override { progress_position = position; }
  int ProgressPosition() const override { return progress_position; }
  // Every cursor change is kept in order; a long wait is expected to record the hourglass and then
  // the default.
  void SetCursor(TCursorShape shape) override { cursors.push_back(shape); }

  std::string label;
  uint32_t label_colour = 0;
  int label_changes = 0;
  bool progress_visible = false;
  int progress_max = 0;
  int progress_position = 0;
  std::vector<std::string> progress_events;
  std::vector<TCursorShape> cursors;
};

// A run that sends a whole set: records the test set itself, not read from
// the device.
struct TOwnSet {
  // run is declared before whole, so it exists when whole takes it by reference and outlives it on
  // destruction.
  TRun run;
  TRun::TWholeSet whole{run};
};

class LinkTest : public ::testing::Test {
 protected:
  explicit LinkTest(flowsim::SimulatorOptions options = {}) : options_(std::move(options)) {}

  // Sets up in dependency order: the main-thread queue and window link go in before anything can
  // report; the simulator comes before the pseudo-terminal device that serves it; the port link
  // names that device's slave as COM1 under the data folder before the port is opened on COM
  // number 1.
  void SetUp() override {
    platform::SetMainThread(&ui_);
    SetWindowLink(&window_);
    platform::SetBeepHook([this](uint32_t type) { beeps.push_back(type); });
    ResetDeviceData();
    sim_ = std::make_unique<flowsim::FlowSimulator>(options_);
    pty_ = std::make_unique<flowsim::PtyDevice>(*sim_);
    pty_->Start();
    link_ = std::make_unique<flowsim::PortLink>(home_.DataFolder() + "/ports", 1, pty_->SlavePath());
    port_ = std::make_unique<serial::TSioComPort>();
    port_->SetComNumber(1);
    port_->SetBaud(38400);
    SetComPort(port_.get());
    // Opened as the program opens it for a device: a connection.
    port_->SetOpen(true);
    DeviceOnline = true;
    ConnectionOpened(*port_, {});
    // Short timeout so failing exchanges finish quickly; TearDown puts TraceLevel back to 0 and
    // TransferTimeout to 1500.
    TraceLevel = 0;
    TransferTimeout = 300;
    ErrorCount = 0;
  }

  // Undoes SetUp roughly in reverse: the connection is ended and the port unregistered before the
  // port is destroyed, and the device is stopped before the simulator it serves is freed.
  void TearDown() override {
    ConnectionEnded();
    SetComPort(nullptr);
    port_.reset();
    link_.reset();
    pty_->Stop();
    pty_.reset();
    sim_.reset();
    DeviceOnline = false;
    TraceLevel = 0;
    TransferTimeout = 1500;
    SetWindowLink(nullptr);
    platform::SetBeepHook(nullptr);
    platform::SetMainThread(nullptr);
  }

  // Each value is narrowed to uint8_t here, and to char in Str, so callers pass byte values 0 to
  // 255.
  static std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  static std::string Str(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
  }
  std::vector<flowsim::RequestRecord> Requests() const { return sim_->Requests(); }

  // First member: built before, and destroyed after, everything that uses its data folder.
  services::testing::HomeScope home_;
  platform::QueueMainThread ui_;
  RecordingWindowLink window_;
  std::vector<uint32_t> beeps;
  flowsim::SimulatorOptions options_;
  std::unique_ptr<flowsim::FlowSimulator> sim_;
  std::unique_ptr<flowsim::PtyDevice> pty_;
  std::unique_ptr<flowsim::PortLink> link_;
  std::unique_ptr<serial::TSioComPort> port_;
};

}  // namespace devicelink::testing
