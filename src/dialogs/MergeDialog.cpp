/*
 * Lets the user join single files into merged items, take them apart and set the joining order.
 * FileList holds the single files and ItemList the merged items, whose contents lie in
 * MergeGroupFiles and MergeGroupIds, one entry per ItemList row. ItemFileList is a working view of
 * the item FCurrentItem; after an edit there, StoreCurrentItem writes it back, and MergedItems
 * reads only the stored groups. FUpdating is set while code changes the lists, so that the
 * selection handlers react to the user alone. The lists are filled before the dialog is shown,
 * because showing it sets the button states from their contents.
 */
#include "dialogs/MergeDialog.h"

#include <algorithm>

#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/AppImages.h"
#include "widgets/NamedObject.h"

namespace {
constexpr const char* MergedItemPrefix = "Merged Item ";
// A drag between the dialog's lists: the list it comes from and the dialog, so that nothing from elsewhere
// (another copy of the program, another window) is taken for one.
constexpr const char* EntriesMimeType = "application/x-brenlow-merge-entries";
constexpr int IdRole = Qt::UserRole;
}  // namespace

// ---- the lists ---------------------------------------------------------------------------------------------

TMergeList::TMergeList(const char* name, QAbstractItemView::SelectionMode mode, QWidget* parent)
    : QListWidget(parent) {
  // The object name is also the list's key in a drag: SourceOf finds the list by it, so it must be
  // unique within the dialog and contain no '|'.
  setObjectName(name);
  setSelectionMode(mode);
  setIconSize(QSize(AppImages::SmallIconSize, AppImages::SmallIconSize));
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

void TMergeList::AppendEntry(const QString& text, int id) { InsertEntry(count(), text, id); }

// The id is stored in the item itself, so it stays with its text when the item is taken out and
// inserted elsewhere.
void TMergeList::InsertEntry(int row, const QString& text, int id) {
  auto* item = new QListWidgetItem(FIcon, text);
  item->setData(IdRole, id);
  item->setToolTip(text);
  insertItem(row, item);
}

// A row without an entry gives 0, the same value an entry has when no id was available for it.
int TMergeList::IdAt(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? entry->data(IdRole).toInt() : 0;
}

QStringList TMergeList::Texts() const {
  QStringList texts;
  for (int row = 0; row < count(); ++row) texts << item(row)->text();
  return texts;
}

QList<int> TMergeList::Ids() const {
  QList<int> ids;
  for (int row = 0; row < count(); ++row) ids << IdAt(row);
  return ids;
}

// The rows come in ascending order, whatever order they were clicked in. The loops that delete
// entries rely on this: they walk the result backwards.
QList<int> TMergeList::SelectedRows() const {
  QList<int> rows;
  for (int row = 0; row < count(); ++row)
    if (item(row)->isSelected()) rows << row;
  return rows;
}

// The data names only the list and its window, for example "ListBox1|" and the window's address as
// a decimal number. The entries themselves are read from the list's selection at the drop.
QMimeData* TMergeList::DragData() const {
  auto* data = new QMimeData;
  data->setData(EntriesMimeType, (objectName() + '|' + QString::number(reinterpret_cast<quintptr>(window()))).toUtf8());
  return data;
}

// Null for a foreign format, a malformed text, another window or an unknown list name; callers
// take null as a drag to refuse.
TMergeList* TMergeList::SourceOf(const QMimeData* data, const QWidget* owner) {
  if (!data || !owner || !data->hasFormat(EntriesMimeType)) return nullptr;
  const QStringList parts = QString::fromUtf8(data->data(EntriesMimeType)).split('|');
  if (parts.size() != 2 || parts[1] != QString::number(reinterpret_cast<quintptr>(owner))) return nullptr;
  return owner->findChild<TMergeList*>(parts[0]);
}

void TMergeList::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  // Sent after the base class has handled the focus, so a slot finds the list in its final state.
  emit FocusEntered();
}

QStringList TMergeList::mimeTypes() const { return {EntriesMimeType}; }

QMimeData* TMergeList::mimeData(const QList<QListWidgetItem*>&) const { return DragData(); }

// Both actions are needed: the drag is shown as a move, but dropEvent finishes it as a copy.
Qt::DropActions TMergeList::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }

void TMergeList::AcceptOwnDrag(QDragMoveEvent* event) const {
  if (SourceOf(event->mimeData(), window())) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TMergeList::dragEnterEvent(QDragEnterEvent* event) { AcceptOwnDrag(event); }

void TMergeList::dragMoveEvent(QDragMoveEvent* event) {
  QListWidget::dragMoveEvent(event);  // the drop indicator
  // Comes after the base class, which makes its own decision about accepting; this one has to be
  // the last.
  AcceptOwnDrag(event);
}

void TMergeList::dropEvent(QDropEvent* event) {
  // The base dropEvent is not called, as it would insert entries itself. Its clean-up is therefore
  // done here: scrolling stops, the drag state ends and the drop indicator is painted over.
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  TMergeList* source = SourceOf(event->mimeData(), window());
  if (!source) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  const QListWidgetItem* under = itemAt(at);
  // Row -1 tells the dialog that the drop hit no entry.
  const int row = under ? this->row(under) : -1;
  // For an entry from y 20 to y 39 the centre is 29: a drop at 29 goes before it, one at 30 after
  // it.
  const bool below = under && at.y() > visualItemRect(under).center().y();
  // The dialog moves the entries itself: the view that started the drag must not remove anything.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit EntriesDropped(source, row, below);
}

// ---- the dialog --------------------------------------------------------------------------------------------

TForm_Merge::TForm_Merge(std::function<int()> newTaskId, QWidget* parent)
    : QDialog(parent), FNewTaskId(std::move(newTaskId)) {
  setObjectName("Form_Merge");
  setWindowTitle("Merge");
  BuildControls();
  ConnectSignals();
}

TForm_Merge::~TForm_Merge() = default;

void TForm_Merge::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(8);

  auto* left = new QVBoxLayout;
  FileList = new TMergeList("ListBox1", QAbstractItemView::ExtendedSelection, this);
  FileList->SetIcon(QIcon(AppImages::NodeStatePicture(0)));
  left->addWidget(new QLabel("Files:", this));
  left->addWidget(FileList, 1);
  MergeButton = Named(new QPushButton("Merge", this), "button_merge");
  auto* leftButtons = new QHBoxLayout;
  leftButtons->addWidget(MergeButton);
  leftButtons->addStretch(1);
  left->addLayout(leftButtons);
  columns->addLayout(left, 1);

  auto* middle = new QVBoxLayout;
  AddToItemButton = Named(new QToolButton(this), "YCLButton_1");
  AddToItemButton->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  AddToItemButton->setToolTip("Add the selected files to the merged item");
  RemoveFromItemButton = Named(new QToolButton(this), "YCLButton2");
  RemoveFromItemButton->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  RemoveFromItemButton->setToolTip("Take the selected file out of the merged item");
  middle->addStretch(1);
  for (QToolButton* button : {AddToItemButton, RemoveFromItemButton}) {
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    // Picture buttons: the list keeps the focus, and with it its selection.
    button->setFocusPolicy(Qt::NoFocus);
    middle->addWidget(button);
  }
  middle->addStretch(1);
  columns->addLayout(middle);

  auto* right = new QVBoxLayout;
  ItemList = new TMergeList("ListBox2", QAbstractItemView::SingleSelection, this);
  ItemList->SetIcon(QIcon(AppImages::TaskPicture(1)));
  ItemList->setToolTip("Double-click, Enter or F2 renames a merged item");
  right->addWidget(new QLabel("Merged Items:", this));
  right->addWidget(ItemList, 1);
  SplitButton = Named(new QPushButton("Split", this), "button_split");
  auto* itemButtons = new QHBoxLayout;
  itemButtons->addWidget(SplitButton);
  itemButtons->addStretch(1);
  right->addLayout(itemButtons);
  ItemFileList = new TMergeList("ListBox3", QAbstractItemView::SingleSelection, this);
  ItemFileList->SetIcon(QIcon(AppImages::NodeStatePicture(0)));
  right->addWidget(new QLabel("Files of the Merged Item, in Joining Order:", this));
  right->addWidget(ItemFileList, 2);
  UpButton = Named(new QPushButton("Move Up", this), "Button_up");
  DownButton = Named(new QPushButton("Move Down", this), "button_down");
  auto* moveButtons = new QHBoxLayout;
  moveButtons->addWidget(UpButton);
  moveButtons->addWidget(DownButton);
  moveButtons->addStretch(1);
  right->addLayout(moveButtons);
  columns->addLayout(right, 1);
  layout->addLayout(columns, 1);

  // A click on a command button leaves the focus (and the selection it works on) in the list; the keyboard
  // still reaches the buttons with Tab.
  for (QPushButton* button : {MergeButton, SplitButton, UpButton, DownButton}) {
    button->setFocusPolicy(Qt::TabFocus);
    // Otherwise a button reached with Tab would take over the Enter key from OK.
    button->setAutoDefault(false);
    button->setEnabled(false);
  }
  AddToItemButton->setEnabled(false);
  RemoveFromItemButton->setEnabled(false);

  auto* bottom = new QHBoxLayout;
  OKButton = Named(new QPushButton("OK", this), "OKButton");
  OKButton->setDefault(true);
  CancelButton = Named(new QPushButton("Cancel", this), "CancelButton");
  CancelButton->setAutoDefault(false);
  bottom->addStretch(1);
  bottom->addWidget(OKButton);
  bottom->addWidget(CancelButton);
  layout->addLayout(bottom);

  // A child of the viewport, so the rectangle of an entry can be used directly as the edit's
  // position.
  RenameEdit = Named(new QLineEdit(ItemList->viewport()), "Edit1");
  RenameEdit->hide();
  // The filter sees the keys before the widgets do, which lets Enter, Escape and F2 serve the
  // rename instead of the dialog.
  RenameEdit->installEventFilter(this);
  ItemList->installEventFilter(this);
  resize(760, 480);
}

void TForm_Merge::ConnectSignals() {
  connect(MergeButton, &QPushButton::clicked, this, &TForm_Merge::button_mergeClick);
  connect(SplitButton, &QPushButton::clicked, this, &TForm_Merge::button_splitClick);
  connect(AddToItemButton, &QToolButton::clicked, this, &TForm_Merge::YCLButton_1Click);
  connect(RemoveFromItemButton, &QToolButton::clicked, this, &TForm_Merge::YCLButton2Click);
  connect(UpButton, &QPushButton::clicked, this, &TForm_Merge::Button_upClick);
  connect(DownButton, &QPushButton::clicked, this, &TForm_Merge::button_downClick);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  connect(FileList, &TMergeList::FocusEntered, this, &TForm_Merge::FileListEnter);
  connect(ItemList, &TMergeList::FocusEntered, this, &TForm_Merge::ItemListEnter);
  // Focus and selection share one handler here, so a single call brings the buttons up to date for
  // both.
  connect(ItemFileList, &TMergeList::FocusEntered, this, &TForm_Merge::ItemFileListClick);
  // Changes made by code raise the same signal as a click; the flag keeps them from running the
  // handler halfway through an update.
  connect(FileList, &QListWidget::itemSelectionChanged, this, [this] {
    if (!FUpdating) FileListClick();
  });
  connect(ItemList, &QListWidget::itemSelectionChanged, this, [this] {
    if (!FUpdating) ItemListClick();
  });
  connect(ItemFileList, &QListWidget::itemSelectionChanged, this, [this] {
    if (!FUpdating) ItemFileListClick();
  });
  connect(ItemList, &QListWidget::itemDoubleClicked, this, [this] { StartRename(); });
  for (TMergeList* list : {FileList, ItemList, ItemFileList})
    connect(list, &TMergeList::EntriesDropped, this,
            [this, list](TMergeList* source, int onRow, bool below) { EntriesDropped(source, list, onRow, below); });
}

// ---- filling and reading back ------------------------------------------------------------------------------

void TForm_Merge::ClearLists() {
  if (Renaming()) {
    // With row -1 EndRename finds no item and discards the typed text. This happens before the
    // lists are emptied, while the edit still belongs to a valid entry.
    FRenameRow = -1;
    EndRename();
  }
  FUpdating = true;
  FileList->clear();
  ItemList->clear();
  ItemFileList->clear();
  FUpdating = false;
  MergeGroupFiles.clear();
  MergeGroupIds.clear();
  FCurrentItem = -1;
}

void TForm_Merge::AddSingleFile(const QString& path, int taskId) {
  FUpdating = true;
  FileList->AppendEntry(path, taskId);
  FUpdating = false;
}

void TForm_Merge::AddMergedItem(const QString& name, int taskId, const QStringList& files,
                                const QList<int>& fileIds) {
  FUpdating = true;
  ItemList->AppendEntry(name, taskId);
  FUpdating = false;
  // One entry per merged item, so that entry k always belongs to the k-th item of the list.
  MergeGroupFiles.append(files);
  // fileIds may be shorter than files; the places that read them use 0 for a missing id.
  MergeGroupIds.append(fileIds);
}

std::vector<TMergeFile> TForm_Merge::SingleFiles() const {
  std::vector<TMergeFile> files;
  for (int row = 0; row < FileList->count(); ++row) files.push_back({FileList->item(row)->text(), FileList->IdAt(row)});
  return files;
}

// Takes the files from the stored groups, not from ItemFileList, so an edit that was not stored
// would be missing from the result.
std::vector<TMergedItem> TForm_Merge::MergedItems() const {
  std::vector<TMergedItem> items;
  for (int row = 0; row < ItemList->count(); ++row) {
    TMergedItem item;
    item.Name = ItemList->item(row)->text();
    item.TaskID = ItemList->IdAt(row);
    if (row < MergeGroupFiles.size()) {
      item.Files = MergeGroupFiles[row];
      item.FileIds = MergeGroupIds[row];
    }
    items.push_back(std::move(item));
  }
  return items;
}

// ---- the item on show --------------------------------------------------------------------------------------

void TForm_Merge::ShowItem(int row) {
  FUpdating = true;
  ItemFileList->clear();
  FCurrentItem = row >= 0 && row < MergeGroupFiles.size() ? row : -1;
  if (FCurrentItem >= 0) {
    const QStringList& files = MergeGroupFiles[FCurrentItem];
    const QList<int>& ids = MergeGroupIds[FCurrentItem];
    for (int k = 0; k < files.size(); ++k) ItemFileList->AppendEntry(files[k], k < ids.size() ? ids[k] : 0);
  }
  FUpdating = false;
}

// Has to follow every change the user makes to ItemFileList. Without a current item it does
// nothing.
void TForm_Merge::StoreCurrentItem() {
  if (FCurrentItem < 0 || FCurrentItem >= MergeGroupFiles.size()) return;
  MergeGroupFiles[FCurrentItem] = ItemFileList->Texts();
  MergeGroupIds[FCurrentItem] = ItemFileList->Ids();
}

// ---- merge and split ---------------------------------------------------------------------------------------

QString TForm_Merge::NextItemName() {
  const QStringList names = ItemList->Texts();
  QString name = MergedItemPrefix + QString::number(FNameCounter);
  while (names.contains(name)) name = MergedItemPrefix + QString::number(++FNameCounter);
  return name;
}

void TForm_Merge::button_mergeClick() {
  const QList<int> rows = FileList->SelectedRows();
  if (rows.size() >= 2) MergeRows(rows);
}

// Expects ascending rows of FileList. The new item is put together in ItemFileList, which
// afterwards already shows it.
void TForm_Merge::MergeRows(const QList<int>& rows) {
  FUpdating = true;
  // The view is about to be reused, so it must no longer count as the previous item's contents.
  FCurrentItem = -1;
  ItemFileList->clear();
  for (int row : rows) ItemFileList->AppendEntry(FileList->item(row)->text(), FileList->IdAt(row));
  // Removed from the bottom up, so the remaining row numbers stay right: of rows 1 and 3, taking 1
  // first would turn 3 into 2. takeItem gives up ownership, hence the delete.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) delete FileList->takeItem(*row);
  ItemList->AppendEntry(NextItemName(), FNewTaskId ? FNewTaskId() : 0);
  MergeGroupFiles.append(ItemFileList->Texts());
  MergeGroupIds.append(ItemFileList->Ids());
  ++FNameCounter;
  FUpdating = false;

  ItemList->setFocus();
  // Called directly as well, because setFocus raises no focus event when the list already has the
  // focus.
  ItemListEnter();
  // Set again because ItemListEnter has reset it. The new item is selected without running
  // ItemListClick, as its files are already on show; FCurrentItem and the button are therefore set
  // by hand below.
  FUpdating = true;
  ItemList->setCurrentRow(ItemList->count() - 1, QItemSelectionModel::ClearAndSelect);
  FUpdating = false;
  FCurrentItem = ItemList->count() - 1;
  SplitButton->setEnabled(true);
}

void TForm_Merge::button_splitClick() {
  const QList<int> selected = ItemList->SelectedRows();
  if (selected.isEmpty()) return;
  const int row = selected.front();
  // Removing the item can move the selection to a neighbour, which would otherwise be loaded in
  // the middle of the split.
  FUpdating = true;
  if (row < MergeGroupFiles.size()) {
    const QStringList& files = MergeGroupFiles[row];
    const QList<int>& ids = MergeGroupIds[row];
    // The files return to the end of the single files in their joining order.
    for (int k = 0; k < files.size(); ++k) FileList->AppendEntry(files[k], k < ids.size() ? ids[k] : 0);
    // Group and list entry go together. When row 0 of three is split, the old row 1 becomes row 0
    // in the groups and in the list alike.
    MergeGroupFiles.removeAt(row);
    MergeGroupIds.removeAt(row);
  }
  ItemFileList->clear();
  delete ItemList->takeItem(row);
  ItemList->clearSelection();
  // Later rows have moved up by one, so an old index could now point to a different item.
  FCurrentItem = -1;
  FUpdating = false;
  SplitButton->setEnabled(false);
}

// ---- files in and out of the current item -------------------------------------------------------------------

void TForm_Merge::MoveToItem(const QList<int>& rows, int at) {
  if (FCurrentItem < 0 || rows.isEmpty()) return;
  FUpdating = true;
  int insertAt = at < 0 || at > ItemFileList->count() ? ItemFileList->count() : at;
  for (int row : rows) ItemFileList->InsertEntry(insertAt++, FileList->item(row)->text(), FileList->IdAt(row));
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) delete FileList->takeItem(*row);
  FUpdating = false;
  StoreCurrentItem();
}

void TForm_Merge::YCLButton_1Click() {
  if (FCurrentItem < 0 || FileList->count() == 0) return;
  // Remembered so the selection stays in place and repeated clicks move one file after another.
  // With five files and the last one moved, old row 4 no longer exists and row 3 is selected.
  const int oldRow = FileList->currentRow();
  MoveToItem(FileList->SelectedRows(), -1);
  if (FileList->count() == 0) {
    FileList->clearSelection();
    AddToItemButton->setEnabled(false);
    MergeButton->setEnabled(false);
    return;
  }
  const int row = oldRow >= 0 && oldRow < FileList->count() ? oldRow : FileList->count() - 1;
  FileList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Also serves a drop from ItemFileList onto FileList, so the limit of two remaining files holds
// for both ways.
void TForm_Merge::YCLButton2Click() {
  if (FCurrentItem < 0) return;
  const QList<int> rows = ItemFileList->SelectedRows();
  // A merged item keeps at least two files.
  if (rows.isEmpty() || ItemFileList->count() - rows.size() < 2) return;
  FUpdating = true;
  for (int row : rows) FileList->AppendEntry(ItemFileList->item(row)->text(), ItemFileList->IdAt(row));
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) delete ItemFileList->takeItem(*row);
  // The files just returned are not left selected, because the user is still working in the other
  // list.
  FileList->clearSelection();
  FUpdating = false;
  StoreCurrentItem();
  if (ItemFileList->count() < 3) RemoveFromItemButton->setEnabled(false);
  // Selecting a row raises the signal that refreshes the buttons. When a selection is already
  // there, no signal comes and the handler is called directly.
  if (ItemFileList->SelectedRows().isEmpty())
    ItemFileList->setCurrentRow(ItemFileList->count() - 1, QItemSelectionModel::ClearAndSelect);
  else
    ItemFileListClick();
}

// ---- joining order -----------------------------------------------------------------------------------------

void TForm_Merge::Button_upClick() {
  const QList<int> rows = ItemFileList->SelectedRows();
  if (rows.size() == 1 && rows.front() > 0) MoveItemFile(rows.front(), rows.front() - 1);
}

void TForm_Merge::button_downClick() {
  const QList<int> rows = ItemFileList->SelectedRows();
  if (rows.size() == 1 && rows.front() < ItemFileList->count() - 1) MoveItemFile(rows.front(), rows.front() + 1);
}

// "to" is the row the file has after the move. With A, B, C, moving 0 to 2 takes A out, leaving B,
// C, and inserts it at 2, which gives B, C, A.
void TForm_Merge::MoveItemFile(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= ItemFileList->count() || to >= ItemFileList->count()) return;
  FUpdating = true;
  QListWidgetItem* file = ItemFileList->takeItem(from);
  ItemFileList->insertItem(to, file);
  ItemFileList->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
  FUpdating = false;
  StoreCurrentItem();
  // The selection signal was held back above, so the buttons are refreshed here: a file that
  // reached the top can no longer go up.
  UpdateMoveButtons();
}

void TForm_Merge::UpdateMoveButtons() {
  const QList<int> rows = ItemFileList->SelectedRows();
  // No selection gives -1, which fails both tests below and turns both buttons off.
  const int i = rows.size() == 1 ? rows.front() : -1;
  UpButton->setEnabled(i > 0);
  DownButton->setEnabled(i >= 0 && i < ItemFileList->count() - 1);
}

// ---- renaming ----------------------------------------------------------------------------------------------

bool TForm_Merge::Renaming() const { return RenameEdit->isVisible(); }

void TForm_Merge::StartRename() {
  const QList<int> rows = ItemList->SelectedRows();
  if (rows.isEmpty()) return;
  // The row is remembered because the selection may change before the edit is finished.
  FRenameRow = rows.front();
  QListWidgetItem* item = ItemList->item(FRenameRow);
  const QRect place = ItemList->visualItemRect(item);
  RenameEdit->setGeometry(place.left(), place.top(), ItemList->viewport()->width() - 3, place.height() - 2);
  RenameEdit->setText(item->text());
  RenameEdit->selectAll();
  RenameEdit->show();
  RenameEdit->setFocus();
}

void TForm_Merge::EndRename() {
  // Asks about the edit's own state rather than its visibility on screen, so a rename also ends
  // properly while the dialog itself is not visible.
  if (RenameEdit->isHidden()) return;
  // Copied and reset before the edit is hidden, since hiding can re-enter this method. Row -1, set
  // by Escape or ClearLists, matches no item and leaves the name unchanged.
  const int row = FRenameRow;
  FRenameRow = -1;
  // Hidden first: hiding moves the focus away, which comes back here.
  RenameEdit->hide();
  // The name as typed, empty or not.
  if (QListWidgetItem* item = ItemList->item(row)) item->setText(RenameEdit->text());
}

bool TForm_Merge::eventFilter(QObject* watched, QEvent* event) {
  if (watched == RenameEdit) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Must precede setFocus: the focus loss it causes already runs EndRename, and the direct
      // call further down then finds the edit hidden.
      if (key == Qt::Key_Escape) FRenameRow = -1;  // the name stays as it was
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down ||
          key == Qt::Key_Escape) {
        ItemList->setFocus();
        EndRename();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Not swallowed: the event goes on to the edit, which needs it for its own state.
      EndRename();
    }
  } else if (watched == ItemList && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
      StartRename();
      // Keeps Enter from reaching the dialog, where it would press the default OK button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TForm_Merge::done(int result) {
  // A name being typed when the dialog closes counts, as it would once the edit lost the focus.
  EndRename();
  QDialog::done(result);
}

// ---- button states -----------------------------------------------------------------------------------------

void TForm_Merge::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The selection handlers do not run while the lists are being filled, so the button states are
  // worked out here.
  FormActivate();
}

void TForm_Merge::FormActivate() {
  MergeButton->setEnabled(FileList->SelectedRows().size() >= 2);
  SplitButton->setEnabled(!ItemList->SelectedRows().isEmpty());
  UpButton->setEnabled(false);
  DownButton->setEnabled(false);
  // A filled ItemFileList is taken as the sign that an item is on show to receive files.
  AddToItemButton->setEnabled(ItemFileList->count() > 0 && FileList->count() > 0);
  RemoveFromItemButton->setEnabled(ItemFileList->count() >= 3);
}

// Only the list being worked in keeps its selection. ItemFileList keeps its entries and
// FCurrentItem its value, so the item on show remains the target for added files.
void TForm_Merge::FileListEnter() {
  FUpdating = true;
  ItemList->clearSelection();
  ItemFileList->clearSelection();
  FUpdating = false;
  MergeButton->setEnabled(FileList->SelectedRows().size() >= 2);
  SplitButton->setEnabled(false);
  UpButton->setEnabled(false);
  DownButton->setEnabled(false);
  AddToItemButton->setEnabled(ItemFileList->count() > 0 && FileList->count() > 0 && FileList->currentItem());
  RemoveFromItemButton->setEnabled(false);
}

void TForm_Merge::FileListClick() {
  const int selected = static_cast<int>(FileList->SelectedRows().size());
  MergeButton->setEnabled(selected >= 2);
  AddToItemButton->setEnabled(selected >= 1 && ItemFileList->count() > 0);
}

// Leaves the selection of ItemList alone, so the chosen item can be split; merging and moving
// files need a selection in another list and are turned off.
void TForm_Merge::ItemListEnter() {
  FUpdating = true;
  FileList->clearSelection();
  ItemFileList->clearSelection();
  FUpdating = false;
  MergeButton->setEnabled(false);
  SplitButton->setEnabled(!ItemList->SelectedRows().isEmpty());
  UpButton->setEnabled(false);
  DownButton->setEnabled(false);
  AddToItemButton->setEnabled(false);
  RemoveFromItemButton->setEnabled(false);
}

void TForm_Merge::ItemListClick() {
  const QList<int> rows = ItemList->SelectedRows();
  SplitButton->setEnabled(!rows.isEmpty());
  // An empty selection leaves the last item on show, so its files can still be worked on from the
  // other lists.
  if (!rows.isEmpty()) ShowItem(rows.front());
}

void TForm_Merge::ItemFileListClick() {
  // Clearing the other lists must not run their handlers, which would set the buttons for the
  // wrong list.
  FUpdating = true;
  FileList->clearSelection();
  ItemList->clearSelection();
  FUpdating = false;
  MergeButton->setEnabled(false);
  SplitButton->setEnabled(false);
  AddToItemButton->setEnabled(false);
  UpdateMoveButtons();
  // Three files are the least from which one can be taken while two remain.
  RemoveFromItemButton->setEnabled(!ItemFileList->SelectedRows().isEmpty() && ItemFileList->count() >= 3);
}

// ---- dragging between the lists ----------------------------------------------------------------------------

void TForm_Merge::EntriesDropped(TMergeList* source, TMergeList* target, int onRow, bool below) {
  // A drop can remove or add merged items, and the rename remembers its item only by row.
  EndRename();
  // Where a dropped file goes in a list: before the entry it was dropped on, or after it when dropped on its
  // lower half; at the end when dropped below the entries.
  const int insertAt = onRow < 0 ? -1 : onRow + (below ? 1 : 0);
  if (source == FileList) {
    // Read before any focus change, because entering another list clears this selection.
    const QList<int> rows = FileList->SelectedRows();
    if (rows.isEmpty()) return;
    if (target == ItemList && onRow >= 0) {
      // Onto a merged item: it is shown and gets the files.
      ItemList->setFocus();
      ItemList->setCurrentRow(onRow, QItemSelectionModel::ClearAndSelect);
      ItemListEnter();
      // Repeated directly because an item that was already selected raises no selection signal.
      ShowItem(onRow);
      MoveToItem(rows, -1);
    } else if (target == ItemList) {
      // Dropped on the free area, the files form a new item, under the same minimum of two as the
      // Merge button.
      if (rows.size() >= 2) MergeRows(rows);
    } else if (target == ItemFileList && FCurrentItem >= 0) {
      // Worked out before the move makes the list longer: a drop at the end of three entries puts
      // the first file in row 3.
      const int first = insertAt < 0 ? ItemFileList->count() : insertAt;
      MoveToItem(rows, insertAt);
      ItemFileList->setFocus();
      FUpdating = true;
      ItemFileList->setCurrentRow(first, QItemSelectionModel::ClearAndSelect);
      FUpdating = false;
      ItemFileListClick();
    }
    return;
  }
  if (source == ItemFileList) {
    if (target == FileList) {
      // The exact drop position is not used; the file goes to the end of the single files.
      YCLButton2Click();
    } else if (target == ItemFileList) {
      const QList<int> rows = ItemFileList->SelectedRows();
      if (rows.size() != 1) return;
      const int from = rows.front();
      // Taking the file out shifts the rows after it up by one. In A, B, C, D, dropping A on the
      // lower half of C gives insertAt 3 and so row 2: B, C, A, D. Dropping D on the upper half of
      // B keeps row 1: A, D, B, C.
      const int to = insertAt < 0 ? ItemFileList->count() - 1 : (insertAt > from ? insertAt - 1 : insertAt);
      MoveItemFile(from, to);
    }
    return;
  }
  // Dragging a merged item back to the single files splits it; its drop on either of the other
  // lists changes nothing.
  if (source == ItemList && target == FileList) button_splitClick();
}
