/*
 * Builds the window and drives the removal from it. FormCreate must come first: it runs
 * StartUninstall and creates the objects that do the work. Showing the window then starts Timer1,
 * and its tick runs DoWork. The work stays on the window's thread and runs a nested event loop in
 * its pauses, so events arrive in the middle of it; FAbort, FWorking and FDone keep it from
 * starting twice.
 */
#include "UninstallWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "UninstallUi.h"

namespace {
// For display only; the removal itself works on the undecoded bytes.
QString DecodeName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
}  // namespace

TForm_Uninstall::TForm_Uninstall(TUninstallUi& ui, const std::string& programFile, const std::string& layoutDir,
                                 const std::vector<std::string>& registration, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FUi(ui),
      FProgramFile(programFile),
      FLayoutDir(layoutDir),
      FRegistration(registration) {
  setObjectName("Form_Uninstall");
  setWindowTitle(UninstallTexts::Title);
  setFixedSize(480, 200);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(white);
  auto* title = new QLabel("Uninstall Status", panel);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* wait = new QLabel("Please wait while Brenlow is removed from your computer.", panel);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(16, 12, 16, 12);
  panelLayout->addWidget(title);
  panelLayout->addWidget(wait);

  auto* doing = new QLabel("Uninstall Brenlow...", this);
  Label30 = new QLabel(this);
  Label30->setObjectName("Label30");
  // Long paths must not widen the fixed window.
  Label30->setMinimumWidth(1);
  Label30->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("Button1");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // Put in no layout and hidden; FormCreate fills it with the lines of the list.
  ListBox1->hide();
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm_Uninstall::Timer1Timer);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  layout->addWidget(panel);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 8, 20, 0);
  body->addWidget(doing);
  body->addWidget(Label30);
  body->addWidget(ProgressBar1);
  body->addStretch();
  body->addLayout(buttons);
  layout->addLayout(body, 1);
}

TForm_Uninstall::~TForm_Uninstall() = default;

bool TForm_Uninstall::FormCreate() {
  FAbort = false;
  FStart = StartUninstall(FProgramFile, FUi);
  if (!FStart.Go) {
    // Keeps showEvent from starting the timer if the window is shown all the same.
    FAbort = true;
    FExitCode = FStart.ExitCode;
    return false;
  }
  Label30->setText(DecodeName(FStart.InstallDir));
  for (const std::string& line : FStart.List->Lines) ListBox1->addItem(DecodeName(line));
  // Must exist before FUninstaller, which keeps a reference to it. The member is also declared
  // first, so it is destroyed last.
  FInstallation = std::make_unique<TInstallation>(FStart.InstallDir, FLayoutDir, FRegistration);
  // The list is copied, so FStart keeps its own.
  FUninstaller = std::make_unique<TUninstaller>(*FInstallation, *FStart.List,
                                                [this](const std::string& line) { FUi.Log(DecodeName(line)); });
  return true;
}

void TForm_Uninstall::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the window again during or after the work does not start it a second time.
  if (!FAbort && !FWorking && !FDone) Timer1->start();
}

void TForm_Uninstall::closeEvent(QCloseEvent* event) {
  // Half an uninstallation helps no one: the window stays until the list has been handled.
  if (FWorking) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm_Uninstall::Timer1Timer() {
  // A QTimer repeats until stopped; without this it would go on ticking in the nested event loops
  // of DoWork.
  Timer1->stop();
  if (FAbort || FWorking || FDone || !FUninstaller) return;
  DoWork();
}

void TForm_Uninstall::Pause(int milliseconds) {
  // The window keeps painting and answering meanwhile.
  QEventLoop wait;
  // A negative pause counts as 0. The local loop is the receiver, so the shot ends this wait and
  // no other.
  QTimer::singleShot(std::max(0, milliseconds), &wait, &QEventLoop::quit);
  wait.exec();
}

void TForm_Uninstall::DoWork() {
  // Set before the first Pause, because closeEvent can arrive there and must find it set.
  FWorking = true;
  const int count = FUninstaller->EntryCount();
  // Entries count from 1 on the bar: three entries give the range 1 to 3, and reset puts the bar
  // before 1. An empty list gets 1 to 1.
  ProgressBar1->setRange(1, std::max(1, count));
  ProgressBar1->reset();
  show();
  repaint();
  Pause(FPauses.Start);

  FUninstaller->RemoveRegistration();
  for (int k = 1; k <= count; ++k) {
    const TUninstallEntry& entry = FUninstaller->Entry(k - 1);
    switch (entry.Kind) {
      case TEntryKind::ekSubDirs:
        Pause(FPauses.SubDirs);
        FUninstaller->HandleEntry(k - 1);
        ProgressBar1->setValue(k);
        break;
      case TEntryKind::ekFile:
        // Set before the deletion; the pause after the file gives the label and the bar time to be
        // painted.
        Label30->setText(DecodeName(entry.Path));
        FUninstaller->HandleEntry(k - 1);
        ProgressBar1->setValue(k);
        Pause(FPauses.File);
        break;
      case TEntryKind::ekDir:
        FUninstaller->HandleEntry(k - 1);
        ProgressBar1->setValue(k);
        break;
    }
  }

  FUi.Success(UninstallTexts::Success);
  if (!FStart.ProductPage.empty()) FUi.OpenPage(QString::fromStdString(FStart.ProductPage));
  // Must be cleared before close(), since closeEvent ignores the request while it is set. FDone
  // then keeps a later show from starting the timer.
  FWorking = false;
  FDone = true;
  close();
  emit Finished(FExitCode);
}
