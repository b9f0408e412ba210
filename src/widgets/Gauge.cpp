/*
 * Sets up a bar from 0 to 100 and repaints it when its stored text changes.
 */
#include "widgets/Gauge.h"

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
}

void TGauge::SetText(const QString& text) {
  if (FText == text) return;
  FText = text;
  update();
}
