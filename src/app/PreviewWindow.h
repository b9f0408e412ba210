#pragma once
// The engine's own preview window on the desktop: a small stay-on-top tool window that shows the frames of a
// task whose "Preview" flag is set, captioned with the frame's time. A left-button press anywhere in it drags
// the window (it has no title bar of its own on some desktops); closing it tells the engine to stop previewing.
// Created, drawn and destroyed on the window thread only (the engine hands every call over).
#include <memory>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "engine/Previewer.h"

class TQtPreviewWindow : public QWidget, public TPreviewWindow {
  Q_OBJECT
public:
  // A window whose client area has the frame's size, centred on the screen.
  TQtPreviewWindow(int width, int height);

  bool ShowFrame(const std::string& caption, const TBitmap24& bitmap) override;
  bool Closed() const { return FClosed; }
  const QImage& Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  QImage FPicture;
  bool FClosed = false;
  bool FDragging = false;
  QPoint FDragOffset;  // cursor position inside the window when the drag began
};

// The factory the engine uses; installed by the program at start-up.
std::unique_ptr<TPreviewWindow> MakeQtPreviewWindow(int width, int height);
