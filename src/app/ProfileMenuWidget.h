#pragma once
// The profile menu PROMenu: a pop-up with the four roots ("Recent", "MPEG Video", "Other Video",
// "User Defined") whose submenus list the profiles. Every item is drawn by the program: a root with its
// picture, a profile with its picture, its name in bold and its description word-wrapped below, the item
// chosen last highlighted. Items are named "C"/"H"/"U" + profile index; the item's name is also its action's
// text and hint, and its caption (the profile's name) is kept in the action's data.
#include <QMenu>
#include <QProxyStyle>

#include "model/ProfileMenu.h"

class TProfileCatalogue;
struct TSetupSettings;

class TProfileMenuWidget : public QMenu {
  Q_OBJECT
public:
  // The catalogue and the settings (LastClick) are read while drawing; both outlive the menu.
  TProfileMenuWidget(const TProfileCatalogue& catalogue, const TSetupSettings& settings, QWidget* parent);

  // Makes every root and item anew from the menu data.
  void Rebuild(const TProfileMenu& menu);
  // Makes the items of one root anew (the recent list after a choice, the user profiles after a save).
  void RebuildRoot(const TProfileMenuRoot& root);

  // The submenu of a root ("R0", "R1", "R2", "R14") and the root item that opens it.
  QMenu* RootMenu(const QString& rootName) const;
  QAction* RootAction(const QString& rootName) const;

  // Pops the menu up at a screen position. With openLastCategory, the submenu of the category chosen last
  // (LastClick's Root) opens by itself, once for this opening.
  void PopupAt(const QPoint& globalPos, bool openLastCategory);

  const TProfileCatalogue& Catalogue() const { return FCatalogue; }
  const TSetupSettings& Settings() const { return FSettings; }

signals:
  // A profile item was chosen.
  void ItemClicked(QAction* item);

private:
  QMenu* AddRoot(const TProfileMenuRoot& root);
  void AddItems(QMenu* submenu, const TProfileMenuRoot& root);
  void OpenLastCategoryNow();

  const TProfileCatalogue& FCatalogue;
  const TSetupSettings& FSettings;
  QStyle* FStyle = nullptr;
  bool FOpenLastCategory = false;
};

// Draws and measures the items of the profile menu.
class TProfileMenuStyle : public QProxyStyle {
  Q_OBJECT
public:
  explicit TProfileMenuStyle(const TProfileMenuWidget& menu);

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;

private:
  void DrawRootItem(QPainter* p, const QRect& r, bool selected, const QString& caption, int rootNumber) const;
  void DrawProfileItem(QPainter* p, const QRect& r, bool selected, bool lastChosen, int profileIndex,
                       const QString& caption) const;

  const TProfileMenuWidget& FMenu;
  QFont FFont;         // captions and descriptions
  QFont FCaptionFont;  // profile names: bold, underlined
};
