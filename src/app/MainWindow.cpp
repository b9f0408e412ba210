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
#include "widgets/AppImages.h"
#include "widgets/NamedObject.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "app/QtDispatcher.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "app/RunController.h"
#include "probe/AVProbe.h"

namespace {

QAction* NamedAction(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

QToolButton* PictureButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(caption);
  button->setIcon(icon);
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  return button;
}

QComboBox* SettingBox(QWidget* parent, const char* name) {
  auto* box = Named(new QComboBox(parent), name);
  box->setMinimumWidth(120);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

}  // namespace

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
  FormCreate();
  // The progress window and the preferences are made after the main window, as the program starts them.
  Form_Convert = new TForm_Convert(this);
  FFEngine->SetPreviewBitmap(Form_Convert->PreviewCheck->isChecked());
  Form_Preferences = new TForm_Preferences(SetupIni, Settings, Paths, this);
  ConnectRunSignals();
  ConnectEngine();
  ConnectRunController();
}

TForm1::~TForm1() {
  // Nothing of the engine may call into the window or the controller while they go. The engine goes last but
  // one: it waits for the reports still on their way, which find the controller gone.
  DetachEngine();
  Controller->Shutdown();
  Controller.reset();
  FFEngine.reset();
}

void TForm1::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("MainPanel");
  setCentralWidget(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(8, 6, 8, 8);
  layout->setSpacing(6);

  // The button row above the list.
  auto* buttons = new QHBoxLayout;
  YCLButton_add = PictureButton(central, "YCLButton_add", "Add Files", AppImages::AddFilesIcon());
  YCLButton_remove = PictureButton(central, "YCLButton_remove", "Remove", AppImages::RemoveIcon());
  Button_profile = Named(new QPushButton("Profile", central), "Button_profile");
  Button_profile->hide();
  buttons->addWidget(YCLButton_add);
  buttons->addWidget(YCLButton_remove);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // The list with the preview beside it.
  auto* middle = new QHBoxLayout;
  middle->setSpacing(8);
  TreeModel = new TTaskTreeModel(this);
  TreeModel->setObjectName("TreeModel");
  Tree1 = Named(new TTaskTreeView(central), "Tree1");
  Tree1->setModel(TreeModel);
  Tree1->setMinimumSize(480, 260);
  QHeaderView* header = Tree1->header();
  // Size and Estimated Size are a little wider than on a system whose list font is Tahoma: "232.67 KB" must fit.
  const int widths[TTaskTreeModel::ColumnCount] = {180, 60, 76, 150, 96, 70};
  for (int c = 0; c < TTaskTreeModel::ColumnCount; ++c) Tree1->setColumnWidth(c, widths[c]);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  middle->addWidget(Tree1, 1);

  MAIN_LOGO = Named(new QFrame(Tree1->viewport()), "MAIN_LOGO");
  auto* logoLayout = new QVBoxLayout(MAIN_LOGO);
  logoLayout->setContentsMargins(0, 0, 0, 16);
  auto* logoPicture = Named(new QLabel(MAIN_LOGO), "MAIN_LOGO_picture");
  logoPicture->setPixmap(AppImages::LogoPicture(QSize(340, 170)));
  logoLayout->addWidget(logoPicture, 0, Qt::AlignHCenter);
  MAIN_LOGO_add = Named(new QPushButton(AppImages::AddFilesIcon(), "Add Files", MAIN_LOGO), "MAIN_LOGO_add");
  MAIN_LOGO_add->setIconSize(QSize(24, 24));
  logoLayout->addWidget(MAIN_LOGO_add, 0, Qt::AlignHCenter);
  MAIN_LOGO->setAttribute(Qt::WA_TranslucentBackground);
  MAIN_LOGO->adjustSize();
  Tree1->viewport()->installEventFilter(this);

  auto* preview = new QVBoxLayout;
  Panel1 = Named(new QFrame(central), "Panel1");
  Panel1->setFixedSize(320, 240);
  Panel1->setStyleSheet("#Panel1 { background: black; border: 1px solid #4a5a6a; }");
  preview->addWidget(Panel1);
  auto* times = new QHBoxLayout;
  Label8 = Named(new QLabel("00:00:00.000", central), "Label8");
  Label7 = Named(new QLabel("00:00:00.000", central), "Label7");
  // The time labels change with every file added; at a fixed size a new text does not lay the window out
  // again.
  for (QLabel* time : {Label7, Label8}) {
    time->setFixedSize(time->fontMetrics().horizontalAdvance("00:00:00.000") + 6, time->sizeHint().height());
    time->setAlignment(Qt::AlignCenter);
  }
  times->addWidget(Label8);
  times->addStretch(1);
  times->addWidget(new QLabel("/", central));
  times->addStretch(1);
  times->addWidget(Label7);
  preview->addLayout(times);
  preview->addStretch(1);
  middle->addLayout(preview);
  layout->addLayout(middle, 1);

  layout->addWidget(BuildSettingsArea());

  mmoLog = Named(new QPlainTextEdit(central), "mmoLog");
  mmoLog->setReadOnly(true);
  mmoLog->setMaximumBlockCount(1000);
  mmoLog->hide();

  Tray = new TTrayIcon(this);
  Timer_close = Named(new QTimer(this), "Timer_close");
  Timer_close->setInterval(1000);
  Timer_close->setSingleShot(true);
  resize(980, 660);
}

QWidget* TForm1::BuildSettingsArea() {
  auto* area = Named(new QFrame(centralWidget()), "SettingsArea");
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);

  auto* profileRow = new QHBoxLayout;
  profile_bar = new TProfileBar(area);
  profileRow->addWidget(new QLabel("Profile:", area));
  profileRow->addWidget(profile_bar);
  profileRow->addStretch(1);
  grid->addLayout(profileRow, 0, 0);

  auto* boxes = new QHBoxLayout;
  Video_size = SettingBox(area, "Video_size");
  video_quality = SettingBox(area, "video_quality");
  audio_quality = SettingBox(area, "audio_quality");
  Button_set = Named(new QPushButton("Advanced", area), "Button_set");
  boxes->addWidget(new QLabel("Resolution:", area));
  boxes->addWidget(Video_size);
  boxes->addSpacing(6);
  boxes->addWidget(new QLabel("Video Bit Rate:", area));
  boxes->addWidget(video_quality);
  boxes->addSpacing(6);
  boxes->addWidget(new QLabel("Audio Bit Rate:", area));
  boxes->addWidget(audio_quality);
  boxes->addSpacing(6);
  boxes->addWidget(Button_set);
  boxes->addStretch(1);
  grid->addLayout(boxes, 1, 0);

  auto* output = new QHBoxLayout;
  video_name1 = Named(new QLineEdit(area), "video_name1");
  video_name1->setReadOnly(true);
  YCLButton5 = Named(new QToolButton(area), "YCLButton5");
  YCLButton5->setIcon(AppImages::FolderIcon());
  YCLButton5->setToolTip("Choose the output folder");
  bsSkinButton1 = Named(new QPushButton("Open", area), "bsSkinButton1");
  output->addWidget(new QLabel("Output Folder:", area));
  output->addWidget(video_name1, 1);
  output->addWidget(YCLButton5);
  output->addWidget(bsSkinButton1);
  grid->addLayout(output, 2, 0);

  YCLButton_RUN = Named(new QToolButton(area), "YCLButton_RUN");
  YCLButton_RUN->setIcon(AppImages::RunIcon());
  YCLButton_RUN->setIconSize(QSize(48, 48));
  YCLButton_RUN->setText("Convert");
  YCLButton_RUN->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  YCLButton_RUN->setAutoRaise(true);
  YCLButton_RUN->setMinimumWidth(90);
  YCLButton_RUN->setEnabled(false);
  grid->addWidget(YCLButton_RUN, 0, 1, 3, 1, Qt::AlignCenter);
  grid->setColumnStretch(0, 1);
  return area;
}

void TForm1::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("File1");
  N1231 = NamedAction(file, "N1231", "Add Files");
  N1231->setShortcut(QKeySequence::Open);
  N34531 = NamedAction(file, "N34531", "Add Folder");
  file->addSeparator();
  N5671 = NamedAction(file, "N5671", "Preferences...");
  N5671->setShortcut(QKeySequence::Preferences);
  file->addSeparator();
  MinimizeToTray1 = NamedAction(file, "MinimizeToTray1", "Minimize to Tray");
  // Without a notification area the window minimises the ordinary way; the entry is not offered.
  MinimizeToTray1->setVisible(TTrayIcon::Available());
  Exit1 = NamedAction(file, "Exit1", "Exit");
  Exit1->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("Edit1");
  Remove1 = NamedAction(edit, "Remove1", "Remove");
  Remove1->setShortcut(QKeySequence::Delete);
  Clear1 = NamedAction(edit, "Clear1", "Clear");
  edit->addSeparator();
  SelectAll1 = NamedAction(edit, "SelectAll1", "Select All");
  SelectAll1->setShortcut(QKeySequence::SelectAll);
  CheckAll1 = NamedAction(edit, "CheckAll1", "Check All");
  UncheckAll1 = NamedAction(edit, "UncheckAll1", "Uncheck All");

  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->setObjectName("Tools1");
  casdf1 = NamedAction(tools, "casdf1", "Add Profile");

  QMenu* actions = menuBar()->addMenu("&Actions");
  actions->setObjectName("Actions1");
  StartConversion1 = NamedAction(actions, "StartConversion1", "Start Conversion");
  actions->addSeparator();
  AfterDone1 = actions->addMenu("After Done");
  AfterDone1->setObjectName("AfterDone1");
  AfterDoneGroup = new QActionGroup(this);
  AfterDoneGroup->setObjectName("AfterDoneGroup");
  static const char* const afterDone[AfterDoneCount][2] = {
      {"NoAction1", "No Action"},
      {"Exit2", "Exit"},
      {"OpenDestinationFolder1", "Open Destination Folder"},
      {"ExitandOpenDestinationFolder1", "Exit and Open Destination Folder"},
      {"RestartComputer1", "Restart Computer"},
      {"ShutDown1", "Shut Down"}};
  for (int k = 0; k < AfterDoneCount; ++k) {
    QAction* item = NamedAction(AfterDone1, afterDone[k][0], afterDone[k][1]);
    item->setCheckable(true);
    item->setData(k);
    AfterDoneGroup->addAction(item);
    AfterDoneItems[k] = item;
  }
  AfterDoneItems[0]->setChecked(true);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("Help1");
  Help2 = NamedAction(help, "Help2", "Help");
  Help2->setShortcut(QKeySequence::HelpContents);
  help->addSeparator();
  HomePage1 = NamedAction(help, "HomePage1", "Home Page");
  ProductPage1 = NamedAction(help, "ProductPage1", "Product Page");
  Email1 = NamedAction(help, "Email1", "Email");

  PROMenu = new TProfileMenuWidget(Catalogue, Settings, this);
}

void TForm1::BuildTreePopupMenu() {
  TreePopupMenu = Named(new QMenu(this), "TreePopupMenu");
  ChangeProfile1 = NamedAction(TreePopupMenu, "ChangeProfile1", "Change Profile");
  TreePopupMenu->addSeparator();
  Remove2 = NamedAction(TreePopupMenu, "Remove2", "Remove");
  Clear2 = NamedAction(TreePopupMenu, "Clear2", "Clear");
  CheckAll2 = NamedAction(TreePopupMenu, "CheckAll2", "Check All");
  UncheckAll2 = NamedAction(TreePopupMenu, "UncheckAll2", "Uncheck All");
}

void TForm1::ConnectSignals() {
  connect(YCLButton_add, &QToolButton::clicked, this, &TForm1::YCLButton_addClick);
  connect(MAIN_LOGO_add, &QPushButton::clicked, this, &TForm1::YCLButton_addClick);
  connect(N1231, &QAction::triggered, this, &TForm1::YCLButton_addClick);
  connect(N34531, &QAction::triggered, this, &TForm1::N34531Click);
  connect(MinimizeToTray1, &QAction::triggered, this, &TForm1::MinimizeToTray);
  connect(Exit1, &QAction::triggered, this, &TForm1::close);

  connect(YCLButton_remove, &QToolButton::clicked, this, &TForm1::YCLButton_removeClick);
  connect(Remove1, &QAction::triggered, this, [this] {
    if (YCLButton_remove->isEnabled()) YCLButton_removeClick();
  });
  connect(Remove2, &QAction::triggered, this, &TForm1::YCLButton_removeClick);
  for (QAction* a : {Clear1, Clear2}) connect(a, &QAction::triggered, this, &TForm1::Clear1Click);
  connect(SelectAll1, &QAction::triggered, this, &TForm1::SelectAll1Click);
  for (QAction* a : {CheckAll1, CheckAll2}) connect(a, &QAction::triggered, this, &TForm1::CheckAll1Click);
  for (QAction* a : {UncheckAll1, UncheckAll2}) connect(a, &QAction::triggered, this, &TForm1::UncheckAll1Click);

  for (QAction* a : {casdf1, ChangeProfile1}) connect(a, &QAction::triggered, this, [this] { PopupProfileMenu(false); });
  connect(Button_profile, &QPushButton::clicked, this,
          [this] { PROMenu->PopupAt(Button_profile->mapToGlobal(QPoint(0, -336)), false); });
  connect(profile_bar, &TProfileBar::Pressed, this, [this] { PopupProfileMenu(true); });
  connect(PROMenu, &TProfileMenuWidget::ItemClicked, this, &TForm1::PROMENUClick);
  // The bar's release happens inside the menu; the bar looks normal again when the menu closes.
  connect(PROMenu, &QMenu::aboutToHide, this, [this] { DrawProfileBar(); });

  connect(Tree1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FRemoving) Tree1Change();
  });
  connect(Tree1, &TTaskTreeView::Clicked, this, &TForm1::Tree1Click);
  connect(Tree1, &TTaskTreeView::AfterPaint, this, &TForm1::Tree1AfterPaint);
  connect(Tree1, &TTaskTreeView::customContextMenuRequested, this, &TForm1::Tree1GetPopupMenu);
  connect(Tree1, &TTaskTreeView::FilesDropped, this, [this](const QStringList& paths) {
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

  connect(Video_size, &QComboBox::currentIndexChanged, this, [this] { Video_sizeChange(TSettingBox::Video_size); });
  connect(video_quality, &QComboBox::currentIndexChanged, this,
          [this] { Video_sizeChange(TSettingBox::video_quality); });
  connect(audio_quality, &QComboBox::currentIndexChanged, this,
          [this] { Video_sizeChange(TSettingBox::audio_quality); });
  connect(YCLButton5, &QToolButton::clicked, this, &TForm1::YCLButton5Click);
  connect(bsSkinButton1, &QPushButton::clicked, this, &TForm1::bsSkinButton1Click);

  connect(HomePage1, &QAction::triggered, this, &TForm1::HomePage1Click);
  connect(ProductPage1, &QAction::triggered, this, &TForm1::ProductPage1Click);
  connect(Help2, &QAction::triggered, this, &TForm1::Help2Click);
  connect(Email1, &QAction::triggered, this, &TForm1::Email1Click);

  connect(Tray, &TTrayIcon::Pressed, this, [this] {
    activateWindow();
    raise();
  });
  connect(Tray, &TTrayIcon::OpenWindowRequested, this, &TForm1::RestoreFromTray);
  connect(Tray, &TTrayIcon::ExitRequested, this, &TForm1::TrayExitClick);
}

void TForm1::ConnectRunSignals() {
  // The menu and the preferences' list show the same choice.
  connect(AfterDoneGroup, &QActionGroup::triggered, this,
          [this](QAction* a) { Form_Preferences->SetAfterDone(a->data().toInt()); });
  connect(Form_Preferences, &TForm_Preferences::AfterDoneChanged, this, [this](int index) {
    if (index >= 0 && index < AfterDoneCount) AfterDoneItems[index]->setChecked(true);
  });
  connect(N5671, &QAction::triggered, this, &TForm1::N5671Click);
  connect(YCLButton_RUN, &QToolButton::clicked, this, &TForm1::YCLButton_RUNClick);
  connect(StartConversion1, &QAction::triggered, this, &TForm1::StartConversion1Click);
  connect(Timer_close, &QTimer::timeout, this, &TForm1::close);
  connect(Tray, &TTrayIcon::PauseRequested, this, &TForm1::Pause1Click);
}
