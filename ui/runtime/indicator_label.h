// A label that shows a control's state as a coloured lamp: a square with the
// number on the state's colour, or a round LED. The colours come from the
// widget's palette (Window behind, WindowText for the number), which costs a
// palette change per new value instead of a style sheet's re-polish.
#ifndef ORVEX_UI_INDICATOR_LABEL_H
#define ORVEX_UI_INDICATOR_LABEL_H

#include <QLabel>

namespace orvexui {

class IndicatorLabel : public QLabel {
  Q_OBJECT

 public:
  enum class Shape { Square, Round };
  IndicatorLabel(Shape shape, QWidget* parent) : QLabel(parent), shape_(shape) {}

  // Colours the lamp; the text (the number, or none) is the label's own.
  void setColours(const QColor& fill, const QColor& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shape shape_;
};

}  // namespace orvexui

#endif
