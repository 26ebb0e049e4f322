#include "ui/aids/channel_timeline.h"

#include <QBackingStore>
#include <QBuffer>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ui/platform/svg_drawing.h"
#include "ui/runtime/decimal_entry.h"
#include "ui/runtime/panel_runtime.h"

namespace orvexaids {

namespace {

constexpr unsigned kTimelineHelpContext = 190;  // its topic in ORVEX.hlp
// A little longer than the panel's 100 ms between reads, so that while they
// come the timer is never due.
constexpr int kTickWithoutReads = 130;
constexpr int kReadsPerDescription = 4;
constexpr int kLabelWidth = 74;  // "Канал 24" at the left of each lane
constexpr int kTop = 6;
constexpr int kAxisHeight = 26;
constexpr int kRight = 8;
constexpr double kShortestSpan = 0.05;
constexpr double kLongestSpan = 24 * 3600;
// The marker of the present: a line down the lanes under a head this many
// pixels either side of it.
constexpr int kMarkerHalf = 4;
// Parts of the picture up to this wide are composed as a picture first.
constexpr int kNarrowPart = 32;

// The state column's colours.
QColor colourOf(LaneState s) {
  switch (s) {
    case LaneState::Off:
      return QColor(0x505a5f);
    case LaneState::On:
      return QColor(0x1fa83a);
    case LaneState::Fault:
      return QColor(0xd42020);
    case LaneState::Other:
      break;
  }
  return QColor(0xe8a317);
}
const QColor kCommanded(0x2060d0);
const QColor kLaneBackground(0xf4f5f6);
const QColor kPicked(0xf0c000);
const QColor kNowLive(0xc02080);  // no state's colour, so it is not taken for one
const QColor kNowHeld(0x707070);

// An empty optional means there was no reading, which is kept apart from Other, a reading that is
// none of the three named states. The CSV rows and the spoken lane descriptions share these words.
QString stateWord(std::optional<LaneState> s) {
  if (!s) return QStringLiteral("не прочитано");
  switch (*s) {
    case LaneState::Off:
      return QStringLiteral("выкл");
    case LaneState::On:
      return QStringLiteral("вкл");
    case LaneState::Fault:
      return QStringLiteral("авария");
    case LaneState::Other:
      break;
  }
  return QStringLiteral("неизвестно");
}

// The time is rounded to whole milliseconds, then moved to a fixed offset from UTC. The instant
// stays the same, but Qt's ISO format writes the offset only for such a time and leaves it out for
// plain local time.
QDateTime localTime(double t) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(std::llround(t * 1000.0));
  return local.toOffsetFromUtc(local.offsetFromUtc());
}

// "12:03:04" or, for fine steps, "12:03:04,25".
QString clockText(double t, int decimals) {
  QString text = localTime(t).toString(QStringLiteral("HH:mm:ss"));
  if (decimals > 0) {
    // The fraction is formatted by itself and only the part from the comma on is kept: 0.25 with
    // two decimals gives "0,25", of which ",25" follows the seconds.
    const double fraction = t - std::floor(t);
    const QString digits = orvexui::decimalText(fraction, decimals);  // "0,250"
    text += digits.mid(digits.indexOf(QLatin1Char(',')));
  }
  return text;
}

// A step of 1, 2 or 5 times a power of ten that leaves at least `minimum`.
double niceStep(double minimum) {
  // The largest power of ten not above the minimum. For a minimum of 9 it is 1, so 1, 2 and 5 fail
  // and 10 is returned; for 0.03 it is 0.01, and 0.05 is the first that fits. The minimum must be
  // positive, as its logarithm is taken.
  const double power = std::pow(10.0, std::floor(std::log10(minimum)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= minimum) return m * power;
  // Reached only if rounding leaves even ten times the power just under the minimum.
  return 10 * power;
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failed or short write
// leaves an existing file at the path as it was. On failure the reason goes to `error`, which must
// not be null.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

// Rounds the uncertainty to one significant digit and gives the observed length as many decimals
// as that digit needs. An uncertainty of 0.034 has power -2 and unit 0.01, so it becomes 0,03 with
// two decimals; 12 becomes 10 with none. With zero uncertainty both keep three decimals. A
// commanded length is exact, so it is given to the millisecond whatever the uncertainty.
QString measurementPhrase(const Measurement& m) {
  int decimals = 3;
  double uncertainty = m.uncertainty;
  if (uncertainty > 0) {
    int power = static_cast<int>(std::floor(std::log10(uncertainty)));
    double unit = std::pow(10.0, power);
    // Rounding can carry into the next digit: 0.098 in units of 0.01 rounds to 10, so the unit
    // grows to 0.1 and one decimal is shown instead of two.
    if (std::round(uncertainty / unit) >= 10) unit = std::pow(10.0, ++power);  // 0,098 is 0,1
    uncertainty = std::round(uncertainty / unit) * unit;
    decimals = std::clamp(-power, 0, 3);
  }
  const QString observed = QStringLiteral("наблюдалось %1 ± %2 с")
                               .arg(orvexui::decimalText(m.observed, decimals),
                                    orvexui::decimalText(uncertainty, decimals));
  if (!m.commanded) return observed + QStringLiteral(" (заданного интервала нет)");
  return QStringLiteral("задано %1 с, %2").arg(orvexui::decimalText(*m.commanded, 3), observed);
}

QString timelineTimeText(double t) {
  return localTime(t).toString(Qt::ISODateWithMs);
}

// ---------------------------------------------------------------------------
// The lanes

TimelineView::TimelineView(const TimelineModel& model, std::function<double()> now,
                           QWidget* parent)
    : QWidget(parent),
      model_(model),
      now_(std::move(now)) {
  // It paints every pixel itself, which lets a tick draw only the columns the
  // present moved on.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(480, kTop + kAxisHeight + kTimelineChannels * 12);
  setAccessibleName(QStringLiteral("Диаграмма каналов"));
  setAccessibleDescription(
      QStringLiteral("Стрелки — прокрутка, плюс и минус — масштаб, Home — следить за текущим"));
  for (int ch = 1; ch <= kTimelineChannels; ++ch) {
    auto* marker = new QWidget(this);
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setAccessibleName(QStringLiteral("Канал %1").arg(ch));
    laneMarkers_ << marker;
  }
  startFrame();
}

void TimelineView::startFrame() {
  upTo_ = now_();
  frameStart_ = upTo_ - span_;
  pendingFrom_ = std::numeric_limits<double>::infinity();
  update();
}

void TimelineView::hold(double end, double span) {
  live_ = false;
  span_ = std::clamp(span, kShortestSpan, kLongestSpan);
  end_ = end;
  upTo_ = now_();  // a held view shows what was known when it was moved
  update();
  informed();
}

void TimelineView::setLive(bool live) {
  if (live == live_) return;
  if (live) {
    live_ = true;
    span_ = resumeSpan_.value_or(span_);
    resumeSpan_.reset();
    startFrame();
    informed();
    return;
  }
  // The picture stands still as it is, margin and all, with what arrived up
  // to now; what comes later is not drawn into it.
  upTo_ = now_();
  if (upTo_ > frameStart_ + frameSeconds()) frameStart_ = upTo_ - span_;
  const double end = frameEnd(), shown = frameSeconds();
  resumeSpan_ = span_;
  live_ = false;
  span_ = shown;
  end_ = end;
  update();
  informed();
}

void TimelineView::showRange(double from, double to) {
  if (to < from) std::swap(from, to);
  resumeSpan_.reset();
  const double span = std::clamp(to - from, kShortestSpan, kLongestSpan);
  hold(from + span, span);
}

void TimelineView::zoom(double factor, std::optional<double> around) {
  const double span = std::clamp(span_ * factor, kShortestSpan, kLongestSpan);
  if (live_) {
    span_ = span;
    startFrame();
    informed();
    return;
  }
  const double fixed = around.value_or(end_ - span_ / 2);
  const double share = (end_ - fixed) / span_;  // of the span right of the fixed time
  resumeSpan_.reset();
  hold(fixed + share * span, span);
}

void TimelineView::scroll(double fraction) {
  // From following, the last span seconds are what is moved back.
  const double end = viewEnd() + fraction * span_;
  if (end >= now_()) {
    if (!live_) setLive(true);
    return;
  }
  hold(end, span_);
}

QRect TimelineView::lanesArea() const {
  const QRect first = laneRect(1);
  return QRect(QPoint(first.left(), 0), QPoint(first.right(), laneRect(kTimelineChannels).bottom()));
}

void TimelineView::followNow() {
  if (!live_) return;
  const double now = now_();
  bool jumped = false;
  if (now > frameStart_ + frameSeconds()) {
    jumped = true;
    const bool whole = jumpOn(now);
    if (cursorX_) informed();  // the pointer now stands at another time
    if (whole) return;
  }
  const int was = xAtTime(upTo_), is = xAtTime(now);
  const double from = std::min(pendingFrom_, upTo_);
  if (is == was && !std::isfinite(pendingFrom_)) return;  // not a pixel further, nothing new
  upTo_ = now;
  pendingFrom_ = std::numeric_limits<double>::infinity();
  // Down the lanes, the columns from what is new (or the marker's last place)
  // to the marker's new one; above them, below the focus frame's row, the
  // marker's head, which is wider.
  const QRect area = lanesArea();
  const int left = std::clamp(std::min(xAtTime(from) - 1, was + 1), area.left(), area.right() + 1);
  const int right = std::min(is + 1, area.right());
  if (left > right) return;
  const QRect columns(QPoint(left, kTop), QPoint(right, area.bottom()));
  const QRect head(QPoint(std::max(area.left(), was + 1 - kMarkerHalf), 1),
                   QPoint(std::min(area.right(), is + 1 + kMarkerHalf), kTop - 1));
  // Drawn now rather than on a later turn of the event loop: a read and its
  // picture cost one wake-up.
  if (!jumped && drawIntoWindow(columns, head)) return;
  repaint(QRegion(columns) + head);
}

bool TimelineView::jumpOn(double now) {
  // The present reached the right edge: the frame moves on by the margin, in
  // whole pixels, so what is drawn is copied over once rather than drawn
  // again; only the margin that comes in at the right and the axis are drawn.
  const QRect lanes = lanesArea();
  // Rounded down, so the span before now stays in view.
  const int pixels = std::max(1, static_cast<int>(lanes.width() * kAhead / (1 + kAhead)));
  const double step = pixels * frameSeconds() / std::max(1, lanes.width());
  if (now > frameStart_ + step + frameSeconds() || pixels >= lanes.width() || !isVisible()) {
    startFrame();  // after a long wait: a new frame at now
    return true;
  }
  frameStart_ += step;
  // Below the marker's head, which lies on the focus frame's row.
  const QRect moving(QPoint(lanes.left(), 1), lanes.bottomRight());
  QWidget::scroll(-pixels, 0, moving);
  update(QRect(QPoint(lanes.right() + 1 - pixels, 0), lanes.bottomRight()));
  update(QRect(QPoint(0, lanes.bottom() + 1), QPoint(width() - 1, height() - 1)));  // the axis
  update(QRect(lanes.left(), 0, lanes.width(), 1));
  if (cursorX_) {  // the pointer's line stays where the pointer is
    updateCursorColumn(*cursorX_ - pixels);
    updateCursorColumn(cursorX_);
  }
  return false;
}

void TimelineView::redrawRecent(double from) {
  if (live_) {
    if (!std::isfinite(from) || from <= frameStart()) {
      startFrame();
      return;
    }
    pendingFrom_ = std::min(pendingFrom_, from);
    return;
  }
  if (from > upTo_) return;  // held, nothing later than its moment is drawn
  if (!std::isfinite(from) || from <= frameStart()) {
    update();
    return;
  }
  const QRect area = lanesArea();
  const int x = std::clamp(xAtTime(from) - 2, area.left(), area.right() + 1);
  if (x <= area.right()) update(QRect(QPoint(x, area.top()), area.bottomRight()));
}

QRect TimelineView::laneRect(int channel) const {
  // Integer division makes all lanes equally high, and leftover pixels stay below the axis. At the
  // minimum height a lane gets 12 pixels; the floor of 10 holds if the widget is made smaller
  // still.
  const int laneHeight = std::max(10, (height() - kTop - kAxisHeight) / kTimelineChannels);
  return QRect(kLabelWidth, kTop + (channel - 1) * laneHeight, width() - kLabelWidth - kRight,
               laneHeight);
}

TimelineView::Scale TimelineView::scale() const {
  const QRect lane = laneRect(1);
  return {lane.left(), std::max(1, lane.width()), frameStart(), frameSeconds()};
}


double TimelineView::timeAtX(int x) const {
  const Scale at = scale();
  return at.start + static_cast<double>(x - at.left) / at.width * at.seconds;
}

int TimelineView::xAtTime(double t) const {
  return scale().x(t);
}

int TimelineView::channelAtY(int y) const {
  for (int ch = 1; ch <= kTimelineChannels; ++ch)
    if (y >= laneRect(ch).top() && y <= laneRect(ch).bottom()) return ch;
  // Channels count from 1, so 0 stands for the margin above the lanes or the axis below them.
  return 0;
}

void TimelineView::informed() {
  // Calling an empty std::function throws, and no callback is set until the window has built its
  // other widgets.
  if (informed_) informed_();
}

void TimelineView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // Only what needs it is drawn, each part on its own: following live, the
  // columns the present moved on; at a jump, the margin and the axis, which
  // together would make a box of the whole picture.
  // Each part with a clip of one rectangle: drawing a picture through a clip
  // of several costs the painter far more than a second part does.
  const QRegion& region = event->region();
  if (region.rectCount() == 1) {
    paintPart(p, region.boundingRect());
    return;
  }
  for (const QRect& part : region) {
    p.setClipRect(part);
    paintPart(p, part);
  }
}

// What a part of the picture fills, colour by colour, so each colour is one
// call to the painter however many lanes and runs it covers.
class TimelineView::Fills {
 public:
  enum Kind { Lane, Off, On, Fault, Other, Commanded, Marker, Kinds };
  void add(Kind kind, const QRect& r) { rects_[kind].append(r); }
  void paint(QPainter& p, const QColor& marker) const {
    p.setPen(Qt::NoPen);
    for (int k = 0; k < Kinds; ++k) {
      if (rects_[k].isEmpty()) continue;
      p.setBrush(colour(static_cast<Kind>(k), marker));
      p.drawRects(rects_[k].constData(), static_cast<int>(rects_[k].size()));
    }
    p.setBrush(Qt::NoBrush);
  }
  // The same for the part `bounds` (at most 63 columns wide), written into
  // `picture` with the part's top left at `to`. Columns that no rect begins
  // or ends between look alike: each such stretch is composed once, as one
  // column in `columns`, and then copied down each of its columns. A tick's
  // columns are mostly two stretches: the lanes up to the present, and the
  // marker.
  void compose(QImage& picture, const QPoint& to, const QRect& bounds, const QColor& base,
               const QColor& marker) const {
    // On the stack, which a tick finds in the cache where memory of its own
    // would not be after the tenth of a second between ticks.
    QVarLengthArray<QRgb, 4096> columns;
    const int width = bounds.width(), height = bounds.height();
    if (width <= 0 || height <= 0 || width > 63) return;
    const int left = bounds.left(), top = bounds.top();
    // Where each stretch of alike columns starts, as bits from the part's left.
    std::uint64_t starts = 1;
    for (const auto& kind : rects_)
      for (const QRect& r : kind) {
        if (r.right() < left || r.left() >= left + width || r.bottom() < top || r.top() >= top + height)
          continue;
        if (r.left() > left) starts |= std::uint64_t{1} << (r.left() - left);
        if (r.right() + 1 < left + width) starts |= std::uint64_t{1} << (r.right() + 1 - left);
      }
    int stretchAt[64];
    int stretches = 0;
    for (int x = 0; x < width; ++x)
      if (starts >> x & 1) stretchAt[stretches++] = x;
    stretchAt[stretches] = width;
    columns.resize(static_cast<qsizetype>(stretches) * height);
    std::fill(columns.begin(), columns.end(), base.rgb());
    for (int k = 0; k < Kinds; ++k) {
      const QRgb c = colour(static_cast<Kind>(k), marker).rgb();
      for (const QRect& r : rects_[k]) {
        const int y1 = std::max(r.top(), top) - top, y2 = std::min(r.bottom(), top + height - 1) - top;
        if (y2 < y1) continue;
        for (int i = 0; i < stretches; ++i) {
          const int x = left + stretchAt[i];  // each stretch lies wholly in or out of a rect
          if (x < r.left() || x > r.right()) continue;
          QRgb* column = columns.data() + static_cast<std::ptrdiff_t>(i) * height;
          std::fill(column + y1, column + y2 + 1, c);
        }
      }
    }
    // Down each column of the picture: a stretch is one or a few columns
    // wide, too short a row to be worth filling row by row.
    const auto stride = static_cast<std::ptrdiff_t>(picture.bytesPerLine() / sizeof(QRgb));
    QRgb* const origin = reinterpret_cast<QRgb*>(picture.bits()) + to.y() * stride + to.x();
    for (int i = 0; i < stretches; ++i) {
      const QRgb* column = columns.data() + static_cast<std::ptrdiff_t>(i) * height;
      for (int x = stretchAt[i]; x < stretchAt[i + 1]; ++x) {
        QRgb* pixel = origin + x;
#pragma GCC unroll 8
        for (int y = 0; y < height; ++y) pixel[y * stride] = column[y];
      }
    }
  }
  static Kind of(LaneState s) { return static_cast<Kind>(Off + static_cast<int>(s)); }

 private:
  static QColor colour(Kind k, const QColor& marker) {
    switch (k) {
      case Lane:
        return kLaneBackground;
      case Commanded:
        return kCommanded;
      case Marker:
        return marker;
      default:
        return colourOf(static_cast<LaneState>(k - Off));
    }
  }
  std::array<QVarLengthArray<QRect, 32>, Kinds> rects_;
};

bool TimelineView::isNarrow(const QRect& part) const {
  const QRect last = laneRect(kTimelineChannels);
  return part.width() <= kNarrowPart && part.left() >= last.left() && part.right() <= last.right() &&
         part.bottom() <= last.bottom() && !dragFrom_ && devicePixelRatio() == 1;
}

void TimelineView::paintPart(QPainter& p, const QRect& dirty) {
  const QRect last = laneRect(kTimelineChannels);
  // A tick's few columns among the lanes, with nothing over them but lanes
  // and the marker: composed as a picture.
  const bool narrow = isNarrow(dirty);
  if (!narrow) p.fillRect(dirty, palette().color(QPalette::Base));
  if (dirty.left() < kLabelWidth) {
    p.setPen(palette().color(QPalette::Text));
    for (int ch = 1; ch <= kTimelineChannels; ++ch) {
      const QRect lane = laneRect(ch);
      if (lane.bottom() < dirty.top() || lane.top() > dirty.bottom()) continue;
      p.drawText(QRect(2, lane.top(), kLabelWidth - 6, lane.height()),
                 Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Канал %1").arg(ch));
    }
  }
  Fills fills;
  addLanesAndMarker(fills, dirty);
  if (narrow) {
    if (narrowPart_.width() < dirty.width() || narrowPart_.height() < dirty.height())
      narrowPart_ = QImage(dirty.size().expandedTo(narrowPart_.size()), QImage::Format_RGB32);
    fills.compose(narrowPart_, QPoint(0, 0), dirty, palette().color(QPalette::Base),
                  live_ ? kNowLive : kNowHeld);
    p.drawImage(dirty.topLeft(), narrowPart_, QRect(QPoint(0, 0), dirty.size()));
  } else {
    fills.paint(p, live_ ? kNowLive : kNowHeld);
  }
  if (picked_ && dirty.right() >= last.left()) paintPicked(p);
  if (dirty.bottom() > last.bottom())
    paintAxis(p, timeAtX(dirty.left() - 70), timeAtX(dirty.right() + 70));
  if (dragFrom_) {
    const QRect band(QPoint(std::min(*dragFrom_, dragTo_), laneRect(1).top()),
                     QPoint(std::max(*dragFrom_, dragTo_), last.bottom()));
    p.fillRect(band, QColor(0x20, 0x60, 0xd0, 50));
  }
  if (cursorX_ && *cursorX_ >= dirty.left() && *cursorX_ <= dirty.right()) {
    const int x = *cursorX_;
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DashLine));
    p.drawLine(x, laneRect(1).top(), x, last.bottom());
  }
  if (hasFocus() && !rect().adjusted(1, 1, -1, -1).contains(dirty)) {
    const QColor frame = palette().color(QPalette::Highlight);
    const QRect r = rect();
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), frame);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), frame);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), frame);
  }
}

void TimelineView::addLanesAndMarker(Fills& fills, const QRect& dirty) const {
  const QRect last = laneRect(kTimelineChannels);
  if (dirty.right() >= last.left()) {
    const double from = std::max(frameStart(), timeAtX(dirty.left() - 2));
    const double to = std::min(frameEnd(), timeAtX(dirty.right() + 2));
    const Scale at = scale();
    for (int ch = 1; ch <= kTimelineChannels; ++ch) {
      const QRect lane = laneRect(ch);
      if (lane.bottom() >= dirty.top() && lane.top() <= dirty.bottom() && lane.right() >= dirty.left())
        addLane(fills, at, ch, lane, from, to);
    }
  }
  // Where the picture ends: the present while following, the moment it was
  // held at when that is in view. Right of it lies what has not happened yet.
  const int now = xAtTime(upTo_) + 1;  // just right of what was last read
  if (now >= last.left() && now <= last.right() && now >= dirty.left() - kMarkerHalf &&
      now <= dirty.right() + kMarkerHalf) {
    fills.add(Fills::Marker, QRect(QPoint(now, laneRect(1).top()), QPoint(now, last.bottom())));
    // A small head above the lanes, so the marker is seen among the runs' edges.
    for (int row = 0; row < kTop - 1; ++row) {
      const int half = kMarkerHalf - row * kMarkerHalf / (kTop - 1);
      fills.add(Fills::Marker, QRect(now - half, row + 1, 2 * half + 1, 1));
    }
  }
}

bool TimelineView::drawIntoWindow(const QRect& columns, const QRect& head) {
  // A widget's repaint costs many times what these few columns do: they are
  // composed straight into the window's picture and only they are shown.
  // Whatever would be drawn over them (the pointer's line, a picked run, a
  // drag) or a picture of another kind leaves it to the painter.
  const QRect bounds = columns | head;
  const QRect last = laneRect(kTimelineChannels);
  if (picked_ || dragFrom_ || !isVisible() || !updatesEnabled() || bounds.width() > kNarrowPart ||
      bounds.left() < last.left() || bounds.right() > last.right() || bounds.bottom() > last.bottom() ||
      (cursorX_ && *cursorX_ >= bounds.left() - 1 && *cursorX_ <= bounds.right() + 1))
    return false;
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  QBackingStore* store = backingStore();
  if (!store || !handle || !handle->isExposed()) return false;
  const QPoint offset = mapTo(top, QPoint(0, 0));
  const QRect target = bounds.translated(offset);
  if (!QRect(QPoint(0, 0), store->size()).contains(target)) return false;
  // Just the two parts, not what lies between them: a window system may
  // keep there what it moved itself, which the picture here does not hold.
  QRegion region(columns.translated(offset));
  if (!head.isEmpty()) region += head.translated(offset);
  store->beginPaint(region);
  QPaintDevice* device = store->paintDevice();
  QImage* picture = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  const bool plain = picture && picture->depth() == 32 && picture->devicePixelRatio() == 1 &&
                     (picture->format() == QImage::Format_RGB32 ||
                      picture->format() == QImage::Format_ARGB32 ||
                      picture->format() == QImage::Format_ARGB32_Premultiplied);
  if (plain) {
    const QColor base = palette().color(QPalette::Base);
    for (const QRect& part : {columns, head}) {
      if (part.isEmpty()) continue;
      Fills fills;
      addLanesAndMarker(fills, part);
      fills.compose(*picture, part.topLeft() + offset, part, base, live_ ? kNowLive : kNowHeld);
    }
  }
  store->endPaint();
  if (!plain) return false;
  store->flush(region);
  return true;
}

void TimelineView::addLane(Fills& fills, const Scale& at, int channel, const QRect& lane,
                           double from, double to) const {
  // Nothing is drawn past the picture's end: right of it the lane is left
  // blank, unlike a time that was not read.
  to = std::min(to, upTo_);
  const int clipLeft = lane.left();
  const int clipRight = std::min(lane.right(), at.x(upTo_));
  if (clipRight < clipLeft) return;
  fills.add(Fills::Lane, QRect(QPoint(clipLeft, lane.top() + 1), QPoint(clipRight, lane.bottom() - 1)));
  if (to < from) return;
  auto span = [&](double a, double b) {
    const int x1 = std::clamp(at.x(a), clipLeft, clipRight + 1);
    // What lasts to the picture's end covers its last column too.
    const int x2 = b >= upTo_ ? clipRight + 1 : std::clamp(at.x(b), clipLeft, clipRight + 1);
    return std::make_pair(x1, std::max(x2, x1 + 1));
  };

  // Observed: the lower part of the lane.
  const int stateTop = lane.top() + lane.height() * 2 / 5;
  const int stateHeight = lane.bottom() - 1 - stateTop;
  const auto& runs = model_.observed(channel);
  const auto [first, last] = model_.observedBetween(channel, from, to);
  for (std::size_t i = first; i < last; ++i) {
    const ObservedRun& r = runs[i];
    const auto [x1, x2] = span(r.firstRead, r.end);
    fills.add(Fills::of(r.state), QRect(x1, stateTop, x2 - x1, stateHeight));
  }

  // Commanded: a bar along the top, with its edges marked down the lane.
  const auto& cmds = model_.commanded(channel);
  const auto [cFirst, cLast] = model_.commandedBetween(channel, from, to);
  for (std::size_t i = cFirst; i < cLast; ++i) {
    const CommandedRun& c = cmds[i];
    const auto [x1, x2] = span(c.begin, c.end);
    fills.add(Fills::Commanded, QRect(x1, lane.top() + 2, x2 - x1, std::max(3, lane.height() / 4)));
    if (c.begin >= from) fills.add(Fills::Commanded, QRect(x1, lane.top() + 2, 1, lane.height() - 3));
    if (c.end <= to) fills.add(Fills::Commanded, QRect(x2 - 1, lane.top() + 2, 1, lane.height() - 3));
  }
}

void TimelineView::paintPicked(QPainter& p) const {
  const int channel = picked_->first;
  const double t = picked_->second;
  const auto& runs = model_.observed(channel);
  const auto [at, after] = model_.observedBetween(channel, t, t);
  if (at == after || runs[at].firstRead > t || runs[at].firstRead > upTo_) return;
  const QRect lane = laneRect(channel);
  const int stateTop = lane.top() + lane.height() * 2 / 5;
  const int stateHeight = lane.bottom() - 1 - stateTop;
  const int right = std::min(lane.right(), xAtTime(upTo_)) + 1;
  const int x1 = std::clamp(xAtTime(runs[at].firstRead), lane.left(), right);
  const int x2 = std::max(std::clamp(xAtTime(std::min(runs[at].end, upTo_)), lane.left(), right), x1 + 1);
  p.setPen(QPen(kPicked, 2));
  p.drawRect(QRect(x1, stateTop - 1, x2 - x1, stateHeight + 1));
}
void TimelineView::paintAxis(QPainter& p, double from, double to) {
  const QRect first = laneRect(1);
  const int y = laneRect(kTimelineChannels).bottom() + 2;
  p.setPen(palette().color(QPalette::Text));
  p.drawLine(first.left(), y, first.right(), y);
  from = std::max(from, frameStart() - frameSeconds() / 10);
  to = std::min(to, frameEnd() + frameSeconds() / 10);
  const double step = niceStep(frameSeconds() * 90.0 / std::max(1, first.width()));
  const int decimals = step >= 1 ? 0 : std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 1, 3);
  for (double t = std::ceil(from / step) * step; t <= to; t += step) {
    const int x = xAtTime(t);
    p.drawLine(x, y, x, y + 4);
    p.drawText(QRect(x - 60, y + 5, 120, kAxisHeight - 6), Qt::AlignHCenter | Qt::AlignTop,
               clockText(t, decimals));
  }
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  dragFrom_ = event->position().toPoint().x();
  dragTo_ = *dragFrom_;
}

void TimelineView::updateCursorColumn(std::optional<int> x) {
  if (!x) return;
  const QRect area = lanesArea();
  update(QRect(*x - 1, area.top(), 3, area.height()));
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QRect lanes = laneRect(1).united(laneRect(kTimelineChannels));
  const std::optional<int> was = cursorX_;
  if (at.x() >= lanes.left() && at.x() <= lanes.right())
    cursorX_ = at.x();
  else
    cursorX_.reset();
  if (dragFrom_) {
    dragTo_ = std::clamp(at.x(), lanes.left(), lanes.right());
    update();
  } else if (was != cursorX_) {
    // Only the pointer's line moves: its old and new columns.
    updateCursorColumn(was);
    updateCursorColumn(cursorX_);
  }
  informed();
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragFrom_) return;
  const QPoint at = event->position().toPoint();
  const int from = *dragFrom_;
  // Ended before the view changes, so the next paint no longer shows the selection band.
  dragFrom_.reset();
  // Less than five pixels of travel counts as a click, so a slightly unsteady hand picks a run and
  // does not zoom into a tiny range. A click on the channel names or off the lanes clears the
  // pick.
  if (std::abs(at.x() - from) >= 5) {
    showRange(timeAtX(from), timeAtX(at.x()));
    return;
  }
  const int channel = channelAtY(at.y());
  if (channel != 0 && at.x() >= laneRect(channel).left())
    picked_ = std::make_pair(channel, timeAtX(at.x()));
  else
    picked_.reset();
  informed();
  update();
}

void TimelineView::leaveEvent(QEvent*) {
  updateCursorColumn(cursorX_);
  cursorX_.reset();
  informed();
}

void TimelineView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch of a common wheel. One notch up multiplies the span by 0.8,
  // two by 0.64, one down by 1.25, and the time under the pointer keeps its place if the view is
  // held.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  zoom(std::pow(0.8, notches), timeAtX(event->position().toPoint().x()));
  event->accept();
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
  if (handleKey(event->key()))
    event->accept();
  else
    QWidget::keyPressEvent(event);
}

bool TimelineView::handleKey(int key) {
  switch (key) {
    case Qt::Key_Left:
      scroll(-0.1);
      break;
    case Qt::Key_Right:
      scroll(0.1);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoom(0.8);
      break;
    case Qt::Key_Minus:
      zoom(1.25);
      break;
    case Qt::Key_Home:
      // The last minute live, whatever was shown before.
      resumeSpan_.reset();
      span_ = kLiveSpan;
      live_ = true;
      startFrame();
      informed();
      break;
    default:
      return false;
  }
  return true;
}

void TimelineView::resizeEvent(QResizeEvent*) {
  placeLaneMarkers();
}

void TimelineView::placeLaneMarkers() {
  for (int ch = 1; ch <= kTimelineChannels; ++ch) {
    const QRect lane = laneRect(ch);
    // Over the lane's name: a widget over the lanes themselves would be
    // painted along with each column the present moves on.
    laneMarkers_[ch - 1]->setGeometry(0, lane.top(), kLabelWidth, lane.height());
  }
}

void TimelineView::describeLanes() {
  const double now = now_();
  for (int ch = 1; ch <= kTimelineChannels; ++ch) {
    const auto& runs = model_.observed(ch);
    const auto& cmds = model_.commanded(ch);
    // What the description says, compared before any text is made.
    LaneSummary now_shown;
    // The last reading counts as current only while it is no older than the model's greatest read
    // spacing; after that the lane is described as not read, even though its last run is still
    // drawn.
    now_shown.read = !runs.empty() && now - runs.back().lastRead <= model_.maxReadSpacing();
    if (now_shown.read) {
      now_shown.state = static_cast<int>(runs.back().state);
      now_shown.since = runs.back().firstRead;
    }
    if (!cmds.empty() && cmds.back().end > now) now_shown.commandBegin = cmds.back().begin;
    LaneSummary& before = laneSummaries_[static_cast<std::size_t>(ch - 1)];
    // This runs at each timer tick, so unchanged lanes are left alone, which saves building text
    // and setting the same description again.
    if (now_shown == before) continue;
    before = now_shown;
    QString text = now_shown.read ? QStringLiteral("%1 с %2").arg(stateWord(runs.back().state),
                                                                clockText(runs.back().firstRead, 1))
                                  : QStringLiteral("не прочитано");
    if (now_shown.commandBegin)
      text += cmds.back().manual
                  ? QStringLiteral("; задано вкл вручную")
                  : QStringLiteral("; задано %1 с").arg(orvexui::decimalText(cmds.back().commanded, 3));
    laneMarkers_[ch - 1]->setAccessibleDescription(text);
  }
}

// ---------------------------------------------------------------------------
// The window

ChannelTimelineWindow::ChannelTimelineWindow(const TimelineModel& model,
                                             std::function<double()> now, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setWindowTitle(QStringLiteral("Диаграмма каналов"));
  resize(960, 640);
  auto* column = new QVBoxLayout(this);
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->setText(
      QStringLiteral(
          "Нижняя полоса — состояние, прочитанное панелью при опросе: серое — выкл, зелёное — "
          "вкл, красное — авария; пусто — состояния не читались (дольше %1 с). Синяя черта "
          "сверху — интервал, заданный командой по журналу, также командами orvexctl и других "
          "панелей. Щелчок по полосе измеряет её: ± — промежуток между опросами состояний "
          "(около 0,1 с), ведь каждый фронт лежит не дальше одного опроса до чтения, которое его "
          "увидело. Хранятся последние %2 смен состояния и команд на канал; более старые "
          "отбрасываются.")
          .arg(orvexui::decimalText(model.maxReadSpacing(), 2))
          .arg(QLocale(QLocale::Russian).toString(static_cast<qulonglong>(model.runCap()))));
  column->addWidget(note_);
  view_ = new TimelineView(model, std::move(now), this);
  column->addWidget(view_, 1);
  readout_ = new QLabel(this);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  readout_->setMinimumHeight(readout_->fontMetrics().height() * 2);
  readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(readout_);
  auto* buttons = new QHBoxLayout;
  pause_ = new QPushButton(this);
  save_ = new QPushButton(QStringLiteral("Сохранить &как…"), this);
  auto* close = new QPushButton(QStringLiteral("&Закрыть"), this);
  buttons->addWidget(pause_);
  buttons->addWidget(save_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(pause_, &QPushButton::clicked, this, [this] { view_->setLive(!view_->live()); });
  connect(save_, &QPushButton::clicked, this, [this] { saveAs(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  // The picture's keys work wherever the focus is in the window (a button).
  for (int key : {int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Plus), int(Qt::Key_Equal),
                  int(Qt::Key_Minus), int(Qt::Key_Home)}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, view_, [this, key] { view_->handleKey(key); });
  }
  // F1: the window's topic of the context help, which leads on to the manual.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this,
          [] { SystemHelp("ORVEX.hlp", HELP_CONTEXTPOPUP, kTimelineHelpContext, nullptr); });
  view_->setInformed([this] {
    updatePauseButton();
    updateReadout();
  });

  // Following live, the present moves on with each read the panel makes, in
  // the same wake-up; when no reads come (the module closed, a command
  // running), this timer moves it on instead.
  refresh_ = new QTimer(this);
  refresh_->setInterval(kTickWithoutReads);
  connect(refresh_, &QTimer::timeout, this, [this] {
    view_->followNow();
    view_->describeLanes();
  });
  updatePauseButton();
  updateReadout();
  view_->setFocus();
}

void ChannelTimelineWindow::showEvent(QShowEvent* event) {
  // The timer stood still while the window was hidden, so a live view catches up before it is
  // shown; a held one stays where it was.
  view_->followNow();
  refresh_->start();
  QWidget::showEvent(event);
}

void ChannelTimelineWindow::hideEvent(QHideEvent* event) {
  refresh_->stop();
  QWidget::hideEvent(event);
}

void ChannelTimelineWindow::modelChanged(double from) {
  // What arrives changes the picture from its time on: a read at the right
  // edge, a script's command read from the journal a moment later.
  if (!isVisible()) return;
  view_->redrawRecent(from);
  view_->followNow();
  // The lanes' descriptions for screen readers need not change ten times a second.
  if (++readsSinceDescribed_ >= kReadsPerDescription) {
    readsSinceDescribed_ = 0;
    view_->describeLanes();
  }
  refresh_->start();  // not due while the reads come
}

void ChannelTimelineWindow::updatePauseButton() {
  pause_->setText(view_->live() ? QStringLiteral("&Пауза") : QStringLiteral("&Следить"));
  pause_->setToolTip(view_->live() ? QStringLiteral("Остановить картину, чтобы прокрутить и измерить")
                                   : QStringLiteral("Снова показывать последнюю минуту (Home)"));
}

// Empty when nothing is picked, which the readout turns into a hint. A picked time for which the
// model gives no measurement gets a sentence of its own.
QString ChannelTimelineWindow::measurementText() const {
  const auto picked = view_->picked();
  if (!picked) return QString();
  const auto m = model_.measureAt(picked->first, picked->second);
  if (!m)
    return QStringLiteral("Канал %1: у этой полосы не видны оба фронта").arg(picked->first);
  return QStringLiteral("Канал %1: %2").arg(picked->first).arg(measurementPhrase(*m));
}

void ChannelTimelineWindow::updateReadout() {
  QStringList lines;
  const auto cursor = view_->cursorTime();
  lines << (cursor ? QStringLiteral("Курсор: %1").arg(clockText(*cursor, 3))
                   : (view_->live() ? QStringLiteral("Следит за текущим: последние %1 с")
                                          .arg(orvexui::decimalText(view_->span(), 0))
                                    : QStringLiteral("Остановлено: %1 — %2")
                                          .arg(clockText(view_->frameStart(), 1),
                                               clockText(std::min(view_->frameEnd(),
                                                                  view_->drawnUpTo()), 1))));
  const QString measured = measurementText();
  lines << (measured.isEmpty() ? QStringLiteral("Щёлкните по полосе канала, чтобы измерить её")
                               : measured);
  readout_->setText(lines.join(QLatin1Char('\n')));
}

// Takes the state changes the model holds, not just the visible range. Neither the times nor the
// state words contain a comma, so the fields need no quotes. The last row ends with a line break
// too.
QString ChannelTimelineWindow::csvText() const {
  QStringList out = {QStringLiteral("Время,Канал,Состояние")};
  for (const StateChange& c : model_.changes())
    out << QStringLiteral("%1,%2,%3").arg(timelineTimeText(c.at)).arg(c.channel).arg(stateWord(c.state));
  return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool ChannelTimelineWindow::saveCsv(const QString& path, QString* error) const {
  return writeWhole(path, csvText().toUtf8(), error);
}

bool ChannelTimelineWindow::savePng(const QString& path, QString* error) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Grabs the view as it stands, including the pointer line, the picked frame and the focus frame
  // if they are showing.
  if (!view_->grab().toImage().save(&buffer, "PNG")) {
    *error = QStringLiteral("не удалось построить картинку");
    return false;
  }
  return writeWhole(path, bytes, error);
}

bool ChannelTimelineWindow::saveSvg(const QString& path, QString* error) const {
  QByteArray bytes;
  if (!orvexui::drawToSvg(view_->size(), windowTitle(),
                          [this](QPainter& painter) { view_->render(&painter); }, &bytes, error))
    return false;
  return writeWhole(path, bytes, error);
}

void ChannelTimelineWindow::saveAs() {
  const QString png = QStringLiteral("PNG (*.png)");
  const QString svg = QStringLiteral("SVG (*.svg)");
  const QString csv = QStringLiteral("CSV, смены состояний (*.csv)");
  QString filter = png;
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить диаграмму каналов"),
                                              QStringLiteral("channels.png"),
                                              QStringList{png, svg, csv}.join(QStringLiteral(";;")),
                                              &filter);
  if (path.isEmpty()) return;
  // A known suffix typed by the user decides the format, whatever filter is chosen. Otherwise the
  // filter decides and its suffix is added: "channels" with the CSV filter becomes "channels.csv",
  // and "a.bmp" with the PNG filter becomes "a.bmp.png".
  QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") &&
      suffix != QLatin1String("csv")) {
    suffix = filter == svg ? QStringLiteral("svg") : filter == csv ? QStringLiteral("csv")
                                                                   : QStringLiteral("png");
    path += QLatin1Char('.') + suffix;
  }
  QString error;
  const bool saved = suffix == QLatin1String("svg")   ? saveSvg(path, &error)
                     : suffix == QLatin1String("csv") ? saveCsv(path, &error)
                                                      : savePng(path, &error);
  if (!saved)
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Не удалось сохранить %1: %2").arg(path, error));
}

}  // namespace orvexaids
