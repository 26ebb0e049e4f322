/*
 * Feeds the channel timeline from two sources, the driver's journal listener and the journal file,
 * and shows it in a window made on first request. One static Timeline holds the feed and the
 * window; reads and entries heard before installTimeline has made the feed are dropped. Later ones
 * reach the feed whether or not a window exists.
 */
#include "app/timeline_aid.h"

#include <QApplication>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "app/module_view.h"
#include "app/operator_aids.h"
#include "driver/tlorvex_journal.h"
#include "ui/aids/channel_timeline.h"
#include "ui/aids/timeline_feed.h"
#include "ui/platform/cp1251_text.h"
#include "ui/runtime/runtime.h"

namespace orvexaids {

namespace {

struct Timeline {
  TimelineFeed* feed = nullptr;  // lives as long as the application
  // Turns null by itself if the window is destroyed, for instance with its parent, so W_Timeline
  // then builds a new one.
  QPointer<ChannelTimelineWindow> window;
};

Timeline& timeline() {
  static Timeline t;
  return t;
}

QString moduleInUse() {
  const InstrRecord* inUse = InstrumentInUse();
  return inUse ? orvexui::fromCp1251(inUse->rsrcName) : QString();
}

// Leaves `path` untouched when it returns false; a null `path` asks only for the answer.
bool journalWritten(QString* path) {
  char text[1024];
  if (tlorvex_journal_status(text, sizeof text) != TLORVEX_JOURNAL_WRITING) return false;
  if (path) *path = QString::fromUtf8(text);
  return true;
}

}  // namespace

void installTimeline() {
  Timeline& t = timeline();
  if (!t.feed) {
    t.feed = new TimelineFeed(moduleInUse, qApp);
    // Looks the window up at each change instead of capturing it, as it may not exist yet.
    t.feed->setChanged([](double from) {
      if (timeline().window) timeline().window->modelChanged(from);
    });
  }
  QString path;
  t.feed->followJournal(journalWritten(&path) ? path : QString());
}

void timelineHeardRead(const std::uint16_t* states) {
  TimelineFeed* feed = timeline().feed;
  if (!feed) return;
  if (states)
    feed->statesRead(states);
  else
    feed->stateReadFailed();
}

void timelineHeardEntry(const TlorvexJournalRecord& r) {
  TimelineFeed* feed = timeline().feed;
  if (!feed) return;
  const QString kind = QString::fromUtf8(r.kind);
  // A module opened: its history starts afresh.
  if (kind == QLatin1String("init") && r.status >= 0) feed->moduleChanged();
  const std::vector<int> channels(r.channels, r.channels + r.channelCount);
  const std::vector<double> times(r.times, r.times + r.timeCount);
  std::optional<int> state;
  // Keeps a recorded state of 0 distinct from no state.
  if (r.hasState) state = r.state;
  const auto command = journalCommand(kind, QString::fromUtf8(r.resource), channels, times, state,
                                      r.status, feed->now());
  if (command) feed->ownCommand(*command, journalWritten(nullptr));
}

TimelineFeed* timelineFeed() {
  return timeline().feed;
}

ChannelTimelineWindow* timelineWindow() {
  return timeline().window;
}

}  // namespace orvexaids

using namespace orvexaids;

void W_Timeline(int, int, void*, int panel) {
  Timeline& t = timeline();
  if (!t.feed) installTimeline();
  if (!t.window) {
    orvexui::Runtime* rt = orvexui::Runtime::instance();
    orvexui::Panel* p = rt ? rt->panel(panel) : nullptr;
    TimelineFeed* feed = t.feed;
    t.window = new ChannelTimelineWindow(feed->model(), [feed] { return feed->now(); },
                                         p ? p->window.data() : nullptr);
    // Closing only hides the window, so the next call shows the same one again.
    t.window->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  t.feed->readJournal();  // what other programs did up to now
  t.window->show();
  placeOnMainScreen(t.window);
  t.window->raise();
  t.window->activateWindow();
}
