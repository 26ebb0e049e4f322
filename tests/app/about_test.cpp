// HTML help and the About panel.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

// The helpers reach the panel by the user's route: about() fires the menu callback W_HELP2, and
// driverText() reads the field back from the panel, so a check sees what is displayed and not what
// the driver returned.
class AppAbout : public PanelsTest {
 protected:
  void about() { W_HELP2(0, 0, nullptr, mainPanel()); }
  std::string driverText() const { return fake_ui::textValue(aboutPanel(), ABOUT_DRIVER); }
};

TEST_F(AppAbout, HtmlHelpOpensTheFileAtItsDefaultTopicAndIgnoresItsResult) {
  // With the viewer failing, the empty popup list below proves that the result of the help call is
  // dropped.
  fake_ui::setShowHtmlHelpResult(UIE_NO_VIEWER);
  pollEnabled = 1;
  W_HELP1(0, 0, nullptr, mainPanel());
  ASSERT_EQ(fake_ui::htmlHelpRequests().size(), 1u);
  EXPECT_EQ(fake_ui::htmlHelpRequests()[0].file, "ORVEX.chm");
  EXPECT_EQ(fake_ui::htmlHelpRequests()[0].command, 0u);
  EXPECT_EQ(fake_ui::htmlHelpRequests()[0].data, 0u);
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_TRUE(fake_driver::calls().empty());
}

TEST_F(AppAbout, ShownTwiceAsksTheDriverEachTime) {
  openModule();
  fake_driver::setRevision("drv 1.0", "instr A");
  about();
  EXPECT_EQ(driverText(), "drv 1.0");
  EXPECT_EQ(fake_ui::textValue(aboutPanel(), ABOUT_VERSION), "1.02");
  fake_driver::setRevision("drv 2.0", "instr B");
  about();
  EXPECT_EQ(driverText(), "drv 2.0");

  // The log covers both showings, so two entries mean that the first answer was not cached for the
  // second.
  const std::vector<fake_driver::Call> queries = fake_driver::callsOf("tlorvex_revision_query");
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[1].vi, kSession);
  EXPECT_EQ(fake_journal::count("DisplayPanel"), 2);
  EXPECT_TRUE(fake_ui::isVisible(aboutPanel()));
  EXPECT_STREQ(instrRev, "instr B");  // fetched, never shown
}

// Only a status of exactly 0 writes the revision; the result is no failure report.
TEST_F(AppAbout, RevisionIsShownOnlyOnSuccess) {
  // The warning row tells a test for exactly 0 from a test for "not negative": VISA warnings are
  // positive, yet the field must stay as it was.
  const std::pair<ViStatus, bool> rows[] = {
      {VI_SUCCESS, true}, {VI_WARN_NSUP_REV_QUERY, false}, {TLORVEX_ERROR_NOT_OPEN, false}};
  for (const auto& [queryStatus, written] : rows) {
    SCOPED_TRACE(queryStatus);
    // Without this reset, the text written by the success row would still stand in the field
    // during the rows that must not write.
    fake_ui::setValue(aboutPanel(), ABOUT_DRIVER, std::string("before"));
    fake_driver::setDefaultStatus("tlorvex_revision_query", queryStatus);
    // An arbitrary marker: it survives because the callback keeps the query's status out of the
    // global one, which belongs to the commands.
    status = 12345;
    about();
    EXPECT_EQ(driverText(), written ? "driver 1.0" : "before");
    EXPECT_EQ(fake_ui::textValue(aboutPanel(), ABOUT_VERSION), "1.02");
    EXPECT_EQ(status, 12345);
    EXPECT_TRUE(fake_ui::popups().empty());
    EXPECT_TRUE(fake_ui::isVisible(aboutPanel()));
  }
}

TEST_F(AppAbout, InDemoModeTheDriverIsAskedWithSessionZero) {
  // No module is opened here, so the query carries session 0 and its failure leaves the field's
  // initial text.
  demoMode = 1;
  fake_driver::setDefaultStatus("tlorvex_revision_query", TLORVEX_ERROR_NOT_OPEN);
  about();
  EXPECT_EQ(fake_driver::callsOf("tlorvex_revision_query").at(0).vi, 0u);
  EXPECT_EQ(driverText(), "initial");
  EXPECT_EQ(fake_ui::textValue(aboutPanel(), ABOUT_VERSION), "1.02");
  EXPECT_TRUE(fake_ui::isVisible(aboutPanel()));
}

TEST_F(AppAbout, HelpModeStaysArmedAcrossBothMenus) {
  W_HELP3(0, 0, nullptr, mainPanel());
  W_HELP1(0, 0, nullptr, mainPanel());
  about();
  // Neither W_HELP1 nor W_HELP2 clears the mode that W_HELP3 has set.
  EXPECT_EQ(helpMode, 1);
  EXPECT_EQ(fake_ui::htmlHelpRequests().size(), 1u);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_revision_query").size(), 1u);
}

}  // namespace
}  // namespace orvex_test
