// The media information of the current file ("Information" of the File menu and of the list's pop-up menu).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "dialogs/InfoDialog.h"
#include "probe/AVProbe.h"

// Shows the media information of one file. Both menu entries trigger Information1Click, which asks
// CurrentFile for the path behind the first selected node and beeps when there is none. The dialog
// is made here once and reused for each request.
void TForm1::BuildInformation() {
  Form_info = new TForm_info(*FileProbe, this);
  InformationAction = new QAction("Information", this);
  InformationAction->setObjectName("Information1");
  if (QMenu* file = menuBar()->findChild<QMenu*>("File1")) file->insertAction(PreferencesAction, InformationAction);
  TreePopupMenu->addSeparator();
  PopupInformationAction = TreePopupMenu->addAction("Information");
  PopupInformationAction->setObjectName("Information2");
  InformationAction->setEnabled(false);
  for (QAction* a : {InformationAction, PopupInformationAction})
    connect(a, &QAction::triggered, this, &TForm1::Information1Click);
}

QString TForm1::CurrentFile() const {
  const TTaskNode* node = FirstSelectedNode();
  if (!node) return {};
  // A member row stands for its own file, not for its merge task.
  if (node->IsMemberNode()) return QString::fromStdString(node->Data.SourceFile);
  const TTaskNode* task = node->Task();
  // A merge task's SourceFile holds the merged item's name, so the first member is taken instead;
  // without children, that name is returned.
  if (task->Data.IsMerge && !task->Children.empty()) return QString::fromStdString(task->Children.front()->Data.SourceFile);
  return QString::fromStdString(task->Data.SourceFile);
}

void TForm1::Information1Click() {
  const QString file = CurrentFile();
  if (file.isEmpty()) {
    QApplication::beep();
    return;
  }
  Form_info->ShowFile(file);
}
