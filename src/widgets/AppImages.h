#pragma once
// Every picture of the main window is drawn by the program, so nothing can go missing from an installation:
// the 60 profile pictures named by the catalogue's IconName, the image lists of the profile menu, the
// profile bar and the task list, the tray's progress icons, the profile bar's three looks, the splash and
// the logo panel. Pictures are drawn once and kept.
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace AppImages {

// Size of a profile picture in the profile menu.
inline constexpr int ProfileIconSize = 36;
// Size of the small pictures (root items, profile bar, task list).
inline constexpr int SmallIconSize = 16;

// The names a profile may give as IconName, "ICON3GP" ... "ICONZUNE".
const QStringList& ProfileIconNames();
// The picture of a profile; a null pixmap for a name that is not one of ProfileIconNames().
QPixmap ProfileIcon(const QString& iconName);

// Image list of the profile menu's roots: 0 "Recent", 1 "MPEG Video", 2 "Other Video", 3 "User Defined".
inline constexpr int RootPictureCount = 4;
QPixmap RootPicture(int root);

// Image list of the profile bar, at position categoryid - 1 (14 pictures, categories 1 to 14).
inline constexpr int CategoryPictureCount = 14;
QPixmap CategoryPicture(int index);

// Image list of the task nodes: 0 a file, 1 a merge group.
QPixmap TaskPicture(int index);
// State pictures of the child nodes: 0 member file, 1 "Effect", 2 "Merge", 3 "Clip", 4 "Crop", 5 other line.
inline constexpr int NodeStatePictureCount = 6;
QPixmap NodeStatePicture(int index);

// The tray's progress icons: step 0 (nothing done) to 10 (finished).
inline constexpr int TrayIconCount = 11;
QIcon TrayProgressIcon(int step);

// The profile bar's three looks, 489 x 21 each, one above the other: normal (top 0), hovered (top 21),
// pressed (top 42).
inline constexpr int ProfileBarWidth = 489;
inline constexpr int ProfileBarHeight = 21;
QPixmap ProfileBarStrips();

// The splash picture (450 x 227) and the picture of the logo panel shown over an empty task list.
QPixmap SplashPicture();
QPixmap LogoPicture(const QSize& size);

// The program's icon and the pictures of the window's buttons.
QIcon ProgramIcon();
QIcon AddFilesIcon();
QIcon RemoveIcon();
QIcon MergeIcon();
QIcon RunIcon();
QIcon FolderIcon();

}  // namespace AppImages
