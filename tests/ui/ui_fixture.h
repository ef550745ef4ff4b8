// What the window tests share: a temporary home, the simulated device linked as
// COM1, the program started as it starts for real, and recorders for message
// boxes, modal dialogs and beeps.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devicelink/device_data.h"
#include "devicelink/frame_transfer.h"
#include "devicelink/link_state.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/main_thread.h"
#include "serial/sio_port.h"
#include "services/app_state.h"
#include "services/app_window.h"
#include "services/text_modules.h"
#include "tests/services/home_scope.h"
#include "tools/flowsim/device_map.h"
#include "tools/flowsim/port_link.h"
#include "tools/flowsim/pty_device.h"
#include "tools/flowsim/simulator.h"
#include "ui/dialog_hooks.h"
#include "tests/ui/form_access.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/qt_main_thread.h"

namespace ui::testing {

struct Box {
  std::string text;
  std::string caption;
  uint32_t flags;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& name, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  std::ofstream(name, std::ios::binary) << content;
}

// A text as the error log holds it, read back as UTF-8: the non-breaking
// hyphen that keeps a block's name together on the screen is a plain hyphen
// there, the word joiner after a range's dash is gone.
inline std::string AsInLog(std::string text) {
  for (size_t at = text.find("\u2011"); at != std::string::npos; at = text.find("\u2011", at)) {
    text.replace(at, 3, "-");
  }
  for (size_t at = text.find("\u2060"); at != std::string::npos; at = text.find("\u2060", at)) {
    text.erase(at, 3);
  }
  return text;
}

// How the window's frame lies outside its screen's available area, named by
// `what` or else by its class; empty when it lies within.
inline QString Outside(const QWidget& window, const QString& what = {}) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return "no screen";
  const QRect available = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  if (available.contains(frame)) return {};
  return QString("%1: %2,%3 %4x%5 on %6,%7 %8x%9 at scale %10")
      .arg(what.isEmpty() ? QString::fromLatin1(window.metaObject()->className()) : what)
      .arg(frame.x())
      .arg(frame.y())
      .arg(frame.width())
      .arg(frame.height())
      .arg(available.x())
      .arg(available.y())
      .arg(available.width())
      .arg(available.height())
      .arg(screen->devicePixelRatio());
}

// The device answers with the identification of neither model.
inline void GiveUnknownIdentification(flowsim::FlowSimulator& sim) {
  const std::string other = "XX-ABC7 ";
  sim.WriteMemory(flowsim::map::kIdentification, std::vector<uint8_t>(other.begin(), other.end()));
}

// What is amiss in how status panel 0 shows `full` (a note's short form, or a
// text that has none), empty when nothing: the panel shows no more lines than
// its height holds, each within its width beside the frame's indent, the
// text's own words in their order, cut with "…" only where the text goes on;
// its tooltip holds the whole text (`whole`, by default `full` itself).
inline QString Panel0Fault(const QLabel& panel, const QString& full, QString whole = {}) {
  if (whole.isEmpty()) whole = full;
  const QFontMetrics metrics(panel.font());
  const QRect inside = panel.contentsRect();
  const QStringList lines = panel.text().split('\n');
  if (lines.size() * metrics.lineSpacing() > inside.height()) {
    return QString("%1 lines in %2 pixels").arg(lines.size()).arg(inside.height());
  }
  const int room = inside.width() - metrics.horizontalAdvance('x') / 2;
  for (const QString& line : lines) {
    if (metrics.horizontalAdvance(line) > room) {
      return QString("\"%1\" wider than %2").arg(line).arg(room);
    }
  }
  QString shown = panel.text();
  QString text = full;
  shown.remove(QRegularExpression("\\s"));
  text.remove(QRegularExpression("\\s"));
  const bool cut = shown.endsWith(QChar(0x2026)) && !text.endsWith(QChar(0x2026));
  if (cut) shown.chop(1);
  if (cut ? !text.startsWith(shown) || shown == text : shown != text) {
    return QString("shows \"%1\" of \"%2\"").arg(panel.text(), full);
  }
  if (panel.toolTip() != whole) return QString("tooltip \"%1\"").arg(panel.toolTip());
  return {};
}

// How a test answers a real message box.
enum class BoxReply { kYesButton, kEnter, kEscape, kCloseBox };

// Shows the real message boxes (no hook) while it lives and answers each once
// it is shown with the next of `replies`, keys on the widget that has the
// focus as the operator's keys go; keeps what each box asked and the button
// that answered it (NoButton: none did, and the box was cancelled).
class RealBoxes {
 public:
  explicit RealBoxes(std::vector<BoxReply> replies) : replies_(std::move(replies)) {
    SetMessageBoxHook(nullptr);
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
    poll_.start();
  }

  QStringList asked;
  QList<QMessageBox::StandardButton> answers;

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == answered_) return;
    answered_ = box;
    asked << box->text();
    if (replies_.empty()) {
      answers << QMessageBox::NoButton;
      box->reject();
      return;
    }
    const BoxReply reply = replies_.front();
    replies_.erase(replies_.begin());
    QWidget* focus = box->focusWidget() != nullptr ? box->focusWidget() : box;
    switch (reply) {
      case BoxReply::kYesButton:
        box->button(QMessageBox::Yes)->click();
        break;
      case BoxReply::kEnter:
        QTest::keyClick(focus, Qt::Key_Return);
        break;
      case BoxReply::kEscape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
      case BoxReply::kCloseBox:
        box->close();
        break;
    }
    answers << box->standardButton(box->clickedButton());
    if (box->isVisible()) {
      answers.back() = QMessageBox::NoButton;
      box->reject();
    }
  }

  std::vector<BoxReply> replies_;
  QPointer<QMessageBox> answered_;
  QTimer poll_;
};

// One test's world. Construct in init(), destroy in cleanup().
class UiWorld {
 public:
  UiWorld() {
    platform::SetMainThread(&main_thread_);
    platform::SetBeepHook([this](uint32_t type) { beeps.push_back(type); });
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, uint32_t flags) {
      boxes.push_back({text, caption, flags});
      const uint32_t buttons = flags & 0x0F;
      // Yes where there is one, else OK; Retry/Cancel the harmless Cancel.
      if (buttons == services::kMbRetryCancel) return services::kIdCancel;
      return buttons == 0x04 || buttons == 0x03 ? 6 : 1;
    });
    SetModalHook([this](QDialog& dialog) { return RunModal(dialog); });
    devicelink::ResetDeviceData();
    devicelink::ErrorCount = 0;
    devicelink::TraceLevel = 0;
    CommBusy = 0;
    FormReady = 0;
  }

  ~UiWorld() {
    program_.reset();
    held_port_.reset();
    StopDevice();
    platform::SetClock(nullptr);
    SetModalHook(nullptr);
    SetMessageBoxHook(nullptr);
    SetFileDialogHook(nullptr);
    SetPrintDialogHook(nullptr);
    platform::SetBeepHook(nullptr);
    platform::SetMainThread(nullptr);
    devicelink::DeviceOnline = false;
    devicelink::TrendStore.reset();
    devicelink::TableData.reset();
    services::Medium = 0;
    services::Language = 0;
    services::PortIndex = 0;
    services::BaudIndex = 3;
  }

  // Sets a variable of the folder lookup (HOME, XDG_*) until the end of the test;
  // the process environment itself stays as it is.
  void SetEnv(const std::string& name, const std::string& value) { home_.Set(name, value); }
  std::string DataFolder() const { return home_.DataFolder(); }
  std::string SettingsFile() const { return home_.DataFolder() + "/vandrel2.ini"; }
  std::string ErrorLog() const { return ReadFile(home_.DataFolder() + "/Errors.log"); }
  std::string Temp(const std::string& name) const { return home_.Temp() / name; }

  // A program folder with the shipped text modules; the gas German module
  // replaced by gas_german when given, the gas English one left out on request.
  std::string ModuleFolder(const std::string& gas_german = {}, bool without_gas_english = false) {
    const std::string folder = Temp("program");
    std::filesystem::create_directories(folder);
    for (const char* name : {"Ltx1de.txt", "Ltx1en.txt", "Ltx2de.txt", "Ltx2en.txt"}) {
      if (without_gas_english && std::string(name) == "Ltx1en.txt") continue;
      std::filesystem::copy_file(platform::ProgramFolder() + "/" + name, folder + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    if (!gas_german.empty()) WriteFile(folder + "/Ltx1de.txt", gas_german);
    return folder;
  }

  void WriteSettings(bool online, int language = 0, int medium = 0) {
    WriteFile(SettingsFile(), "[Einstellungen]\r\nBaudrate=5\r\nAnschlu\xDF=0\r\nOnline=" +
                                  std::to_string(online ? 1 : 0) +
                                  "\r\n[System]\r\nSprache=" + std::to_string(language) +
                                  "\r\nMedium=" + std::to_string(medium) +
                                  "\r\n[Debug]\r\nMemDiag=0\r\nRS232=0\r\n");
  }

  // A fixed `now` holds the live values still, so two reads show the same.
  flowsim::FlowSimulator& StartDevice(
      flowsim::SimulatorOptions options = {},
      flowsim::FlowSimulator::TimeSource now = &flowsim::FlowSimulator::SteadyMilliseconds) {
    sim_ = std::make_unique<flowsim::FlowSimulator>(std::move(options), std::move(now));
    pty_ = std::make_unique<flowsim::PtyDevice>(*sim_);
    pty_->Start();
    link_ =
        std::make_unique<flowsim::PortLink>(home_.DataFolder() + "/ports", 1, pty_->SlavePath());
    return *sim_;
  }
  void StopDevice() {
    link_.reset();
    if (pty_) pty_->Stop();
    pty_.reset();
    sim_.reset();
    other_link_.reset();
    if (other_pty_) other_pty_->Stop();
    other_pty_.reset();
    other_sim_.reset();
  }
  flowsim::FlowSimulator& Device() { return *sim_; }
  // The device sends the late reply it holds back now (see PtyDevice::ReplyNow).
  void DeviceRepliesNow() {
    if (pty_) pty_->ReplyNow();
  }

  // A second simulated device, linked as COM<com> beside the first one.
  // Its serial number is its own unless the options give it another unit.
  flowsim::FlowSimulator& StartOtherDevice(int com, flowsim::SimulatorOptions options = {}) {
    if (options.setup.unit == 1) options.setup.unit = com;
    other_sim_ = std::make_unique<flowsim::FlowSimulator>(std::move(options));
    other_pty_ = std::make_unique<flowsim::PtyDevice>(*other_sim_);
    other_pty_->Start();
    other_link_ = std::make_unique<flowsim::PortLink>(home_.DataFolder() + "/ports", com,
                                                      other_pty_->SlavePath());
    return *other_sim_;
  }

  // COM1 as a technician may find it: "held" by another program (the simulated
  // device, already opened by a port of its own) or "unplugged" (the link com1
  // leads to an adapter that is not there); "" leaves it as it is.
  void SpoilCom1(const std::string& how) {
    if (how == "held") {
      StartDevice();
      held_port_ = std::make_unique<serial::TSioComPort>();
      held_port_->SetComNumber(1);
      held_port_->SetOpen(true);
    } else if (how == "unplugged") {
      std::filesystem::create_directories(DataFolder() + "/ports");
      std::filesystem::create_symlink(Temp("unplugged-adapter"), DataFolder() + "/ports/com1");
    } else if (!how.empty()) {
      qFatal("SpoilCom1: no way %s", how.c_str());
    }
  }

  // A clock that runs by itself, so the splash wait takes no real time.
  platform::ManualClock& UseManualClock(uint32_t start = 100000) {
    if (clock_) return *clock_;
    clock_ = std::make_unique<platform::ManualClock>(start);
    clock_->SetStepPerRead(1);
    platform::SetClock(clock_.get());
    return *clock_;
  }

  // Back to real time, for exchanges with the simulated device after a quick start.
  void UseSystemClock() { platform::SetClock(nullptr); }

  // Starts the program as its block does; the exit code when it ended at once.
  std::optional<int> Start(const std::string& program_folder = {}) {
    program_ = std::make_unique<TProgram>(program_folder);
    return program_->Start();
  }
  Tfrm_Main* Main() const { return program_ ? program_->MainWindow() : nullptr; }
  void EndProgram() { program_.reset(); }

  // Scripts for the modal dialogs by object name; the dialog is shown, the
  // script runs, and a dialog still open afterwards is cancelled.
  std::map<std::string, std::function<void(QDialog&)>> modal_scripts;
  std::map<std::string, int> modal_count;
  std::map<std::string, bool> stayed_open;

  std::vector<Box> boxes;
  std::vector<uint32_t> beeps;

 private:
  int RunModal(QDialog& dialog) {
    const std::string name = dialog.objectName().toStdString();
    ++modal_count[name];
    dialog.setResult(0);
    dialog.show();
    auto it = modal_scripts.find(name);
    if (it != modal_scripts.end()) it->second(dialog);
    stayed_open[name] = dialog.isVisible();
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  }

  services::testing::HomeScope home_;
  TQtMainThread main_thread_;
  std::unique_ptr<platform::ManualClock> clock_;
  std::unique_ptr<flowsim::FlowSimulator> sim_;
  std::unique_ptr<flowsim::PtyDevice> pty_;
  std::unique_ptr<flowsim::PortLink> link_;
  std::unique_ptr<flowsim::FlowSimulator> other_sim_;
  std::unique_ptr<flowsim::PtyDevice> other_pty_;
  std::unique_ptr<flowsim::PortLink> other_link_;
  std::unique_ptr<TProgram> program_;
  std::unique_ptr<serial::TSioComPort> held_port_;
};

}  // namespace ui::testing

// A column of QTest's tables.
Q_DECLARE_METATYPE(ui::testing::BoxReply)
