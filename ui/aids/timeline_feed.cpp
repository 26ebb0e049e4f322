/*
 * Turns driver calls and journal lines into commands for one timeline model and tells a callback
 * from what time the picture changed. The panel's own calls arrive directly and are drawn at once,
 * while the journal is read from a byte offset when a watcher's notice has let a short timer run
 * out. Both routes build the same identity text, so an own line met again in the file is matched
 * against the pending list and dropped. Both then end in one step that filters by module, adds to
 * the model and reports the change.
 */
#include "ui/aids/timeline_feed.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <limits>

#include "ui/aids/journal_time.h"

namespace orvexaids {

namespace {

constexpr qint64 kMostReadAtOnce = 4 << 20;  // a look at the file reads at most this much
constexpr double kPendingLife = 30;          // own lines not seen in the file by then are forgotten

// The single and group forms share a kind, and an unlisted name gives Other, which journalCommand
// turns into no command at all.
TimelineCommand::Kind kindNamed(const QString& kind) {
  using K = TimelineCommand::Kind;
  if (kind == QLatin1String("set_cmd_time")) return K::SetTime;
  if (kind == QLatin1String("start")) return K::Start;
  if (kind == QLatin1String("command") || kind == QLatin1String("group_command")) return K::Timed;
  if (kind == QLatin1String("manual_cmd") || kind == QLatin1String("manual_group_cmd"))
    return K::Manual;
  if (kind == QLatin1String("reset")) return K::Reset;
  if (kind == QLatin1String("self_test")) return K::SelfTest;
  return K::Other;
}

}  // namespace

std::optional<JournalCommand> journalCommand(const QString& kind, const QString& resource,
                                             const std::vector<int>& channels,
                                             const std::vector<double>& times,
                                             std::optional<int> state, long long status,
                                             double at) {
  JournalCommand c;
  c.command.kind = kindNamed(kind);
  if (c.command.kind == TimelineCommand::Kind::Other) return std::nullopt;
  c.command.at = at;
  c.command.channels = channels;
  if (!times.empty()) c.command.seconds = times.front();
  c.command.state = state.value_or(0);
  // A warning did part of what it was asked; only an error changed nothing.
  c.command.succeeded = status >= 0;
  c.resource = resource;
  // Built alike for a direct call and a parsed line, since the two are matched by equality. Kind
  // "command", resource R, channels 1 and 2, time 0.5, no state and status 0 give "command R 1 2 /
  // 0.5 - 0". The slash keeps channels apart from times, "-" keeps a missing state apart from 0,
  // and 17 digits tell any two different doubles apart.
  QStringList parts = {kind, resource};
  for (int ch : channels) parts << QString::number(ch);
  parts << QStringLiteral("/");
  for (double t : times) parts << QString::number(t, 'g', 17);
  parts << (state ? QString::number(*state) : QStringLiteral("-")) << QString::number(status);
  c.identity = parts.join(QLatin1Char(' '));
  return c;
}

std::optional<JournalCommand> journalCommandFromLine(const QString& line) {
  const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject e = doc.object();
  // Without a readable time the entry cannot be placed on the timeline, so the line is skipped.
  const std::optional<qint64> whenMs = journalTimeMs(e.value(QStringLiteral("time")).toString());
  if (!whenMs) return std::nullopt;
  std::vector<int> channels;
  for (const QJsonValue& v : e.value(QStringLiteral("channels")).toArray())
    channels.push_back(v.toInt());
  std::vector<double> times;
  for (const QJsonValue& v : e.value(QStringLiteral("times")).toArray())
    times.push_back(v.toDouble());
  std::optional<int> state;
  // Tested for presence because toInt would turn a missing state into 0 and change the identity.
  if (e.contains(QStringLiteral("state"))) state = e.value(QStringLiteral("state")).toInt();
  return journalCommand(e.value(QStringLiteral("kind")).toString(),
                        e.value(QStringLiteral("resource")).toString(), channels, times, state,
                        e.value(QStringLiteral("status")).toInteger(),
                        static_cast<double>(*whenMs) / 1000.0);
}

TimelineFeed::TimelineFeed(std::function<QString()> moduleInUse, QObject* parent)
    : QObject(parent),
      moduleInUse_(std::move(moduleInUse)),
      epochMs_(QDateTime::currentMSecsSinceEpoch()) {
  clock_.start();
  watcher_ = new QFileSystemWatcher(this);
  reread_ = new QTimer(this);
  reread_->setSingleShot(true);
  reread_->setInterval(100);  // a burst of appends costs one read
  connect(reread_, &QTimer::timeout, this, [this] { readJournal(); });
  // Starting a running timer restarts it, so the read comes 100 ms after the last notice.
  connect(watcher_, &QFileSystemWatcher::fileChanged, reread_, qOverload<>(&QTimer::start));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, reread_, qOverload<>(&QTimer::start));
}

// The wall clock is read once, at construction, and monotonic elapsed time is added: 1000000 ms
// and 2.5e9 ns give 1002.5 s.
double TimelineFeed::now() const {
  return static_cast<double>(epochMs_) / 1000.0 +
         static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

void TimelineFeed::statesRead(const std::uint16_t states[kTimelineChannels]) {
  // Taken before the model is touched, because adding the read moves latest().
  const double since = model_.latest();  // the runs grow from the last read on
  model_.addStatesRead(now(), states);
  if (changed_) changed_(since);
}

void TimelineFeed::stateReadFailed() {
  const double since = model_.latest();
  model_.addFailedRead(now());
  if (changed_) changed_(since);  // the lanes stop where the last good read left them
}

void TimelineFeed::moduleChanged() {
  model_.clear();
  pending_.clear();
  if (changed_) changed_(-std::numeric_limits<double>::infinity());
}

// With no module in use, commands to every resource pass.
bool TimelineFeed::forModuleInUse(const QString& resource) const {
  const QString inUse = moduleInUse_ ? moduleInUse_() : QString();
  return inUse.isEmpty() || resource == inUse;
}

void TimelineFeed::take(const JournalCommand& c, double at) {
  if (!forModuleInUse(c.resource)) return;
  TimelineCommand command = c.command;
  command.at = at;
  model_.addCommand(command);
  if (changed_) changed_(command.at);
}

void TimelineFeed::ownCommand(const JournalCommand& c, bool writtenToFile) {
  const double at = now();
  // Pending entries are in time order, so trimming from the front is enough: at 100 s those older
  // than 70 s go. A command that did not reach the file is not queued, as its entry could swallow
  // another program's identical line.
  if (writtenToFile && !path_.isEmpty()) {
    while (!pending_.empty() && pending_.front().at < at - kPendingLife) pending_.pop_front();
    pending_.push_back({c.identity, at});
  }
  take(c, at);
}

void TimelineFeed::followJournal(const QString& path) {
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  path_ = path;
  partial_.clear();
  pending_.clear();
  // Entries already in the file are skipped. A file that does not exist yet has size 0, so it is
  // read from its start once it appears.
  offset_ = path.isEmpty() ? 0 : QFileInfo(path).size();
  if (path.isEmpty()) return;
  // The folder too: a rotation renames the file away and a new one appears.
  watcher_->addPath(QFileInfo(path).absolutePath());
  if (QFileInfo::exists(path)) watcher_->addPath(path);
}

void TimelineFeed::readJournal() {
  if (path_.isEmpty()) return;
  // The watcher drops a file that was renamed or removed, so the path is added again once a file
  // is back there.
  if (!watcher_->files().contains(path_) && QFileInfo::exists(path_)) watcher_->addPath(path_);
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  // With the offset at 5000 and a size of 200, reading resumes at 0, and the held half line is
  // discarded because its remainder will not follow.
  if (file.size() < offset_) {  // rotated or cut: a new file from its start
    offset_ = 0;
    partial_.clear();
  }
  if (!file.seek(offset_)) return;
  // Only what is there: asking for the most at once would set aside that much.
  const QByteArray added = file.read(std::min<qint64>(kMostReadAtOnce, file.size() - offset_));
  if (added.isEmpty()) return;
  offset_ += added.size();
  QByteArray text = partial_ + added;
  // Only whole lines are decoded, so a UTF-8 character split between two reads stays intact in
  // partial_. With no newline the index is -1: everything goes to partial_ and text becomes empty.
  const qsizetype lastNewline = text.lastIndexOf('\n');
  partial_ = text.mid(lastNewline + 1);
  text.truncate(lastNewline + 1);
  for (const QByteArray& raw : text.split('\n')) {
    if (raw.trimmed().isEmpty()) continue;
    const auto c = journalCommandFromLine(QString::fromUtf8(raw));
    if (!c) continue;
    auto own = std::find_if(pending_.begin(), pending_.end(),
                            [&](const Pending& p) { return p.identity == c->identity; });
    // One line uses up one pending entry, so two identical own commands need two lines. It was
    // already drawn by ownCommand, so it is not taken again.
    if (own != pending_.end()) {
      pending_.erase(own);
      continue;
    }
    take(*c, c->command.at);
  }
  if (file.bytesAvailable() > 0) reread_->start();  // more than one look's worth
}

}  // namespace orvexaids
