/*
 * Ties a slider in a pop-up frame to a number field: moving the slider sets the field at once,
 * while the field's own value and range are read when the pop-up opens.
 */
#include "widgets/TrackBarButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSlider>
#include <QSpinBox>

TTrackBarButton::TTrackBarButton(QSpinBox* field, QWidget* parent)
    : QToolButton(parent), FField(field), FPopup(new QFrame(this, Qt::Popup)), FTrackBar(new QSlider(Qt::Horizontal)) {
  setArrowType(Qt::DownArrow);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(16, field->sizeHint().height());
  setToolTip("Slide to choose the value");
  FPopup->setFrameShape(QFrame::Panel);
  FPopup->setFrameShadow(QFrame::Raised);
  auto* layout = new QHBoxLayout(FPopup);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(FTrackBar);
  FTrackBar->setFixedWidth(180);
  connect(FTrackBar, &QSlider::valueChanged, FField, &QSpinBox::setValue);
  connect(this, &QToolButton::clicked, this, &TTrackBarButton::ShowTrackBar);
}

void TTrackBarButton::ShowTrackBar() {
  // Unblocked, setRange could clamp the slider's old value and send it to the field: one of 500 to
  // 1000 standing at 700 would drop to 500.
  FTrackBar->blockSignals(true);
  FTrackBar->setRange(FField->minimum(), FField->maximum());
  FTrackBar->setValue(FField->value());
  FTrackBar->blockSignals(false);
  FPopup->adjustSize();
  FPopup->move(FField->mapToGlobal(QPoint(0, FField->height())));
  FPopup->show();
  FTrackBar->setFocus();
}
