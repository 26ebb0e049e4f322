// Диаграмма каналов: one lane per channel, time running left to right, as a
// logic analyser shows its lines. Each lane shows the state the panel read
// (off, on, fault in the state column's colours; nothing where the states were
// not read) and, over it, the interval the module was commanded to be on. It
// follows the last minute live, or holds still to be scrolled, zoomed and
// measured; what it shows can be saved as PNG or SVG, the state changes as CSV.
#ifndef ORVEX_UI_AIDS_CHANNEL_TIMELINE_H
#define ORVEX_UI_AIDS_CHANNEL_TIMELINE_H

#include <QImage>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <array>
#include <limits>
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
//
// Following live, the frame holds still and the present sweeps across it, as
// on a chart recorder: the frame is the span and a margin ahead of it wide,
// so the last `span` seconds are always in view, and each tick draws only the
// few columns the present moved on. When the present reaches the right edge,
// the frame jumps on and is drawn once whole.
class TimelineView : public QWidget {
 public:
  static constexpr double kLiveSpan = 60;  // seconds always in view while following live
  static constexpr double kAhead = 1.0 / 6;  // the margin ahead of the present, of the span

  TimelineView(const TimelineModel& model, std::function<double()> now, QWidget* parent);

  bool live() const { return live_; }
  // Held, the picture stands as it is; following, a new frame starts at now.
  void setLive(bool live);
  // The latest time shown: the present while following, the right edge while held.
  double viewEnd() const { return live_ ? upTo_ : end_; }
  // While following, the seconds always in view; held, the seconds shown.
  double span() const { return span_; }
  // The times at the edges of the lanes; while following, the right one is ahead of now.
  double frameStart() const { return frameEnd() - frameSeconds(); }
  double frameEnd() const { return live_ ? frameStart_ + frameSeconds() : end_; }
  // What is drawn reaches up to this time: the present as of the last tick
  // while following; held, the moment the view was last moved.
  double drawnUpTo() const { return upTo_; }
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

  // While following live: the present moves on to now (the window calls it
  // ten times a second), and what arrived since the last tick is drawn.
  void followNow();
  // Something new arrived from `from` on: held, it is drawn at once if in
  // view; following, on the next tick.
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
  double frameSeconds() const { return live_ ? span_ * (1 + kAhead) : span_; }
  void startFrame();  // following: a new frame with now where the span ends
  bool jumpOn(double now);  // following: the frame moves on; true when drawn whole
  void hold(double end, double span);
  int channelAtY(int y) const;
  class Fills;
  // Where times lie across the lanes.
  struct Scale {
    int left, width;
    double start, seconds;
    int x(double t) const {
      // Far outside the picture a time is only left or right of it.
      const double at = std::clamp((t - start) / seconds, -1.0, 2.0) * width;
      // Rounded half away from zero, as lround, without its call.
      return left + static_cast<int>(at < 0 ? at - 0.5 : at + 0.5);
    }
  };
  Scale scale() const;
  bool isNarrow(const QRect& part) const;  // composed as a small picture
  void paintPart(QPainter& p, const QRect& dirty);
  // Fills in what the lanes and the marker of the present show of a part.
  void addLanesAndMarker(Fills& fills, const QRect& dirty) const;
  // A tick's columns down the lanes and the marker's head above them,
  // straight into the window's picture and shown at once; false when that
  // cannot be done and nothing was drawn.
  bool drawIntoWindow(const QRect& columns, const QRect& head);
  // Adds what a lane (drawn in `lane`) shows between two times to what is filled.
  void addLane(Fills& fills, const Scale& at, int channel, const QRect& lane, double from,
               double to) const;
  void paintPicked(QPainter& p) const;
  void paintAxis(QPainter& p, double from, double to);
  QRect lanesArea() const;  // all lanes with the marker's head above them, without the axis
  void updateCursorColumn(std::optional<int> x);
  void placeLaneMarkers();
  void informed();

  const TimelineModel& model_;
  std::function<double()> now_;
  std::function<void()> informed_;
  bool live_ = true;
  double end_ = 0;         // right edge while held
  double frameStart_ = 0;  // left edge while following
  double upTo_ = 0;
  double span_ = kLiveSpan;
  // Held by Пауза: the span to follow with again unless the operator zoomed.
  std::optional<double> resumeSpan_;
  // Following: the earliest time something arrived that the next tick draws.
  double pendingFrom_ = std::numeric_limits<double>::infinity();
  std::optional<int> cursorX_;  // the pointer over the lanes
  std::optional<std::pair<int, double>> picked_;  // channel, time
  std::optional<int> dragFrom_;
  int dragTo_ = 0;
  QImage narrowPart_;  // kept from tick to tick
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
  int readsSinceDescribed_ = 0;
};

// "задано 1,500 с, наблюдалось 1,5 ± 0,1 с": the observed length rounded to
// the uncertainty's first digit.
QString measurementPhrase(const Measurement& m);
// Seconds since the epoch as the journal writes its times: local, with
// milliseconds and the offset.
QString timelineTimeText(double t);

}  // namespace orvexaids

#endif
