/*
 * Edits the program settings with immediate effect: a change in a control runs its Write method,
 * which updates FSettings and then the setup file. OK therefore has nothing left to save, while
 * the Cancel button has to write the old values back from tsave, the copy taken when the dialog is
 * shown. Values set as a group, at the start or by Default and Cancel, go through PutValues with
 * the controls' signals blocked; ShowValues then does the announcing and writing once. The
 * after-done choice has no Write method and leaves the dialog through AfterDoneChanged.
 */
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

#include "ffbind/FFLogger.h"
#include "model/IniFile.h"
#include "model/Settings.h"
#include "widgets/AppImages.h"
#include "widgets/NamedObject.h"

namespace {
using namespace SetupKeys;

// The position in the list is the value: AfterDone() returns it and AfterDoneChanged carries it.
// Reordering the entries changes what a listener is told.
constexpr const char* AfterDoneItems[] = {"No Action",        "Exit",        "Open Destination Folder",
                                          "Exit and Open Destinaltion Folder", "Restart Computer", "Shut Down"};
// The position becomes the button's id and is saved as ThreadMode. The loop that makes the buttons
// counts to 6, so a change in the number of entries has to be made there too.
constexpr const char* PriorityItems[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
// The position is saved as Snapshot_format, so a new entry belongs at the end; put in front, it
// would shift the meaning of values already saved.
constexpr const char* FormatItems[] = {"JPEG (High Quality)",           "Windows Bitmap BMP",
                                       "Tagged Graphics TGA",           "Tagged Image File Format TIFF",
                                       "Graphics Interchange Format GIF ", "Portable Network Graphic PNG"};
// Saved by position as Autoupdate, under the same rule of order.
constexpr const char* PeriodItems[] = {"Every Day", "Every Week", "Every Month"};
// Counted from 0 in PriorityItems, so 3 is "Normal".
constexpr int DefaultPriority = 3;
// Counted from 0 in PeriodItems, so 1 is "Every Week".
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
  // This choice is not read from the settings; each new dialog starts at "No Action".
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
    const QSignalBlocker blockCount(SnapshotCountEdit);
    // Set apart from the other values because PutValues does not handle the count. Default and
    // Cancel, which go through PutValues, therefore leave it alone.
    SnapshotCountEdit->setText(QString::number(settings.Snapshot_count));
  }
  PutValues(start);
  // Gives tsave valid contents from the start; FormActivate replaces them when the dialog is
  // shown.
  tsave = start;
  // Comes last, so that filling the controls above cannot reach the Write methods.
  ConnectSignals();
}

TForm_Preferences::~TForm_Preferences() = default;

void TForm_Preferences::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);

  auto* general = new QGridLayout;
  general->addWidget(new QLabel("After Done:", this), 0, 0);
  AfterDoneList = Named(new QComboBox(this), "ComboBox1");
  for (const char* item : AfterDoneItems) AfterDoneList->addItem(item);
  general->addWidget(AfterDoneList, 0, 1);
  general->setColumnStretch(2, 1);
  layout->addLayout(general);

  PriorityGroup = Named(new QGroupBox("Thread Priority", this), "grpPriority");
  auto* priority = new QHBoxLayout(PriorityGroup);
  PriorityButtons = new QButtonGroup(this);
  PriorityButtons->setObjectName("PriorityButtons");
  for (int k = 0; k < 6; ++k) {
    auto* item = new QRadioButton(PriorityItems[k], PriorityGroup);
    item->setObjectName(QString("Priority%1").arg(k));
    // The id equals the position in PriorityItems, which lets checkedId() serve directly as the
    // ThreadMode value and button(id) find the button again.
    PriorityButtons->addButton(item, k);
    priority->addWidget(item);
  }
  layout->addWidget(PriorityGroup);

  auto* snapshot = Named(new QGroupBox("Snapshot", this), "grpSnapshot");
  auto* snap = new QGridLayout(snapshot);
  snap->addWidget(new QLabel("Snapshot Folder:", snapshot), 0, 0);
  SnapshotFolderEdit = Named(new QLineEdit(snapshot), "Edit2");
  // Read-only, so the path changes only as a whole, from the folder chooser or PutValues. Typing
  // would otherwise run WriteSnapshot, and so a write to the setup file, at each key.
  SnapshotFolderEdit->setReadOnly(true);
  SnapshotFolderButton = Named(new QToolButton(snapshot), "YCLButton1");
  SnapshotFolderButton->setIcon(AppImages::FolderIcon());
  SnapshotFolderButton->setToolTip("Choose the snapshot folder");
  OpenSnapshotFolderButton = Named(new QPushButton("Open", snapshot), "bsSkinButton4");
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(SnapshotFolderEdit, 1);
  folderRow->addWidget(SnapshotFolderButton);
  folderRow->addWidget(OpenSnapshotFolderButton);
  snap->addLayout(folderRow, 0, 1);
  snap->addWidget(new QLabel("Format:", snapshot), 1, 0);
  SnapshotFormatList = Named(new QComboBox(snapshot), "ComboBox2");
  for (const char* item : FormatItems) SnapshotFormatList->addItem(item);
  snap->addWidget(SnapshotFormatList, 1, 1, Qt::AlignLeft);
  snap->addWidget(new QLabel("Statistics:", snapshot), 2, 0);
  SnapshotCountEdit = Named(new QLineEdit(snapshot), "Edit4");
  SnapshotCountEdit->setReadOnly(true);
  SnapshotCountEdit->setValidator(new QIntValidator(0, INT32_MAX, SnapshotCountEdit));
  SnapshotCountEdit->setMaximumWidth(100);
  ZeroButton = Named(new QPushButton("Zero", snapshot), "bsSkinButton1");
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(SnapshotCountEdit);
  countRow->addWidget(ZeroButton);
  countRow->addStretch(1);
  snap->addLayout(countRow, 2, 1);
  layout->addWidget(snapshot);

  auto* sound = Named(new QGroupBox("Sound", this), "grpSound");
  auto* soundLayout = new QVBoxLayout(sound);
  SoundCheck = Named(new QCheckBox("Play sound then the conversion finished.", sound), "Sound_complete");
  soundLayout->addWidget(SoundCheck);
  auto* soundRow = new QHBoxLayout;
  SoundFileEdit = Named(new QLineEdit(sound), "Edit3");
  SoundFileEdit->setReadOnly(true);
  SoundFileButton = Named(new QToolButton(sound), "YCLButton2");
  SoundFileButton->setIcon(AppImages::FolderIcon());
  SoundFileButton->setToolTip("Choose the sound file");
  soundRow->addWidget(SoundFileEdit, 1);
  soundRow->addWidget(SoundFileButton);
  soundLayout->addLayout(soundRow);
  layout->addWidget(sound);

  auto* clip = Named(new QGroupBox("Clip", this), "grpClip");
  auto* clipLayout = new QHBoxLayout(clip);
  clipLayout->addWidget(new QLabel("Mode:", clip));
  // The two radio buttons share the group box as parent, which makes them exclusive: checking one
  // clears the other.
  AccuracyButton = Named(new QRadioButton("Accuracy", clip), "Clip_1");
  SpeedButton = Named(new QRadioButton("Speed", clip), "Clip_2");
  clipLayout->addWidget(AccuracyButton);
  clipLayout->addWidget(SpeedButton);
  clipLayout->addStretch(1);
  layout->addWidget(clip);

  auto* update = Named(new QGroupBox("Update", this), "grpUpdate");
  auto* updateLayout = new QHBoxLayout(update);
  UpdateCheck = Named(new QCheckBox("Check for updates automatically:", update), "update_check");
  UpdatePeriodList = Named(new QComboBox(update), "ComboBox3");
  for (const char* item : PeriodItems) UpdatePeriodList->addItem(item);
  updateLayout->addWidget(UpdateCheck);
  updateLayout->addWidget(UpdatePeriodList);
  updateLayout->addStretch(1);
  UpdateNowButton = Named(new QPushButton("Update Now", update), "Button_now");
  updateLayout->addWidget(UpdateNowButton);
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
  // The size is fixed only after the last row is in the layout, since sizeHint() has to count all
  // of them.
  setFixedSize(sizeHint());
}

// The signals used for the values also fire when code changes a control, not just the user. That
// is why the setters below save as a side effect, and why PutValues has to block signals.
void TForm_Preferences::ConnectSignals() {
  connect(AfterDoneList, &QComboBox::currentIndexChanged, this, [this](int index) { emit AfterDoneChanged(index); });
  // A change of priority toggles two buttons. Going from "Normal" to "Highest" reports id 3 as off
  // and id 5 as on; reacting only to the latter gives one write.
  connect(PriorityButtons, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) WriteThreadMode();
  });
  connect(SnapshotFolderEdit, &QLineEdit::textChanged, this, &TForm_Preferences::WriteSnapshot);
  connect(SnapshotFormatList, &QComboBox::currentIndexChanged, this, &TForm_Preferences::WriteSnapshotFormat);
  connect(SnapshotCountEdit, &QLineEdit::textChanged, this, &TForm_Preferences::WriteSnapshotCount);
  connect(SoundCheck, &QCheckBox::toggled, this, [this] {
    WriteSound();
    UpdateEnabling();
  });
  connect(SoundFileEdit, &QLineEdit::textChanged, this, &TForm_Preferences::WriteSoundFile);
  // One button of the pair is enough: choosing "Speed" switches "Accuracy" off, which toggles it
  // as well.
  connect(AccuracyButton, &QRadioButton::toggled, this, &TForm_Preferences::WriteClipMode);
  connect(UpdateCheck, &QCheckBox::toggled, this, [this] {
    WriteUpdate();
    UpdateEnabling();
  });
  connect(UpdatePeriodList, &QComboBox::currentIndexChanged, this, &TForm_Preferences::WriteAutoupdate);

  connect(SnapshotFolderButton, &QToolButton::clicked, this, &TForm_Preferences::ChooseSnapshotFolderClick);
  connect(OpenSnapshotFolderButton, &QPushButton::clicked, this, &TForm_Preferences::OpenSnapshotFolderClick);
  connect(SoundFileButton, &QToolButton::clicked, this, &TForm_Preferences::ChooseSoundFileClick);
  connect(ZeroButton, &QPushButton::clicked, this, &TForm_Preferences::ZeroClick);
  connect(UpdateNowButton, &QPushButton::clicked, this, &TForm_Preferences::UpdateNowClicked);
  connect(DefaultButton, &QPushButton::clicked, this, &TForm_Preferences::DefaultButtonClick);
  connect(OKButton, &QPushButton::clicked, this, &TForm_Preferences::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TForm_Preferences::CancelClick);
}

// ---- values -----------------------------------------------------------------------------------------------

int TForm_Preferences::AfterDone() const { return AfterDoneList->currentIndex(); }

// An index outside the list is ignored; with six entries, 0 to 5 are taken. A real change emits
// AfterDoneChanged through the connected signal.
void TForm_Preferences::SetAfterDone(int index) {
  if (index >= 0 && index < AfterDoneList->count()) AfterDoneList->setCurrentIndex(index);
}

int TForm_Preferences::ThreadMode() const {
  // checkedId() is -1 while no button is checked. That happens when the stored ThreadMode matches
  // no button: with 9, PutValues finds no button to check, and this method answers 3, "Normal".
  const int id = PriorityButtons->checkedId();
  return id < 0 ? DefaultPriority : id;
}

QString TForm_Preferences::SnapshotFolder() const { return SnapshotFolderEdit->text(); }
int TForm_Preferences::SnapshotFormat() const { return SnapshotFormatList->currentIndex(); }
// toInt() gives 0 for a text that is not a number, so an empty field counts as 0.
int TForm_Preferences::SnapshotCount() const { return SnapshotCountEdit->text().toInt(); }
// A changed text fires textChanged, so WriteSnapshotCount stores the new count at once. Setting
// the count already shown writes nothing.
void TForm_Preferences::SetSnapshotCount(int count) { SnapshotCountEdit->setText(QString::number(count)); }
bool TForm_Preferences::SoundOn() const { return SoundCheck->isChecked(); }
QString TForm_Preferences::SoundFile() const { return SoundFileEdit->text(); }
bool TForm_Preferences::ClipAccuracy() const { return AccuracyButton->isChecked(); }
bool TForm_Preferences::UpdateOn() const { return UpdateCheck->isChecked(); }
int TForm_Preferences::UpdatePeriod() const { return UpdatePeriodList->currentIndex(); }
void TForm_Preferences::SetUpdateNowEnabled(bool enabled) { UpdateNowButton->setEnabled(enabled); }

// ---- writing ----------------------------------------------------------------------------------------------

template <typename T>
void TForm_Preferences::Store(const char* key, const T& value) {
  // Callers have already assigned the new value to FSettings when this runs, so a failure here
  // concerns the file alone. T is the type of the settings field, and it picks the writer: bool
  // fields go through WriteSetupBool, the others through WriteSetupValue.
  std::string error;
  bool written = false;
  if constexpr (std::is_same_v<T, bool>)
    written = WriteSetupBool(FSetupIni, SectionSetup, key, value, &error);
  else
    written = WriteSetupValue(FSetupIni, SectionSetup, key, value, &error);
  // The setting still holds for this session; only the file could not take it.
  if (!written) Logger().LogFormat(this, llWarning, "preferences: %s not saved: %s", key, error.c_str());
}

// The assignment is evaluated first and yields the field itself, so a single expression updates
// the session's setting and passes on exactly what was stored. The Write methods below work the
// same way.
void TForm_Preferences::WriteThreadMode() { Store(SetupKeys::ThreadMode, FSettings.ThreadMode = ThreadMode()); }
void TForm_Preferences::WriteSnapshot() {
  Store(SetupKeys::Snapshot, FSettings.Snapshot = SnapshotFolderEdit->text().toStdString());
}
void TForm_Preferences::WriteSnapshotFormat() {
  Store(SetupKeys::Snapshot_format, FSettings.Snapshot_format = SnapshotFormat());
}
void TForm_Preferences::WriteSnapshotCount() {
  Store(SetupKeys::Snapshot_count, FSettings.Snapshot_count = SnapshotCount());
}
void TForm_Preferences::WriteSound() { Store(SetupKeys::Sound, FSettings.Sound = SoundOn()); }
void TForm_Preferences::WriteSoundFile() {
  Store(SetupKeys::SoundFile, FSettings.SoundFile = SoundFileEdit->text().toStdString());
}
// True stands for "Accuracy", false for "Speed".
void TForm_Preferences::WriteClipMode() { Store(SetupKeys::ClipMode, FSettings.ClipMode = ClipAccuracy()); }
void TForm_Preferences::WriteUpdate() { Store(SetupKeys::Update, FSettings.Update = UpdateOn()); }
void TForm_Preferences::WriteAutoupdate() { Store(SetupKeys::Autoupdate, FSettings.Autoupdate = UpdatePeriod()); }

// Makes up for the writes that PutValues suppressed. The snapshot count is left out because
// PutValues does not change it. The values are stored one by one, and one that cannot be saved
// does not stop the rest.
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

// Only greys the dependent controls; the sound file and the period keep their values while their
// check box is off. It is called from both check boxes and from PutValues, where the blocked
// toggled signals cannot trigger it.
void TForm_Preferences::UpdateEnabling() {
  SoundFileEdit->setEnabled(SoundCheck->isChecked());
  SoundFileButton->setEnabled(SoundCheck->isChecked());
  UpdatePeriodList->setEnabled(UpdateCheck->isChecked());
}

// Shows a set of values without saving or announcing them; a caller that wants either does it
// afterwards, as ShowValues does.
void TForm_Preferences::PutValues(const TSaved& values) {
  {
    // The blockers last until the inner block closes, when the signals come back on. For the
    // priorities the button group is blocked, not each button, because idToggled comes from the
    // group.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* o : std::initializer_list<QObject*>{AfterDoneList, PriorityButtons, SnapshotFolderEdit,
                                                        SnapshotFormatList, SoundCheck, SoundFileEdit, AccuracyButton,
                                                        SpeedButton, UpdateCheck, UpdatePeriodList})
      blockers.push_back(std::make_unique<QSignalBlocker>(o));
    AfterDoneList->setCurrentIndex(values.AfterDone);
    // button() returns null for an id that no button has; the check mark then stays where it was.
    if (QAbstractButton* item = PriorityButtons->button(values.Priority)) item->setChecked(true);
    SnapshotFolderEdit->setText(values.Snapshot);
    SnapshotFormatList->setCurrentIndex(values.SnapshotFormat);
    SoundFileEdit->setText(values.SoundFile);
    SoundCheck->setChecked(values.Sound);
    (values.ClipMode ? AccuracyButton : SpeedButton)->setChecked(true);
    UpdateCheck->setChecked(values.Update);
    UpdatePeriodList->setCurrentIndex(values.Autoupdate);
  }
  UpdateEnabling();
}

// The order matters: the controls must hold the new values first, because both AfterDone() and
// WriteAll read them back from there. The signal is emitted by hand since PutValues blocked the
// combo box, and it goes out even when the index is the same as before.
void TForm_Preferences::ShowValues(const TSaved& values) {
  PutValues(values);
  emit AfterDoneChanged(AfterDone());
  WriteAll();
}

// ---- handlers ---------------------------------------------------------------------------------------------

void TForm_Preferences::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Taken at each showing, so Cancel goes back to the values of this showing and not to those the
  // dialog was made with.
  FormActivate();
}

// Reads the controls instead of FSettings, as the after-done choice exists only in its combo box.
// The copy therefore holds values as the getters give them: a stored ThreadMode of 9 is remembered
// as 3, and Cancel writes 3.
void TForm_Preferences::FormActivate() {
  tsave.AfterDone = AfterDone();
  tsave.Priority = ThreadMode();
  tsave.Snapshot = SnapshotFolderEdit->text();
  tsave.SnapshotFormat = SnapshotFormat();
  tsave.SoundFile = SoundFileEdit->text();
  tsave.Sound = SoundOn();
  tsave.ClipMode = ClipAccuracy();
  tsave.Update = UpdateOn();
  tsave.Autoupdate = UpdatePeriod();
}

// The defaults are shown and saved right away, and the dialog stays open. tsave is not touched, so
// Cancel can still return to the earlier values.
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
  // Changes made since the dialog was shown are already in the settings and the file, so closing
  // alone would keep them. Writing tsave back undoes them, except for the snapshot count.
  ShowValues(tsave);
  reject();
}

void TForm_Preferences::ChooseSnapshotFolderClick() {
  // The chooser opens at the default snapshot folder, whatever folder is set at the moment.
  const QString folder =
      QFileDialog::getExistingDirectory(this, "Snapshot Folder", QString::fromStdString(FPaths.DefaultSnapshotDir()));
  // An empty result means the chooser was cancelled, and the old folder stays. Otherwise the
  // changed text itself triggers WriteSnapshot, so no save is needed here.
  if (!folder.isEmpty()) SnapshotFolderEdit->setText(folder);
}

void TForm_Preferences::OpenSnapshotFolderClick() {
  const QString folder = SnapshotFolderEdit->text();
  // fromLocalFile is needed because a plain Windows path parsed as a URL would have its drive
  // letter taken for the scheme. A failure is only logged; the user gets no message.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    Logger().LogFormat(this, llWarning, "cannot open %s", folder.toUtf8().constData());
}

void TForm_Preferences::ChooseSoundFileClick() {
  const QString file = QFileDialog::getOpenFileName(this, "Sound File", QFileInfo(SoundFileEdit->text()).absolutePath(),
                                                    "Wave File *.wav (*.wav)");
  // As with the folder, an empty result keeps the old file, and a changed text is saved through
  // textChanged by WriteSoundFile.
  if (!file.isEmpty()) SoundFileEdit->setText(file);
}

// Takes effect at once through WriteSnapshotCount, and Cancel does not bring the old count back.
void TForm_Preferences::ZeroClick() { SetSnapshotCount(0); }
