// The profile menu and the profile bar of the real main window: the roots and items, choosing a profile
// (recent list, LastClick, current profile), the owner-drawn sizes and highlight, and the bar's looks.
#include <QMenu>
#include <QTest>

#include "AppTestSupport.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/TaskTreeModel.h"
#include "common/TestSupport.h"
#include "model/CatalogueFixture.h"
#include "model/IniFile.h"

namespace {

using ProfileMenu = TWindowTest;

// The names come back in menu order, so a comparison checks both which items a menu holds and
// their sequence.
QStringList ActionNames(const QMenu* menu) {
  QStringList names;
  for (const QAction* a : menu->actions()) names << a->objectName();
  return names;
}

// The expected submenus are rebuilt from the catalogue: a profile belongs to the root whose
// Category equals its categoryid, and its item is named C plus its catalogue position. So "C7"
// stands for Profiles[7], and mid(1) below drops the letter to get the 7 back.
TEST_F(ProfileMenu, FourRootsListTheCatalogueByCategory) {
  const QList<QAction*> roots = Form().ProfileMenu->actions();
  ASSERT_EQ(roots.size(), 4);
  const char* const names[] = {"R0", "R1", "R2", "R14"};
  const char* const captions[] = {"Recent", "MPEG Video", "Other Video", "User Defined"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(roots[r]->objectName(), names[r]);
    EXPECT_EQ(roots[r]->data().toString(), captions[r]);
    ASSERT_NE(roots[r]->menu(), nullptr);
  }
  const TProfileCatalogue& catalogue = Form().Catalogue;
  // Root 0 is left out here because it lists recent profiles and not a category.
  for (int r = 1; r < 4; ++r) {
    const QMenu* submenu = roots[r]->menu();
    QStringList expected;
    for (int p = 0; p < catalogue.Count(); ++p)
      if (catalogue.Profiles[p].categoryid == Form().ProfileMenuData.Roots[r].Category)
        expected << QString("C%1").arg(p);
    EXPECT_EQ(ActionNames(submenu), expected) << names[r];
    for (const QAction* item : submenu->actions()) {
      EXPECT_EQ(item->toolTip(), item->objectName());  // the name is also the hint
      const int index = item->objectName().mid(1).toInt();
      EXPECT_EQ(item->data().toString().toStdString(), catalogue.Profiles[index].Name);
    }
  }
  // The loop above would also pass if catalogue and menu lacked the same entries, so the counts
  // are checked as plain numbers too.
  EXPECT_EQ(roots[1]->menu()->actions().size(), 12);
  EXPECT_EQ(roots[2]->menu()->actions().size(), 86);
  EXPECT_TRUE(roots[0]->menu()->actions().isEmpty());  // no recent profiles yet
}

TEST_F(ProfileMenu, ChoosingAProfileAppliesItAndMovesItToTheFrontOfTheRecentList) {
  // The file has to be written before CreateForm, because the new form reads it at its start.
  WriteTextFile(SetupIni(), "[ProFiles]\nDefault=3\nRecent_1=3\nRecent_2=7\nRecent_3=5\n");
  CreateForm();
  // Recent items are named H plus the catalogue position and follow the order of the Recent_ keys.
  EXPECT_EQ(ActionNames(Form().ProfileMenu->RootMenu("R0")), QStringList({"H3", "H7", "H5"}));
  Add({"h264_aac.mp4"});
  EXPECT_EQ(Task(0)->Data.ProfileIndex, 3);  // the current profile

  // The 7 is a position in the submenu. The checks below also use it as the catalogue position,
  // which holds as long as the first eight profiles of the catalogue all belong to this category.
  Choose("R1", 7);
  const TFormat& seven = Form().Catalogue.Profiles[7];
  EXPECT_EQ(Task(0)->Data.ProfileIndex, 7);
  EXPECT_EQ(Task(0)->Data.ProfileName, seven.Name);
  EXPECT_EQ(Form().CurrentProfile, 7);
  EXPECT_EQ(Form().ProfileBar->ProfileName().toStdString(), seven.Name);
  EXPECT_EQ(Form().ProfileBar->Category(), seven.categoryid);
  TIniFile ini(SetupIni());
  EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", -9), 7);
  // The file held 3, 7, 5. The 7 goes in front and the others move down a slot, which gives 7, 3,
  // 7, 5; the older 7 then becomes -1 where it stands, and the gap is not closed. The menu skips
  // such a slot, hence H7, H3, H5 below.
  const int expected[] = {7, 3, -1, 5, -1, -1, -1, -1, -1, -1};
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_" + std::to_string(k + 1), -9), expected[k]) << k + 1;
  EXPECT_EQ(ini.ReadString("LastClick", "Root", ""), "R1");
  EXPECT_EQ(ini.ReadInteger("LastClick", "Subitem", -9), 7);
  EXPECT_EQ(ActionNames(Form().ProfileMenu->RootMenu("R0")), QStringList({"H7", "H3", "H5"}));

  // The same profile again, from the recent list: only LastClick moves.
  Choose("R0", 0);
  // This object still holds what it read after the first choice.
  ini.Reload();
  EXPECT_EQ(ini.ReadString("LastClick", "Root", ""), "R0");
  EXPECT_EQ(ini.ReadInteger("LastClick", "Subitem", -9), 0);
  // Putting 7 in front a second time would give 7, -1, 3, so a 3 in the second slot shows that the
  // list was left alone.
  EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_2", -9), 3);
  EXPECT_FALSE(Form().SuppressChange);
}

TEST_F(ProfileMenu, AVideoProfileLeavesSoundOnlyTasksAlone) {
  Add({"audio.mp3"});
  const QString barBefore = Form().ProfileBar->ProfileName();
  Choose("R1", 7);
  EXPECT_EQ(Task(0)->Data.ProfileIndex, -1);
  EXPECT_EQ(Task(0)->Data.State, "---");
  EXPECT_EQ(Form().ProfileBar->ProfileName(), barBefore);
  EXPECT_EQ(Form().CurrentProfile, 0);
  // The raw text is searched for the bare names, so even a key written with -1 or no value would
  // be noticed.
  const std::string setup = ReadTextFile(SetupIni());
  EXPECT_EQ(setup.find("LastClick"), std::string::npos);
  EXPECT_EQ(setup.find("Recent_"), std::string::npos);

  // A sound-only profile is taken.
  const TProfileCatalogue& catalogue = Form().Catalogue;
  // The test looks for a sound-only profile itself: the first one in this submenu with a Width of
  // 0. Choose takes the position in the submenu, while ProfileIndex holds the catalogue position,
  // which is read from the item's name.
  const QList<QAction*> other = Form().ProfileMenu->RootMenu("R2")->actions();
  int position = 0;
  while (position < other.size() && catalogue.Profiles[other[position]->objectName().mid(1).toInt()].Width != 0)
    ++position;
  // Without a match the loop ends at size(), and this stops the test before other[position] is
  // read.
  ASSERT_LT(position, other.size());
  Choose("R2", position);
  EXPECT_EQ(Task(0)->Data.ProfileIndex, other[position]->objectName().mid(1).toInt());
  EXPECT_EQ(Task(0)->Data.State, "Ready");
  EXPECT_EQ(Form().ProfileBar->ProfileName(), other[position]->data().toString());
}

TEST_F(ProfileMenu, WithNothingSelectedAChoiceChangesNothing) {
  Add({"h264_aac.mp4"});
  SelectTasks({});
  Choose("R1", 4);
  // The task got profile 0 when it was added, so a choice that was wrongly applied would show as
  // another index.
  EXPECT_EQ(Task(0)->Data.ProfileIndex, 0);
  EXPECT_EQ(Form().CurrentProfile, 0);
  EXPECT_FALSE(Form().SuppressChange);
}

TEST_F(ProfileMenu, PositionsOutsideTheCatalogueAreNotUsed) {
  // 500, 999 and -7 all lie outside the catalogue. A Default like that falls back to profile 0,
  // while recent entries are dropped one by one, so the valid 2 stays listed.
  WriteTextFile(SetupIni(), "[ProFiles]\nDefault=500\nRecent_1=2\nRecent_2=999\nRecent_3=-7\n");
  CreateForm();
  EXPECT_EQ(Form().CurrentProfile, 0);
  EXPECT_EQ(ActionNames(Form().ProfileMenu->RootMenu("R0")), QStringList({"H2"}));
}

// A catalogue whose descriptions are 63, 64 and 0 characters long.
std::string SizesCatalogue() {
  std::string entries;
  // 63 and 64 lie on either side of a step in the item height, and 0 is the case with no
  // description at all.
  for (int length : {63, 64, 0}) {
    TEntryText e;
    e.Category = 1;
    e.Name = "Length " + std::to_string(length);
    e.Description = std::string(static_cast<std::size_t>(length), 'x');
    entries += EntryText(e);
  }
  return CatalogueText(entries);
}

TEST_F(ProfileMenu, ItemSizesFollowTheDescriptionLength) {
  const std::string data = TempDir("data");
  WriteTextFile(data + "/format.dat", SizesCatalogue());
  // All three entries have category 1, so they land in R1 in the order written, and items 0, 1 and
  // 2 have the lengths 63, 64 and 0.
  CreateForm(data);
  ASSERT_FALSE(Form().StartupFailed());
  QMenu* root = Form().ProfileMenu;
  root->sizeHint();  // lays the items out
  for (QAction* a : root->actions()) EXPECT_EQ(root->actionGeometry(a).size(), QSize(130, 25)) << a->objectName().toStdString();
  QMenu* mpeg = Form().ProfileMenu->RootMenu("R1");
  mpeg->sizeHint();
  const QList<QAction*> items = mpeg->actions();
  ASSERT_EQ(items.size(), 3);
  // One character more takes the height from 44 to 61; without a description it is 27. The width
  // stays at 380.
  EXPECT_EQ(mpeg->actionGeometry(items[0]).size(), QSize(380, 44));
  EXPECT_EQ(mpeg->actionGeometry(items[1]).size(), QSize(380, 61));
  EXPECT_EQ(mpeg->actionGeometry(items[2]).size(), QSize(380, 27));
}

TEST_F(ProfileMenu, TheItemChosenLastIsDrawnHighlighted) {
  // Subitem counts from 0, so this names the second item of R1.
  WriteTextFile(SetupIni(), "[LastClick]\nRoot=R1\nSubitem=1\n");
  CreateForm();
  QMenu* mpeg = Form().ProfileMenu->RootMenu("R1");
  mpeg->popup(QPoint(0, 0));
  Settle();
  const QImage picture = mpeg->grab().toImage();
  const auto background = [&](int position) {
    const QRect item = mpeg->actionGeometry(mpeg->actions()[position]);
    return QColor(picture.pixel(item.right() - 2, item.top() + 2));  // right margin: no text there
  };
  // Only position 1 may be highlighted; the items before and after it keep the plain colour.
  EXPECT_EQ(background(1), QColor(40, 118, 212));
  EXPECT_EQ(background(0), QColor(248, 248, 248));
  EXPECT_EQ(background(2), QColor(248, 248, 248));
  mpeg->hide();
  // Another category does not highlight its item at that position.
  QMenu* other = Form().ProfileMenu->RootMenu("R2");
  other->popup(QPoint(0, 0));
  Settle();
  const QImage otherPicture = other->grab().toImage();
  const QRect item = other->actionGeometry(other->actions()[1]);
  EXPECT_EQ(QColor(otherPicture.pixel(item.right() - 2, item.top() + 2)), QColor(248, 248, 248));
  other->hide();
}

TEST_F(ProfileMenu, TheBarOpensTheMenuWithTheLastCategoryOpen) {
  WriteTextFile(SetupIni(), "[LastClick]\nRoot=R2\nSubitem=1\n");
  CreateForm();
  TProfileBar* bar = Form().ProfileBar;
  QMenu* other = Form().ProfileMenu->RootMenu("R2");

  // The events are sent straight to the bar, so the result does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(bar, &enter);
  EXPECT_EQ(bar->Look(), TProfileBar::lkHovered);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(bar, &leave);
  EXPECT_EQ(bar->Look(), TProfileBar::lkNormal);

  // Only a press is sent, no release: the menu opens on the press, and the bar keeps its pressed
  // look until the menu is hidden.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(bar->Look(), TProfileBar::lkPressed);
  EXPECT_TRUE(Form().ProfileMenu->isVisible());
  EXPECT_TRUE(Form().OpenLastCategory);
  // The category opens some time after the menu, so the test handles events until it shows.
  EXPECT_TRUE(WaitFor([&] { return other->isVisible(); }, 3000));
  other->hide();
  Form().ProfileMenu->hide();
  Settle();
  EXPECT_EQ(bar->Look(), TProfileBar::lkNormal);

  // "Add Profile" opens the menu without opening a category.
  Form().AddProfileAction->setEnabled(true);
  Form().AddProfileAction->trigger();
  EXPECT_TRUE(Form().ProfileMenu->isVisible());
  // The condition is never true, so this handles events for the full 200 ms and gives a category
  // that opens late the time to appear. The result is of no interest.
  WaitFor([] { return false; }, 200);
  EXPECT_FALSE(other->isVisible());
  Form().ProfileMenu->hide();
  Settle();

  // A right button does nothing.
  QTest::mousePress(bar, Qt::RightButton, {}, QPoint(20, 10));
  EXPECT_FALSE(Form().ProfileMenu->isVisible());
  EXPECT_EQ(bar->Look(), TProfileBar::lkNormal);
}

}  // namespace
