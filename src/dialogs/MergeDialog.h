#pragma once
// "Merge" (TForm_Merge): the user groups files of the task list into merged items, each of which the main
// window turns into one task that joins its files into one output. The dialog only edits three lists, which
// the main window fills before showing it and reads back after OK:
//   ListBox1  the files that are in no merged item (several can be selected);
//   ListBox2  the merged items, by name (one can be selected);
//   ListBox3  the files of the merged item on show (the current item), in joining order.
// Every entry carries the TaskID of the task or member it stands for beside its text. MergeGroupFiles and
// MergeGroupIds hold, for every merged item in the order of ListBox2, its files and their identifiers;
// ListBox3 shows a copy of the current item's entry and every change of it is written back.
//
// Besides the buttons, files are moved by dragging them between the lists, each drop doing what the button
// for it does and under the same rules: files from the left list onto a merged item (or onto the item's file
// list) are added to it, onto the free part of the item list they make a new item; files of an item dropped
// on the left list leave it (an item keeps at least two files); a merged item dropped on the left list is
// split; a file dropped inside the item's file list moves there.
#include <functional>
#include <vector>

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMimeData;
class QPushButton;
class QToolButton;

// A file of the lists: its path and the TaskID of the task (or merge member) it came from.
struct TMergeFile {
  QString Path;
  int TaskID = 0;
};

// A merged item: its name, its identifier, and its files with their identifiers in joining order.
struct TMergedItem {
  QString Name;
  int TaskID = 0;
  QStringList Files;
  QList<int> FileIds;
};

// One of the dialog's lists: the shown text of each entry with its identifier, and the dragging of entries to
// the dialog's other lists.
class TMergeList : public QListWidget {
  Q_OBJECT
public:
  TMergeList(const char* name, QAbstractItemView::SelectionMode mode, QWidget* parent);

  void AppendEntry(const QString& text, int id);
  void InsertEntry(int row, const QString& text, int id);
  // The hidden identifier beside the entry at row.
  int IdAt(int row) const;
  QStringList Texts() const;
  QList<int> Ids() const;
  // The selected rows, in list order.
  QList<int> SelectedRows() const;
  void SetIcon(const QIcon& icon) { FIcon = icon; }

  // What a drag out of this list carries: the list it comes from (its selected entries are the dragged ones).
  QMimeData* DragData() const;
  // The list a drag's data came from, when it is one of owner's lists; null otherwise.
  static TMergeList* SourceOf(const QMimeData* data, const QWidget* owner);

signals:
  void FocusEntered();
  // Entries of source were dropped here: on the entry at onRow (-1: on no entry), in its lower half when below.
  void EntriesDropped(TMergeList* source, int onRow, bool below);

protected:
  void focusInEvent(QFocusEvent* event) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  Qt::DropActions supportedDropActions() const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // A drag from one of the dialog's own lists is taken (as a move); any other is refused.
  void AcceptOwnDrag(QDragMoveEvent* event) const;

  QIcon FIcon;
};

class TForm_Merge : public QDialog {
  Q_OBJECT
public:
  // newTaskId gives the identifier of each new merged item (the task list's counter, which then advances).
  explicit TForm_Merge(std::function<int()> newTaskId, QWidget* parent = nullptr);
  ~TForm_Merge() override;

  // ---- filling and reading back ---------------------------------------------------------------------------
  // Empties every list; no merged item is current.
  void ClearLists();
  void AddSingleFile(const QString& path, int taskId);
  // A merged item with its files in joining order.
  void AddMergedItem(const QString& name, int taskId, const QStringList& files, const QList<int>& fileIds);
  // The files that are in no merged item, in the order of the left list.
  std::vector<TMergeFile> SingleFiles() const;
  // The merged items in the order of their list, with their files.
  std::vector<TMergedItem> MergedItems() const;

  // Per merged item (in the order of ListBox2): its files, and their identifiers.
  QList<QStringList> MergeGroupFiles;
  QList<QList<int>> MergeGroupIds;
  // The item whose files ListBox3 shows; -1 none.
  int CurrentItem() const { return FCurrentItem; }
  // The number the next new merged item is named with ("Merged Item " + n), set to 1 when the dialog is made.
  int NameCounter() const { return FNameCounter; }

  // ---- controls ---------------------------------------------------------------------------------------------
  TMergeList* FileList = nullptr;       // ListBox1
  TMergeList* ItemList = nullptr;       // ListBox2
  TMergeList* ItemFileList = nullptr;   // ListBox3
  QPushButton* MergeButton = nullptr;   // "Merge"
  QPushButton* SplitButton = nullptr;   // "Split"
  QPushButton* UpButton = nullptr;      // "Move Up"
  QPushButton* DownButton = nullptr;    // "Move Down"
  QToolButton* AddToItemButton = nullptr;       // the picture button that adds files to the current item
  QToolButton* RemoveFromItemButton = nullptr;  // the picture button that takes files out of it
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QLineEdit* RenameEdit = nullptr;  // Edit1: shown over a merged item while it is renamed

  // ---- handlers -----------------------------------------------------------------------------------------------
  void button_mergeClick();
  void button_splitClick();
  void YCLButton_1Click();  // add to item
  void YCLButton2Click();   // remove from item
  void Button_upClick();
  void button_downClick();
  // Renaming the selected merged item in place: the edit over it, and its text taken as the name.
  void StartRename();
  void EndRename();
  bool Renaming() const;

  void FormActivate();
  // The button states when a list gets the focus or is clicked.
  void FileListEnter();
  void FileListClick();
  void ItemListEnter();
  void ItemListClick();
  void ItemFileListClick();

  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void ConnectSignals();
  // Shows the files of merged item row in ListBox3 (row -1: none) and makes it the current item.
  void ShowItem(int row);
  // Writes ListBox3 back into the current item's entry.
  void StoreCurrentItem();
  // Moves the given rows of ListBox1 into ListBox3 before row `at` (-1: at the end).
  void MoveToItem(const QList<int>& rows, int at);
  // Merges the given rows of ListBox1 into a new merged item.
  void MergeRows(const QList<int>& rows);
  // Moves the file at row `from` of ListBox3 to row `to`, the selection following it.
  void MoveItemFile(int from, int to);
  // Up and Down for the selected file of ListBox3.
  void UpdateMoveButtons();
  QString NextItemName();
  // What a drop of source's selected entries on target, on the entry at onRow (-1: none), does.
  void EntriesDropped(TMergeList* source, TMergeList* target, int onRow, bool below);

  std::function<int()> FNewTaskId;
  int FNameCounter = 1;
  int FCurrentItem = -1;
  int FRenameRow = -1;
  bool FUpdating = false;  // the lists are being changed by the dialog itself: their signals are not the user's
};
