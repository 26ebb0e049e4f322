// The channel timeline's model and feed: observed runs between reads, gaps
// where nothing was read, commanded intervals, the history cap, the measured
// length against the commanded one, and the journal file's entries taken
// once each.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <clocale>
#include <fstream>

#include "ui/aids/channel_timeline.h"
#include "ui/aids/timeline_feed.h"
#include "ui/aids/timeline_model.h"

namespace {

using orvexaids::LaneState;
using orvexaids::TimelineCommand;
using orvexaids::TimelineModel;
using Kind = TimelineCommand::Kind;

// Reads every 0.1 s from `from` to `to`; `on(t)` says which channels are on.
template <typename On>
void readEvery100ms(TimelineModel& m, int from, int to, On on) {
  for (int tenth = from; tenth <= to; ++tenth) {
    std::array<std::uint16_t, 24> states{};
    for (int ch = 1; ch <= 24; ++ch) states[ch - 1] = on(tenth, ch);
    m.addStatesRead(tenth / 10.0, states.data());
  }
}

TimelineCommand command(Kind kind, double at, std::vector<int> channels, double seconds = 0,
                        int state = 0, bool ok = true) {
  TimelineCommand c;
  c.kind = kind;
  c.at = at;
  c.channels = std::move(channels);
  c.seconds = seconds;
  c.state = state;
  c.succeeded = ok;
  return c;
}

TEST(TimelineModel, AReadPulseIsOneRunMeasuredAgainstItsCommand) {
  TimelineModel m;
  m.addCommand(command(Kind::Timed, 0.25, {3}, 1.5));
  // Channel 3 reads on from 0.3 to 1.7 and off again at 1.8; channel 4 faults once.
  readEvery100ms(m, 0, 30, [](int t, int ch) {
    if (ch == 3) return t >= 3 && t <= 17 ? 1 : 0;
    if (ch == 4) return t == 10 ? 2 : 0;
    return 0;
  });
  const auto& runs = m.observed(3);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].state, LaneState::Off);
  EXPECT_DOUBLE_EQ(runs[0].end, 0.3);  // drawn up to the read that saw the change
  EXPECT_EQ(runs[1].state, LaneState::On);
  EXPECT_DOUBLE_EQ(runs[1].firstRead, 0.3);
  EXPECT_DOUBLE_EQ(runs[1].lastRead, 1.7);
  EXPECT_DOUBLE_EQ(runs[1].end, 1.8);
  EXPECT_EQ(m.observed(4)[1].state, LaneState::Fault);
  EXPECT_EQ(m.observed(1).size(), 1u);  // never changed: one run

  const auto measured = m.measureAt(3, 1.0);
  ASSERT_TRUE(measured);
  EXPECT_NEAR(measured->observed, 1.5, 1e-9);
  EXPECT_NEAR(measured->uncertainty, 0.1, 1e-9);
  ASSERT_TRUE(measured->commanded);
  EXPECT_DOUBLE_EQ(*measured->commanded, 1.5);
  EXPECT_EQ(orvexaids::measurementPhrase(*measured),
            QStringLiteral("задано 1,500 с, наблюдалось 1,5 ± 0,1 с"));
  // The first run has no edge before it: it cannot be measured.
  EXPECT_FALSE(m.measureAt(3, 0.1));
}

TEST(TimelineModel, WhatWasNotReadIsAGapNeverOff) {
  TimelineModel m(0.35);
  readEvery100ms(m, 0, 5, [](int, int ch) { return ch == 2 ? 1 : 0; });
  m.addFailedRead(0.6);  // the reads fail ...
  readEvery100ms(m, 20, 22, [](int, int) { return 0; });  // ... and work again at 2.0
  readEvery100ms(m, 40, 40, [](int, int) { return 0; });  // then a read 1.8 s late

  const auto& runs = m.observed(2);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].state, LaneState::On);
  EXPECT_DOUBLE_EQ(runs[0].end, 0.5);  // ends at its last read, not at the next one
  EXPECT_EQ(runs[1].state, LaneState::Off);
  EXPECT_DOUBLE_EQ(runs[1].firstRead, 2.0);
  EXPECT_DOUBLE_EQ(runs[1].end, 2.2);
  EXPECT_DOUBLE_EQ(runs[2].firstRead, 4.0);
  EXPECT_FALSE(m.measureAt(2, 0.3));  // its end was not seen

  // The changes list each gap as "not read" where the reads stopped.
  std::vector<std::pair<double, std::optional<LaneState>>> lane2;
  for (const auto& c : m.changes())
    if (c.channel == 2) lane2.emplace_back(c.at, c.state);
  const std::vector<std::pair<double, std::optional<LaneState>>> expected = {
      {0.0, LaneState::On}, {0.5, std::nullopt}, {2.0, LaneState::Off},
      {2.2, std::nullopt},  {4.0, LaneState::Off}};
  EXPECT_EQ(lane2, expected);
  // Nothing shows channel 2 as off while it was not read.
  const auto [first, last] = m.observedBetween(2, 0.7, 1.9);
  EXPECT_EQ(first, last);
}

TEST(TimelineModel, CommandsGiveCommandedIntervals) {
  TimelineModel m;
  m.addCommand(command(Kind::Timed, 1, {2, 5}, 2.5));                   // group command
  m.addCommand(command(Kind::SetTime, 2, {7}, 0.75));
  m.addCommand(command(Kind::SetTime, 2, {8}, 3));
  m.addCommand(command(Kind::Start, 3, {7, 8}));                        // their stored times
  m.addCommand(command(Kind::Manual, 4, {9}, 0, 1));                    // on until told off
  m.addCommand(command(Kind::Manual, 6, {9}, 0, 0));
  m.addCommand(command(Kind::Manual, 7, {10}, 0, 1));
  m.addCommand(command(Kind::Timed, 8, {11}, 1, 0, false));             // refused: nothing
  m.addCommand(command(Kind::Timed, 2, {5}, 9));                        // cuts channel 5's first
  m.addCommand(command(Kind::Reset, 3.5, {}));                          // cuts what still runs
  m.addCommand(command(Kind::Start, 20, {8}));                          // reset cleared its time

  struct Expected {
    int channel;
    std::vector<std::pair<double, double>> runs;
  };
  const double endless = std::numeric_limits<double>::infinity();
  const Expected table[] = {
      {2, {{1, 3.5}}},
      {5, {{1, 2}, {2, 3.5}}},
      {7, {{3, 3.5}}},
      {8, {{3, 3.5}}},
      {9, {{4, 6}}},
      {10, {{7, endless}}},
      {11, {}},
  };
  for (const Expected& e : table) {
    std::vector<std::pair<double, double>> got;
    for (const auto& r : m.commanded(e.channel)) got.emplace_back(r.begin, r.end);
    EXPECT_EQ(got, e.runs) << "channel " << e.channel;
  }
  EXPECT_TRUE(m.commanded(10).back().manual);
  EXPECT_DOUBLE_EQ(m.commanded(7).back().commanded, 0.75);
}

// The runs between two times, and the run a measurement is made on, are the
// ones a walk over every run finds, wherever in a long history they lie.
TEST(TimelineModel, RunsBetweenTwoTimesAreTheOnesAWalkFinds) {
  TimelineModel m;
  // Channel 1 changes every 0,3 to 1,2 s, with a gap now and then; channel 2
  // never changes.
  for (int tenth = 0; tenth <= 6000; ++tenth) {
    if (tenth % 977 >= 970) {
      m.addFailedRead(tenth / 10.0);
      continue;
    }
    std::array<std::uint16_t, 24> states{};
    states[0] = static_cast<std::uint16_t>((tenth / (3 + tenth % 7 / 3 * 3)) % 3);
    m.addStatesRead(tenth / 10.0, states.data());
    if (tenth % 50 == 0) m.addCommand(command(Kind::Timed, tenth / 10.0, {1, 2}, 2.5));
  }
  ASSERT_GT(m.observed(1).size(), 500u);
  for (int channel : {1, 2}) {
    const auto& runs = m.observed(channel);
    const auto& cmds = m.commanded(channel);
    // Times from the start and from the end inwards, a run or several back.
    for (double from : {-5.0, 0.0, 0.05, 17.3, 97.05, 299.95, 431.0, 594.0, 596.5, 597.7, 598.8,
                        599.5, 599.9, 600.0, 700.0}) {
      for (double length : {0.0, 0.1, 2.0, 60.0, 1000.0}) {
        const double to = from + length;
        std::size_t first = 0, last = 0;
        while (first < runs.size() && runs[first].end < from) ++first;
        for (last = first; last < runs.size() && runs[last].firstRead <= to;) ++last;
        EXPECT_EQ(m.observedBetween(channel, from, to), std::make_pair(first, last))
            << channel << ": " << from << " to " << to;
        first = 0;
        while (first < cmds.size() && cmds[first].end < from) ++first;
        for (last = first; last < cmds.size() && cmds[last].begin <= to;) ++last;
        EXPECT_EQ(m.commandedBetween(channel, from, to), std::make_pair(first, last))
            << channel << ": " << from << " to " << to;
      }
      // The measurement finds the run a walk finds.
      const auto covering = std::find_if(runs.begin(), runs.end(), [&](const auto& r) {
        return r.firstRead <= from && from <= r.end;
      });
      const auto measured = m.measureAt(channel, from);
      if (covering == runs.end() || covering->readBefore >= covering->firstRead ||
          covering->end <= covering->lastRead) {
        EXPECT_FALSE(measured) << channel << " at " << from;
      } else {
        ASSERT_TRUE(measured) << channel << " at " << from;
        EXPECT_DOUBLE_EQ(measured->observed, covering->end - covering->firstRead);
      }
    }
  }
}

TEST(TimelineModel, HistoryBeyondTheCapIsDroppedOldestFirst) {
  TimelineModel m(0.35, 3);
  EXPECT_FALSE(m.droppedAny());
  readEvery100ms(m, 0, 9, [](int t, int ch) { return ch == 1 ? t % 2 : 0; });  // 10 runs
  for (int i = 0; i < 5; ++i) m.addCommand(command(Kind::Timed, i, {1}, 0.5));
  const auto& runs = m.observed(1);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_DOUBLE_EQ(runs.front().firstRead, 0.7);
  EXPECT_DOUBLE_EQ(runs.back().firstRead, 0.9);
  ASSERT_EQ(m.commanded(1).size(), 3u);
  EXPECT_DOUBLE_EQ(m.commanded(1).front().begin, 2);
  EXPECT_TRUE(m.droppedAny());
  EXPECT_EQ(m.observed(2).size(), 1u);  // a lane that never changed keeps its one run
}

TEST(TimelineModel, MeasurementPhrasesInEveryLocale) {
  struct Case {
    orvexaids::Measurement m;
    QString text;
  };
  const Case cases[] = {
      {{1.5, 0.1, 1.5}, QStringLiteral("задано 1,500 с, наблюдалось 1,5 ± 0,1 с")},
      {{1.52, 0.021, std::nullopt},
       QStringLiteral("наблюдалось 1,52 ± 0,02 с (заданного интервала нет)")},
      {{12.0, 1.2, 12.25}, QStringLiteral("задано 12,250 с, наблюдалось 12 ± 1 с")},
      {{2.4987, 0.0998, 2.5}, QStringLiteral("задано 2,500 с, наблюдалось 2,5 ± 0,1 с")},
  };
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(locale).section(QLatin1Char('.'), 0, 0)));
    for (const Case& c : cases)
      EXPECT_EQ(orvexaids::measurementPhrase(c.m), c.text) << locale;
  }
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
}

TEST(TimelineFeed, JournalLinesBecomeCommands) {
  struct Case {
    const char* line;
    std::optional<Kind> kind;
    std::vector<int> channels;
    double seconds;
    bool succeeded;
  };
  const Case cases[] = {
      {R"({"time":"2026-12-18T18:40:01.250+03:00","resource":"VXI0::24::INSTR","kind":"group_command","channels":[2,5],"times":[1.5],"status":0,"text":"ok"})",
       Kind::Timed, {2, 5}, 1.5, true},
      {R"({"time":"2026-12-18T18:40:01.250+03:00","resource":"VXI0::24::INSTR","kind":"manual_cmd","channels":[9],"state":1,"status":-1074003951,"text":"no"})",
       Kind::Manual, {9}, 0, false},
      {R"({"time":"2026-12-18T18:40:01.250+03:00","resource":"VXI0::24::INSTR","kind":"init","status":0,"text":"ok"})",
       std::nullopt, {}, 0, true},
      {R"(not json)", std::nullopt, {}, 0, true},
  };
  for (const Case& c : cases) {
    const auto got = orvexaids::journalCommandFromLine(QString::fromUtf8(c.line));
    ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->command.kind, *c.kind) << c.line;
    EXPECT_EQ(got->command.channels, c.channels) << c.line;
    EXPECT_DOUBLE_EQ(got->command.seconds, c.seconds) << c.line;
    EXPECT_EQ(got->command.succeeded, c.succeeded) << c.line;
    EXPECT_EQ(got->resource, QStringLiteral("VXI0::24::INSTR"));
    // 18:40:01.250 at +03:00 is 15:40:01.250 UTC, whatever this machine's zone.
    EXPECT_DOUBLE_EQ(std::fmod(got->command.at, 86400.0), 15 * 3600 + 40 * 60 + 1.25);
  }
}

TEST(TimelineFeed, EntriesOfOtherProgramsCountOnceOwnOnesNeverTwice) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("journal.jsonl"));
  std::ofstream(path.toStdString())
      << R"({"time":"2026-12-18T18:00:00.000+00:00","resource":"VXI0::24::INSTR","kind":"command","channels":[1],"times":[9],"status":0,"text":"old"})"
      << "\n";
  orvexaids::TimelineFeed feed([] { return QStringLiteral("VXI0::24::INSTR"); });
  feed.followJournal(path);  // what is there already is an earlier session's

  // This program's own command, heard from the driver and written to the file ...
  const auto own = orvexaids::journalCommand(QStringLiteral("command"),
                                             QStringLiteral("VXI0::24::INSTR"), {3}, {1.5},
                                             std::nullopt, 0, 0);
  ASSERT_TRUE(own);
  feed.ownCommand(*own, true);
  // ... then the file gets it, a script's pulse on channel 4, one for another
  // module and a line still being written.
  std::ofstream(path.toStdString(), std::ios::app)
      << R"({"time":"2026-12-18T18:40:01.000+00:00","resource":"VXI0::24::INSTR","kind":"command","channels":[3],"times":[1.5],"status":0,"text":"ok"})"
      << "\n"
      << R"({"time":"2026-12-18T18:40:02.000+00:00","resource":"VXI0::24::INSTR","kind":"command","channels":[4],"times":[1.5],"status":0,"text":"ok"})"
      << "\n"
      << R"({"time":"2026-12-18T18:40:02.000+00:00","resource":"VXI0::32::INSTR","kind":"command","channels":[5],"times":[1.5],"status":0,"text":"ok"})"
      << "\n"
      << R"({"time":"2026-12-18T18:40:03.000+00:00","resource":"VXI0::24::INSTR","kind":"comm)";
  feed.readJournal();
  EXPECT_EQ(feed.model().commanded(1).size(), 0u);
  EXPECT_EQ(feed.model().commanded(3).size(), 1u);
  ASSERT_EQ(feed.model().commanded(4).size(), 1u);
  EXPECT_EQ(feed.model().commanded(5).size(), 0u);
  EXPECT_DOUBLE_EQ(std::fmod(feed.model().commanded(4)[0].begin, 86400.0), 18 * 3600 + 40 * 60 + 2);

  // The line's end arrives: it is read whole.
  std::ofstream(path.toStdString(), std::ios::app)
      << R"(and","channels":[6],"times":[2],"status":0,"text":"ok"})" << "\n";
  feed.readJournal();
  EXPECT_EQ(feed.model().commanded(6).size(), 1u);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
