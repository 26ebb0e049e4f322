// Диаграмма каналов: one lane per channel, time running left to right, as a
// logic analyser shows its lines. Each lane shows the state the panel read
// (off, on, fault in the state column's colours; nothing where the states were
// not read) and, over it, the interval the module was commanded to be on. It
// follows the last minute live, or holds still to be scrolled, zoomed and
// measured; what it shows can be saved as PNG or SVG, the state changes as CSV.
#ifndef ORVEX_UI_AIDS_CHANNEL_TIMELINE_H
#define ORVEX_UI_AIDS_CHANNEL_TIMELINE_H

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "ui/aids/timeline_model.h"

class QLabel;
class QPushButton;
class QTimer;

namespace orvexaids {

// The lanes themselves, drawn with QPainter. Mouse: the pointer's time is
// read out, a click on a lane picks the run under it, a drag selects a range
// to zoom to, the wheel zooms. Keys: arrows scroll, + and - zoom, Home
// returns to following live.
class TimelineView : public QWidget {
 public:
  static constexpr double kLiveSpan = 60;  // seconds shown while following live

  TimelineView(const TimelineModel& model, std::function<double()> now, QWidget* parent);

  bool live() const { return live_; }
  void setLive(bool live);
  double viewEnd() const;  // the time at the right edge
  double span() const { return span_; }
  void showRange(double from, double to);  // stops following
  void zoom(double factor, std::optional<double> around = std::nullopt);
  void scroll(double fraction);  // of the span; negative: back in time

  // Where a lane and a time are drawn, and back.
  QRect laneRect(int channel) const;
  double timeAtX(int x) const;
  int xAtTime(double t) const;

  // The run picked by a click, and the pointer's time; none when there is none.
  std::optional<std::pair<int, double>> picked() const { return picked_; }
  std::optional<double> cursorTime() const {
    return cursorX_ ? std::optional<double>(timeAtX(*cursorX_)) : std::nullopt;
  }

  // While following live: moves the picture on to now (the window calls it
  // ten times a second).
  void followNow();
  // Draws again what lies right of `from` (something new arrived there).
  void redrawRecent(double from);

  // Arrows scroll, + (or =) and - zoom, Home follows live again; false for
  // any other key.
  bool handleKey(int key);

  void setInformed(std::function<void()> informed) { informed_ = std::move(informed); }
  // Brings the lanes' accessible descriptions up to date with what they show.
  void describeLanes();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int channelAtY(int y) const;
  void paintLane(QPainter& p, int channel, double from, double to, bool label);
  QRect movingArea() const;  // what moves while following: lanes and the axis
  void paintAxis(QPainter& p, double from, double to);
  void placeLaneMarkers();
  void informed();

  const TimelineModel& model_;
  std::function<double()> now_;
  std::function<void()> informed_;
  bool live_ = true;
  double end_ = 0;  // right edge while held
  double span_ = kLiveSpan;
  std::optional<int> cursorX_;  // the pointer over the lanes
  std::optional<std::pair<int, double>> picked_;  // channel, time
  std::optional<int> dragFrom_;
  int dragTo_ = 0;
  QList<QWidget*> laneMarkers_;  // one per lane, for screen readers
  struct LaneSummary {
    bool read = false;
    int state = -1;
    double since = 0;
    std::optional<double> commandBegin;
    bool operator==(const LaneSummary&) const = default;
  };
  std::array<LaneSummary, kTimelineChannels> laneSummaries_{};
};

class ChannelTimelineWindow : public QWidget {
 public:
  ChannelTimelineWindow(const TimelineModel& model, std::function<double()> now,
                        QWidget* parent = nullptr);

  TimelineView* view() const { return view_; }
  QPushButton* pauseButton() const { return pause_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* readout() const { return readout_; }

  // Something new arrived, from time `from` on.
  void modelChanged(double from);

  // What is shown, as a picture; the state changes held, as CSV. False with a
  // reason when the file cannot be written.
  bool savePng(const QString& path, QString* error) const;
  bool saveSvg(const QString& path, QString* error) const;
  bool saveCsv(const QString& path, QString* error) const;
  QString csvText() const;

  // The measurement of the run picked on a lane, as the readout says it.
  QString measurementText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void saveAs();
  void updateReadout();
  void updatePauseButton();

  const TimelineModel& model_;
  TimelineView* view_;
  QLabel* note_;
  QLabel* readout_;
  QPushButton* pause_;
  QPushButton* save_;
  QTimer* refresh_;
};

// "задано 1,500 с, наблюдалось 1,5 ± 0,1 с": the observed length rounded to
// the uncertainty's first digit.
QString measurementPhrase(const Measurement& m);
// Seconds since the epoch as the journal writes its times: local, with
// milliseconds and the offset.
QString timelineTimeText(double t);

}  // namespace orvexaids

#endif
