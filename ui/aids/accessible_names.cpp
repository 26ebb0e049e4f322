#include "ui/aids/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>

#include "ui/runtime/indicator_label.h"
#include "ui/runtime/spoken_value.h"

namespace orvexaids {
namespace {

const char* const kAlert = "orvexAlert";

// The layout that holds `widget` directly, searched from its parent's layout down.
QLayout* holderOf(QLayout* layout, QWidget* widget) {
  if (!layout) return nullptr;
  if (layout->indexOf(widget) >= 0) return layout;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* found = holderOf(layout->itemAt(i)->layout(), widget)) return found;
  return nullptr;
}

// A lamp is a label too, but it shows a value, not a caption.
QLabel* captionLabel(QWidget* w) {
  auto* label = qobject_cast<QLabel*>(w);
  if (!label || qobject_cast<orvexui::IndicatorLabel*>(label) || label->text().trimmed().isEmpty())
    return nullptr;
  return label;
}

// A label the screen reader reports as an alert, so that what it says is read
// out when it changes.
class AlertLabelAccessible : public QAccessibleWidget {
 public:
  explicit AlertLabelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      auto* label = static_cast<QLabel*>(widget());
      return widget()->accessibleName().isEmpty() ? label->text() : widget()->accessibleName();
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* alertFactory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  if (label && label->property(kAlert).toBool()) return new AlertLabelAccessible(label);
  return nullptr;
}

// Qt tells a screen reader of a label's new text as a name change; an alert
// is also announced, once for each new text it shows.
class AlertWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && (event->type() == QEvent::Paint || event->type() == QEvent::Show)) {
      const QString now = label->text();
      if (now != said_) {
        said_ = now;
        if (!now.isEmpty()) {
          QAccessibleEvent alert(label, QAccessible::Alert);
          QAccessible::updateAccessibility(&alert);
        }
      }
    }
    return false;
  }

 private:
  QString said_;
};

}  // namespace

QLabel* captionLabelBeside(QWidget* widget) {
  QWidget* parent = widget ? widget->parentWidget() : nullptr;
  QLayout* layout = parent ? holderOf(parent->layout(), widget) : nullptr;
  if (!layout) return nullptr;
  const int index = layout->indexOf(widget);
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    for (int c = column - 1; c >= 0; --c) {
      QLayoutItem* item = grid->itemAtPosition(row, c);
      if (item && item->widget()) return captionLabel(item->widget());
    }
    return nullptr;
  }
  if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    QWidget* label = form->labelForField(widget);
    return label ? captionLabel(label) : nullptr;
  }
  if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
    for (int i = index - 1; i >= 0; --i)
      if (QWidget* before = box->itemAt(i)->widget()) return captionLabel(before);
  }
  return nullptr;
}

QString captionBeside(QWidget* widget) {
  QLabel* label = captionLabelBeside(widget);
  return label ? label->text().trimmed() : QString();
}

void nameControlsByCaption(orvexui::Panel& panel,
                           const std::function<QString(int control)>& topicTitle) {
  for (auto& [id, control] : panel.controls) {
    QWidget* w = control.widget;
    // Named already (a channel row), or a button, which speaks its own text.
    if (!w || !w->accessibleName().isEmpty()) continue;
    if (qobject_cast<QAbstractButton*>(w)) continue;
    const bool lamp = control.indicator != orvexpanels::IndicatorKind::None;
    QLabel* label = captionLabelBeside(w);
    // The caption labels its control: a screen reader that reads a combo
    // box's value as its name (as on Linux) finds its caption this way.
    if (label) label->setBuddy(w);
    // A label that shows a value speaks it; its caption is its label.
    if (qobject_cast<QLabel*>(w) && !lamp) continue;
    // A list's neighbour is its column headings, not its name: its help
    // topic names it.
    QString caption = label ? label->text().trimmed() : QString();
    if ((caption.isEmpty() || qobject_cast<QAbstractItemView*>(w)) && topicTitle) {
      const QString title = topicTitle(id);
      if (!title.isEmpty()) caption = title;
    }
    if (caption.isEmpty()) continue;
    if (lamp) {
      orvexui::setSpokenCaption(w, caption);
      if (control.drawnIndicator)
        orvexui::speakIndicatorValue(w, control.indicator, *control.drawnIndicator);
    } else {
      w->setAccessibleName(caption);
    }
  }
}

void nameChannelRows(orvexui::Panel& panel, const ChannelColumn* columns, int columnCount,
                     int channels) {
  for (int c = 0; c < columnCount; ++c) {
    for (int k = 0; k < channels; ++k) {
      auto it = panel.controls.find(columns[c].controls[k]);
      if (it == panel.controls.end() || !it->second.widget) continue;
      orvexui::PanelControl& control = it->second;
      const QString name = columns[c].pattern.arg(k + 1);
      if (control.indicator != orvexpanels::IndicatorKind::None) {
        orvexui::setSpokenCaption(control.widget, name);
        orvexui::speakIndicatorValue(control.widget, control.indicator,
                                     control.drawnIndicator.value_or(0));
      } else {
        control.widget->setAccessibleName(name);
      }
    }
  }
}

void markAsAlert(QWidget* label) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    QAccessible::installFactory(alertFactory);
  }
  if (!label || label->property(kAlert).toBool()) return;
  label->setProperty(kAlert, true);
  label->installEventFilter(new AlertWatcher(label));
}

}  // namespace orvexaids
