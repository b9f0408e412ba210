// The main window's controls and menus, and the wiring of their signals to the handlers of the feature files.
#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AfterDone.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/QtDispatcher.h"
#include "app/RunController.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "player/Player.h"
#include "widgets/PlayerVideoWidget.h"
#include "probe/AVProbe.h"
#include "widgets/AppImages.h"
#include "widgets/NamedObject.h"

namespace {

// The menu owns the new action, so callers keep the pointer but don't delete it. An "&" in the
// caption would turn into a mnemonic, as in the names of the top menus.
QAction* NamedAction(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

// The parent owns the button, but it gets no place here: the caller must add it to a layout.
// AutoRaise draws the frame only while the mouse is over the button.
QToolButton* PictureButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(caption);
  button->setIcon(icon);
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  return button;
}

// The box starts empty. 120 pixels is the least width, and AdjustToContents lets the box ask for
// more once longer items are filled in.
QComboBox* SettingBox(QWidget* parent, const char* name) {
  auto* box = Named(new QComboBox(parent), name);
  box->setMinimumWidth(120);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

}  // namespace

// The order of the steps matters. The controller is built over the engine; the wiring dereferences
// controls and actions, so it follows the Build calls; and whatever needs the progress window or
// the preferences waits until those two exist.
TForm1::TForm1(const TProgramPaths& paths, QWidget* parent) : QMainWindow(parent), Paths(paths) {
  setObjectName("Form1");
  setWindowTitle("Brenlow");
  setWindowIcon(AppImages::ProgramIcon());
  // The engine hands its progress and preview to this thread; a program that has not installed the hand-over
  // gets one for the window's lifetime.
  if (!MainThreadDispatcher()) FDispatcher = std::make_unique<TQtMainThreadDispatcherScope>();
  FFEngine = std::make_unique<TFFEngine>();
  FFEngine->Name = "FFEngine";
  Controller = std::make_unique<TRunController>(*FFEngine);
  SystemPower = MakeLogindPower();
  BuildControls();
  BuildMenus();
  BuildTreePopupMenu();
  ConnectSignals();
  ConnectMergeSignals();
  BuildClipEntries();
  // The signals are already connected here, so changes FormCreate makes to the controls reach
  // their handlers. Form_Convert and Form_Preferences are still null at this point, and no handler
  // that runs now may use them.
  FormCreate();
  // The progress window and the preferences are made after the main window, as the program starts them.
  Form_Convert = new TForm_Convert(this);
  // The engine takes its first preview setting from the check box, so that the two agree before
  // the first run.
  FFEngine->SetPreviewBitmap(Form_Convert->PreviewCheck->isChecked());
  Form_Preferences = new TForm_Preferences(SetupIni, Settings, Paths, this);
  CreateUpdateWindows();
  BuildProfileSettings();
  BuildInformation();
  // This can't be part of ConnectSignals, because it connects to Form_Preferences, which did not
  // exist when that ran.
  ConnectRunSignals();
  ConnectEngine();
  ConnectRunController();
  ConnectDesktopCare();
}

// Child widgets and dialogs are deleted by the base class's destructor, after all members of this
// class are gone. Anything that still works with a member therefore has to be stopped or taken
// down here by hand.
TForm1::~TForm1() {
  DestroyUpdateWindows();
  // Nothing of the engine may call into the window or the controller while they go. The engine goes last but
  // one: it waits for the reports still on their way, which find the controller gone.
  DetachEngine();
  Controller->Shutdown();
  // The notifier and the sleep inhibitor belong to the controller and go with it, so Notifier and
  // SleepInhibitor must not be used after this line.
  Controller.reset();
  FFEngine.reset();
  // The player goes while the hand-over to this thread still stands (a later member, it would go first): the
  // player waits until its last events (the stop of the open file) have passed through it, to no handler.
  if (FFPlayer) {
    FFPlayer->OnFileOpen = nullptr;
    FFPlayer->OnPosition = nullptr;
    FFPlayer->OnState = nullptr;
    FFPlayer.reset();
  }
}

// Makes the window's widgets from top to bottom: button row, list with preview, settings area.
// Nothing is wired here apart from the event filter; ConnectSignals and ConnectRunSignals do that
// later and rely on the pointers set here.
void TForm1::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("MainPanel");
  setCentralWidget(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(8, 6, 8, 8);
  layout->setSpacing(6);

  // The button row above the list.
  auto* buttons = new QHBoxLayout;
  AddButton = PictureButton(central, "YCLButton_add", "Add Files", AppImages::AddFilesIcon());
  RemoveButton = PictureButton(central, "YCLButton_remove", "Remove", AppImages::RemoveIcon());
  ProfileButton = Named(new QPushButton("Profile", central), "Button_profile");
  // Hidden and in no layout, yet ConnectSignals still gives it a click handler.
  ProfileButton->hide();
  MergeButton = PictureButton(central, "button_merge", "Merge", AppImages::MergeIcon());
  // Merge starts disabled, and BuildMenus starts its menu entry the same way. The two have to stay
  // in step, as the entry is meant to work just while the button does.
  MergeButton->setEnabled(false);
  EffectButton = PictureButton(central, "button_effect", "Effect", QIcon(AppImages::NodeStatePicture(1)));
  CropButton = PictureButton(central, "Button_Crop", "Crop", QIcon(AppImages::NodeStatePicture(4)));
  buttons->addWidget(AddButton);
  buttons->addWidget(RemoveButton);
  buttons->addWidget(MergeButton);
  buttons->addWidget(EffectButton);
  buttons->addWidget(CropButton);
  buttons->addWidget(BuildClipButton(central));
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // The list with the preview beside it.
  auto* middle = new QHBoxLayout;
  middle->setSpacing(8);
  TreeModel = new TTaskTreeModel(this);
  TreeModel->setObjectName("TreeModel");
  TaskTree = Named(new TTaskTreeView(central), "Tree1");
  // Setting the model also gives the view a new selection model, which ConnectSignals connects to.
  // Setting another model later would leave that connection on the old selection model, and
  // selection changes would no longer reach Tree1Change.
  TaskTree->setModel(TreeModel);
  TaskTree->setMinimumSize(480, 260);
  QHeaderView* header = TaskTree->header();
  // Size and Estimated Size are a little wider than on a system whose list font is Tahoma: "232.67 KB" must fit.
  const int widths[TTaskTreeModel::ColumnCount] = {180, 60, 76, 150, 96, 70};
  // The array is as long as the model has columns. One width too many does not compile, but a
  // column added to the model without a width here would silently get 0.
  for (int c = 0; c < TTaskTreeModel::ColumnCount; ++c) TaskTree->setColumnWidth(c, widths[c]);
  header->setSectionResizeMode(QHeaderView::Interactive);
  // The last column fills what the others leave. The first five take 180 + 60 + 76 + 150 + 96 =
  // 562 pixels, so in a list 700 pixels wide the sixth gets 138 instead of its 70.
  header->setStretchLastSection(true);
  middle->addWidget(TaskTree, 1);

  // A child of the list's viewport, so it lies over the empty list and moves with it. It is in no
  // layout, so its position has to be set by code.
  LogoPanel = Named(new QFrame(TaskTree->viewport()), "MAIN_LOGO");
  auto* logoLayout = new QVBoxLayout(LogoPanel);
  logoLayout->setContentsMargins(0, 0, 0, 16);
  auto* logoPicture = Named(new QLabel(LogoPanel), "MAIN_LOGO_picture");
  logoPicture->setPixmap(AppImages::LogoPicture(QSize(340, 170)));
  logoLayout->addWidget(logoPicture, 0, Qt::AlignHCenter);
  LogoAddButton = Named(new QPushButton(AppImages::AddFilesIcon(), "Add Files", LogoPanel), "MAIN_LOGO_add");
  LogoAddButton->setIconSize(QSize(24, 24));
  logoLayout->addWidget(LogoAddButton, 0, Qt::AlignHCenter);
  LogoPanel->setAttribute(Qt::WA_TranslucentBackground);
  // With no layout around the panel, nothing else would give it the size its picture and button
  // need. It has to come after both are added.
  LogoPanel->adjustSize();
  // Lets this window's eventFilter see the viewport's events, which would otherwise go to the list
  // alone.
  TaskTree->viewport()->installEventFilter(this);

  middle->addWidget(BuildPreviewArea(central), 0, Qt::AlignTop);
  // The stretch of 1 gives this row all the extra height when the window grows; the buttons above
  // and the settings below keep theirs.
  layout->addLayout(middle, 1);

  // BuildSettingsArea parents its frame to centralWidget(), so setCentralWidget must have run
  // before this.
  layout->addWidget(BuildSettingsArea());

  HiddenLog = Named(new QPlainTextEdit(central), "mmoLog");
  HiddenLog->setReadOnly(true);
  // Beyond 1000 lines the oldest are dropped, so a long session does not let the hidden log grow
  // without end.
  HiddenLog->setMaximumBlockCount(1000);
  HiddenLog->hide();

  Tray = new TTrayIcon(this);
  // Nothing starts the timer here. Being single-shot, each start leads to one timeout a second
  // later, which ConnectRunSignals connects to close().
  CloseTimer = Named(new QTimer(this), "Timer_close");
  CloseTimer->setInterval(1000);
  CloseTimer->setSingleShot(true);
  resize(980, 660);
}

// A grid of two columns: profile, setting boxes and output folder in rows 0 to 2 on the left, the
// run button on the right. The boxes are still empty when this returns.
QWidget* TForm1::BuildSettingsArea() {
  auto* area = Named(new QFrame(centralWidget()), "SettingsArea");
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);

  auto* profileRow = new QHBoxLayout;
  ProfileBar = new TProfileBar(area);
  profileRow->addWidget(new QLabel("Profile:", area));
  profileRow->addWidget(ProfileBar);
  profileRow->addStretch(1);
  grid->addLayout(profileRow, 0, 0);

  auto* boxes = new QHBoxLayout;
  VideoSizeBox = SettingBox(area, "Video_size");
  VideoBitrateBox = SettingBox(area, "video_quality");
  AudioBitrateBox = SettingBox(area, "audio_quality");
  AdvancedButton = Named(new QPushButton("Advanced", area), "Button_set");
  boxes->addWidget(new QLabel("Resolution:", area));
  boxes->addWidget(VideoSizeBox);
  boxes->addSpacing(6);
  boxes->addWidget(new QLabel("Video Bit Rate:", area));
  boxes->addWidget(VideoBitrateBox);
  boxes->addSpacing(6);
  boxes->addWidget(new QLabel("Audio Bit Rate:", area));
  boxes->addWidget(AudioBitrateBox);
  boxes->addSpacing(6);
  boxes->addWidget(AdvancedButton);
  boxes->addStretch(1);
  grid->addLayout(boxes, 1, 0);

  auto* output = new QHBoxLayout;
  OutputFolderEdit = Named(new QLineEdit(area), "video_name1");
  // Read-only stops typing but not setText, so the folder can still be shown from code.
  OutputFolderEdit->setReadOnly(true);
  OutputFolderBrowseButton = Named(new QToolButton(area), "YCLButton5");
  OutputFolderBrowseButton->setIcon(AppImages::FolderIcon());
  OutputFolderBrowseButton->setToolTip("Choose the output folder");
  OpenOutputFolderButton = Named(new QPushButton("Open", area), "bsSkinButton1");
  output->addWidget(new QLabel("Output Folder:", area));
  output->addWidget(OutputFolderEdit, 1);
  output->addWidget(OutputFolderBrowseButton);
  output->addWidget(OpenOutputFolderButton);
  grid->addLayout(output, 2, 0);

  RunButton = Named(new QToolButton(area), "YCLButton_RUN");
  RunButton->setIcon(AppImages::RunIcon());
  RunButton->setIconSize(QSize(48, 48));
  RunButton->setText("Convert");
  RunButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  RunButton->setAutoRaise(true);
  RunButton->setMinimumWidth(90);
  RunButton->setEnabled(false);
  // Row 0, column 1, three rows high and one column wide, so the button stands centred beside all
  // three rows. A fourth row on the left would need a span of 4.
  grid->addWidget(RunButton, 0, 1, 3, 1, Qt::AlignCenter);
  // Extra width goes to the left column, where the folder line takes it up; the run button's
  // column keeps its size.
  grid->setColumnStretch(0, 1);
  return area;
}

// Creates the entries and keeps their pointers; what they do is connected later. Other features
// add their own entries once these menus exist.
void TForm1::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("File1");
  AddFilesAction = NamedAction(file, "N1231", "Add Files");
  // The standard keys used in these menus stand for the platform's own bindings. Where a platform
  // has none for one of them, the entry simply has no shortcut.
  AddFilesAction->setShortcut(QKeySequence::Open);
  AddFolderAction = NamedAction(file, "N34531", "Add Folder");
  file->addSeparator();
  PreferencesAction = NamedAction(file, "N5671", "Preferences...");
  PreferencesAction->setShortcut(QKeySequence::Preferences);
  file->addSeparator();
  MinimizeToTrayAction = NamedAction(file, "MinimizeToTray1", "Minimize to Tray");
  // Without a notification area the window minimises the ordinary way; the entry is not offered.
  MinimizeToTrayAction->setVisible(TTrayIcon::Available());
  ExitAction = NamedAction(file, "Exit1", "Exit");
  ExitAction->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("Edit1");
  RemoveAction = NamedAction(edit, "Remove1", "Remove");
  RemoveAction->setShortcut(QKeySequence::Delete);
  ClearAction = NamedAction(edit, "Clear1", "Clear");
  edit->addSeparator();
  SelectAllAction = NamedAction(edit, "SelectAll1", "Select All");
  SelectAllAction->setShortcut(QKeySequence::SelectAll);
  CheckAllAction = NamedAction(edit, "CheckAll1", "Check All");
  UncheckAllAction = NamedAction(edit, "UncheckAll1", "Uncheck All");

  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->setObjectName("Tools1");
  AddProfileAction = NamedAction(tools, "casdf1", "Add Profile");
  MergeAction = NamedAction(tools, "Merge1", "Merge");
  MergeAction->setEnabled(false);
  EffectsAction = NamedAction(tools, "Effects1", "Effects");
  CropAction = NamedAction(tools, "Crop1", "Crop");

  QMenu* actions = menuBar()->addMenu("&Actions");
  actions->setObjectName("Actions1");
  StartConversionAction = NamedAction(actions, "StartConversion1", "Start Conversion");
  actions->addSeparator();
  AfterDoneMenu = actions->addMenu("After Done");
  AfterDoneMenu->setObjectName("AfterDone1");
  // An action group is exclusive by default, so checking one of the six entries unchecks the one
  // before.
  AfterDoneGroup = new QActionGroup(this);
  AfterDoneGroup->setObjectName("AfterDoneGroup");
  static const char* const afterDone[AfterDoneCount][2] = {
      {"NoAction1", "No Action"},
      {"Exit2", "Exit"},
      {"OpenDestinationFolder1", "Open Destination Folder"},
      {"ExitandOpenDestinationFolder1", "Exit and Open Destination Folder"},
      {"RestartComputer1", "Restart Computer"},
      {"ShutDown1", "Shut Down"}};
  // The row number is the choice itself: it is the entry's data, its place in AfterDoneItems and
  // the index exchanged with the preferences. "Shut Down" in row 5 reaches SetAfterDone as 5.
  // Reordering the table would change the meaning of each index, so the preferences' list must
  // have the same order.
  for (int k = 0; k < AfterDoneCount; ++k) {
    QAction* item = NamedAction(AfterDoneMenu, afterDone[k][0], afterDone[k][1]);
    item->setCheckable(true);
    item->setData(k);
    AfterDoneGroup->addAction(item);
    AfterDoneItems[k] = item;
  }
  AfterDoneItems[0]->setChecked(true);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("Help1");
  HelpAction = NamedAction(help, "Help2", "Help");
  HelpAction->setShortcut(QKeySequence::HelpContents);
  help->addSeparator();
  HomePageAction = NamedAction(help, "HomePage1", "Home Page");
  ProductPageAction = NamedAction(help, "ProductPage1", "Product Page");
  EmailAction = NamedAction(help, "Email1", "Email");
  help->addSeparator();
  AboutAction = NamedAction(help, "About1", "About");

  // Made before FormCreate has run, so the menu is handed the catalogue and settings before
  // start-up has loaded them.
  ProfileMenu = new TProfileMenuWidget(Catalogue, Settings, this);
}

// The menu is not attached to the list; Tree1GetPopupMenu answers the list's request for it.
// Entries that also exist in the Edit menu end in 2 here, which keeps the object names apart.
void TForm1::BuildTreePopupMenu() {
  TreePopupMenu = Named(new QMenu(this), "TreePopupMenu");
  PopupChangeProfileAction = NamedAction(TreePopupMenu, "ChangeProfile1", "Change Profile");
  PopupAddEffectAction = NamedAction(TreePopupMenu, "AddEffect1", "Add Effect");
  PopupAddCropAction = NamedAction(TreePopupMenu, "AddCrop1", "Add Crop");
  TreePopupMenu->addSeparator();
  PopupRemoveAction = NamedAction(TreePopupMenu, "Remove2", "Remove");
  PopupClearAction = NamedAction(TreePopupMenu, "Clear2", "Clear");
  PopupCheckAllAction = NamedAction(TreePopupMenu, "CheckAll2", "Check All");
  PopupUncheckAllAction = NamedAction(TreePopupMenu, "UncheckAll2", "Uncheck All");
}

void TForm1::ConnectSignals() {
  connect(AddButton, &QToolButton::clicked, this, &TForm1::YCLButton_addClick);
  connect(LogoAddButton, &QPushButton::clicked, this, &TForm1::YCLButton_addClick);
  connect(AddFilesAction, &QAction::triggered, this, &TForm1::YCLButton_addClick);
  connect(AddFolderAction, &QAction::triggered, this, &TForm1::N34531Click);
  connect(MinimizeToTrayAction, &QAction::triggered, this, &TForm1::MinimizeToTray);
  connect(ExitAction, &QAction::triggered, this, &TForm1::close);

  connect(RemoveButton, &QToolButton::clicked, this, &TForm1::YCLButton_removeClick);
  // The Delete key triggers this entry anywhere in the window, and the entry itself may still be
  // enabled when the button is not. The button's state decides, so nothing is removed while
  // removing is switched off.
  connect(RemoveAction, &QAction::triggered, this, [this] {
    if (RemoveButton->isEnabled()) YCLButton_removeClick();
  });
  connect(PopupRemoveAction, &QAction::triggered, this, &TForm1::YCLButton_removeClick);
  for (QAction* a : {ClearAction, PopupClearAction}) connect(a, &QAction::triggered, this, &TForm1::Clear1Click);
  connect(SelectAllAction, &QAction::triggered, this, &TForm1::SelectAll1Click);
  for (QAction* a : {CheckAllAction, PopupCheckAllAction})
    connect(a, &QAction::triggered, this, &TForm1::CheckAll1Click);
  for (QAction* a : {UncheckAllAction, PopupUncheckAllAction})
    connect(a, &QAction::triggered, this, &TForm1::UncheckAll1Click);

  for (QAction* a : {AddProfileAction, PopupChangeProfileAction})
    connect(a, &QAction::triggered, this, [this] { PopupProfileMenu(false); });
  // The offset is from the button's top left corner: with that corner at y 500 on the screen, the
  // menu is asked for at y 164.
  connect(ProfileButton, &QPushButton::clicked, this,
          [this] { ProfileMenu->PopupAt(ProfileButton->mapToGlobal(QPoint(0, -336)), false); });
  connect(ProfileBar, &TProfileBar::Pressed, this, [this] { PopupProfileMenu(true); });
  connect(ProfileMenu, &TProfileMenuWidget::ItemClicked, this, &TForm1::PROMENUClick);
  // The bar's release happens inside the menu; the bar looks normal again when the menu closes.
  connect(ProfileMenu, &QMenu::aboutToHide, this, [this] { DrawProfileBar(); });

  // Taking nodes out changes the selection along the way. While FRemoving is set those changes are
  // skipped, so Tree1Change does not work on a half-emptied list; the removing code has to bring
  // the controls up to date itself.
  connect(TaskTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FRemoving) Tree1Change();
  });
  connect(TaskTree, &TTaskTreeView::Clicked, this, &TForm1::Tree1Click);
  connect(TaskTree, &TTaskTreeView::AfterPaint, this, &TForm1::Tree1AfterPaint);
  connect(TaskTree, &TTaskTreeView::customContextMenuRequested, this, &TForm1::Tree1GetPopupMenu);
  // A dropped folder is replaced, in its place, by the media files directly in it; other paths
  // pass through unfiltered. Dropping a.mp4, a folder holding b.mp4 and c.mp4, then d.mp4 gives
  // one AddFiles call with a, b, c, d.
  connect(TaskTree, &TTaskTreeView::FilesDropped, this, [this](const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
      if (QFileInfo(path).isDir())
        files += MediaFilesInFolder(path);
      else
        files << path;
    }
    AddFiles(files);
  });
  connect(TreeModel, &TTaskTreeModel::NodeChecked, this, &TForm1::NodeChecked);

  // currentIndexChanged also comes when code fills or empties a box, not just when the user picks
  // an item, so Video_sizeChange runs in those cases too.
  connect(VideoSizeBox, &QComboBox::currentIndexChanged, this, [this] { Video_sizeChange(TSettingBox::Video_size); });
  connect(VideoBitrateBox, &QComboBox::currentIndexChanged, this,
          [this] { Video_sizeChange(TSettingBox::video_quality); });
  connect(AudioBitrateBox, &QComboBox::currentIndexChanged, this,
          [this] { Video_sizeChange(TSettingBox::audio_quality); });
  connect(OutputFolderBrowseButton, &QToolButton::clicked, this, &TForm1::OutputFolderBrowseClick);
  connect(OpenOutputFolderButton, &QPushButton::clicked, this, &TForm1::OpenOutputFolderClick);

  connect(HomePageAction, &QAction::triggered, this, &TForm1::HomePageClick);
  connect(ProductPageAction, &QAction::triggered, this, &TForm1::ProductPageClick);
  connect(HelpAction, &QAction::triggered, this, &TForm1::HelpClick);
  connect(EmailAction, &QAction::triggered, this, &TForm1::EmailClick);

  // This brings a visible window forward but does not show a hidden one; coming back from the tray
  // goes through RestoreFromTray.
  connect(Tray, &TTrayIcon::Pressed, this, [this] {
    activateWindow();
    raise();
  });
  connect(Tray, &TTrayIcon::OpenWindowRequested, this, &TForm1::RestoreFromTray);
  connect(Tray, &TTrayIcon::ExitRequested, this, &TForm1::TrayExitClick);
  ConnectEffectSignals();
  ConnectCropSignals();
}

void TForm1::ConnectRunSignals() {
  // The menu and the preferences' list show the same choice.
  connect(AfterDoneGroup, &QActionGroup::triggered, this,
          [this](QAction* a) { Form_Preferences->SetAfterDone(a->data().toInt()); });
  // An index outside 0 to 5, such as the -1 of a list with nothing selected, would read past
  // AfterDoneItems and is ignored. setChecked does not emit triggered, so the choice is not sent
  // back to the preferences in a circle.
  connect(Form_Preferences, &TForm_Preferences::AfterDoneChanged, this, [this](int index) {
    if (index >= 0 && index < AfterDoneCount) AfterDoneItems[index]->setChecked(true);
  });
  connect(PreferencesAction, &QAction::triggered, this, &TForm1::PreferencesClick);
  connect(RunButton, &QToolButton::clicked, this, &TForm1::YCLButton_RUNClick);
  connect(StartConversionAction, &QAction::triggered, this, &TForm1::StartConversionClick);
  connect(CloseTimer, &QTimer::timeout, this, &TForm1::close);
  connect(Tray, &TTrayIcon::PauseRequested, this, &TForm1::TrayPauseClick);
}
