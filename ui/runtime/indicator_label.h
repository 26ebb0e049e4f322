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
  // A faded lamp shows a value that is not current: the number stays, on a
  // washed-out colour with a dashed rim.
  void setFaded(bool faded);
  bool faded() const { return faded_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shape shape_;
  bool faded_ = false;
};

}  // namespace orvexui

#endif
