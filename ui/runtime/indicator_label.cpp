/*
 * Paints the lamp by hand from two palette colours, the shape and the faded flag, all read afresh
 * on each paint. QLabel's own painting is not called, so the label's text is drawn as plain
 * characters.
 */
#include "ui/runtime/indicator_label.h"

#include <QPainter>

namespace orvexui {
namespace {
const QColor kRim(0x20, 0x20, 0x20);
constexpr qreal kLedRadius = 9;
}  // namespace

void IndicatorLabel::setColours(const QColor& fill, const QColor& text) {
  QPalette p = palette();
  // An unchanged pair stops here, so a repeated value costs no palette change.
  if (p.color(QPalette::Window) == fill && p.color(QPalette::WindowText) == text) return;
  p.setColor(QPalette::Window, fill);
  p.setColor(QPalette::WindowText, text);
  setPalette(p);
}

void IndicatorLabel::setFaded(bool faded) {
  if (faded_ == faded) return;
  faded_ = faded;
  update();
}

// Halfway to the panel's grey: still tells the value, plainly not live.
static QColor washedOut(const QColor& c) {
  const QColor grey(0xc8, 0xc8, 0xc8);
  // The grey weighs two thirds: a red of 255 becomes (255 + 2 * 200) / 3 = 218.
  return QColor((c.red() + grey.red() * 2) / 3, (c.green() + grey.green() * 2) / 3,
                (c.blue() + grey.blue() * 2) / 3);
}

void IndicatorLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor live = palette().color(QPalette::Window);
  const QColor fill = faded_ ? washedOut(live) : live;
  const QPen rim(kRim, 1, faded_ ? Qt::DashLine : Qt::SolidLine);
  if (shape_ == Shape::Round) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(rim);
    painter.setBrush(fill);
    // The half-pixel inset runs the one-pixel rim through pixel centres, which keeps it sharp and
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kLedRadius, kLedRadius);
  } else {
    painter.fillRect(rect(), fill);
    painter.setPen(rim);
    // The pen adds a pixel to the right and bottom, which would otherwise fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!text().isEmpty()) {
    painter.setPen(faded_ ? QColor(0x40, 0x40, 0x40) : palette().color(QPalette::WindowText));
    painter.drawText(contentsRect().adjusted(1, 1, -1, -1), static_cast<int>(alignment()), text());
  }
}

}  // namespace orvexui
