/*
 * Fills a two-level pop-up menu from profile data and paints its rows through a style of its own.
 * Each action carries the item name as its text and the caption as its data; the style turns the
 * name back into a catalogue index, both to measure a row and to draw it. The menu and its
 * submenus share one style object, which tells the two levels apart by comparing the widget with
 * the top menu. Choosing a submenu item sends its action out through one signal of the top menu.
 * Catalogue and settings are read afresh at each paint, so a repaint shows their current contents.
 */
#include "app/ProfileMenuWidget.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include "model/ProfileCatalogue.h"
#include "model/Settings.h"
#include "widgets/AppImages.h"

namespace {

const QColor TextColour(40, 61, 81);
const QColor Paper(248, 248, 248);
const QColor Highlight(40, 118, 212);
const QColor SelectedItem(199, 211, 216);

// The menu's font: Tahoma where installed, else a narrow sans. The item sizes are fixed (a profile item is
// 380 wide and holds 63 characters of description a line), so the size is the largest that fits 63
// characters of ordinary text into the description's width.
QFont MenuFont() {
  QFont font;
  font.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
  const QString sample = "MPEG-4 video with AAC sound for phones, players and web pages. ";
  const int descriptionWidth = 380 - 43 - 5;
  // Tries 11, 10, 9, then 8 pixels and stops at the first size whose sample is at most 332 - 8 =
  // 324 pixels wide. If none fits, the font keeps the last size tried, 8.
  for (int size = 11; size >= 8; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(sample.left(63)) <= descriptionWidth - 8) break;
  }
  return font;
}

// drawText prints an '&' literally unless it is given a mnemonic flag, so captions and
// descriptions are stripped before drawing.
QString WithoutAccelerator(const QString& caption) { return QString(caption).remove('&'); }

// The profile index of an item name ("C12" -> 12), -1 when it is not one.
int IndexOfItemName(const QString& name) {
  bool ok = false;
  // The first character is skipped unchecked, so "H12" and "U12" give 12 as well. The number is
  // not compared with the catalogue here; callers pass it to IsValidIndex before using it.
  const int index = name.mid(1).toInt(&ok);
  return ok && name.size() > 1 ? index : -1;
}

}  // namespace

// ---- the menu ---------------------------------------------------------------------------------------------

TProfileMenuWidget::TProfileMenuWidget(const TProfileCatalogue& catalogue, const TSetupSettings& settings,
                                       QWidget* parent)
    : QMenu(parent), FCatalogue(catalogue), FSettings(settings) {
  setObjectName("PROMenu");
  FStyle = new TProfileMenuStyle(*this);
  // QWidget::setStyle does not take ownership, so the menu is made the parent to have the style
  // deleted with it.
  FStyle->setParent(this);
  setStyle(FStyle);
}

QMenu* TProfileMenuWidget::AddRoot(const TProfileMenuRoot& root) {
  auto* submenu = new QMenu(this);
  submenu->setObjectName(QString::fromStdString(root.Name));
  // A style set on a widget is not passed on to its children, so each submenu needs it set
  // explicitly.
  submenu->setStyle(FStyle);
  QAction* rootAction = addMenu(submenu);
  rootAction->setObjectName(QString::fromStdString(root.Name));
  rootAction->setText(QString::fromStdString(root.Name));
  // The caption travels in the data because the text is taken by the name; drawControl fetches it
  // from there.
  rootAction->setData(QString::fromStdString(root.Caption));
  rootAction->setToolTip(QString::fromStdString(root.Name));
  rootAction->setStatusTip(QString::fromStdString(root.Name));
  return submenu;
}

void TProfileMenuWidget::AddItems(QMenu* submenu, const TProfileMenuRoot& root) {
  for (const TProfileMenuItem& item : root.Items) {
    auto* action = new QAction(submenu);
    const QString name = QString::fromStdString(item.Name);
    action->setObjectName(name);
    action->setText(name);
    action->setData(QString::fromStdString(item.Caption));
    action->setToolTip(name);
    action->setStatusTip(name);
    submenu->addAction(action);
    connect(action, &QAction::triggered, this, [this, action] { emit ItemClicked(action); });
  }
}

void TProfileMenuWidget::Rebuild(const TProfileMenu& menu) {
  for (QAction* a : actions()) {
    // A submenu added with addMenu(QMenu*) is not owned by the menu's action list, so clear()
    // would only take its entry out. deleteLater puts the deletion off until control is back in
    // the event loop.
    if (QMenu* sub = a->menu()) sub->deleteLater();
  }
  clear();
  // The order of Roots matters: a root's position among the actions selects its picture in
  // drawControl.
  for (const TProfileMenuRoot& root : menu.Roots) AddItems(AddRoot(root), root);
}

void TProfileMenuWidget::RebuildRoot(const TProfileMenuRoot& root) {
  QMenu* submenu = RootMenu(QString::fromStdString(root.Name));
  if (!submenu) return;
  // The item being clicked may be among the old ones: they leave the menu now and are deleted once the click
  // has been handled (QMenu::clear would delete them at once, under the running click).
  for (QAction* a : submenu->actions()) {
    // actions() returns a copy of the list, so removing entries during the loop does not disturb
    // it.
    submenu->removeAction(a);
    a->deleteLater();
  }
  AddItems(submenu, root);
}

QMenu* TProfileMenuWidget::RootMenu(const QString& rootName) const {
  const QAction* a = RootAction(rootName);
  return a ? a->menu() : nullptr;
}

QAction* TProfileMenuWidget::RootAction(const QString& rootName) const {
  for (QAction* a : actions())
    if (a->objectName() == rootName && a->menu()) return a;
  return nullptr;
}

void TProfileMenuWidget::PopupAt(const QPoint& globalPos, bool openLastCategory) {
  FOpenLastCategory = openLastCategory;
  popup(globalPos);
  // popup() returns at once; the zero timer runs the opening from the event loop, after the menu
  // has been shown. Should PopupAt be called again with false before that, the flag is off and
  // nothing opens.
  if (FOpenLastCategory) QTimer::singleShot(0, this, &TProfileMenuWidget::OpenLastCategoryNow);
}

void TProfileMenuWidget::OpenLastCategoryNow() {
  if (!FOpenLastCategory) return;
  FOpenLastCategory = false;  // once per opening
  // The menu may have been closed before the timer fired. The flag is already cleared, so the
  // request does not carry over to a later opening.
  if (!isVisible()) return;
  QAction* root = RootAction(QString::fromStdString(FSettings.Root));
  if (root && root->isEnabled() && !root->menu()->isEmpty()) setActiveAction(root);
}

// ---- drawing ----------------------------------------------------------------------------------------------

TProfileMenuStyle::TProfileMenuStyle(const TProfileMenuWidget& menu) : FMenu(menu), FFont(MenuFont()) {
  FCaptionFont = FFont;
  FCaptionFont.setBold(true);
  FCaptionFont.setUnderline(true);
}

QSize TProfileMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                          const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  if (widget == &FMenu) {
    const TMenuItemSize s = MeasureRootItem();
    return {s.Width, s.Height};
  }
  const int index = IndexOfItemName(item->text);
  // The row height depends on the description. A name without a valid index is measured with an
  // empty one, matching DrawProfileItem, which then draws the caption alone.
  const std::string description =
      FMenu.Catalogue().IsValidIndex(index) ? FMenu.Catalogue().Profiles[static_cast<std::size_t>(index)].Description
                                            : std::string();
  const TMenuItemSize s = MeasureProfileItem(description);
  return {s.Width, s.Height};
}

int TProfileMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // Leaves room for the one-pixel outline painted in drawPrimitive.
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin: return 0;
    case PM_SubMenuOverlap: return 0;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int TProfileMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
  // The "Other Video" category is taller than any screen: scroll instead of breaking into columns.
  if (hint == SH_Menu_Scrollable) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TProfileMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
  if (element == PE_PanelMenu || element == PE_FrameMenu) {
    painter->save();
    if (element == PE_PanelMenu) painter->fillRect(option->rect, Paper);
    painter->setPen(QColor(150, 165, 180));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen paints one pixel beyond the rectangle's width and height, hence the -1: for
    // a 100-pixel-wide panel the outline covers columns 0 to 99.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TProfileMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  if (element == CE_MenuEmptyArea) {
    painter->fillRect(option->rect, Paper);
    return;
  }
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  const auto* menu = qobject_cast<const QMenu*>(widget);
  if (element != CE_MenuItem || !item || !menu || item->menuItemType == QStyleOptionMenuItem::Separator) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
  // The option carries only the item's text, so the action is found by the middle of its row.
  // Without an action the text serves as caption, and the position -1 can never count as last
  // chosen.
  QAction* action = menu->actionAt(item->rect.center());
  const QString caption = action ? action->data().toString() : item->text;
  // The two drawing helpers change pen, brush, font and render hints without resetting them; the
  // restore below undoes that for the next row.
  painter->save();
  if (menu == &FMenu) {
    const int rootNumber = action ? static_cast<int>(menu->actions().indexOf(action)) : 0;
    DrawRootItem(painter, item->rect, selected, caption, rootNumber);
  } else {
    const int position = action ? static_cast<int>(menu->actions().indexOf(action)) : -1;
    // Subitem is a position within one submenu, so the root must match too; otherwise the same row
    // would be marked in every submenu.
    const bool lastChosen = position >= 0 && position == FMenu.Settings().Subitem &&
                            menu->objectName() == QString::fromStdString(FMenu.Settings().Root);
    DrawProfileItem(painter, item->rect, selected, lastChosen, IndexOfItemName(item->text), caption);
  }
  painter->restore();
}

void TProfileMenuStyle::DrawRootItem(QPainter* p, const QRect& r, bool selected, const QString& caption,
                                     int rootNumber) const {
  p->fillRect(r, selected ? Highlight : Paper);
  p->setFont(FFont);
  p->setPen(selected ? QColor(Qt::white) : TextColour);
  p->drawText(QRect(r.left() + 25, r.top() + 6, r.width() - 25 - 14, r.height() - 6), Qt::AlignLeft | Qt::AlignTop,
              WithoutAccelerator(caption));
  // Painted after the row's background, so the highlight starts at column 22 and the picture
  // stands on plain paper.
  p->fillRect(QRect(r.left(), r.top(), 22, r.height()), Paper);
  p->drawPixmap(r.left() + 4, r.top() + 4, AppImages::RootPicture(rootNumber));
  // The arrow that says a submenu opens here.
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(selected ? QColor(Qt::white) : TextColour);
  // In a row 200 wide starting at 0, the arrow spans 190 to 194, while the caption's rectangle
  // ends at column 185.
  const qreal x = r.right() - 9, y = r.center().y() + 0.5;
  p->drawPolygon(QPolygonF({QPointF(x, y - 4), QPointF(x + 4, y), QPointF(x, y + 4)}));
}

void TProfileMenuStyle::DrawProfileItem(QPainter* p, const QRect& r, bool selected, bool lastChosen,
                                        int profileIndex, const QString& caption) const {
  const TProfileCatalogue& catalogue = FMenu.Catalogue();
  const TFormat* profile =
      catalogue.IsValidIndex(profileIndex) ? &catalogue.Profiles[static_cast<std::size_t>(profileIndex)] : nullptr;
  QColor background = selected ? SelectedItem : Paper;
  QColor text = TextColour;
  // The selection under the pointer or keyboard takes precedence over the last-chosen mark.
  if (!selected && lastChosen) {
    background = Highlight;
    text = Qt::white;
  }
  p->fillRect(r, background);
  p->setPen(text);
  p->setFont(FCaptionFont);
  p->drawText(QRect(r.left() + 43, r.top(), r.width() - 43 - 5, 15), Qt::AlignLeft | Qt::AlignTop,
              WithoutAccelerator(caption));
  p->fillRect(QRect(r.left(), r.top(), 40, r.height()), Paper);
  if (profile) {
    // The picture sits a few pixels below the item's top so that it lines up with the text block.
    p->drawPixmap(r.left() + 2, r.top() + 4, AppImages::ProfileIcon(QString::fromStdString(profile->IconName)));
    p->setFont(FFont);
    // Starts below the 15-pixel caption strip. For a 380-pixel row the width is 380 - 43 - 5 =
    // 332, the figure MenuFont sizes the text for; change these margins together.
    p->drawText(r.adjusted(43, 15, -5, -15), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                WithoutAccelerator(QString::fromStdString(profile->Description)));
  }
}
