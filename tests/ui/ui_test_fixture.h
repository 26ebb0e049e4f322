// Each test starts the run-time on the offscreen platform and loads the three
// panels as the program does: main, then selection and About as its children.
#ifndef ORVEX_TESTS_UI_UI_TEST_FIXTURE_H
#define ORVEX_TESTS_UI_UI_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include "app/orvex.h"
#include "tests/ui/callback_recorder.h"
#include "ui/runtime/panel_runtime.h"
#include "tests/support/runtime_testing.h"

class UiPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetCallbacks();
    ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
    uitest::holdTimers(true);  // ticks come only when a test gives them
    mainPanel = LoadPanel(0, "orvex.uir", PANEL_MAIN);
    ASSERT_GT(mainPanel, 0);
    selectPanel = LoadPanel(mainPanel, "orvex.uir", PANEL_SELECT);
    ASSERT_GT(selectPanel, 0);
    aboutPanel = LoadPanel(mainPanel, "orvex.uir", PANEL_ABOUT);
    ASSERT_GT(aboutPanel, 0);
    ASSERT_EQ(DisplayPanel(mainPanel), 0);
  }
  void TearDown() override {
    uitest::setPopupResponder({});
    uitest::holdTimers(false);
    CloseCVIRTE();
    resetCallbacks();
  }

  int mainPanel = 0;
  int selectPanel = 0;
  int aboutPanel = 0;
};

#endif
