#pragma once
// "About" (TForm_About): the program's name, its version (the one the update check compares with), and two
// links, the support mail address and the product page, which light up while the mouse is over them and open
// the mail program or the browser. A link whose address is not set is not shown.
#include <QDialog>
#include <QLabel>
#include <QString>

class QPushButton;

// A label that reads as a link: underlined, coloured, lit while the mouse is over it; a click emits Clicked.
class TLinkLabel : public QLabel {
  Q_OBJECT
public:
  static QColor NormalColor() { return QColor(115, 137, 202); }
  static QColor HoverColor() { return QColor(185, 207, 252); }

  explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
  QColor TextColor() const { return FColor; }

signals:
  void Clicked();

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void SetColor(const QColor& color);
  QColor FColor;
};

class TForm_About : public QDialog {
  Q_OBJECT
public:
  TForm_About(const QString& version, const QString& supportMail, const QString& productPage,
              QWidget* parent = nullptr);

  QLabel* VersionCaption = nullptr;  // "Version"
  QLabel* VersionLabel = nullptr;    // "ver"
  TLinkLabel* MailLabel = nullptr;   // the support mail address
  TLinkLabel* WebLabel = nullptr;    // the product page
  QPushButton* OKButton = nullptr;

  void MailClick();
  void WebClick();
  // Centred on the screen, as the Help menu shows it.
  void CenterOnScreen();

private:
  QString FSupportMail;
  QString FProductPage;
};
