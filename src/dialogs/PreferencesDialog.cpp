#include "dialogs/PreferencesDialog.h"

#include <memory>
#include <type_traits>
#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/AppImages.h"
#include "widgets/NamedObject.h"
#include "ffbind/FFLogger.h"
#include "model/IniFile.h"
#include "model/Settings.h"

namespace {
using namespace SetupKeys;

constexpr const char* AfterDoneItems[] = {"No Action",        "Exit",        "Open Destination Folder",
                                          "Exit and Open Destinaltion Folder", "Restart Computer", "Shut Down"};
constexpr const char* PriorityItems[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
constexpr const char* FormatItems[] = {"JPEG (High Quality)",           "Windows Bitmap BMP",
                                       "Tagged Graphics TGA",           "Tagged Image File Format TIFF",
                                       "Graphics Interchange Format GIF ", "Portable Network Graphic PNG"};
constexpr const char* PeriodItems[] = {"Every Day", "Every Week", "Every Month"};
constexpr int DefaultPriority = 3;
constexpr int DefaultPeriod = 1;
}  // namespace

TForm_Preferences::TForm_Preferences(TIniFile& setupIni, TSetupSettings& settings, const TProgramPaths& paths,
                                     QWidget* parent)
    : QDialog(parent), FSetupIni(setupIni), FSettings(settings), FPaths(paths) {
  setObjectName("Form_Preferences");
  setWindowTitle("Preferences");
  BuildControls();

  // Every control from the settings, without writing anything back.
  TSaved start;
  start.AfterDone = 0;
  start.Priority = settings.ThreadMode;
  start.Snapshot = QString::fromStdString(settings.Snapshot);
  start.SnapshotFormat = settings.Snapshot_format;
  start.SoundFile = QString::fromStdString(settings.SoundFile);
  start.Sound = settings.Sound;
  start.ClipMode = settings.ClipMode;
  start.Update = settings.Update;
  start.Autoupdate = settings.Autoupdate;
  {
    const QSignalBlocker blockCount(Edit4);
    Edit4->setText(QString::number(settings.Snapshot_count));
  }
  PutValues(start);
  tsave = start;
  ConnectSignals();
}

TForm_Preferences::~TForm_Preferences() = default;

void TForm_Preferences::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);

  auto* general = new QGridLayout;
  general->addWidget(new QLabel("After Done:", this), 0, 0);
  ComboBox1 = Named(new QComboBox(this), "ComboBox1");
  for (const char* item : AfterDoneItems) ComboBox1->addItem(item);
  general->addWidget(ComboBox1, 0, 1);
  general->setColumnStretch(2, 1);
  layout->addLayout(general);

  grpPriority = Named(new QGroupBox("Thread Priority", this), "grpPriority");
  auto* priority = new QHBoxLayout(grpPriority);
  PriorityButtons = new QButtonGroup(this);
  PriorityButtons->setObjectName("PriorityButtons");
  for (int k = 0; k < 6; ++k) {
    auto* item = new QRadioButton(PriorityItems[k], grpPriority);
    item->setObjectName(QString("Priority%1").arg(k));
    PriorityButtons->addButton(item, k);
    priority->addWidget(item);
  }
  layout->addWidget(grpPriority);

  auto* snapshot = Named(new QGroupBox("Snapshot", this), "grpSnapshot");
  auto* snap = new QGridLayout(snapshot);
  snap->addWidget(new QLabel("Snapshot Folder:", snapshot), 0, 0);
  Edit2 = Named(new QLineEdit(snapshot), "Edit2");
  Edit2->setReadOnly(true);
  YCLButton1 = Named(new QToolButton(snapshot), "YCLButton1");
  YCLButton1->setIcon(AppImages::FolderIcon());
  YCLButton1->setToolTip("Choose the snapshot folder");
  bsSkinButton4 = Named(new QPushButton("Open", snapshot), "bsSkinButton4");
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(Edit2, 1);
  folderRow->addWidget(YCLButton1);
  folderRow->addWidget(bsSkinButton4);
  snap->addLayout(folderRow, 0, 1);
  snap->addWidget(new QLabel("Format:", snapshot), 1, 0);
  ComboBox2 = Named(new QComboBox(snapshot), "ComboBox2");
  for (const char* item : FormatItems) ComboBox2->addItem(item);
  snap->addWidget(ComboBox2, 1, 1, Qt::AlignLeft);
  snap->addWidget(new QLabel("Statistics:", snapshot), 2, 0);
  Edit4 = Named(new QLineEdit(snapshot), "Edit4");
  Edit4->setReadOnly(true);
  Edit4->setValidator(new QIntValidator(0, INT32_MAX, Edit4));
  Edit4->setMaximumWidth(100);
  bsSkinButton1 = Named(new QPushButton("Zero", snapshot), "bsSkinButton1");
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(Edit4);
  countRow->addWidget(bsSkinButton1);
  countRow->addStretch(1);
  snap->addLayout(countRow, 2, 1);
  layout->addWidget(snapshot);

  auto* sound = Named(new QGroupBox("Sound", this), "grpSound");
  auto* soundLayout = new QVBoxLayout(sound);
  Sound_complete = Named(new QCheckBox("Play sound then the conversion finished.", sound), "Sound_complete");
  soundLayout->addWidget(Sound_complete);
  auto* soundRow = new QHBoxLayout;
  Edit3 = Named(new QLineEdit(sound), "Edit3");
  Edit3->setReadOnly(true);
  YCLButton2 = Named(new QToolButton(sound), "YCLButton2");
  YCLButton2->setIcon(AppImages::FolderIcon());
  YCLButton2->setToolTip("Choose the sound file");
  soundRow->addWidget(Edit3, 1);
  soundRow->addWidget(YCLButton2);
  soundLayout->addLayout(soundRow);
  layout->addWidget(sound);

  auto* clip = Named(new QGroupBox("Clip", this), "grpClip");
  auto* clipLayout = new QHBoxLayout(clip);
  clipLayout->addWidget(new QLabel("Mode:", clip));
  Clip_1 = Named(new QRadioButton("Accuracy", clip), "Clip_1");
  Clip_2 = Named(new QRadioButton("Speed", clip), "Clip_2");
  clipLayout->addWidget(Clip_1);
  clipLayout->addWidget(Clip_2);
  clipLayout->addStretch(1);
  layout->addWidget(clip);

  auto* update = Named(new QGroupBox("Update", this), "grpUpdate");
  auto* updateLayout = new QHBoxLayout(update);
  update_check = Named(new QCheckBox("Check for updates automatically:", update), "update_check");
  ComboBox3 = Named(new QComboBox(update), "ComboBox3");
  for (const char* item : PeriodItems) ComboBox3->addItem(item);
  updateLayout->addWidget(update_check);
  updateLayout->addWidget(ComboBox3);
  updateLayout->addStretch(1);
  layout->addWidget(update);

  auto* buttons = new QHBoxLayout;
  DefaultButton = Named(new QPushButton("Default", this), "DefaultButton");
  OKButton = Named(new QPushButton("OK", this), "OKButton");
  CancelButton = Named(new QPushButton("Cancel", this), "CancelButton");
  OKButton->setDefault(true);
  buttons->addWidget(DefaultButton);
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
}

void TForm_Preferences::ConnectSignals() {
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) { emit AfterDoneChanged(index); });
  connect(PriorityButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) WriteThreadMode();
  });
  connect(Edit2, &QLineEdit::textChanged, this, &TForm_Preferences::WriteSnapshot);
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TForm_Preferences::WriteSnapshotFormat);
  connect(Edit4, &QLineEdit::textChanged, this, &TForm_Preferences::WriteSnapshotCount);
  connect(Sound_complete, &QCheckBox::toggled, this, [this] {
    WriteSound();
    UpdateEnabling();
  });
  connect(Edit3, &QLineEdit::textChanged, this, &TForm_Preferences::WriteSoundFile);
  connect(Clip_1, &QRadioButton::toggled, this, &TForm_Preferences::WriteClipMode);
  connect(update_check, &QCheckBox::toggled, this, [this] {
    WriteUpdate();
    UpdateEnabling();
  });
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm_Preferences::WriteAutoupdate);

  connect(YCLButton1, &QToolButton::clicked, this, &TForm_Preferences::YCLButton1Click);
  connect(bsSkinButton4, &QPushButton::clicked, this, &TForm_Preferences::bsSkinButton4Click);
  connect(YCLButton2, &QToolButton::clicked, this, &TForm_Preferences::YCLButton2Click);
  connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_Preferences::bsSkinButton1Click);
  connect(DefaultButton, &QPushButton::clicked, this, &TForm_Preferences::DefaultButtonClick);
  connect(OKButton, &QPushButton::clicked, this, &TForm_Preferences::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TForm_Preferences::CancelClick);
}

// ---- values -----------------------------------------------------------------------------------------------

int TForm_Preferences::AfterDone() const { return ComboBox1->currentIndex(); }

void TForm_Preferences::SetAfterDone(int index) {
  if (index >= 0 && index < ComboBox1->count()) ComboBox1->setCurrentIndex(index);
}

int TForm_Preferences::ThreadMode() const {
  const int id = PriorityButtons->checkedId();
  return id < 0 ? DefaultPriority : id;
}

QString TForm_Preferences::SnapshotFolder() const { return Edit2->text(); }
int TForm_Preferences::SnapshotFormat() const { return ComboBox2->currentIndex(); }
int TForm_Preferences::SnapshotCount() const { return Edit4->text().toInt(); }
void TForm_Preferences::SetSnapshotCount(int count) { Edit4->setText(QString::number(count)); }
bool TForm_Preferences::SoundOn() const { return Sound_complete->isChecked(); }
QString TForm_Preferences::SoundFile() const { return Edit3->text(); }
bool TForm_Preferences::ClipAccuracy() const { return Clip_1->isChecked(); }
bool TForm_Preferences::UpdateOn() const { return update_check->isChecked(); }
int TForm_Preferences::UpdatePeriod() const { return ComboBox3->currentIndex(); }

// ---- writing ----------------------------------------------------------------------------------------------

template <typename T>
void TForm_Preferences::Store(const char* key, const T& value) {
  std::string error;
  bool written = false;
  if constexpr (std::is_same_v<T, bool>)
    written = WriteSetupBool(FSetupIni, SectionSetup, key, value, &error);
  else
    written = WriteSetupValue(FSetupIni, SectionSetup, key, value, &error);
  // The setting still holds for this session; only the file could not take it.
  if (!written) Logger().LogFormat(this, llWarning, "preferences: %s not saved: %s", key, error.c_str());
}

void TForm_Preferences::WriteThreadMode() { Store(SetupKeys::ThreadMode, FSettings.ThreadMode = ThreadMode()); }
void TForm_Preferences::WriteSnapshot() { Store(SetupKeys::Snapshot, FSettings.Snapshot = Edit2->text().toStdString()); }
void TForm_Preferences::WriteSnapshotFormat() {
  Store(SetupKeys::Snapshot_format, FSettings.Snapshot_format = SnapshotFormat());
}
void TForm_Preferences::WriteSnapshotCount() {
  Store(SetupKeys::Snapshot_count, FSettings.Snapshot_count = SnapshotCount());
}
void TForm_Preferences::WriteSound() { Store(SetupKeys::Sound, FSettings.Sound = SoundOn()); }
void TForm_Preferences::WriteSoundFile() {
  Store(SetupKeys::SoundFile, FSettings.SoundFile = Edit3->text().toStdString());
}
void TForm_Preferences::WriteClipMode() { Store(SetupKeys::ClipMode, FSettings.ClipMode = ClipAccuracy()); }
void TForm_Preferences::WriteUpdate() { Store(SetupKeys::Update, FSettings.Update = UpdateOn()); }
void TForm_Preferences::WriteAutoupdate() { Store(SetupKeys::Autoupdate, FSettings.Autoupdate = UpdatePeriod()); }

void TForm_Preferences::WriteAll() {
  WriteThreadMode();
  WriteSnapshot();
  WriteSnapshotFormat();
  WriteSound();
  WriteSoundFile();
  WriteClipMode();
  WriteUpdate();
  WriteAutoupdate();
}

void TForm_Preferences::UpdateEnabling() {
  Edit3->setEnabled(Sound_complete->isChecked());
  YCLButton2->setEnabled(Sound_complete->isChecked());
  ComboBox3->setEnabled(update_check->isChecked());
}

void TForm_Preferences::PutValues(const TSaved& values) {
  {
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* o : std::initializer_list<QObject*>{ComboBox1, PriorityButtons, Edit2, ComboBox2, Sound_complete,
                                                        Edit3, Clip_1, Clip_2, update_check, ComboBox3})
      blockers.push_back(std::make_unique<QSignalBlocker>(o));
    ComboBox1->setCurrentIndex(values.AfterDone);
    if (QAbstractButton* item = PriorityButtons->button(values.Priority)) item->setChecked(true);
    Edit2->setText(values.Snapshot);
    ComboBox2->setCurrentIndex(values.SnapshotFormat);
    Edit3->setText(values.SoundFile);
    Sound_complete->setChecked(values.Sound);
    (values.ClipMode ? Clip_1 : Clip_2)->setChecked(true);
    update_check->setChecked(values.Update);
    ComboBox3->setCurrentIndex(values.Autoupdate);
  }
  UpdateEnabling();
}

void TForm_Preferences::ShowValues(const TSaved& values) {
  PutValues(values);
  emit AfterDoneChanged(AfterDone());
  WriteAll();
}

// ---- handlers ---------------------------------------------------------------------------------------------

void TForm_Preferences::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TForm_Preferences::FormActivate() {
  tsave.AfterDone = AfterDone();
  tsave.Priority = ThreadMode();
  tsave.Snapshot = Edit2->text();
  tsave.SnapshotFormat = SnapshotFormat();
  tsave.SoundFile = Edit3->text();
  tsave.Sound = SoundOn();
  tsave.ClipMode = ClipAccuracy();
  tsave.Update = UpdateOn();
  tsave.Autoupdate = UpdatePeriod();
}

void TForm_Preferences::DefaultButtonClick() {
  TSaved defaults;
  defaults.AfterDone = 0;
  defaults.Priority = DefaultPriority;
  defaults.Snapshot = QString::fromStdString(FPaths.DefaultSnapshotDir());
  defaults.SnapshotFormat = 0;
  defaults.SoundFile = QString::fromStdString(FPaths.DefaultSoundFile());
  defaults.Sound = true;
  defaults.ClipMode = true;
  defaults.Update = true;
  defaults.Autoupdate = DefaultPeriod;
  ShowValues(defaults);
}

void TForm_Preferences::CancelClick() {
  ShowValues(tsave);
  QDialog::reject();
}

void TForm_Preferences::reject() { CancelClick(); }

void TForm_Preferences::YCLButton1Click() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, "Snapshot Folder", QString::fromStdString(FPaths.DefaultSnapshotDir()));
  if (!folder.isEmpty()) Edit2->setText(folder);
}

void TForm_Preferences::bsSkinButton4Click() {
  const QString folder = Edit2->text();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    Logger().LogFormat(this, llWarning, "cannot open %s", folder.toUtf8().constData());
}

void TForm_Preferences::YCLButton2Click() {
  const QString file = QFileDialog::getOpenFileName(this, "Sound File", QFileInfo(Edit3->text()).absolutePath(),
                                                    "Wave File *.wav (*.wav)");
  if (!file.isEmpty()) Edit3->setText(file);
}

void TForm_Preferences::bsSkinButton1Click() { SetSnapshotCount(0); }
