/*
 * Implements the shared parts of a page group and the page table. Records and BlocksOf turn a
 * group's RecordControls table into block lists, one for the whole page and one for a single
 * control. ShowUnread gives the default blanking of an unread control. Owner lets the frame find
 * the group of a notebook page. Both block lists rebuild the table on every call and keep each
 * block once, in first-seen order.
 */
#include "ui/pages/page.h"

#include <QWidget>

#include <algorithm>
#include <stdexcept>

#include "ui/pages/page_controls.h"

namespace ui {

std::vector<uint16_t> TPage::Records(QWidget* page) const {
  std::vector<uint16_t> blocks;
  for (const auto& [block, control] : RecordControls(page)) {
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) blocks.push_back(block);
  }
  return blocks;
}

std::vector<uint16_t> TPage::BlocksOf(QWidget* page, const QObject* control) const {
  const auto* widget = qobject_cast<const QWidget*>(control);
  std::vector<uint16_t> blocks;
  for (const auto& [block, shown] : RecordControls(page)) {
    const bool holds = widget != nullptr && (shown == widget || shown->isAncestorOf(widget));
    if (holds && std::find(blocks.begin(), blocks.end(), block) == blocks.end()) {
      blocks.push_back(block);
    }
  }
  // A null or non-widget control, or one no listed widget is or holds, falls back to every block
  // of the page; e.g. the table {(7,A),(9,B)} and an unrelated control give {7,9}.
  return blocks.empty() ? Records(page) : blocks;
}

void TPage::ShowUnread(QWidget* control, const std::vector<uint16_t>& /*unread_blocks*/) {
  ShowWithoutValues(control);
}

void TPageTable::Add(TPage* group) {
  // Every page of the group is checked before the group is stored, so a rejected group leaves the
  // table as it was.
  for (QWidget* page : group->Pages()) {
    if (Owner(page) != nullptr) throw std::logic_error("a page belongs to two groups");
  }
  groups_.push_back(group);
}

TPage* TPageTable::Owner(QWidget* page) const {
  for (TPage* group : groups_) {
    for (QWidget* p : group->Pages()) {
      if (p == page) return group;
    }
  }
  return nullptr;
}

std::vector<QWidget*> TPageTable::AllPages() const {
  std::vector<QWidget*> pages;
  for (TPage* group : groups_) {
    for (QWidget* p : group->Pages()) pages.push_back(p);
  }
  return pages;
}

}  // namespace ui
