/*
 * Builds status notes of five kinds through the TStatusNote factories. Each note is rendered as a
 * long text and as a short one, taken from a per-kind short form or from kShortTexts.
 * ShowStatusNote keeps the shown note with its long text, counts it and hands both texts to the
 * main window's status panel. ShownStatusNote and RenewStatusNote compare panel 0 with the kept
 * text to tell whether the note is still on display, so any other writer of that panel ends it.
 */
#include "services/status_note.h"

#include <optional>
#include <utility>

#include "services/app_window.h"
#include "services/block_names.h"
#include "services/parameter_edit.h"
#include "services/port_failure.h"
#include "services/program_texts.h"

namespace services {
namespace {

struct TShownNote {
  TStatusNote note;
  // Compared with panel 0 to tell whether another text has since replaced the note.
  std::string text;  // as the panel was given it
};
std::optional<TShownNote> g_shown;
// Counts every ShowStatusNote call that reached a window, renewals included.
uint64_t g_notes_shown = 0;

// The first block, and how many more.
std::string FewBlockNames(const std::vector<uint16_t>& blocks) {
  // Zero or one block keeps the full list of names. Four blocks give the first block's name and 3.
  if (blocks.size() < 2) return BlockNames(blocks);
  return ProgramText(text_id::kBlocksAndMore,
                     {BlockName(blocks.front()), std::to_string(blocks.size() - 1)});
}

std::string WithArgs(uint16_t id, const std::vector<std::string>& args) {
  switch (args.size()) {
    case 0:
      return ProgramText(id);
    case 1:
      return ProgramText(id, {args[0]});
    case 2:
      return ProgramText(id, {args[0], args[1]});
    default:
      // Arguments past the third are dropped.
      return ProgramText(id, {args[0], args[1], args[2]});
  }
}

// The short form of each text note that has one.
constexpr std::pair<uint16_t, uint16_t> kShortTexts[] = {
    {text_id::kClosingAfterTransfer, text_id::kClosingShort},
    {text_id::kTrendReadStopped, text_id::kTrendReadStoppedShort},
    {text_id::kNotCarriedOut, text_id::kNotCarriedOutShort},
    {text_id::kNotCarriedOutOffline, text_id::kNotCarriedOutOfflineShort},
    {text_id::kNotCarriedOutReopened, text_id::kNotCarriedOutReopenedShort},
    {text_id::kPartOfSetSent, text_id::kPartOfSetSentShort},
    {kNotSentUnread, text_id::kNotSentUnreadShort},
    {kNotSentReadAnew, text_id::kNotSentReadAnewShort},
    {text_id::kBaudNotTaken, text_id::kBaudNotTakenShort},
    {text_id::kBaudTakenSilent, text_id::kBaudTakenSilentShort},
};


}  // namespace

TStatusNote TStatusNote::PortFailed(const TPortFailure& failure) {
  TStatusNote n;
  n.kind = Kind::kPortFailure;
  n.failure = failure;
  return n;
}

TStatusNote TStatusNote::LinkLost(const platform::LocalDateTime& since) {
  TStatusNote n;
  n.kind = Kind::kLinkLost;
  n.since = since;
  return n;
}

TStatusNote TStatusNote::Text(uint16_t id, std::vector<std::string> args) {
  TStatusNote n;
  n.kind = Kind::kText;
  n.text = id;
  n.args = std::move(args);
  return n;
}

TStatusNote TStatusNote::Unread(std::string page, std::vector<uint16_t> blocks) {
  TStatusNote n;
  n.kind = Kind::kUnread;
  n.page = std::move(page);
  n.blocks = std::move(blocks);
  return n;
}

TStatusNote TStatusNote::NotArrived(std::vector<uint16_t> blocks) {
  TStatusNote n;
  n.kind = Kind::kNotArrived;
  n.blocks = std::move(blocks);
  return n;
}

std::string StatusNoteText(const TStatusNote& note) {
  switch (note.kind) {
    case TStatusNote::Kind::kPortFailure:
      return PortFailureText(note.failure);
    case TStatusNote::Kind::kLinkLost:
      return LinkLostText(note.since);
    case TStatusNote::Kind::kUnread:
      if (note.blocks.empty()) return ProgramText(text_id::kPageNotRead, {note.page});
      return ProgramText(text_id::kPageBlocksNotRead, {note.page, BlockNames(note.blocks)});
    case TStatusNote::Kind::kNotArrived:
      return ProgramText(text_id::kMayNotHaveArrived, {BlockNames(note.blocks)});
    case TStatusNote::Kind::kText:
      break;
  }
  return WithArgs(note.text, note.args);
}

std::string StatusNoteShort(const TStatusNote& note) {
  switch (note.kind) {
    case TStatusNote::Kind::kPortFailure:
      return PortFailureShort(note.failure);
    case TStatusNote::Kind::kLinkLost:
      // Built from the current time, so the short text ages, and RenewStatusNote rebuilds it.
      return LinkLostShort(note.since, platform::Now());
    case TStatusNote::Kind::kUnread:
      if (note.blocks.empty()) return ProgramText(text_id::kPageNotReadShort, {note.page});
      return ProgramText(text_id::kPageBlocksNotReadShort, {note.page, FewBlockNames(note.blocks)});
    case TStatusNote::Kind::kNotArrived:
      return ProgramText(text_id::kMayNotHaveArrivedShort, {FewBlockNames(note.blocks)});
    case TStatusNote::Kind::kText:
      break;
  }
  // Text ids not listed here use the long text as their short form.
  for (const auto& [whole, short_form] : kShortTexts) {
    if (whole == note.text) return WithArgs(short_form, note.args);
  }
  return WithArgs(note.text, note.args);
}

void ShowStatusNote(const TStatusNote& note) {
  // Without a window nothing is stored or counted.
  if (!HasAppWindow()) return;
  // The long text is kept so that this note can be recognised in panel 0 later.
  g_shown = TShownNote{note, StatusNoteText(note)};
  ++g_notes_shown;
  AppWindow().SetStatusNote(StatusNoteShort(note), g_shown->text);
}

const TStatusNote* ShownStatusNote() {
  // The pointer refers to g_shown and stays good only until the next show or renewal.
  if (!g_shown || !HasAppWindow() || AppWindow().StatusPanel(0) != g_shown->text) return nullptr;
  return &g_shown->note;
}

uint64_t StatusNotesShown() {
  return g_notes_shown;
}

void RenewStatusNote() {
  if (!g_shown || !HasAppWindow()) return;
  // Another text has taken the panel, so the note is forgotten instead of being shown again.
  if (AppWindow().StatusPanel(0) != g_shown->text) {
    g_shown.reset();
    return;
  }
  // Showing again rebuilds both texts and also raises the counter.
  ShowStatusNote(g_shown->note);
}

}  // namespace services
