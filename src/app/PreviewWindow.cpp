/*
 * Keeps the newest frame in FPicture, and paints the window from that copy. ShowFrame draws into
 * it, shows the window if it is hidden and asks for a repaint. The mouse handlers move the window
 * while the left button is held. closeEvent sets the flag that makes later ShowFrame calls return
 * false.
 */
#include "app/PreviewWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "ffbind/Bitmap24.h"
#include "widgets/BitmapImage.h"

TQtPreviewWindow::TQtPreviewWindow(int width, int height)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("PreviewWindow");
  // Qt skips clearing the background, so paintEvent must cover the whole client area; it does
  // because the fixed size equals the picture's size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FPicture = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  FPicture.fill(Qt::black);
  setFixedSize(FPicture.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
  }
}

bool TQtPreviewWindow::ShowFrame(const std::string& caption, const TBitmap24& bitmap) {
  // Without this test the isVisible() check below would reopen a window the user has closed.
  if (FClosed) return false;
  setWindowTitle(QString::fromStdString(caption));
  // Drawn at the top left; a frame of another size than the first is not scaled.
  QPainter painter(&FPicture);
  painter.drawImage(0, 0, BitmapToImage(bitmap));
  painter.end();
  if (!isVisible()) show();
  update();
  return true;
}

void TQtPreviewWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, FPicture);
}

void TQtPreviewWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  FDragging = true;
  // Measured from the frame's corner because move() places the frame: a press at (130, 90) with
  // the frame at (100, 50) stores (30, 40).
  FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TQtPreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!FDragging || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  move(event->globalPosition().toPoint() - FDragOffset);
}

void TQtPreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FDragging = false;
  QWidget::mouseReleaseEvent(event);
}

void TQtPreviewWindow::closeEvent(QCloseEvent* event) {
  FClosed = true;
  event->accept();
}

std::unique_ptr<TPreviewWindow> MakeQtPreviewWindow(int width, int height) {
  return std::make_unique<TQtPreviewWindow>(width, height);
}
