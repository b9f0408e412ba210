#include "UpdateTestSupport.h"

#include <filesystem>

#include <QTimer>

#include "common/TestSupport.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/UpdateCheck.h"

namespace fs = std::filesystem;

void TUpdateWindowTest::SetUp() {
  SettingsDir = TempDir("update-settings");
  ProgramDir = fs::canonical(TempDir("update-program")).string() + "/brenlow";
  fs::create_directories(ProgramDir);
  fs::copy_file(BinDir() + "/brenlow-upgrade", ProgramDir + "/brenlow-upgrade");
  ProgramFile = ProgramDir + "/brenlow";
  Marker = ProgramDir + "/../started";
  WriteMarkerProgram(ProgramFile, Marker);
  CreateUpdateForm();
}

void TUpdateWindowTest::TearDown() {
  FWatchers.clear();
  TWindowTest::TearDown();
}

void TUpdateWindowTest::EndProgram() {
  FWatchers.clear();
  TWindowTest::TearDown();
}

void TUpdateWindowTest::CreateUpdateForm(const std::string& extraSetup) {
  WriteTextFile(SetupIni(), "[Links]\nUpdateURL=" + Server.Url("/update.txt").toStdString() +
                                "\nUpdateKey=" + Publisher.KeyText() + "\n" + extraSetup);
  CreateForm();
  ASSERT_FALSE(Form().StartupFailed());
  Form().UpdateContext.ProgramFile = QString::fromStdString(ProgramFile);
  Form().UpdateContext.StartProgram = [this](const QString& program, const QStringList& arguments) {
    Started.push_back({program, arguments});
    return true;
  };
}

void TUpdateWindowTest::ServeSigned(const QString& name, const QByteArray& content, const TTestPublisher& signer) {
  Server.Set("/files/" + name, content);
  const std::string signature = signer.Sign(content.toStdString());
  Server.Set("/files/" + name + ".sig", QByteArray::fromStdString(signature));
}

QByteArray TUpdateWindowTest::UpdateFileFor(const std::vector<std::pair<QString, QString>>& files) const {
  QByteArray text = "2.01\nBrenlow 2.01 is out. Update now?\n<download>\n";
  for (const auto& [name, target] : files) text += (Server.Url("/files/" + name) + "\n" + target + "\n").toUtf8();
  return text + "<end>\n";
}

bool TUpdateWindowTest::UpdateNow() {
  Form().Form_Preferences->show();
  Settle();
  Form().Form_Preferences->UpdateNowButton->click();
  const bool ended = WaitForCheckEnd();
  Form().Form_Preferences->hide();
  return ended;
}

bool TUpdateWindowTest::AutomaticCheck() {
  emit Form().UpdateCheckDue();
  return WaitForCheckEnd();
}

bool TUpdateWindowTest::WaitForCheckEnd() {
  // Generous: a check that hangs is what the limit finds.
  return WaitFor([this] { return !Form().UpdateCheck->Running(); }, 60000);
}

void TUpdateWindowTest::When(std::function<bool()> condition, std::function<void()> action) {
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  raw->setInterval(10);
  QObject::connect(raw, &QTimer::timeout, [raw, condition = std::move(condition), action = std::move(action)] {
    if (!condition()) return;
    raw->stop();
    action();
  });
  raw->start();
  FWatchers.push_back(std::move(timer));
}

std::set<std::string> TUpdateWindowTest::ProgramFolder() const {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(ProgramDir)) {
    const std::string relative = entry.path().lexically_relative(ProgramDir).string();
    if (entry.is_directory()) {
      entries.insert(relative + "/");
      continue;
    }
    // Small files by their content, the copied upgrade program by its size.
    const bool small = entry.file_size() < 65536;
    entries.insert(relative + "=" + (small ? ReadTextFile(entry.path().string()) : std::to_string(entry.file_size())));
  }
  return entries;
}
