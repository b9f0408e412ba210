#pragma once
// A label that always shows its whole text within a fixed number of lines: the text wraps at spaces (and inside
// a word too long for a line, such as a path), and when it still needs more room the font gets smaller until it
// fits. The label keeps its size, so a long text never widens its window.
#include <QFont>
#include <QLabel>
#include <QStringList>

class TFittingLabel : public QLabel {
public:
  TFittingLabel(const QString& text, int lines, QWidget* parent = nullptr);

  // The font and the lines the current text is drawn with at the label's current width.
  QFont FittedFont() const;
  QStringList FittedLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct TFit {
    QFont Font;
    QStringList Lines;
  };
  TFit Fit() const;

  int FLines;
};
