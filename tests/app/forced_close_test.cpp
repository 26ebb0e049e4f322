// The forced close (a signal, the display gone): the exit's work without its
// question and without an error pop-up nobody would answer.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

// Runs ForcedClose with and without an open session and with a close that succeeds, fails or
// warns, expecting the same outcome each time: no pop-up, a quit request, a closed gate and a
// zeroed session.
struct ForcedCloseCase {
  const char* name;
  bool sessionOpen;
  ViStatus closeStatus;
};

class AppForcedClose : public PanelsTest, public ::testing::WithParamInterface<ForcedCloseCase> {};

TEST_P(AppForcedClose, ClosesTheOpenSessionAsksNothingAndStopsTheLoop) {
  const ForcedCloseCase& c = GetParam();
  {
    if (c.sessionOpen) openModule();
    // Opened first, so that the 0 checked below must come from ForcedClose.
    pollEnabled = 1;
    fake_driver::setDefaultStatus("tlorvex_close", c.closeStatus);
    const size_t popupsBefore = fake_ui::popups().size();

    ForcedClose();

    EXPECT_EQ(fake_ui::popups().size(), popupsBefore) << "nothing is asked or shown";
    EXPECT_TRUE(fake_ui::quitRequested());
    EXPECT_EQ(pollEnabled, 0);
    const auto closes = fake_driver::callsOf("tlorvex_close");
    ASSERT_EQ(closes.size(), c.sessionOpen ? 1u : 0u);
    if (c.sessionOpen) {
      EXPECT_EQ(closes.at(0).vi, kSession);
    }
    // Differs from the confirmed exit, which keeps the handle so that a failed close can be tried
    // again; here nobody is left to retry.
    EXPECT_EQ(instrSession, 0) << "no second close of the same session";
  }
}

INSTANTIATE_TEST_SUITE_P(
    AppForcedClose, AppForcedClose,
    ::testing::Values(ForcedCloseCase{"OpenSession", true, VI_SUCCESS},
                      ForcedCloseCase{"FailingClose", true, VI_ERROR_SYSTEM_ERROR},
                      ForcedCloseCase{"ClosingWarning", true, VI_WARN_NSUP_RESET},
                      ForcedCloseCase{"NoSession", false, VI_SUCCESS}),
    [](const ::testing::TestParamInfo<ForcedCloseCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvex_test
