// What the panel remembers between runs, in a scratch XDG_CONFIG_HOME: kept
// across instances, and a damaged file ignored with one line, then rewritten.
#include "ui/aids/panel_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tests/support/scratch_dir.h"

namespace {

using orvexaids::PanelSettings;

// Each test gets its own XDG_CONFIG_HOME. SetUp sets it before any PanelSettings is built, so the
// first instance in a test starts from an empty folder.
class PanelSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1);
  }
  std::string file() const { return (scratch_.path() / "orvex" / "orvex.ini").string(); }
  testsupport::ScratchDir scratch_;
};

TEST_F(PanelSettingsTest, WhatIsRememberedIsThereNextTime) {
  {
    // The block ends this instance before the next one is built, so the values cannot come from a
    // live object.
    PanelSettings first;
    EXPECT_FALSE(first.mainPanelPlace().has_value());
    EXPECT_TRUE(first.lastModule().isEmpty());
    EXPECT_TRUE(first.viewerGeometry().isEmpty());
    EXPECT_TRUE(first.journalEnabled());
    first.setMainPanelPlace(QPoint(120, -45));
    // Two control bytes and the eight letters of "geometry" make 10; the unprintable bytes show
    // that the value survives as binary.
    first.setViewerGeometry(QByteArray("\x01\x02geometry", 10));
    first.setLastModule(QStringLiteral("GPIB-VXI0::48::INSTR"));
    EXPECT_EQ(first.fileName().toStdString(), file());
  }
  PanelSettings next;
  EXPECT_FALSE(next.damaged());
  EXPECT_EQ(next.mainPanelPlace(), QPoint(120, -45));
  EXPECT_EQ(next.viewerGeometry(), QByteArray("\x01\x02geometry", 10));
  EXPECT_EQ(next.lastModule(), QStringLiteral("GPIB-VXI0::48::INSTR"));
}

TEST_F(PanelSettingsTest, DamagedFileIsIgnoredWithOneLineAndWrittenAfresh) {
  // An ofstream creates no folders, so this must come first.
  std::filesystem::create_directories(scratch_.path() / "orvex");
  // Readable values, then a section header cut off: the file is damaged.
  std::ofstream(file()) << "[module]\nlast=VXI0::1::INSTR\n[journal]\nenabled=false\n[broken\n";
  // Capture spans only the constructor, so the one line counted below is said while loading.
  testing::internal::CaptureStderr();
  {
    PanelSettings damaged;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(damaged.damaged());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(file()), std::string::npos) << said;
    // Nothing of it is believed.
    EXPECT_TRUE(damaged.lastModule().isEmpty());
    // The file says enabled=false ahead of the broken header, so true here shows that even values
    // readable before the damage are dropped.
    EXPECT_TRUE(damaged.journalEnabled());
    damaged.setLastModule(QStringLiteral("VXI0::24::INSTR"));
  }
  PanelSettings next;
  EXPECT_FALSE(next.damaged());
  EXPECT_EQ(next.lastModule(), QStringLiteral("VXI0::24::INSTR"));
}

}  // namespace
