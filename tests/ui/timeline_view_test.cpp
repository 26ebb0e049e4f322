// The channel timeline following live on a clock the test moves: the last
// span of seconds always in view across the frame's jumps, what is on the
// screen after many ticks and a jump the same as a picture drawn whole, a
// state change shown with the read that brought it, and Пауза holding the
// picture still until Home follows again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>

#include "tests/support/runtime_testing.h"
#include "ui/aids/channel_timeline.h"
#include "ui/aids/timeline_model.h"

namespace {

using orvexaids::ChannelTimelineWindow;
using orvexaids::TimelineModel;
using orvexaids::TimelineView;

constexpr QRgb kOn = 0x1fa83a, kOff = 0x505a5f;

void settle() {
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

class FollowingLive : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<ChannelTimelineWindow>(model_, [this] { return now_; });
    window_->resize(900, 620);
    window_->show();
    ASSERT_TRUE(uitest::runUntil([this] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }, 5000));
    settle();
  }

  // Reads every 0,1 s up to `until`, each handed on as the panel hands it on;
  // channel 1 turns on and off every 2 s, channel 2 is on throughout.
  void readUntil(double until, const std::function<void()>& each = {}) {
    while (now_ + 0.1 <= until + 1e-9) {
      now_ += 0.1;
      std::uint16_t states[orvexaids::kTimelineChannels] = {};
      states[0] = static_cast<std::uint16_t>(static_cast<long long>(now_ / 2 + 1e-6) % 2);
      states[1] = 1;
      const double since = model_.latest();
      model_.addStatesRead(now_, states);
      window_->modelChanged(since);
      if (each) each();
    }
    settle();
  }

  // One read `step` seconds on that finds channel 2 on and the rest off.
  void readAlike(double step) {
    now_ += step;
    std::uint16_t states[orvexaids::kTimelineChannels] = {};
    states[1] = 1;
    const double since = model_.latest();
    model_.addStatesRead(now_, states);
    window_->modelChanged(since);
    settle();
  }

  bool screenIsWholeDrawing() const {
    const QImage screen = onScreen(), whole = drawnWhole();
    if (screen.size() != whole.size()) return false;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        if (screen.pixel(x, y) != whole.pixel(x, y)) return false;
    return true;
  }

  TimelineView* view() const { return window_->view(); }

  // What the screen shows of the view, as its ticks drew it.
  QImage onScreen() const {
    const QPoint at = view()->mapTo(window_.get(), QPoint(0, 0));
    return window_->screen()
        ->grabWindow(window_->winId(), at.x(), at.y(), view()->width(), view()->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // The same view drawn whole.
  QImage drawnWhole() const { return view()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QRgb stateAt(const QImage& picture, int channel, double t) const {
    return picture.pixel(view()->xAtTime(t), view()->laneRect(channel).bottom() - 3) & 0xffffff;
  }

  double now_ = 1'000'000;
  TimelineModel model_;
  std::unique_ptr<ChannelTimelineWindow> window_;
};

TEST_F(FollowingLive, TheLastSpanStaysInViewAndTheScreenMatchesAWholeDrawingAcrossJumps) {
  ASSERT_TRUE(view()->live());
  const double span = view()->span();
  int jumps = 0;
  double frameStart = view()->frameStart();
  int reads = 0;
  readUntil(now_ + 3 * span, [&] {
    // Now and then another program's command read late from the journal:
    // channel 7 on for 2 s from 5 s ago.
    if (++reads % 170 == 0) {
      orvexaids::TimelineCommand late;
      late.at = now_ - 5;
      late.kind = orvexaids::TimelineCommand::Kind::Timed;
      late.channels = {7};
      late.seconds = 2;
      model_.addCommand(late);
      window_->modelChanged(late.at);
    }
    ASSERT_LE(view()->frameStart(), now_ - span + 1e-6);
    ASSERT_GE(view()->frameEnd(), now_ - 1e-6);
    if (view()->frameStart() != frameStart) ++jumps;
    frameStart = view()->frameStart();
  });
  EXPECT_GE(jumps, 10);  // the margin is a sixth of the span

  // Past a jump, the runs drawn by earlier ticks stand at their times, the
  // present is marked, and nothing is drawn ahead of it.
  const QImage screen = onScreen(), whole = drawnWhole();
  ASSERT_EQ(screen.size(), whole.size());
  int differing = 0;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x) differing += screen.pixel(x, y) != whole.pixel(x, y);
  EXPECT_EQ(differing, 0);
  const double lastOn = std::floor((now_ - 10) / 4) * 4 + 2;  // channel 1 on from here for 2 s
  EXPECT_EQ(stateAt(screen, 1, lastOn + 1), kOn);
  EXPECT_EQ(stateAt(screen, 1, lastOn - 1), kOff);
  EXPECT_EQ(stateAt(screen, 2, now_ - span + 0.5), kOn);
  const orvexaids::CommandedRun& late = model_.commanded(7).back();
  EXPECT_EQ(screen.pixel(view()->xAtTime(late.begin + 1), view()->laneRect(7).top() + 3) & 0xffffff,
            0x2060d0u);
  const int present = view()->xAtTime(view()->drawnUpTo());
  EXPECT_NEAR(view()->drawnUpTo(), now_, 0.15);
  const int stateRow = view()->laneRect(2).bottom() - 3;
  EXPECT_EQ(screen.pixel(present, stateRow) & 0xffffff, kOn);
  EXPECT_EQ(screen.pixel(present + 1, stateRow) & 0xffffff, 0xc02080u);  // the marker
  if (present + 3 <= view()->laneRect(2).right()) {
    EXPECT_EQ(screen.pixel(present + 3, stateRow) & 0xffffff,
              view()->palette().color(QPalette::Base).rgb() & 0xffffff);
  }
}

TEST_F(FollowingLive, AStateChangeIsOnTheScreenWithTheReadThatBroughtIt) {
  readUntil(now_ + 5);
  std::uint16_t states[orvexaids::kTimelineChannels] = {};
  states[4] = 2;  // channel 5: a fault
  const double since = model_.latest();
  now_ += 0.02;  // less than a column on
  ASSERT_LT(view()->xAtTime(now_) - view()->xAtTime(view()->drawnUpTo()), 2);
  model_.addStatesRead(now_, states);
  window_->modelChanged(since);  // no event loop in between
  EXPECT_EQ(stateAt(onScreen(), 5, now_), 0xd42020u);
}

TEST_F(FollowingLive, ReadsThatChangeNothingWaitForThePresentToMoveTwoColumns) {
  readUntil(now_ + 5);
  readAlike(0.1);  // from here on every read finds the same
  for (int round = 0; round < 5; ++round) {
    const double drawn = view()->drawnUpTo();
    const QImage before = onScreen();
    int steps = 0;
    while (view()->xAtTime(now_ + 0.02) - view()->xAtTime(drawn) < 2) {
      readAlike(0.02);
      ASSERT_EQ(view()->drawnUpTo(), drawn) << "drawn after " << ++steps << " alike reads";
    }
    EXPECT_TRUE(onScreen() == before);
    ASSERT_LT(now_ + 0.02 - drawn, 0.25);  // the columns decide here, not the clock
    readAlike(0.02);
    EXPECT_EQ(view()->drawnUpTo(), now_);
    // The columns left undrawn are drawn with the next draw.
    EXPECT_TRUE(screenIsWholeDrawing()) << "round " << round;
  }
}

TEST_F(FollowingLive, ReadsThatChangeNothingAreDrawnAtLeastEveryQuarterSecond) {
  view()->zoom(4);  // columns of about a third of a second
  ASSERT_TRUE(view()->live());
  readUntil(now_ + 5);
  readAlike(0.1);
  for (int round = 0; round < 5; ++round) {
    const double drawn = view()->drawnUpTo();
    while (now_ + 0.05 - drawn < 0.25 - 1e-9) {
      readAlike(0.05);
      ASSERT_EQ(view()->drawnUpTo(), drawn)
          << (now_ - drawn) << " s, " << view()->xAtTime(now_) - view()->xAtTime(drawn) << " columns on";
    }
    ASSERT_LT(view()->xAtTime(now_ + 0.05) - view()->xAtTime(drawn), 2);  // the clock decides
    readAlike(0.05);
    EXPECT_EQ(view()->drawnUpTo(), now_) << "round " << round;
    EXPECT_TRUE(screenIsWholeDrawing()) << "round " << round;
  }
}

TEST_F(FollowingLive, PauseHoldsThePictureStillAndHomeFollowsTheLastMinuteAgain) {
  readUntil(now_ + 25);  // held between two jumps, with room ahead of now
  QTest::mouseClick(window_->pauseButton(), Qt::LeftButton);
  ASSERT_FALSE(view()->live());
  settle();
  const double from = view()->frameStart(), to = view()->frameEnd();
  const QImage held = onScreen();
  readUntil(now_ + 30);  // reads go on; the picture does not
  EXPECT_EQ(view()->frameStart(), from);
  EXPECT_EQ(view()->frameEnd(), to);
  EXPECT_TRUE(onScreen() == held);
  EXPECT_TRUE(window_->readout()->text().startsWith(QStringLiteral("Остановлено:")));

  // Следить and Пауза again and again: the span followed stays a minute.
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(window_->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(view()->live());
    EXPECT_DOUBLE_EQ(view()->span(), TimelineView::kLiveSpan);
    QTest::mouseClick(window_->pauseButton(), Qt::LeftButton);
  }
  ASSERT_FALSE(view()->live());
  QTest::keyClick(view(), Qt::Key_Minus);  // zoomed out while held
  QTest::keyClick(view(), Qt::Key_Home);
  ASSERT_TRUE(view()->live());
  EXPECT_DOUBLE_EQ(view()->span(), TimelineView::kLiveSpan);
  readUntil(now_ + 1);
  EXPECT_LE(view()->frameStart(), now_ - TimelineView::kLiveSpan);
  EXPECT_GE(view()->frameEnd(), now_);
  EXPECT_EQ(stateAt(onScreen(), 2, now_ - 30), kOn);
}

}  // namespace

// The application is made only when tests run, not when they are listed,
// which needs no display.
class WithApplication : public ::testing::Environment {
 public:
  WithApplication(int argc, char** argv) : argc_(argc), argv_(argv) {}
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_;
  char** argv_;
  std::unique_ptr<QApplication> app_;
};

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new WithApplication(argc, argv));
  return RUN_ALL_TESTS();
}
