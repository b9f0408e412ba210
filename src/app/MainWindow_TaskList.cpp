// The task list: adding files and folders (each file examined with the window's probe), the selection and
// what it loads, check boxes, removing and clearing, and the enabling of the window's controls.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "ffbind/FFLogger.h"
#include "player/Player.h"
#include "widgets/PlayerVideoWidget.h"
#include "model/ConversionRun.h"
#include "model/TextValues.h"
#include "probe/AVProbe.h"
#include "widgets/MessageBoxes.h"

namespace {

// "Add Folder" takes an entry whose extension (with its point, lower case) occurs anywhere in this text.
constexpr const char* FolderExtensions =
    "*.avi*.avm*.avs|*.mpg*.mpeg*.m1v*.mp2*.dat|*.wmv*.wm*.asf|*.vob|*.dvr-ms|*.rm*.rmvb|*.flv|*.mov|*.mp4*.3gp*."
    "mkv*.ogm*.ts*.tp*.ifo*.nsv*.mp3*.aac*.wav*.wma*.cda*.flac*.m4a*.mid*.mka*.mp2*.mpa*.mpc*.ape*.ofr*.ogg*.ra*."
    "wv*.tta*.ac3*.dts";

constexpr const char* AudioPatterns =
    "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;"
    "*.AC3;*.DTS";
constexpr const char* VideoPatterns =
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;"
    "*.TS;*.TP;*.IFO;*.NSV";

// One filter of the open dialog: the name as shown, and the patterns. The dialog matches the patterns in
// both cases, so "*.MP3" also takes "song.mp3" on a file system that tells the cases apart.
QString Filter(const QString& name, const QString& patterns) {
  QStringList both;
  for (const QString& p : patterns.split(';', Qt::SkipEmptyParts)) {
    both << p.toLower();
    if (p.toUpper() != p.toLower()) both << p.toUpper();
  }
  both.removeDuplicates();
  return name + " (" + both.join(' ') + ")";
}

QStringList AddFilesFilters() {
  const QString audio = AudioPatterns;
  const QString video = VideoPatterns;
  return {
      Filter("AVI *.avi;*.avm;*.avs", "*.avi;*.avm;*.avs"),
      Filter("MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT", "*.mpg;*.mpeg;*.m1v;*.mp2;*.DAT"),
      Filter("Windows Media *.wmv;*.wm;*.asf", "*.wmv;*.wm;*.asf"),
      Filter("DVD *.vob", "*.vob"),
      Filter("MicroSoft TV *.dvr-ms", "*.dvr-ms"),
      Filter("RealMedia *.rm;*.rmvb", "*.rm;*.rmvb"),
      Filter("Flash Video *.flv;*.swf", "*.flv;*.swf"),
      Filter("QuickTime *.mov", "*.mov"),
      Filter("Other Video Media *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv",
             "*.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv"),
      Filter("All Audio Media  " + audio, audio),
      Filter("All Video Media  " + video, video),
      Filter("All Media", video + ";" + audio),
  };
}

// While files are added the window handles its events before every file (it can be moved, clicked, closed)
// but paints at most ten times a second: one repaint of the window costs several times the examination of one
// file, so painting after every file would make adding many files several times slower. What needs painting
// is collected meanwhile and painted at the next turn.
class TAddingEvents : public QObject {
public:
  // beforePaint runs before each turn that paints (the window shows the newest task selected).
  TAddingEvents(QWidget* window, std::function<void()> beforePaint)
      : FWindow(window), FBeforePaint(std::move(beforePaint)) {
    FWindow->installEventFilter(this);
    FSincePaint.start();
  }
  ~TAddingEvents() override {
    FWindow->removeEventFilter(this);
    if (FHeldBack) QCoreApplication::postEvent(FWindow, new QEvent(QEvent::UpdateRequest));
  }

  void Process() {
    if (FSincePaint.elapsed() >= 100) {
      FPaint = true;
      FBeforePaint();
      if (FHeldBack) QCoreApplication::postEvent(FWindow, new QEvent(QEvent::UpdateRequest));
      FHeldBack = false;
    }
    QCoreApplication::processEvents();
    if (FPaint) {
      FPaint = false;
      FSincePaint.restart();
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && event->type() == QEvent::UpdateRequest && !FPaint) {
      FHeldBack = true;
      return true;
    }
    return false;
  }

private:
  QWidget* FWindow;
  std::function<void()> FBeforePaint;
  QElapsedTimer FSincePaint;
  bool FPaint = false;
  bool FHeldBack = false;
};

}  // namespace

// ---- adding ------------------------------------------------------------------------------------------------

void TForm1::YCLButton_addClick() {
  if (FAdding) return;
  QFileDialog dialog(this, "Add Files");
  dialog.setObjectName("OpenDialog1");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(AddFilesFilters());
  dialog.selectNameFilter(AddFilesFilters().last());
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted) return;
  AddFiles(dialog.selectedFiles());
}

int TForm1::AddFiles(const QStringList& files) {
  if (files.isEmpty() || FClosing) return 0;
  if (FAdding) {
    // Dropped while other files are being added: they follow.
    FPendingAdds += files;
    return 0;
  }
  int added = ExamineFiles(files, true);
  if (!FPendingAdds.isEmpty() && !FClosing) {
    const QStringList pending = FPendingAdds;
    FPendingAdds.clear();
    added += AddFiles(pending);
  }
  return added;
}

int TForm1::ExamineFiles(const QStringList& files, bool loadLast) {
  FAdding = true;
  int added = 0;
  {
    TBusyCursor busy;
    SuppressChange = true;
    SetAddEnabled(false);
    TAddingEvents events(this, [this] { SelectNewestTask(); });
    for (int i = 0; i < files.size(); ++i) {
      events.Process();
      if (FClosing) break;
      // The last new task is selected with the change handler listening, so it is loaded for preview.
      const bool last = loadLast && i == files.size() - 1;
      if (last) SuppressChange = false;
      if (ExamineFile(files[i], last)) ++added;
    }
    SelectNewestTask();
    SuppressChange = false;
    SetAddEnabled(true);
  }
  TaskTree->setFocus();
  FAdding = false;
  return added;
}

void TForm1::SelectNewestTask() {
  if (!FNewestTask) return;
  SelectOnly(FNewestTask);
  FNewestTask = nullptr;
}

void TForm1::N34531Click() {
  if (FAdding) return;
  const QString folder = QFileDialog::getExistingDirectory(this, "Please Select Folder...", OutputFolderEdit->text());
  if (folder.isEmpty()) return;
  AddFolder(folder);
}

QStringList TForm1::MediaFilesInFolder(const QString& folder) {
  QStringList files;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.fileName().startsWith('.') || entry.isDir()) continue;
    const QString suffix = entry.suffix();
    if (suffix.isEmpty()) continue;  // a name without extension is never taken
    if (ContainsText(FolderExtensions, LowerCase(("." + suffix).toStdString()))) files << entry.filePath();
  }
  return files;
}

int TForm1::AddFolder(const QString& folder) {
  if (folder.isEmpty() || FAdding || FClosing) return 0;
  const int added = ExamineFiles(MediaFilesInFolder(folder), false);
  // The last task added is selected: now it is loaded for preview.
  if (added > 0 && !FClosing) Tree1Change();
  return added;
}

bool TForm1::ExamineFile(const QString& path, bool selectNow) {
  const std::string file = path.toStdString();
  bool opened = false;
  try {
    opened = FileProbe->OpenFile(file);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "%s", e.what());
  }
  if (!opened) {
    // Not added, and not reported: the reason goes to the hidden log only.
    const std::string reason = FileProbe->LastError().empty() ? file : FileProbe->LastError();
    HiddenLog->appendPlainText(QString::fromStdString(reason));
    Logger().LogFormat(this, llInfo, "not added: %s: %s", file.c_str(), reason.c_str());
    FileProbe->CloseFile();
    return false;
  }

  ShowLogoPanel(false);
  TTree task = NewSourceTask(TaskIdCounter++, file);
  const std::string info = ReadSourceFacts(*FileProbe, task);
  const std::size_t d = info.find("Duration:");
  if (d != std::string::npos) PreviewDurationLabel->setText(QString::fromStdString(CutOnLine(info, d + 10, 12)));

  TTaskNode* node = TreeModel->AppendTask(std::move(task));
  if (selectNow) {
    FNewestTask = nullptr;
    SelectOnly(node);
    ApplyProfile(CurrentProfile);
  } else {
    // Adding many files: the new task, which would be the only one selected, takes the profile at once, but
    // the selection follows only when the window paints. Every change of the selection makes the list lay out
    // all its rows again, which would make adding slower with every file already listed.
    SuppressChange = true;
    ApplyProfileTo(CurrentProfile, {node});
    FNewestTask = node;
  }
  FileProbe->CloseFile();
  return true;
}

// ---- selection -----------------------------------------------------------------------------------------------

std::vector<TTaskNode*> TForm1::SelectedNodes() const {
  std::set<const TTaskNode*> selected;
  for (const QModelIndex& index : TaskTree->selectionModel()->selectedRows(0)) selected.insert(TreeModel->Node(index));
  std::vector<TTaskNode*> nodes;
  if (selected.empty()) return nodes;
  for (TTaskNode* node : TreeModel->NodesInTreeOrder())
    if (selected.count(node)) nodes.push_back(node);
  return nodes;
}

TTaskNode* TForm1::FirstSelectedNode() const {
  const std::vector<TTaskNode*> nodes = SelectedNodes();
  return nodes.empty() ? nullptr : nodes.front();
}

TTaskNode* TForm1::SelectedTask() const {
  TTaskNode* node = FirstSelectedNode();
  return node ? node->Task() : nullptr;
}

void TForm1::SelectOnly(const TTaskNode* node) {
  QItemSelectionModel* selection = TaskTree->selectionModel();
  if (!node) {
    selection->clearSelection();
    return;
  }
  const QModelIndex index = TreeModel->IndexOf(node);
  const auto command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  // A line under an edit node may be selected but does not take the focus.
  if (node->Level() < 2)
    selection->setCurrentIndex(index, command);
  else
    selection->select(index, command);
  TaskTree->scrollTo(index);
}

void TForm1::RepaintTree() { TaskTree->viewport()->update(); }

void TForm1::Tree1Change() {
  if (SuppressChange) return;
  const std::vector<TTaskNode*> selected = SelectedNodes();
  if (selected.empty()) {
    EmptySettingBoxes();
    return;
  }
  if (selected.size() > 1) return;

  TTaskNode* node = selected.front();
  TTaskNode* task = node->Task();
  SuppressChange = true;
  // The file to preview: a merge group shows its first member, a member itself, anything else its task.
  QString previewFile = QString::fromStdString(task->Data.SourceFile);
  if (node->IsMemberNode())
    previewFile = QString::fromStdString(node->Data.SourceFile);
  else if (node == task && task->Data.IsMerge && !task->Children.empty())
    previewFile = QString::fromStdString(task->Children.front()->Data.SourceFile);
  try {
    TBusyCursor busy;
    if (previewFile != PreviewFile) {
      QString total = "00:00:00.000";
      if (FileProbe->OpenFile(previewFile.toStdString())) {
        const std::string info = FileProbe->GetFormatInfoText();
        const std::size_t d = info.find("Duration: ");
        if (d != std::string::npos) total = QString::fromStdString(CutOnLine(info, d + 10, 12));
      } else {
        FileProbe->CloseFile();
      }
      PreviewDurationLabel->setText(total);
      PreviewFileChanged();
    }
    PreviewFile = previewFile;
    PreviewPanel->show();
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "preview: %s", e.what());
    SuppressChange = false;
    return;
  }
  if (task->Data.ProfileIndex == -1)
    EmptySettingBoxes();
  else
    FillSettingBoxes(task->Data);
  SuppressChange = false;
}

void TForm1::Tree1Click() {
  const bool any = !SelectedNodes().empty();
  SetRemoveEnabled(any);
  ProfileButton->setEnabled(any);
  if (any) SetMergeEnabled(true);
  if (!any) UpdateClipEnabled(false);
}

void TForm1::SelectAll1Click() { TaskTree->selectAll(); }

// ---- check boxes -------------------------------------------------------------------------------------------

void TForm1::NodeChecked(TTaskNode* node) {
  if (node->IsEditNode()) {
    TTree& task = node->Task()->Data;
    const bool on = node->Check != Qt::Unchecked;
    if (node->Data.Caption == EffectNodeCaption) task.EffectOn = on;
    if (node->Data.Caption == ClipNodeCaption) task.ClipOn = on;
    if (node->Data.Caption == CropNodeCaption) task.CropOn = on;
  }
  RepaintTree();
}

void TForm1::CheckAll1Click() {
  TreeModel->SetAllTaskChecks(Qt::Checked);
  RepaintTree();
}

void TForm1::UncheckAll1Click() {
  TreeModel->SetAllTaskChecks(Qt::Unchecked);
  RepaintTree();
}

// ---- removing ------------------------------------------------------------------------------------------------

void TForm1::YCLButton_removeClick() {
  const std::vector<TTaskNode*> selected = SelectedNodes();
  // A merge group keeps at least two members: a removal that would leave one of them fewer removes nothing
  // at all (a group that is removed itself takes its members with it). This is decided before anything
  // changes, so an edit node selected with it keeps its effect switched on.
  const std::set<const TTaskNode*> selectedSet(selected.begin(), selected.end());
  std::map<const TTaskNode*, int> membersLeft;
  for (const TTaskNode* node : selected) {
    if (!node->IsMemberNode() || selectedSet.count(node->Parent) || membersLeft.count(node->Parent)) continue;
    const auto& siblings = node->Parent->Children;
    membersLeft[node->Parent] =
        static_cast<int>(std::count_if(siblings.begin(), siblings.end(), [](const auto& c) { return c->IsMemberNode(); }));
  }
  for (const TTaskNode* node : selected)
    if (node->IsMemberNode() && !selectedSet.count(node->Parent) && --membersLeft[node->Parent] < 2) return;

  QItemSelectionModel* selection = TaskTree->selectionModel();
  std::set<const TTaskNode*> removing;
  for (TTaskNode* node : selected) {
    if (node == FNewestTask) FNewestTask = nullptr;  // removed while files are being added
    if (node->Level() >= 2) {
      selection->select(TreeModel->IndexOf(node), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
      continue;
    }
    if (node->IsEditNode()) {
      TTree& task = node->Task()->Data;
      if (node->Data.Caption == EffectNodeCaption) task.EffectOn = false;
      if (node->Data.Caption == ClipNodeCaption) task.ClipOn = false;
      if (node->Data.Caption == CropNodeCaption) task.CropOn = false;
    }
    removing.insert(node);
  }
  // A node whose parent goes too goes with it: only the top-most ones are removed (decided before anything
  // is deleted, since removing a node deletes its children).
  std::vector<TTaskNode*> topMost;
  for (TTaskNode* node : selected) {
    if (!removing.count(node)) continue;
    bool underRemoved = false;
    for (const TTaskNode* up = node->Parent; up && !underRemoved; up = up->Parent) underRemoved = removing.count(up) > 0;
    if (!underRemoved) topMost.push_back(node);
  }
  FFPlayer->Stop(true);
  FRemoving = true;
  std::set<TTaskNode*> mergesLeft;  // merge tasks that lost members and stay
  for (TTaskNode* node : topMost)
    if (node->IsMemberNode()) mergesLeft.insert(node->Parent);
  for (TTaskNode* node : topMost) {
    mergesLeft.erase(node);
    TreeModel->RemoveNode(node);
  }
  FRemoving = false;
  for (TTaskNode* merge : mergesLeft) UpdateMergeTotals(merge);

  SelectOnly(TreeModel->LastNode());
  PreviewDurationLabel->setText("00:00:00.000");
  PreviewPositionLabel->setText("00:00:00.000");
  RepaintTree();
  if (TreeModel->TaskCount() == 0) SetMergeEnabled(false);
  if (SelectedNodes().empty()) {
    SetRemoveEnabled(false);
    ProfileButton->setEnabled(false);
    SuppressChange = true;
    EmptySettingBoxes();
    SuppressChange = false;
  }
}

void TForm1::Clear1Click() {
  FNewestTask = nullptr;
  FRemoving = true;
  TreeModel->Clear();
  FRemoving = false;
  PreviewStopAndDisable(true);
  PreviewPositionLabel->setText("00:00:00.000");
  ShowLogoPanel(true);
  Tree1Change();
  RepaintTree();
}

// ---- enabling ------------------------------------------------------------------------------------------------

void TForm1::Tree1AfterPaint() {
  if (FClosing) return;
  try {
    const bool anyTask = TreeModel->TaskCount() > 0;
    for (QAction* a : {ClearAction, SelectAllAction, CheckAllAction, PopupCheckAllAction, UncheckAllAction,
                       PopupUncheckAllAction})
      a->setEnabled(anyTask);
    const bool anySelected = TaskTree->selectionModel()->hasSelection();
    if (!anySelected) {
      PreviewFile.clear();
      PreviewStopAndDisable(false);
    }
    SetRemoveEnabled(anySelected);
    ProfileButton->setEnabled(anySelected);
    AddProfileAction->setEnabled(anySelected);
    // Merge stays on once something was selected, until the list is empty.
    if (anySelected || !anyTask) SetMergeEnabled(anySelected);
    EnablePictureEditControls(anySelected);
    UpdateClipEnabled(anySelected);
    if (InformationAction) InformationAction->setEnabled(anySelected);
    bool ready = false;
    for (int row = 0; row < TreeModel->TaskCount() && !ready; ++row) {
      const TTaskNode* task = TreeModel->TaskAt(row);
      ready = task->Check == Qt::Checked && task->Data.State == StateReady;
    }
    RunButton->setEnabled(ready);
  } catch (...) {
    // Enabling must never break painting.
  }
}

void TForm1::SetRemoveEnabled(bool enabled) {
  RemoveButton->setEnabled(enabled);
  RemoveAction->setEnabled(enabled);
}

void TForm1::SetAddEnabled(bool enabled) {
  AddButton->setEnabled(enabled);
  LogoAddButton->setEnabled(enabled);
  AddFilesAction->setEnabled(enabled);
  AddFolderAction->setEnabled(enabled);
}

void TForm1::Tree1GetPopupMenu(const QPoint& pos) {
  const bool onNode = TaskTree->indexAt(pos).isValid();
  PopupChangeProfileAction->setEnabled(onNode);
  PopupRemoveAction->setEnabled(onNode);
  const TTaskNode* node = onNode ? TreeModel->Node(TaskTree->indexAt(pos)) : nullptr;
  PopupAddEffectAction->setEnabled(node && TakesPictureEdits(node));
  PopupAddCropAction->setEnabled(node && TakesPictureEdits(node));
  PopupClipAction->setEnabled(node && !node->Task()->Data.IsMerge);
  // A merge group is no one file to describe.
  PopupInformationAction->setEnabled(node && !node->Task()->Data.IsMerge);
  for (QAction* a : {PopupClearAction, PopupCheckAllAction, PopupUncheckAllAction}) a->setEnabled(true);
  TreePopupMenu->popup(TaskTree->viewport()->mapToGlobal(pos));
}

// ---- edit nodes -----------------------------------------------------------------------------------------------

void TForm1::ShowEditNode(TTaskNode* task, const char* caption, const std::vector<std::string>& lines) {
  TTaskNode* node = TreeModel->ReplaceEditNode(task, caption, lines);
  SelectOnly(node);
  TaskTree->expand(TreeModel->IndexOf(node));
  RepaintTree();
}

// ---- the logo panel ------------------------------------------------------------------------------------------

void TForm1::PlaceLogoPanel() {
  const QWidget* viewport = TaskTree->viewport();
  LogoPanel->adjustSize();
  LogoPanel->move(std::max(0, (viewport->width() - LogoPanel->width()) / 2),
                  std::max(0, (viewport->height() - LogoPanel->height()) / 2));
}

void TForm1::ShowLogoPanel(bool show) {
  if (show) PlaceLogoPanel();
  LogoPanel->setVisible(show);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TaskTree->viewport() && event->type() == QEvent::Resize) PlaceLogoPanel();
  return QMainWindow::eventFilter(watched, event);
}
