/*
 * Builds the About window from the three texts it is given and opens its links. TLinkLabel turns
 * the mouse entering and leaving into colour changes and a left click into its Clicked signal;
 * TForm_About connects that signal to MailClick and WebClick, which pass the address to the
 * desktop through OpenAddress. The controls are children of the dialog, so Qt deletes them with
 * it.
 */
#include "dialogs/AboutDialog.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "ffbind/FFLogger.h"
#include "widgets/AppImages.h"
#include "widgets/NamedObject.h"

namespace {
// A refusal by the desktop ends as a warning in the log, with no message box.
void OpenAddress(QObject* from, const QUrl& url) {
  if (!QDesktopServices::openUrl(url))
    Logger().LogFormat(from, llWarning, "cannot open %s", url.toString().toUtf8().constData());
}
}  // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setCursor(Qt::PointingHandCursor);
  SetColor(NormalColor());
}

// Changes a copy of the palette and sets it back, since palette() gives a read-only reference;
// FColor keeps the colour for TextColor().
void TLinkLabel::SetColor(const QColor& color) {
  FColor = color;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetColor(HoverColor());
}

void TLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetColor(NormalColor());
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Qt sends the release to the label that was pressed even when the mouse has left it, so the
  // rectangle test lets the user drag away to cancel.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

TForm_About::TForm_About(const QString& version, const QString& supportMail, const QString& productPage,
                         QWidget* parent)
    : QDialog(parent), FSupportMail(supportMail), FProductPage(productPage) {
  setObjectName("Form_About");
  setWindowTitle("About");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 14);
  layout->setSpacing(18);
  auto* icon = Named(new QLabel(this), "Image1");
  icon->setPixmap(AppImages::ProgramIcon().pixmap(64, 64));
  layout->addWidget(icon, 0, Qt::AlignTop);

  auto* text = new QVBoxLayout;
  text->setSpacing(6);
  auto* name = Named(new QLabel("Brenlow", this), "Label_name");
  QFont big = name->font();
  // Scales the font the label already has: 10 points become 16.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  name->setFont(big);
  text->addWidget(name);
  text->addWidget(Named(new QLabel("Video and audio converter", this), "Label_title"));
  auto* versionRow = new QHBoxLayout;
  VersionCaption = Named(new QLabel("Version", this), "Label_version");
  VersionLabel = Named(new QLabel(version, this), "ver");
  versionRow->addWidget(VersionCaption);
  versionRow->addWidget(VersionLabel);
  versionRow->addStretch(1);
  text->addLayout(versionRow);
  text->addSpacing(6);
  MailLabel = Named(new TLinkLabel(supportMail, this), "Label_mail");
  WebLabel = Named(new TLinkLabel(productPage, this), "Label_web");
  // Decided before the size is taken at the end, so a hidden link takes no room.
  MailLabel->setVisible(!supportMail.isEmpty());
  WebLabel->setVisible(!productPage.isEmpty());
  text->addWidget(MailLabel);
  text->addWidget(WebLabel);
  text->addStretch(1);
  auto* buttons = new QHBoxLayout;
  OKButton = Named(new QPushButton("OK", this), "OKButton");
  OKButton->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  text->addLayout(buttons);
  layout->addLayout(text, 1);

  connect(MailLabel, &TLinkLabel::Clicked, this, &TForm_About::MailClick);
  connect(WebLabel, &TLinkLabel::Clicked, this, &TForm_About::WebClick);
  connect(OKButton, &QPushButton::clicked, this, &TForm_About::accept);
  setMinimumWidth(340);
  setFixedSize(sizeHint());
}

void TForm_About::MailClick() {
  // The address is stored bare; the mailto: in front makes the desktop choose the mail program.
  if (!FSupportMail.isEmpty()) OpenAddress(this, QUrl("mailto:" + FSupportMail));
}

void TForm_About::WebClick() {
  if (!FProductPage.isEmpty()) OpenAddress(this, QUrl(FProductPage));
}

void TForm_About::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The available area leaves out panels and may not begin at 0, hence left and top. With 1920
  // pixels from 0 and a dialog 340 wide, x is 960 - 170 = 790.
  const QRect area = screen->availableGeometry();
  move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
}
