// Renders the program's windows offscreen into PNG files for review (scripts/screenshots.sh):
//   main.png          the main window with a few tasks
//   profile-menu.png  the same with the profile menu open from the profile bar
//   profile-menu-end.png  the same scrolled to the end of the longest category
//   splash.png        the splash
//   pictures.png      every profile picture and the small image lists
//   convert.png       the progress window during a run, with a preview frame
//   preferences.png   the preferences
//   merge.png         the merge dialog with one merged item and its files
//   merge-task.png    the main window with the merge task made from it, opened
//   about.png         the about box
//   updating.png      the "Updating" window half-way through a download from a local server
//   crop.png          the crop dialog with a band and typed edges
//   effect.png        the effects dialog with a band and some effects
//   edit-nodes.png    the main window with the "Crop" and "Effect" nodes those two dialogs made
//   preview.png       the main window with a file paused part-way in its preview
//   clip.png          the clip dialog with a selection and the player paused inside it
//   profile-settings.png, save-profile.png   the profile settings of a task and the name dialog of "Save as"
//   profile-menu-user.png                    the profile menu open on a saved profile under "User Defined"
//   information.png                          the media information of a file
// Usage: brenlow_screenshots OUTPUT_DIR FIXTURE_DIR
#include <clocale>
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QThread>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/ProfileMenuWidget.h"
#include "app/RunController.h"
#include "app/Splash.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "dialogs/ClipDialog.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/CropDialog.h"
#include "dialogs/EffectDialog.h"
#include "dialogs/InfoDialog.h"
#include "dialogs/MergeDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/ProfileSettingsDialog.h"
#include "dialogs/SaveProfileDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/MyUtils.h"
#include "upgrade/UpgradeTestSupport.h"
#include "player/Player.h"
#include "widgets/AppImages.h"
#include "widgets/Gauge.h"
#include "widgets/PictureView.h"
#include "widgets/PreviewImage.h"

#include <QMessageBox>

#include "TestHttpServer.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/UpdateDialog.h"
#include "upgrade/UpdateFile.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool Save(const QImage& image, const QString& file) {
  if (image.save(file)) {
    std::printf("%s\n", file.toUtf8().constData());
    return true;
  }
  std::fprintf(stderr, "cannot write %s\n", file.toUtf8().constData());
  return false;
}

// Handles events until done() holds or timeoutMs passed.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}

// Converts a clip twice into a scratch folder and pictures the progress window once a second has passed and a
// task is half-way (elapsed and remaining time, both bars and a preview frame are then shown); the run is
// stopped after.
bool SaveProgressWindow(TForm1& form, const QString& fixtures, const QString& file) {
  const QString output = QDir::temp().filePath("brenlow-screenshots-output");
  QDir(output).removeRecursively();
  QDir().mkpath(output);
  form.Clear1Click();
  form.OutputFolderEdit->setText(output);
  form.AddFiles({fixtures + "/join_10s.mp4", fixtures + "/join_10s.mp4"});
  for (int row = 0; row < form.TreeModel->TaskCount(); ++row) {
    form.SelectOnly(form.TreeModel->TaskAt(row));
    form.ApplyProfile(9);  // HD MPEG-2: slow enough to be caught half-way
  }
  Settle();
  TForm_Convert& window = *form.Form_Convert;
  bool saved = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!window.isVisible()) return;
    poll.stop();
    // A tick of the clock has passed and a task is half-way, with a frame in the preview.
    WaitFor(
        [&] {
          const int p = window.CurrentGauge->value();
          return window.ElapsedCounter >= 1000000 && window.CurrentGauge->text().endsWith(" %") && p >= 10 && p <= 90 &&
                 window.Preview->Picture().pixelColor(139, 105) != QColor(Qt::black);
        },
        20000);
    saved = Save(window.grab().toImage(), file);
    form.Controller->Stop(true);
    WaitFor([&] { return window.ActionButton->text() == "Finish"; }, 20000);
    window.ActionButton->click();
  });
  poll.start();
  form.YCLButton_RUNClick();
  QDir(output).removeRecursively();
  return saved;
}

// The window with the visible pop-up menus painted over it where they are on the screen.
QImage WindowWithMenus(QWidget& window, const QList<QWidget*>& menus) {
  QRect area = window.frameGeometry();
  for (QWidget* m : menus) area |= m->geometry();
  QImage image(area.size(), QImage::Format_ARGB32);
  image.fill(QColor(60, 60, 60));
  QPainter p(&image);
  p.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
  for (QWidget* m : menus) p.drawPixmap(m->geometry().topLeft() - area.topLeft(), m->grab());
  return image;
}

// Opens the profile menu from the profile bar (the submenu of the last choice opens once the menu is up) and
// returns the menus then shown.
QList<QWidget*> OpenProfileMenu(TForm1& form) {
  form.PopupProfileMenu(true);
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QList<QWidget*> menus;
  for (QMenu* m : form.findChildren<QMenu*>())
    if (m->isVisible()) menus << m;
  return menus;
}

// A sheet of every picture the program draws: the profile pictures with their names, then the root, category,
// task, node-state and tray pictures.
QImage PictureSheet() {
  const QStringList names = AppImages::ProfileIconNames();
  const int columns = 6, cellW = 150, cellH = 44;
  const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
  QImage image(columns * cellW, rows * cellH + 60, QImage::Format_ARGB32);
  image.fill(QColor(248, 248, 248));
  QPainter p(&image);
  QFont font;
  font.setPixelSize(10);
  p.setFont(font);
  p.setPen(QColor(40, 61, 81));
  for (int i = 0; i < names.size(); ++i) {
    const int x = (i % columns) * cellW, y = (i / columns) * cellH;
    p.drawPixmap(x + 4, y + 4, AppImages::ProfileIcon(names[i]));
    p.drawText(QRect(x + 44, y, cellW - 46, cellH), Qt::AlignVCenter | Qt::AlignLeft, names[i]);
  }
  int x = 4;
  const int y = rows * cellH + 10;
  for (int k = 0; k < AppImages::RootPictureCount; ++k, x += 20) p.drawPixmap(x, y, AppImages::RootPicture(k));
  x += 10;
  for (int k = 0; k < AppImages::CategoryPictureCount; ++k, x += 20) p.drawPixmap(x, y, AppImages::CategoryPicture(k));
  x += 10;
  for (int k = 0; k < 2; ++k, x += 20) p.drawPixmap(x, y, AppImages::TaskPicture(k));
  x += 10;
  for (int k = 0; k < AppImages::NodeStatePictureCount; ++k, x += 20) p.drawPixmap(x, y, AppImages::NodeStatePicture(k));
  x = 4;
  for (int k = 0; k < AppImages::TrayIconCount; ++k, x += 36)
    p.drawPixmap(x, y + 20, AppImages::TrayProgressIcon(k).pixmap(32, 32));
  return image;
}

// Merges three of four files in the merge dialog, pictures the dialog with the item's files on show (the second
// one selected), and after OK the main window with the new merge task opened and selected.
bool SaveMerge(TForm1& form, const QString& fixtures, const QString& dialogFile, const QString& listFile) {
  form.Clear1Click();
  form.AddFiles({fixtures + "/h264_aac.mp4", fixtures + "/mpeg4_mp3.avi", fixtures + "/theora_vorbis.ogg",
                 fixtures + "/audio.mp3"});
  Settle();
  bool saved = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TForm_Merge* dialog = form.Form_Merge;
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    QApplication::setActiveWindow(dialog);
    for (int row = 0; row < 3; ++row) dialog->FileList->item(row)->setSelected(true);
    dialog->button_mergeClick();
    dialog->ItemList->setCurrentRow(0);
    dialog->ItemFileList->setFocus();
    dialog->ItemFileList->setCurrentRow(1);
    Settle();
    saved = Save(dialog->grab().toImage(), dialogFile);
    dialog->accept();
  });
  poll.start();
  form.SelectOnly(form.TreeModel->TaskAt(0));
  form.button_mergeClick();
  poll.stop();
  const int last = form.TreeModel->TaskCount() - 1;
  if (!saved || last < 0 || !form.TreeModel->TaskAt(last)->Data.IsMerge) return false;
  TTaskNode* merge = form.TreeModel->TaskAt(last);
  form.TaskTree->expand(form.TreeModel->IndexOf(merge));
  form.SelectOnly(merge);
  Settle();
  return Save(form.grab().toImage(), listFile);
}

// The about box with both links, and the "Updating" window half-way through the first of two files, served by
// a local server into a scratch program folder; the download is then stopped.
bool SaveUpdateWindows(TForm1& form, const QString& out) {
  TForm_About about(BRENLOW_VERSION, "support@brenlow.example", "https://brenlow.example/converter");
  about.show();
  Settle();
  bool ok = Save(about.grab().toImage(), out + "/about.png");
  about.hide();

  TTestHttpServer server;
  const QByteArray content(200000, 'b');
  server.Set("/files/brenlow", THttpAnswer(200, content).HeldAfter(124000));
  // The update's manifest, signed by a publisher of the screenshots' own.
  const TTestPublisher publisher;
  form.UpdateContext.PublisherKey = QString::fromStdString(publisher.KeyText());
  const std::string manifest = ManifestText("2.01", {{"brenlow", content.toStdString()}, {"data/format.dat", ""}});
  server.Set("/update.txt.manifest", QByteArray::fromStdString(manifest));
  server.Set("/update.txt.manifest.sig", QByteArray::fromStdString(publisher.Sign(manifest)));
  const QString program = QDir::temp().filePath("brenlow-screenshots-program");
  QDir().mkpath(program);
  form.UpdateContext.ProgramDir = program;
  std::vector<TDownloadItem> items;
  PlanDownloads({{server.Url("/files/brenlow").toStdString(), "{app}   \\", true},
                 {server.Url("/files/format.dat").toStdString(), "{app}   \\data\\", true}},
                false, items);
  TForm_Update& window = *form.Form_Update;
  window.SetDownloads(items, 2.01, QUrl(server.Url("/update.txt")));
  window.show();  // it starts by itself
  if (!WaitFor([&] { return window.Received() == 124000; }, 20000)) {
    std::fprintf(stderr, "the download did not reach half-way\n");
    ok = false;
  }
  Settle();
  ok &= Save(window.grab().toImage(), out + "/updating.png");
  // Stopped: the question is answered with OK.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box) box->button(QMessageBox::Ok)->click();
  });
  answer.start();
  window.CancelClick();
  QDir(program).removeRecursively();
  return ok;
}

// Opens a dialog with a button of the main window; once it is up, during sets it up and pictures it, and the
// dialog is closed with OK.
template <class TDialog>
bool WithDialog(QAbstractButton* button, const std::function<bool(TDialog&)>& during) {
  bool saved = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    saved = during(*dialog);
    dialog->OkButton->click();
  });
  poll.start();
  button->click();
  return saved;
}

// The crop and effects dialogs on a clip, each with a band and settings, and the task's nodes afterwards.
bool SavePictureEdits(TForm1& form, const QString& fixtures, const QString& out) {
  form.Clear1Click();
  form.AddFiles({fixtures + "/h264_aac.mp4"});
  Settle();
  bool ok = WithDialog<TForm_crop>(form.CropButton, [&](TForm_crop& d) {
    d.PreviewCheck->click();
    for (auto [field, value] : {std::pair{d.LeftEdit, 48}, {d.RightEdit, 272}, {d.TopEdit, 36}, {d.BottomEdit, 204}})
      field->setValue(value);
    Settle();
    return Save(d.grab().toImage(), out + "/crop.png");
  });
  ok &= WithDialog<TForm_effect>(form.EffectButton, [&](TForm_effect& d) {
    d.PreviewCheck->click();
    for (auto [key, level] : {std::pair{"contrast", 60}, {"saturation", 140}, {"mosaic", 6}})
      d.LevelSliders[static_cast<std::size_t>(TForm_effect::LevelIndex(key))]->setValue(level);
    d.SourceView->SetBand(QRectF(QPointF(60, 40), QPointF(220, 170)));
    d.PreviewUpdate();
    d.Pages->setCurrentIndex(TForm_effect::LevelIndex("mosaic"));
    Settle();
    return Save(d.grab().toImage(), out + "/effect.png");
  });
  form.TaskTree->expandAll();
  Settle();
  ok &= Save(form.grab().toImage(), out + "/edit-nodes.png");
  return ok;
}

// The main window playing a file, paused part-way so the panel holds a picture and the slider stands inside.
bool SavePreview(TForm1& form, const QString& fixtures, const QString& file) {
  form.Clear1Click();
  form.AddFiles({fixtures + "/join_10s.mp4"});
  Settle();
  form.YCLButton_playClick();
  QElapsedTimer clock;
  clock.start();
  while (form.FFPlayer->Position() < 3500000 && clock.elapsed() < 15000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  form.YCLButton_pauseClick();
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Settle();
  return Save(form.grab().toImage(), file);
}

// The clip dialog over a ten-second file with 2 s to 7.5 s selected and the player paused inside it.
bool SaveClip(TForm1& form, const QString& file) {
  bool saved = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TForm_clip* dialog = form.Form_clip;
    if (!dialog || !dialog->isVisible() || dialog->Duration() <= 0 || !dialog->PlayButton->isEnabled()) return;
    poll.stop();
    dialog->StartEdit->setText("0:0:2");
    dialog->StartOKButton->click();
    dialog->EndEdit->setText("0:0:7.5");
    dialog->EndOKButton->click();
    dialog->PlaySelectionButton->click();
    QElapsedTimer clock;
    clock.start();
    while (form.FFPlayer->Position() < 4000000 && clock.elapsed() < 15000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    dialog->YCLButton_pauseClick();
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    saved = Save(dialog->grab().toImage(), file);
    dialog->reject();
  });
  poll.start();
  form.SelectOnly(form.TreeModel->TaskAt(0));
  form.button_clipClick();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  SetDecimalSeparator('.');
  if (argc < 3) {
    std::fprintf(stderr, "usage: brenlow_screenshots OUTPUT_DIR FIXTURE_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString fixtures = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  bool ok = true;

  TForm1 form(TProgramPaths::ForProgramDir(BRENLOW_BIN_DIR));
  if (form.StartupFailed()) return 1;
  form.show();
  Settle();
  form.AddFiles({fixtures + "/h264_aac.mp4", fixtures + "/mpeg4_mp3.avi", fixtures + "/audio.mp3",
                 fixtures + "/theora_vorbis.ogg", fixtures + "/cover.mp3"});
  // The first task selected: the setting boxes show its profile.
  form.SelectOnly(form.TreeModel->TaskAt(0));
  Settle();
  ok &= Save(form.grab().toImage(), out + "/main.png");

  // Choose a profile for the first task, so the menu shows the last choice.
  form.SelectOnly(form.TreeModel->TaskAt(0));
  if (QMenu* other = form.ProfileMenu->RootMenu("R2"); other && other->actions().size() > 3)
    other->actions()[3]->trigger();
  Settle();
  const QList<QWidget*> menus = OpenProfileMenu(form);
  ok &= Save(WindowWithMenus(form, menus), out + "/profile-menu.png");
  // The longest category scrolls: its last entries must be reachable and drawn whole.
  if (QMenu* other = form.ProfileMenu->RootMenu("R2"); other && other->isVisible() && !other->actions().isEmpty()) {
    other->setActiveAction(other->actions().constLast());
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ok &= Save(WindowWithMenus(form, menus), out + "/profile-menu-end.png");
  }
  for (QWidget* m : menus) m->hide();

  Tlogo_flash splash;
  splash.CenterOnScreen();
  splash.show();
  Settle();
  ok &= Save(splash.grab().toImage(), out + "/splash.png");
  splash.hide();

  ok &= Save(PictureSheet(), out + "/pictures.png");

  ok &= SaveProgressWindow(form, fixtures, out + "/convert.png");

  form.Form_Preferences->adjustSize();
  form.Form_Preferences->show();
  Settle();
  ok &= Save(form.Form_Preferences->grab().toImage(), out + "/preferences.png");
  form.Form_Preferences->hide();

  ok &= SaveMerge(form, fixtures, out + "/merge.png", out + "/merge-task.png");
  ok &= SaveUpdateWindows(form, out);
  ok &= SavePictureEdits(form, fixtures, out);
  ok &= SavePreview(form, fixtures, out + "/preview.png");
  ok &= SaveClip(form, out + "/clip.png");

  // The profile settings of a task, the name dialog of "Save as", the menu with the saved profile, and the
  // information of a file.
  form.Clear1Click();
  form.AddFiles({fixtures + "/h264_aac.mp4"});
  TTaskNode* task = form.TreeModel->TaskAt(0);
  form.SelectOnly(task);
  Settle();
  form.Form_seting->show();
  Settle();
  ok &= Save(form.Form_seting->grab().toImage(), out + "/profile-settings.png");
  form.Form_seting->hide();
  form.Form_SavePro->NameEdit->setText(QString::fromStdString(task->Data.ProfileName) + " small");
  form.Form_SavePro->show();
  Settle();
  ok &= Save(form.Form_SavePro->grab().toImage(), out + "/save-profile.png");
  form.Form_SavePro->hide();

  const int saved = form.SaveUserProfile(task, task->Data.ProfileName + " small");
  // Chosen from the menu, so the menu opens on "User Defined".
  if (QMenu* user = form.ProfileMenu->RootMenu("R14"); saved >= 0 && user && !user->actions().isEmpty())
    user->actions()[0]->trigger();
  Settle();
  const QList<QWidget*> userMenus = OpenProfileMenu(form);
  ok &= saved >= 0 && Save(WindowWithMenus(form, userMenus), out + "/profile-menu-user.png");
  for (QWidget* m : userMenus) m->hide();

  if (form.Form_info->FormActivate(fixtures + "/h264_aac.mp4")) {
    form.Form_info->adjustSize();
    form.Form_info->show();
    Settle();
    ok &= Save(form.Form_info->grab().toImage(), out + "/information.png");
    form.Form_info->done(QDialog::Accepted);
  } else {
    ok = false;
  }
  return ok ? 0 : 1;
}
