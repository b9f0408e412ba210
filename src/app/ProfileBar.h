#pragma once
// The profile bar: a strip that shows the current profile's name and category picture and opens the profile
// menu. It has three looks (normal, hovered, pressed) taken from the profile_bak strips.
#include <QPixmap>
#include <QWidget>

class TProfileBar : public QWidget {
  Q_OBJECT
public:
  enum TLook { lkNormal = 0, lkHovered = 1, lkPressed = 2 };

  explicit TProfileBar(QWidget* parent = nullptr);

  // What the bar draws over its strip: the profile's name and the picture categoryid - 1 of the category
  // image list (none for a category below 1).
  void SetProfile(const QString& name, int category);
  void SetLook(TLook look);
  TLook Look() const { return FLook; }
  QString ProfileName() const { return FName; }
  int Category() const { return FCategory; }

  QSize sizeHint() const override;

signals:
  // A left or middle button went down on the bar.
  void Pressed();

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QPixmap FStrips;  // profile_bak
  TLook FLook = lkNormal;
  QString FName;
  int FCategory = 0;
};
