/*
 * Steps down from the label's own font until the text breaks into at most FLines lines, then
 * paints those lines itself. Fit repeats the search on each call from the current text, font and
 * width, so no stored result can go stale. Painting and the two query methods share it, which
 * keeps their answers the same.
 */
#include "widgets/FittingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {
// Smaller than this a text is no longer readable; it is then drawn at this size and cut at the label's end.
constexpr qreal SmallestPointSize = 5.0;
constexpr qreal PointStep = 0.5;

// The lines of text at font within width, breaking at spaces where it can and anywhere where it must.
QStringList BreakIntoLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}
}  // namespace

TFittingLabel::TFittingLabel(const QString& text, int lines, QWidget* parent) : QLabel(text, parent), FLines(lines) {
  setMinimumWidth(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TFittingLabel::TFit TFittingLabel::Fit() const {
  const int width = std::max(1, contentsRect().width());
  TFit fit{font(), {}};
  for (;;) {
    fit.Lines = BreakIntoLines(text(), fit.Font, width);
    const QFontMetrics metrics(fit.Font);
    bool fits = fit.Lines.size() <= FLines;
    // A broken line keeps the space at its end; trimmed() stops that space from counting towards
    // the width.
    for (const QString& line : fit.Lines) fits = fits && metrics.horizontalAdvance(line.trimmed()) <= width;
    const qreal size = fit.Font.pointSizeF();
    // A font set in pixels reports a point size of -1 and is returned unshrunk. Otherwise 6 points
    // goes to 5.5 and then 5, where the search ends because 4.5 would be below the limit.
    if (fits || size <= 0 || size - PointStep < SmallestPointSize) return fit;
    fit.Font.setPointSizeF(size - PointStep);
  }
}

QFont TFittingLabel::FittedFont() const { return Fit().Font; }
QStringList TFittingLabel::FittedLines() const { return Fit().Lines; }

QSize TFittingLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // The height comes from the label's own font, not the fitted one, so it does not change as the
  // text shrinks.
  return QSize(QLabel::sizeHint().width(), FLines * fontMetrics().lineSpacing() + m.top() + m.bottom());
}

QSize TFittingLabel::minimumSizeHint() const { return QSize(1, sizeHint().height()); }

void TFittingLabel::paintEvent(QPaintEvent*) {
  const TFit fit = Fit();
  QPainter painter(this);
  painter.setFont(fit.Font);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const QRect area = contentsRect();
  const QFontMetrics metrics(fit.Font);
  int y = area.top();
  for (const QString& line : fit.Lines) {
    painter.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     line);
    y += metrics.lineSpacing();
  }
}
