#include "ui/aids/channel_timeline.h"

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
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/platform/svg_drawing.h"
#include "ui/runtime/decimal_entry.h"
#include "ui/runtime/panel_runtime.h"

namespace orvexaids {

namespace {

constexpr unsigned kTimelineHelpContext = 190;  // its topic in ORVEX.hlp
constexpr int kLabelWidth = 74;  // "Канал 24" at the left of each lane
constexpr int kTop = 6;
constexpr int kAxisHeight = 26;
constexpr int kRight = 8;
constexpr double kShortestSpan = 0.05;
constexpr double kLongestSpan = 24 * 3600;
// Following live, the picture moves on at most ten times a second, in whole
// pixels: each move costs a copy of the whole picture, however few pixels it
// moves, and a strip drawn at the right.
constexpr double kLeastStep = 0.1;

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

QDateTime localTime(double t) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(std::llround(t * 1000.0));
  return local.toOffsetFromUtc(local.offsetFromUtc());
}

// "12:03:04" or, for fine steps, "12:03:04,25".
QString clockText(double t, int decimals) {
  QString text = localTime(t).toString(QStringLiteral("HH:mm:ss"));
  if (decimals > 0) {
    const double fraction = t - std::floor(t);
    const QString digits = orvexui::decimalText(fraction, decimals);  // "0,250"
    text += digits.mid(digits.indexOf(QLatin1Char(',')));
  }
  return text;
}

// A step of 1, 2 or 5 times a power of ten that leaves at least `minimum`.
double niceStep(double minimum) {
  const double power = std::pow(10.0, std::floor(std::log10(minimum)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= minimum) return m * power;
  return 10 * power;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

QString measurementPhrase(const Measurement& m) {
  int decimals = 3;
  double uncertainty = m.uncertainty;
  if (uncertainty > 0) {
    int power = static_cast<int>(std::floor(std::log10(uncertainty)));
    double unit = std::pow(10.0, power);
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
    : QWidget(parent), model_(model), now_(std::move(now)) {
  end_ = now_();
  // It paints every pixel itself, which lets the picture be moved on by
  // scrolling what is drawn rather than drawing it all again.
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
}

void TimelineView::setLive(bool live) {
  if (live == live_) return;
  live_ = live;
  // Held, it holds what is there now; following, it starts from now.
  end_ = now_();
  update();
  informed();
}

double TimelineView::viewEnd() const {
  return end_;
}

void TimelineView::showRange(double from, double to) {
  if (to < from) std::swap(from, to);
  span_ = std::clamp(to - from, kShortestSpan, kLongestSpan);
  end_ = from + span_;
  live_ = false;
  informed();
  update();
}

void TimelineView::zoom(double factor, std::optional<double> around) {
  const double span = std::clamp(span_ * factor, kShortestSpan, kLongestSpan);
  if (live_) {
    end_ = now_();
  } else {
    const double fixed = around.value_or(end_ - span_ / 2);
    const double share = (end_ - fixed) / span_;  // of the span right of the fixed time
    end_ = fixed + share * span;
  }
  span_ = span;
  informed();
  update();
}

void TimelineView::scroll(double fraction) {
  const double end = end_ + fraction * span_;
  if (end >= now_()) {
    if (live_) return;
    setLive(true);
    return;
  }
  end_ = end;
  live_ = false;
  informed();
  update();
}

QRect TimelineView::movingArea() const {
  return QRect(QPoint(laneRect(1).left(), 1), QPoint(laneRect(1).right(), height() - 2));
}

void TimelineView::followNow() {
  if (!live_) return;
  // The picture moves on in whole pixels: what is drawn moves with it, and
  // only the strip that comes in at the right is drawn anew.
  const double pixel = span_ / std::max(1, laneRect(1).width());
  const double steps = std::floor((now_() - end_) / pixel);
  if (steps < 1 || steps * pixel < kLeastStep) return;
  end_ += steps * pixel;
  const QRect area = movingArea();
  if (steps >= area.width()) {
    update();
  } else {
    QWidget::scroll(-static_cast<int>(steps), 0, area);
    if (cursorX_) {  // the pointer's line stays where the pointer is
      update(QRect(*cursorX_ - static_cast<int>(steps) - 1, area.top(), 3, area.height()));
      update(QRect(*cursorX_ - 1, area.top(), 3, area.height()));
      informed();
    }
  }
}

void TimelineView::redrawRecent(double from) {
  if (!std::isfinite(from) || from <= end_ - span_) {
    update();
    return;
  }
  const QRect area = movingArea();
  const int x = std::clamp(xAtTime(from) - 2, area.left(), area.right() + 1);
  if (x <= area.right()) update(QRect(QPoint(x, area.top()), area.bottomRight()));
}

QRect TimelineView::laneRect(int channel) const {
  const int laneHeight = std::max(10, (height() - kTop - kAxisHeight) / kTimelineChannels);
  return QRect(kLabelWidth, kTop + (channel - 1) * laneHeight, width() - kLabelWidth - kRight,
               laneHeight);
}

double TimelineView::timeAtX(int x) const {
  const QRect lane = laneRect(1);
  const double share = static_cast<double>(x - lane.left()) / std::max(1, lane.width());
  return viewEnd() - span_ + share * span_;
}

int TimelineView::xAtTime(double t) const {
  const QRect lane = laneRect(1);
  const double share = (t - (viewEnd() - span_)) / span_;
  return lane.left() + static_cast<int>(std::lround(share * lane.width()));
}

int TimelineView::channelAtY(int y) const {
  for (int ch = 1; ch <= kTimelineChannels; ++ch)
    if (y >= laneRect(ch).top() && y <= laneRect(ch).bottom()) return ch;
  return 0;
}

void TimelineView::informed() {
  if (informed_) informed_();
}

void TimelineView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // Only what needs it is drawn: following live, a strip at the right.
  const QRect dirty = event->rect();
  p.fillRect(dirty, palette().color(QPalette::Base));
  const double from = std::max(viewEnd() - span_, timeAtX(dirty.left() - 2));
  const double to = std::min(viewEnd(), timeAtX(dirty.right() + 2));
  const bool labels = dirty.left() < kLabelWidth;
  for (int ch = 1; ch <= kTimelineChannels; ++ch)
    if (laneRect(ch).intersects(dirty)) paintLane(p, ch, from, to, labels);
  paintAxis(p, timeAtX(dirty.left() - 70), timeAtX(dirty.right() + 70));
  if (dragFrom_) {
    const QRect band(QPoint(std::min(*dragFrom_, dragTo_), laneRect(1).top()),
                     QPoint(std::max(*dragFrom_, dragTo_), laneRect(kTimelineChannels).bottom()));
    p.fillRect(band, QColor(0x20, 0x60, 0xd0, 50));
  }
  if (cursorX_) {
    const int x = *cursorX_;
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DashLine));
    p.drawLine(x, laneRect(1).top(), x, laneRect(kTimelineChannels).bottom());
  }
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TimelineView::paintLane(QPainter& p, int channel, double from, double to, bool label) {
  const QRect lane = laneRect(channel);
  if (label) {
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(2, lane.top(), kLabelWidth - 6, lane.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Канал %1").arg(channel));
  }
  p.fillRect(lane.adjusted(0, 1, 0, -1), kLaneBackground);
  const int clipLeft = lane.left(), clipRight = lane.right();
  auto span = [&](double a, double b) {
    const int x1 = std::clamp(xAtTime(a), clipLeft, clipRight + 1);
    const int x2 = std::clamp(xAtTime(b), clipLeft, clipRight + 1);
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
    p.fillRect(QRect(x1, stateTop, x2 - x1, stateHeight), colourOf(r.state));
  }
  if (picked_ && picked_->first == channel) {
    const auto it = std::find_if(runs.begin(), runs.end(), [&](const ObservedRun& r) {
      return r.firstRead <= picked_->second && picked_->second <= r.end;
    });
    if (it != runs.end()) {
      const auto [x1, x2] = span(it->firstRead, it->end);
      p.setPen(QPen(kPicked, 2));
      p.drawRect(QRect(x1, stateTop - 1, x2 - x1, stateHeight + 1));
    }
  }

  // Commanded: a bar along the top, with its edges marked down the lane.
  const double now = now_();
  const auto& cmds = model_.commanded(channel);
  const auto [cFirst, cLast] = model_.commandedBetween(channel, from, to);
  for (std::size_t i = cFirst; i < cLast; ++i) {
    const CommandedRun& c = cmds[i];
    const double end = std::isfinite(c.end) ? c.end : std::max(now, c.begin);
    const auto [x1, x2] = span(c.begin, end);
    p.fillRect(QRect(x1, lane.top() + 2, x2 - x1, std::max(3, lane.height() / 4)), kCommanded);
    p.setPen(QPen(kCommanded, 1));
    if (c.begin >= from) p.drawLine(x1, lane.top() + 2, x1, lane.bottom() - 1);
    if (std::isfinite(c.end) && c.end <= to) p.drawLine(x2 - 1, lane.top() + 2, x2 - 1, lane.bottom() - 1);
  }
}

void TimelineView::paintAxis(QPainter& p, double from, double to) {
  const QRect first = laneRect(1);
  const int y = laneRect(kTimelineChannels).bottom() + 2;
  p.setPen(palette().color(QPalette::Text));
  p.drawLine(first.left(), y, first.right(), y);
  from = std::max(from, viewEnd() - span_ - span_ / 10);
  const double step = niceStep(span_ * 90.0 / std::max(1, first.width()));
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

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QRect lanes = laneRect(1).united(laneRect(kTimelineChannels));
  if (at.x() >= lanes.left() && at.x() <= lanes.right())
    cursorX_ = at.x();
  else
    cursorX_.reset();
  if (dragFrom_) dragTo_ = std::clamp(at.x(), lanes.left(), lanes.right());
  informed();
  update();
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragFrom_) return;
  const QPoint at = event->position().toPoint();
  const int from = *dragFrom_;
  dragFrom_.reset();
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
  cursorX_.reset();
  informed();
  update();
}

void TimelineView::wheelEvent(QWheelEvent* event) {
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
      span_ = kLiveSpan;
      live_ = false;
      setLive(true);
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
    laneMarkers_[ch - 1]->setGeometry(0, lane.top(), width(), lane.height());
  }
}

void TimelineView::describeLanes() {
  const double now = now_();
  for (int ch = 1; ch <= kTimelineChannels; ++ch) {
    const auto& runs = model_.observed(ch);
    const auto& cmds = model_.commanded(ch);
    // What the description says, compared before any text is made.
    LaneSummary now_shown;
    now_shown.read = !runs.empty() && now - runs.back().lastRead <= model_.maxReadSpacing();
    if (now_shown.read) {
      now_shown.state = static_cast<int>(runs.back().state);
      now_shown.since = runs.back().firstRead;
    }
    if (!cmds.empty() && cmds.back().end > now) now_shown.commandBegin = cmds.back().begin;
    LaneSummary& before = laneSummaries_[static_cast<std::size_t>(ch - 1)];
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

  // Following live moves the picture on by itself; held, it changes only when
  // something new arrives.
  refresh_ = new QTimer(this);
  refresh_->setInterval(100);
  connect(refresh_, &QTimer::timeout, this, [this] {
    view_->followNow();
    view_->describeLanes();
  });
  updatePauseButton();
  updateReadout();
  view_->setFocus();
}

void ChannelTimelineWindow::showEvent(QShowEvent* event) {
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
  if (isVisible()) view_->redrawRecent(from);
}

void ChannelTimelineWindow::updatePauseButton() {
  pause_->setText(view_->live() ? QStringLiteral("&Пауза") : QStringLiteral("&Следить"));
  pause_->setToolTip(view_->live() ? QStringLiteral("Остановить картину, чтобы прокрутить и измерить")
                                   : QStringLiteral("Снова показывать последнюю минуту (Home)"));
}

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
                                          .arg(clockText(view_->viewEnd() - view_->span(), 1),
                                               clockText(view_->viewEnd(), 1))));
  const QString measured = measurementText();
  lines << (measured.isEmpty() ? QStringLiteral("Щёлкните по полосе канала, чтобы измерить её")
                               : measured);
  readout_->setText(lines.join(QLatin1Char('\n')));
}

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
