#pragma once
// A progress bar that shows the text it is given instead of a percentage of its own, so every percentage the
// user sees is a text the program wrote.
#include <QProgressBar>
#include <QString>

class TGauge : public QProgressBar {
public:
  explicit TGauge(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString text() const override { return FText; }

private:
  QString FText;
};
