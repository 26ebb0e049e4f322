// Feeds the channel timeline: the panel's own state reads and commands as the
// driver's journal listener tells them, and the commands other programs
// (orvexctl, another panel) append to the journal file, read as the file
// grows. Commands of this program reach the file too: they are recognised
// there and not counted twice. Only the module in use is drawn.
#ifndef ORVEX_UI_AIDS_TIMELINE_FEED_H
#define ORVEX_UI_AIDS_TIMELINE_FEED_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

#include "ui/aids/timeline_model.h"

class QFileSystemWatcher;
class QTimer;

namespace orvexaids {

// A journal line (JSON) as a timeline command, with the resource it went to
// and the wall-clock time it was given, in seconds since the epoch.
struct JournalCommand {
  TimelineCommand command;
  QString resource;
  QString identity;  // what the entry says besides its time
};
// From what the journal keeps of a call; none for a call that commands no
// channel (init, close, a state read, a note).
std::optional<JournalCommand> journalCommand(const QString& kind, const QString& resource,
                                             const std::vector<int>& channels,
                                             const std::vector<double>& times,
                                             std::optional<int> state, long long status,
                                             double at);
std::optional<JournalCommand> journalCommandFromLine(const QString& line);

class TimelineFeed : public QObject {
 public:
  // `moduleInUse` says the resource name of the module the panel has open
  // (empty: none); commands to other modules are left out.
  explicit TimelineFeed(std::function<QString()> moduleInUse, QObject* parent = nullptr);

  const TimelineModel& model() const { return model_; }
  // Seconds since the epoch, on a clock that never steps back.
  double now() const;

  // From the panel's own process.
  void statesRead(const std::uint16_t states[kTimelineChannels]);
  void stateReadFailed();
  // `writtenToFile`: the entry also went to the followed journal file.
  void ownCommand(const JournalCommand& command, bool writtenToFile);
  void moduleChanged();  // the module in use changed: its history starts afresh

  // Follows the journal file from where it ends now (empty: stops).
  void followJournal(const QString& path);
  // Reads what was appended since the last look (also done on its own shortly
  // after the file changes).
  void readJournal();

  // Called after anything new arrived, with the time from which it changed
  // what is drawn (minus infinity: everything).
  void setChanged(std::function<void(double from)> changed) { changed_ = std::move(changed); }

 private:
  void take(const JournalCommand& c, double at);
  bool forModuleInUse(const QString& resource) const;

  TimelineModel model_;
  std::function<QString()> moduleInUse_;
  std::function<void(double)> changed_;
  qint64 epochMs_;
  QElapsedTimer clock_;
  struct Pending {
    QString identity;
    double at;
  };
  std::deque<Pending> pending_;  // own lines not yet seen in the file
  QFileSystemWatcher* watcher_;
  QTimer* reread_;
  QString path_;
  qint64 offset_ = 0;
  QByteArray partial_;  // a line still being written
};

}  // namespace orvexaids

#endif
