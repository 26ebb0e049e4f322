// What the channel timeline draws: for each of the 24 channels, the states the
// panel observed (runs of one state between reads, with gaps where nothing was
// read) and the intervals the module was commanded to be on. It is fed with
// two kinds of record, each with its time in seconds on one clock: the states
// read at a moment, and a command given at a moment. Plain data, no Qt.
#ifndef ORVEX_UI_AIDS_TIMELINE_MODEL_H
#define ORVEX_UI_AIDS_TIMELINE_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvexaids {

constexpr int kTimelineChannels = 24;

// The module's channel states as its driver reports them; anything else it
// reports is kept as Other.
enum class LaneState : std::uint8_t { Off = 0, On = 1, Fault = 2, Other = 3 };

// A run of reads that all showed one state. `firstRead` and `lastRead` are the
// reads that showed it; `end` is where it is drawn to: the next read when that
// came soon enough to leave no gap (the state changed there), else `lastRead`.
struct ObservedRun {
  double firstRead;
  double lastRead;
  double end;
  double readBefore;  // the read just before firstRead when there was no gap, else firstRead
  LaneState state;
};

// The module told to keep a channel on from `begin` to `end` (infinity while a
// manual "on" stands).
struct CommandedRun {
  double begin;
  double end;
  double commanded;  // the commanded time in seconds; 0 for a manual "on"
  bool manual;
};

// One command as the journal keeps it.
struct TimelineCommand {
  enum class Kind { SetTime, Start, Timed, Manual, Reset, SelfTest, Other };
  double at = 0;
  Kind kind = Kind::Other;
  std::vector<int> channels;  // 1..24
  double seconds = 0;         // SetTime and Timed
  int state = 0;              // Manual: 1 on, 0 off
  bool succeeded = true;      // a refused command changed nothing
};

// A change of observed state, as the CSV lists them. `state` is empty for the
// start of a gap ("not read").
struct StateChange {
  double at;
  int channel;
  std::optional<LaneState> state;
};

// The measured length of an observed "on" run next to what was commanded.
struct Measurement {
  double observed;     // from the first read showing on to the first showing off
  double uncertainty;  // each edge lies within one polling interval before its read
  std::optional<double> commanded;
};

class TimelineModel {
 public:
  static constexpr std::size_t kDefaultRunCap = 10000;

  // Reads further apart than `maxReadSpacing` seconds leave a gap between them;
  // at most `runCap` observed and `runCap` commanded runs are kept per channel,
  // the oldest dropped first.
  explicit TimelineModel(double maxReadSpacing = 0.35, std::size_t runCap = kDefaultRunCap);

  // The 24 states of one successful read at `t`.
  void addStatesRead(double t, const std::uint16_t states[kTimelineChannels]);
  // A read at `t` that failed: nothing is known from the last read on.
  void addFailedRead(double t);
  void addCommand(const TimelineCommand& command);
  // Forgets everything (a new module).
  void clear();

  const std::deque<ObservedRun>& observed(int channel) const;  // channel 1..24
  const std::deque<CommandedRun>& commanded(int channel) const;

  // Observed runs of a channel that overlap [from, to], as indices into observed().
  std::pair<std::size_t, std::size_t> observedBetween(int channel, double from, double to) const;
  std::pair<std::size_t, std::size_t> commandedBetween(int channel, double from, double to) const;

  // Every change of observed state, oldest first, by time then channel.
  std::vector<StateChange> changes() const;

  // The observed run of `channel` that covers `t` measured against the
  // commanded run that began closest before its first read; none when no run
  // covers `t`.
  std::optional<Measurement> measureAt(int channel, double t) const;

  // When the model first and last heard anything; both 0 while empty.
  double earliest() const;
  double latest() const { return latest_; }
  bool droppedAny() const { return dropped_; }
  // Goes up whenever what the lanes show changes other than by a read that
  // found every lane as the read before it did: a lane's new state, a gap, a
  // command, forgetting. Equal counts mean only the runs' ends moved on.
  std::uint64_t revision() const { return revision_; }
  std::size_t runCap() const { return runCap_; }
  double maxReadSpacing() const { return maxReadSpacing_; }

 private:
  struct Lane {
    std::deque<ObservedRun> observed;
    std::deque<CommandedRun> commanded;
  };
  void closeCommanded(Lane& lane, double at);
  void pushCommanded(Lane& lane, const CommandedRun& run);
  Lane& lane(int channel) { return lanes_[static_cast<std::size_t>(channel - 1)]; }

  double maxReadSpacing_;
  std::size_t runCap_;
  std::array<Lane, kTimelineChannels> lanes_;
  std::array<double, kTimelineChannels> storedTime_{};  // set by SetTime, used by Start
  double lastRead_ = -std::numeric_limits<double>::infinity();
  bool lastReadOk_ = false;
  double latest_ = 0;
  bool empty_ = true;
  bool dropped_ = false;
  std::uint64_t revision_ = 0;
};

}  // namespace orvexaids

#endif
