#include "ui/runtime/indicator_label.h"

#include <QPainter>

namespace orvexui {
namespace {
const QColor kRim(0x20, 0x20, 0x20);
constexpr qreal kLedRadius = 9;
}  // namespace

void IndicatorLabel::setColours(const QColor& fill, const QColor& text) {
  QPalette p = palette();
  if (p.color(QPalette::Window) == fill && p.color(QPalette::WindowText) == text) return;
  p.setColor(QPalette::Window, fill);
  p.setColor(QPalette::WindowText, text);
  setPalette(p);
}

void IndicatorLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor fill = palette().color(QPalette::Window);
  if (shape_ == Shape::Round) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kRim);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kLedRadius, kLedRadius);
  } else {
    painter.fillRect(rect(), fill);
    painter.setPen(kRim);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!text().isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect().adjusted(1, 1, -1, -1), static_cast<int>(alignment()), text());
  }
}

}  // namespace orvexui
