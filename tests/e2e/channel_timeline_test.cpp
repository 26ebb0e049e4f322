// Диаграмма каналов on the whole program: opened from the menu by a click, a
// real pulse on the simulated module drawn and measured, what it shows saved
// as PNG, SVG and CSV and read back, a script's pulse drawn from the journal
// file, and the keyboard and mouse moving the picture. The simulator runs on
// the real clock here, as the module does; the panel's timer is ticked by the
// test until what it waits for is shown, within a few seconds.
#include <stdlib.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "app/timeline_aid.h"
#include "menu_actions.h"
#include "program_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/shared_system_folder.h"
#include "ui/aids/channel_timeline.h"
#include "ui/aids/timeline_feed.h"
#include "ui/runtime/panel_runtime.h"
#include "visa/visa_binding.h"

namespace {

using orvexaids::LaneState;

class ChannelTimeline : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The module's own clock, which the timeline's measurements are made on.
    ASSERT_EQ(visasimControlOpen(visaBindingDefaultLibrary(), &sim_), 0);
    sim_.clock_manual(0);
    orvexaids::installOperatorAids();
  }
  void TearDown() override {
    visasimControlClose(&sim_);
    ProgramTest::TearDown();
  }

  // Ticks the panel's timer about every 20 ms until `done`, for a few seconds.
  bool pollUntil(const std::function<bool()>& done) {
    const long long deadline = childClockMs() + 5000;
    for (;;) {
      tick(1);
      if (done()) return true;
      if (childClockMs() > deadline) return false;
      usleep(20 * 1000);
    }
  }

  orvexaids::ChannelTimelineWindow* openTimeline() {
    clickMenuItem(QStringLiteral("Модуль"), QStringLiteral("Диаграмма каналов"));
    orvexaids::ChannelTimelineWindow* w = orvexaids::timelineWindow();
    EXPECT_NE(w, nullptr);
    if (w) {
      EXPECT_TRUE(w->isVisible());
    }
    return w;
  }

  static const orvexaids::TimelineModel& model() { return orvexaids::timelineFeed()->model(); }

  static std::vector<orvexaids::ObservedRun> runsOf(int channel, LaneState state) {
    std::vector<orvexaids::ObservedRun> found;
    for (const auto& r : model().observed(channel))
      if (r.state == state) found.push_back(r);
    return found;
  }

  static QString scratchFile(const char* name) {
    return QString::fromStdString(::testing::TempDir()) + QString::number(getpid()) +
           QLatin1Char('-') + QString::fromLatin1(name);
  }

  VisasimControl sim_{};
};

TEST_F(ChannelTimeline, APulseIsOneRunMeasuredAgainstItsCommandAndSavedAsShown) {
  const QString png = scratchFile("channels.png");
  const QString svg = scratchFile("channels.svg");
  const QString csv = scratchFile("channels.csv");
  runProgram([&] {
    orvexaids::ChannelTimelineWindow* w = openTimeline();
    ASSERT_NE(w, nullptr);
    select(3);
    typeTime(MAIN_COMMON_TIME, "1.5");
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    ASSERT_TRUE(pollUntil([&] { return stateShown(3) == "1"; }));
    ASSERT_TRUE(pollUntil([&] { return stateShown(3) == "0"; }));
    ASSERT_TRUE(pollUntil([&] {  // off for a while after it
      const auto& runs = model().observed(3);
      return runs.back().state == LaneState::Off && runs.back().lastRead - runs.back().firstRead > 0.5;
    }));

    // One "on" run of 1,5 s, give or take the time between two reads.
    const auto on = runsOf(3, LaneState::On);
    ASSERT_EQ(on.size(), 1u);
    const double middle = (on[0].firstRead + on[0].end) / 2;
    const auto measured = model().measureAt(3, middle);
    ASSERT_TRUE(measured);
    // Within 0,1 s, or within the time between two reads when a loaded
    // machine spaced them further: the measurement's own bound holds 1,5.
    EXPECT_LE(std::fabs(measured->observed - 1.5), std::max(0.1, measured->uncertainty) + 1e-3)
        << measured->observed << " ± " << measured->uncertainty;
    EXPECT_LT(measured->uncertainty, 0.5);
    ASSERT_TRUE(measured->commanded);
    EXPECT_DOUBLE_EQ(*measured->commanded, 1.5);
    ASSERT_EQ(model().commanded(3).size(), 1u);
    EXPECT_TRUE(runsOf(2, LaneState::On).empty());

    // The operator holds the picture and clicks on the run.
    {
      QTest::mouseClick(w->pauseButton(), Qt::LeftButton);
      ASSERT_FALSE(w->view()->live());
      EXPECT_EQ(w->pauseButton()->text(), QStringLiteral("&Следить"));
      const QPoint at(w->view()->xAtTime(middle), w->view()->laneRect(3).bottom() - 3);
      QTest::mouseClick(w->view(), Qt::LeftButton, {}, at);
      const QString said = QStringLiteral("Канал 3: ") + orvexaids::measurementPhrase(*measured);
      EXPECT_EQ(w->measurementText(), said);
      EXPECT_TRUE(w->readout()->text().contains(said)) << w->readout()->text().toStdString();
      EXPECT_TRUE(said.startsWith(QStringLiteral("Канал 3: задано 1,500 с, наблюдалось 1,")))
          << said.toStdString();
    }

    // Сохранить как…, three times, typed names.
    for (const QString& path : {png, svg, csv}) {
      const auto answered = answerFileDialog(path);
      QTest::mouseClick(w->saveButton(), Qt::LeftButton);
      EXPECT_TRUE(*answered) << path.toStdString();
    }

    // The picture: the run is drawn green where it was seen on, grey after it,
    // and nothing before the reads began.
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), w->view()->size() * w->view()->devicePixelRatio());
    const int y = w->view()->laneRect(3).bottom() - 3;
    EXPECT_EQ(picture.pixelColor(w->view()->xAtTime(middle), y), QColor(0x1fa83a));
    EXPECT_EQ(picture.pixelColor(w->view()->xAtTime(on[0].end + 0.3), y), QColor(0x505a5f));
    const double firstRead = model().observed(3).front().firstRead;
    EXPECT_EQ(picture.pixelColor(w->view()->xAtTime(firstRead - 1), y), QColor(0xf4f5f6));

    // The vector picture: SVG that draws the same colours.
    QFile vector(svg);
    ASSERT_TRUE(vector.open(QIODevice::ReadOnly));
    const QByteArray svgText = vector.readAll();
    QXmlStreamReader xml(svgText);
    bool isSvg = false;
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("svg"))
        isSvg = true;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(isSvg);
    EXPECT_TRUE(svgText.contains("#1fa83a"));

    // The state changes: channel 3 on, then off, at the times of its reads.
    QFile table(csv);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QStringList rows =
        QString::fromUtf8(table.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringLiteral("Время,Канал,Состояние"));
    QStringList lane3;
    for (const QString& row : rows)
      if (row.section(QLatin1Char(','), 1, 1) == QLatin1String("3")) lane3 << row;
    ASSERT_GE(lane3.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lane3[0].endsWith(QStringLiteral(",3,выкл")));
    EXPECT_TRUE(lane3[1].endsWith(QStringLiteral(",3,вкл")));
    EXPECT_TRUE(lane3[2].endsWith(QStringLiteral(",3,выкл")));
    const QDateTime onAt =
        QDateTime::fromString(lane3[1].section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs);
    ASSERT_TRUE(onAt.isValid()) << lane3[1].toStdString();
    EXPECT_EQ(onAt.toMSecsSinceEpoch(), std::llround(on[0].firstRead * 1000));
  });
  for (const QString& path : {png, svg, csv}) QFile::remove(path);
}

TEST_F(ChannelTimeline, KeysAndMouseMoveAndZoomThePicture) {
  runProgram([&] {
    orvexaids::ChannelTimelineWindow* w = openTimeline();
    ASSERT_NE(w, nullptr);
    orvexaids::TimelineView* view = w->view();
    view->activateWindow();
    QApplication::setActiveWindow(w);
    view->setFocus();
    auto key = [&](Qt::Key k) {
      QTest::keyClick(view, k);
      uitest::settle();
    };
    const double shownUpTo = view->viewEnd();
    key(Qt::Key_Left);  // a tenth of the minute back, held there
    EXPECT_FALSE(view->live());
    EXPECT_NEAR(view->viewEnd(), shownUpTo - 6, 0.5);
    key(Qt::Key_Plus);
    EXPECT_NEAR(view->span(), 48, 1e-9);
    key(Qt::Key_Minus);
    key(Qt::Key_Minus);
    EXPECT_NEAR(view->span(), 75, 1e-9);
    key(Qt::Key_Home);
    EXPECT_TRUE(view->live());
    EXPECT_NEAR(view->span(), 60, 1e-9);
    key(Qt::Key_Right);  // past now: still following
    EXPECT_TRUE(view->live());
    // The same keys with the focus on a button of the window.
    w->pauseButton()->setFocus();
    QTest::keyClick(w->pauseButton(), Qt::Key_Left);
    uitest::settle();
    EXPECT_FALSE(view->live());
    QTest::keyClick(w->pauseButton(), Qt::Key_Home);
    uitest::settle();
    EXPECT_TRUE(view->live());
    view->setFocus();

    // The wheel zooms around the pointer.
    const QPoint middle = view->laneRect(12).center();
    QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(view->span(), 48, 1e-9);

    // The pointer's time is read out; a drag selects a range to show.
    const int left = view->laneRect(5).left() + 100, right = left + 200;
    // The offscreen platform moves no pointer: the move is sent as the window
    // system would deliver it.
    auto moveTo = [&](QPoint at, Qt::MouseButtons held) {
      QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, held,
                       Qt::NoModifier);
      QApplication::sendEvent(view, &move);
    };
    moveTo(QPoint(left, middle.y()), Qt::NoButton);
    ASSERT_TRUE(view->cursorTime());
    EXPECT_TRUE(w->readout()->text().startsWith(QStringLiteral("Курсор: ")));
    const double from = view->timeAtX(left), to = view->timeAtX(right);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(left, middle.y()));
    moveTo(QPoint(right, middle.y()), Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(right, middle.y()));
    EXPECT_FALSE(view->live());
    EXPECT_NEAR(view->span(), to - from, 1e-3);
    EXPECT_NEAR(view->viewEnd(), to, 1e-3);

    // Each lane is named for a screen reader, and says what it shows.
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(picture, nullptr);
    QStringList names;
    for (int i = 0; i < picture->childCount(); ++i) names << picture->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Канал 1")));
    EXPECT_TRUE(names.contains(QStringLiteral("Канал 24")));

    // F1 gives the window's own topic.
    clearPopups();
    QTest::keyClick(view, Qt::Key_F1);
    uitest::settle();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, uitest::PopupKind::HelpTopic);
    EXPECT_EQ(popups[0].title, "Диаграмма каналов");
  });
}

// The panel and orvexctl on one shared system and one journal file.
class ChannelTimelineAndScript : public ChannelTimeline {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    ChannelTimeline::SetUp();
  }
  void TearDown() override {
    if (sim_.library != nullptr) sim_.reset_system();
    ChannelTimeline::TearDown();
  }
  testsupport::SharedSystemFolder folder_;
};

TEST_F(ChannelTimelineAndScript, APulseGivenByOrvexctlIsDrawnToo) {
  runProgram([&] {
    orvexaids::ChannelTimelineWindow* w = openTimeline();
    ASSERT_NE(w, nullptr);
    const ChildResult r = runChild({ORVEXCTL, "--visa=sim", "pulse", "4", "--time", "1.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Read from the journal file once it has changed.
    ASSERT_TRUE(uitest::runUntil([&] { return !model().commanded(4).empty(); }));
    ASSERT_EQ(model().commanded(4).size(), 1u);
    EXPECT_DOUBLE_EQ(model().commanded(4)[0].commanded, 1.5);
    EXPECT_NEAR(model().commanded(4)[0].end - model().commanded(4)[0].begin, 1.5, 1e-9);
    // And the panel's reads see the channel on.
    EXPECT_TRUE(pollUntil([&] { return !runsOf(4, LaneState::On).empty(); }));
    EXPECT_TRUE(model().commanded(5).empty());
  });
}

}  // namespace
