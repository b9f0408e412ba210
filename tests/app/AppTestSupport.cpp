#include "AppTestSupport.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>

#include "app/ProfileMenuWidget.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "ffbind/MyUtils.h"
#include "model/ConversionRun.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/Task.h"
#include "probe/AVProbe.h"

namespace {

// The test program's application object, made before the first test (widgets need it) and kept to the end.
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
    // Windows come and go between tests; no event loop should be told to quit because none is left.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt set the user's locale; option texts of the media libraries want ".".
    std::setlocale(LC_NUMERIC, "C");
    SetDecimalSeparator('.');
  }
  // Destroyed when the test run ends, not among the static objects at program exit.
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QApplication> FApp;
};

// Registered during static initialisation, before the tests run; the test framework owns and
// deletes the object.
const auto* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

void Settle() {
  // Handling one event may post another, so several rounds are made; a chain longer than these is
  // not followed to its end.
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // Asked a last time, because the condition may have come true since the loop looked.
    if (clock.elapsed() > timeoutMs) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

bool WaitWithoutEvents(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return done();
    QThread::msleep(1);
  }
  return true;
}

TMessageBoxAnswerer::TMessageBoxAnswerer(QMessageBox::StandardButton answer)
    : FTexts(std::make_shared<QStringList>()),
      FDetails(std::make_shared<QStringList>()),
      FAnswer(std::make_shared<QMessageBox::StandardButton>(answer)),
      FTimer(new QTimer) {
  FTimer->setInterval(10);
  // The lambda shares the lists and the answer by pointer: it needs no access to this object, and
  // a later SetAnswer holds for the next box.
  QObject::connect(FTimer, &QTimer::timeout, [texts = FTexts, details = FDetails, answer = FAnswer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("answered").toBool()) return;
    // The mark keeps a box that is still in front at the next tick from being recorded twice.
    box->setProperty("answered", true);
    texts->append(box->text());
    details->append(box->detailedText());
    // Null when the box does not offer the wanted button; it is then rejected so that the test
    // does not hang.
    QAbstractButton* button = box->button(*answer);
    if (button)
      button->click();
    else
      box->reject();
  });
  FTimer->start();
}

TMessageBoxAnswerer::~TMessageBoxAnswerer() { delete FTimer; }

TUrlRecorder::TUrlRecorder(const QStringList& schemes) : FSchemes(schemes) {
  // The handler is called by its name through Qt's meta-object, so Open must stay a slot under
  // that name.
  for (const QString& scheme : FSchemes) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

TUrlRecorder::~TUrlRecorder() {
  for (const QString& scheme : FSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

TProgramPaths TestPaths(const std::string& settingsDir, const std::string& dataDir, const std::string& programDir) {
  TProgramPaths paths = TProgramPaths::ForProgramDir(programDir.empty() ? BinDir() : programDir);
  paths.SettingsDir = settingsDir;
  paths.DataDir = dataDir.empty() ? BinDir() + "/data" : dataDir;
  return paths;
}

void WriteTextFile(const std::string& fileName, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
  std::ofstream(fileName, std::ios::binary) << text;
}

std::string ReadTextFile(const std::string& fileName) {
  // A file that cannot be opened reads as an empty text.
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteShortWave(const std::string& fileName, std::int16_t level) {
  const std::uint32_t rate = 8000, samples = 400, dataBytes = samples * 2;
  std::string wave = "RIFF";
  // The format wants the low byte first: 8000 (0x1F40) is written as 40 1F 00 00.
  auto put32 = [&wave](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wave += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&wave](std::uint16_t v) {
    wave += static_cast<char>(v & 0xFF);
    wave += static_cast<char>(v >> 8);
  };
  // The size counts what follows this field: 36 bytes of headers and 800 of samples make 836, in a
  // file of 844 bytes.
  put32(36 + dataBytes);
  wave += "WAVEfmt ";
  put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
  wave += "data";
  put32(dataBytes);
  for (std::uint32_t i = 0; i < samples; ++i) put16(static_cast<std::uint16_t>(level));
  WriteTextFile(fileName, wave);
}

QString Fixture(const std::string& name) { return QString::fromStdString(FixturePath(name)); }

void TWindowTest::SetUp() {
  SettingsDir = TempDir("window");
  CreateForm();
}

void TWindowTest::TearDown() {
  if (FForm) FForm->close();
  FForm.reset();
  Settle();
}

void TWindowTest::CreateForm(const std::string& dataDir) {
  // The old window goes first; the assignment alone would build the new one while the old still
  // used the same settings folder.
  FForm.reset();
  FForm = std::make_unique<TForm1>(TestPaths(SettingsDir, dataDir, ProgramDir));
  // A window that failed to start is kept but not shown, so a test can still look at it.
  if (FForm->StartupFailed()) return;
  FForm->show();
  Settle();
}

int TWindowTest::Add(const QStringList& fixtureNames) {
  QStringList files;
  for (const QString& name : fixtureNames) files << Fixture(name.toStdString());
  const int added = FForm->AddFiles(files);
  Settle();
  return added;
}

TTaskNode* TWindowTest::Task(int row) { return FForm->TreeModel->TaskAt(row); }
int TWindowTest::TaskCount() { return FForm->TreeModel->TaskCount(); }

TTaskNode* TWindowTest::AppendMergeGroup(const std::string& fixtureName) {
  TTree merge;
  merge.Caption = "Merge";
  merge.IsMerge = true;
  merge.HasVideo = true;
  merge.SourceFile = FixturePath(fixtureName);
  return FForm->TreeModel->AppendTask(merge);
}

void TWindowTest::SelectTasks(const std::vector<int>& rows) {
  std::vector<const TTaskNode*> nodes;
  for (int row : rows) nodes.push_back(Task(row));
  SelectNodes(nodes);
}

void TWindowTest::SelectNodes(const std::vector<const TTaskNode*>& nodes) {
  // One change of the selection, as a click with Ctrl or Shift makes it.
  QItemSelection wanted;
  for (const TTaskNode* node : nodes) {
    const QModelIndex index = FForm->TreeModel->IndexOf(node);
    wanted.select(index, index);
  }
  // With no nodes the empty selection still clears the old one; Rows widens each index to its
  // whole row.
  FForm->TaskTree->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Settle();
}

QAction* TWindowTest::MenuItem(const QString& root, int position) {
  QMenu* submenu = FForm->ProfileMenu->RootMenu(root);
  if (!submenu || position < 0 || position >= submenu->actions().size()) return nullptr;
  return submenu->actions()[position];
}

void TWindowTest::Choose(const QString& root, int position) {
  QAction* item = MenuItem(root, position);
  // A fatal failure leaves this helper only; the calling test goes on.
  ASSERT_NE(item, nullptr) << root.toStdString() << " " << position;
  item->trigger();
  Settle();
}

int TWindowTest::ProfileIndex(const std::string& name) { return FForm->Catalogue.FindProfile(name); }

TDialogScript::TDialogScript(QWidget* dialog, std::vector<std::function<void()>> actions)
    : FDialog(dialog), FActions(std::move(actions)), FTimer(new QTimer(this)) {
  // A showing ends when the dialog hides, however short the time it stays hidden.
  dialog->installEventFilter(this);
  FTimer->setInterval(10);
  connect(FTimer, &QTimer::timeout, this, &TDialogScript::Act);
  FTimer->start();
}

TDialogScript::~TDialogScript() {
  // The pointer is null when the dialog was destroyed first.
  if (FDialog) FDialog->removeEventFilter(this);
}

bool TDialogScript::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FDialog && event->type() == QEvent::Hide) FActed = false;
  return QObject::eventFilter(watched, event);
}

void TDialogScript::Act() {
  // Only while the dialog is the one in front (not while a box it opened waits for an answer).
  if (!FDialog || !FDialog->isVisible() || FActed || QApplication::activeModalWidget() != FDialog) return;
  // Set before the action: the action hides the dialog, and the event filter then clears the flag
  // for the next showing.
  FActed = true;
  const std::string name = FDialog->objectName().toStdString();
  if (FDone >= static_cast<int>(FActions.size())) {
    ADD_FAILURE() << "the dialog " << name << " was shown once more than expected";
  } else {
    // Counted before the call, so Done() already includes an action that is still running.
    FActions[static_cast<std::size_t>(FDone++)]();
    if (!FDialog || !FDialog->isVisible()) return;
    ADD_FAILURE() << "the dialog " << name << " was left open";
  }
  // Rejecting ends the dialog's wait, so the failure is reported instead of the test hanging.
  if (auto* modal = qobject_cast<QDialog*>(FDialog.data())) modal->reject();
}
