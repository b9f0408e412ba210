#pragma once
// The preview player's picture area: a black widget the player draws its pictures into (the main window's
// preview panel, the clip dialog's display). The player's threads hand over 4:2:0 pictures; each is converted
// and scaled to the player's rectangle right there, on the player's thread, so the window thread only copies
// a finished picture to the screen when it paints. The last picture stays and is painted again whenever the
// widget is uncovered, so a paused file keeps its picture.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <QImage>
#include <QWidget>

#include "ffbind/Handles.h"
#include "player/PlayerDisplay.h"

class TPlayerVideoWidget : public QWidget, public TPlayerDisplay {
  Q_OBJECT
public:
  explicit TPlayerVideoWidget(QWidget* parent = nullptr);
  ~TPlayerVideoWidget() override;

  // ---- TPlayerDisplay ------------------------------------------------------------------------------------------
  bool Attach(TPlayerDisplayEvents* events, std::string& error) override;
  void Detach() override;
  void ClientSize(int& width, int& height) const override;
  bool SetMode(int width, int height) override;
  void ShowPicture(const TDisplayPicture& picture, const TDisplayRect& rect) override;

  // ---- for the window and its tests ----------------------------------------------------------------------------
  // A player uses the widget now.
  bool IsAttached() const;
  // The picture as it is painted: the widget's size, black where no picture is. Empty before the first
  // picture of a file and after the file was closed.
  QImage Snapshot() const;
  // Pictures given to the widget since it was made.
  int PictureCount() const { return FPictureCount.load(); }
  // Forgets the picture and paints the area black (also done when the player lets go of it).
  void Clear();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  // Paints the area into painter's device of the widget's size.
  void PaintArea(class QPainter& painter) const;

  mutable std::mutex FLock;  // everything below, shared with the player's threads
  TPlayerDisplayEvents* FEvents = nullptr;
  QImage FPicture;  // already at its rectangle's size
  TDisplayRect FRect;
  int FModeWidth = 0, FModeHeight = 0;  // the area the player draws in; the widget's own size when 0
  int FWidth = 0, FHeight = 0;  // the widget's size as the player's threads may read it
  TSwsContextPtr FScaler;  // used by the player's thread that shows pictures
  std::atomic<int> FPictureCount{0};
  std::atomic<bool> FRepaintQueued{false};
};
