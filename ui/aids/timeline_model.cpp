#include "ui/aids/timeline_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace orvexaids {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// The values 0, 1 and 2 are the enum's own; a 7, say, becomes Other.
LaneState stateOf(std::uint16_t value) {
  return value <= 2 ? static_cast<LaneState>(value) : LaneState::Other;
}

bool validChannel(int channel) {
  return channel >= 1 && channel <= kTimelineChannels;
}

// How many runs from the front are `before`, which holds for a leading part
// of them only. The picture mostly asks about the last few runs of a long
// history: it steps back from the end a few runs, then gallops on from there
// and halves.
template <typename Run, typename Before>
std::size_t leadingBefore(const std::deque<Run>& runs, std::size_t from, Before before) {
  std::size_t hi = runs.size();
  // By iterator from the end: indexing from the front would look up the
  // deque's map for each run.
  auto back = runs.end();
  for (int steps = 0; steps < 4 && hi > from; ++steps, --hi)
    if (before(*--back)) return hi;
  std::size_t step = 1;
  while (hi > from) {
    const std::size_t probe = hi - from > step ? hi - step : from;
    if (before(runs[probe])) {
      from = probe + 1;
      break;
    }
    hi = probe;
    step *= 2;
  }
  const auto at = std::partition_point(runs.begin() + static_cast<std::ptrdiff_t>(from),
                                       runs.begin() + static_cast<std::ptrdiff_t>(hi), before);
  return static_cast<std::size_t>(at - runs.begin());
}

template <typename Run, typename Begin, typename End>
std::pair<std::size_t, std::size_t> overlapping(const std::deque<Run>& runs, double from,
                                                double to, Begin begin, End end) {
  // Runs are in time order and do not overlap one another, so their ends are
  // ordered too: the first that ends at or after `from` starts the answer.
  const std::size_t first = leadingBefore(runs, 0, [&](const Run& r) { return end(r) < from; });
  const std::size_t last = leadingBefore(runs, first, [&](const Run& r) { return begin(r) <= to; });
  return {first, last};
}

}  // namespace

// A cap of 0 becomes 1, so that the newest run is always kept.
TimelineModel::TimelineModel(double maxReadSpacing, std::size_t runCap)
    : maxReadSpacing_(maxReadSpacing), runCap_(std::max<std::size_t>(runCap, 1)) {}

// With reads of Off at 10.0, On at 10.2 and 10.4, and Off at 10.6, the On run has firstRead 10.2,
// lastRead 10.4, end 10.6 and readBefore 10.0. That is how both of its edges can be measured
// later.
void TimelineModel::addStatesRead(double t, const std::uint16_t states[kTimelineChannels]) {
  const bool joined = lastReadOk_ && t >= lastRead_ && t - lastRead_ <= maxReadSpacing_;
  for (int ch = 1; ch <= kTimelineChannels; ++ch) {
    auto& runs = lane(ch).observed;
    const LaneState s = stateOf(states[ch - 1]);
    // Comparing doubles exactly works here, as both were stored from the same t.
    if (joined && !runs.empty() && runs.back().lastRead == lastRead_) {
      ObservedRun& back = runs.back();
      if (back.state == s) {
        back.lastRead = t;
        back.end = t;
        continue;
      }
      // The change happened after the last read and by this one.
      back.end = t;
      runs.push_back({t, t, t, lastRead_, s});
    } else {
      // After a gap the old run's end stays at its lastRead, and readBefore equal to firstRead
      // marks that the start of the new run was not seen.
      runs.push_back({t, t, t, t, s});
    }
    if (runs.size() > runCap_) {
      runs.pop_front();
      dropped_ = true;
    }
  }
  // Set only after the loop, which compares every lane with the previous read.
  lastRead_ = t;
  lastReadOk_ = true;
  latest_ = std::max(latest_, t);
  empty_ = false;
}

// No run is touched here; clearing lastReadOk_ makes the next good read open new runs, however
// soon it comes, and lets changes() report a gap.
void TimelineModel::addFailedRead(double t) {
  lastReadOk_ = false;
  latest_ = std::max(latest_, t);
  empty_ = false;
}

// A command ends what an earlier one still had running; an entry that arrives
// late (another program's, read from the file) cuts nothing that began after it.
void TimelineModel::closeCommanded(Lane& lane, double at) {
  if (lane.commanded.empty()) return;
  // Only the newest run is looked at. One from 10 to 15 ends at 12 after a command at 12; a
  // command at 9 or at 15 leaves it alone.
  CommandedRun& last = lane.commanded.back();
  if (last.begin <= at && last.end > at) last.end = at;
}

void TimelineModel::pushCommanded(Lane& lane, const CommandedRun& run) {
  lane.commanded.push_back(run);
  if (lane.commanded.size() > runCap_) {
    lane.commanded.pop_front();
    dropped_ = true;
  }
}

// A refused command still moves latest_ on but changes no lane and no stored time. Channels
// outside the valid range are skipped one by one, so the others in the same command still count.
void TimelineModel::addCommand(const TimelineCommand& c) {
  latest_ = std::max(latest_, c.at);
  empty_ = false;
  if (!c.succeeded) return;
  switch (c.kind) {
    // Draws nothing and ends nothing; the time waits for a Start.
    case TimelineCommand::Kind::SetTime:
      for (int ch : c.channels)
        if (validChannel(ch)) storedTime_[static_cast<std::size_t>(ch - 1)] = c.seconds;
      break;
    case TimelineCommand::Kind::Start:
      for (int ch : c.channels) {
        if (!validChannel(ch)) continue;
        // With 2.5 stored, a Start at 100 opens a run from 100 to 102.5. With nothing stored, it
        // only ends the run still going.
        const double stored = storedTime_[static_cast<std::size_t>(ch - 1)];
        closeCommanded(lane(ch), c.at);
        if (stored > 0) pushCommanded(lane(ch), {c.at, c.at + stored, stored, false});
      }
      break;
    // Uses the command's own seconds and leaves the stored time as it was.
    case TimelineCommand::Kind::Timed:
      for (int ch : c.channels) {
        if (!validChannel(ch)) continue;
        closeCommanded(lane(ch), c.at);
        pushCommanded(lane(ch), {c.at, c.at + c.seconds, c.seconds, false});
      }
      break;
    case TimelineCommand::Kind::Manual:
      for (int ch : c.channels) {
        if (!validChannel(ch)) continue;
        closeCommanded(lane(ch), c.at);
        // "Off" only ends the run; "on" has no known end until a later command cuts it.
        if (c.state != 0) pushCommanded(lane(ch), {c.at, kForever, 0, true});
      }
      break;
    case TimelineCommand::Kind::Reset:
      // Reset forgets the stored times and then, like a self-test, ends the runs of all channels;
      // a self-test keeps those times.
      storedTime_.fill(0);
      [[fallthrough]];
    case TimelineCommand::Kind::SelfTest:  // leaves every output off
      for (int ch = 1; ch <= kTimelineChannels; ++ch) closeCommanded(lane(ch), c.at);
      break;
    case TimelineCommand::Kind::Other:
      break;
  }
}

void TimelineModel::clear() {
  for (Lane& l : lanes_) {
    l.observed.clear();
    l.commanded.clear();
  }
  storedTime_.fill(0);
  lastRead_ = -kForever;
  lastReadOk_ = false;
  latest_ = 0;
  empty_ = true;
  dropped_ = false;
}

const std::deque<ObservedRun>& TimelineModel::observed(int channel) const {
  if (!validChannel(channel)) throw std::out_of_range("channel");
  return lanes_[static_cast<std::size_t>(channel - 1)].observed;
}

const std::deque<CommandedRun>& TimelineModel::commanded(int channel) const {
  if (!validChannel(channel)) throw std::out_of_range("channel");
  return lanes_[static_cast<std::size_t>(channel - 1)].commanded;
}

// Goes by end, not lastRead, so the stretch up to the read that showed the change belongs to the
// run.
std::pair<std::size_t, std::size_t> TimelineModel::observedBetween(int channel, double from,
                                                                   double to) const {
  return overlapping(
      observed(channel), from, to, [](const ObservedRun& r) { return r.firstRead; },
      [](const ObservedRun& r) { return r.end; });
}

std::pair<std::size_t, std::size_t> TimelineModel::commandedBetween(int channel, double from,
                                                                    double to) const {
  // A run cut short by a later command still ends before the next begins.
  return overlapping(
      commanded(channel), from, to, [](const CommandedRun& r) { return r.begin; },
      [](const CommandedRun& r) { return r.end; });
}

std::vector<StateChange> TimelineModel::changes() const {
  std::vector<StateChange> out;
  for (int ch = 1; ch <= kTimelineChannels; ++ch) {
    const auto& runs = observed(ch);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const ObservedRun& r = runs[i];
      out.push_back({r.firstRead, ch, r.state});
      const bool last = i + 1 == runs.size();
      // The newest run is followed by a gap unless it reaches the last read and that read
      // succeeded; an earlier run is, when its end does not meet the next one's start.
      const bool gapAfter = last ? !lastReadOk_ || r.lastRead != lastRead_
                                 : r.end < runs[i + 1].firstRead;
      if (gapAfter) out.push_back({r.lastRead, ch, std::nullopt});
    }
  }
  // Must be stable: a run of a single read puts its state and its gap at the same time and
  // channel, and the state has to stay first.
  std::stable_sort(out.begin(), out.end(), [](const StateChange& a, const StateChange& b) {
    return a.at != b.at ? a.at < b.at : a.channel < b.channel;
  });
  return out;
}

std::optional<Measurement> TimelineModel::measureAt(int channel, double t) const {
  const auto& runs = observed(channel);
  // Found by halving, not by a walk: a long session holds thousands of runs.
  const auto [at, after] = observedBetween(channel, t, t);
  if (at == after || runs[at].firstRead > t) return std::nullopt;
  const ObservedRun& r = runs[at];
  // Both edges must have been seen: a read of another state just before, and
  // one just after.
  if (r.readBefore >= r.firstRead || r.end <= r.lastRead) return std::nullopt;
  Measurement m{r.end - r.firstRead,
                std::max(r.firstRead - r.readBefore, r.end - r.lastRead), std::nullopt};
  // The last command that began by the run's first read.
  const auto& cmds = commanded(channel);
  const auto next = std::partition_point(cmds.begin(), cmds.end(), [&](const CommandedRun& c) {
    return c.begin <= r.firstRead;
  });
  if (next != cmds.begin()) {
    const CommandedRun& c = *std::prev(next);
    if (c.begin >= r.readBefore - maxReadSpacing_ && !c.manual) m.commanded = c.commanded;
  }
  return m;
}

// Looks only at the front run of each queue. When there are no runs, after nothing but failed
// reads for instance, it gives latest_, so the span is empty and not infinite.
double TimelineModel::earliest() const {
  double first = kForever;
  for (const Lane& l : lanes_) {
    if (!l.observed.empty()) first = std::min(first, l.observed.front().firstRead);
    if (!l.commanded.empty()) first = std::min(first, l.commanded.front().begin);
  }
  return std::isfinite(first) ? first : latest_;
}

}  // namespace orvexaids
