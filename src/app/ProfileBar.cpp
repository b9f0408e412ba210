/*
 * Paints the bar in layers: the strip for the current look, the category picture, then the
 * shortened name. SetProfile and SetLook store what paintEvent reads and request a repaint. The
 * enter, leave and mouse handlers only switch the look, and a press also emits Pressed.
 */
#include "app/ProfileBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/AppImages.h"

TProfileBar::TProfileBar(QWidget* parent) : QWidget(parent), FStrips(AppImages::ProfileBarStrips()) {
  setObjectName("profile_bar");
  setFixedSize(AppImages::ProfileBarWidth, AppImages::ProfileBarHeight);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

QSize TProfileBar::sizeHint() const { return {AppImages::ProfileBarWidth, AppImages::ProfileBarHeight}; }

void TProfileBar::SetProfile(const QString& name, int category) {
  FName = name;
  FCategory = category;
  setToolTip(name);
  update();
}

void TProfileBar::SetLook(TLook look) {
  FLook = look;
  update();
}

void TProfileBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int h = AppImages::ProfileBarHeight;
  // The looks lie below one another in the pixmap, so the enum's value picks the row: lkPressed
  // (2) starts at y = 2 * h.
  p.drawPixmap(0, 0, FStrips, 0, static_cast<int>(FLook) * h, AppImages::ProfileBarWidth, h);
  // Categories count from 1 and pictures from 0, so category 3 takes picture 2. A null picture
  // leaves the space empty and the name does not move.
  const QPixmap picture = AppImages::CategoryPicture(FCategory - 1);
  if (!picture.isNull()) p.drawPixmap(5, 2, picture);
  QFont font;
  font.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(248, 248, 248));
  // The name leaves room for the drop-down arrow at the right end.
  const QRect textRect(25, 3, width() - 25 - 30, h - 5);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font).elidedText(FName, Qt::ElideRight, textRect.width()));
}

void TProfileBar::enterEvent(QEnterEvent* event) {
  SetLook(lkHovered);
  QWidget::enterEvent(event);
}

void TProfileBar::leaveEvent(QEvent* event) {
  SetLook(lkNormal);
  QWidget::leaveEvent(event);
}

void TProfileBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) return;
  SetLook(lkPressed);
  emit Pressed();
}

void TProfileBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) return;
  SetLook(lkNormal);
}
