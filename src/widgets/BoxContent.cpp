/*
 * Brings a combo box in line with given items and a selection while its signals are blocked, so
 * slots connected to it do not take the update for a user's choice.
 */
#include "widgets/BoxContent.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "model/OutputSettings.h"

namespace {
bool SameItems(const QComboBox* combo, const TBoxContent& box) {
  if (combo->count() != static_cast<int>(box.Items.size())) return false;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).toStdString() != box.Items[static_cast<std::size_t>(i)]) return false;
  return true;
}
}  // namespace

void ShowBoxContent(QComboBox* combo, const TBoxContent& box) {
  const QSignalBlocker quiet(combo);
  if (!SameItems(combo, box)) {
    combo->clear();
    for (const std::string& item : box.Items) combo->addItem(QString::fromStdString(item));
  }
  // Must follow the refill, because adding the first item to an empty list selects that item.
  combo->setCurrentIndex(box.ItemIndex);
}

void SelectBoxText(QComboBox* combo, const std::string& text) {
  const QSignalBlocker quiet(combo);
  // MatchFixedString ignores case; without a match findText gives -1, which clears the selection.
  combo->setCurrentIndex(combo->findText(QString::fromStdString(text), Qt::MatchFixedString));
}
