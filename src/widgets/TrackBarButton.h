#pragma once
// A small arrow button beside a number field that pops up a track bar under the field: dragging the bar sets the
// field as typing would. The bar takes the field's range each time it opens.
#include <QToolButton>

class QFrame;
class QSlider;
class QSpinBox;

class TTrackBarButton : public QToolButton {
  Q_OBJECT
public:
  explicit TTrackBarButton(QSpinBox* field, QWidget* parent = nullptr);
  // The bar (for tests); it is shown while the pop-up is open.
  QSlider* TrackBar() const { return FTrackBar; }
  void ShowTrackBar();

private:
  QSpinBox* FField;
  QFrame* FPopup;
  QSlider* FTrackBar;
};
