// Start-up against the real VISA binding when the VISA library is missing:
// discovery fails and the program runs in demo mode.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"
#include "visa/visa_binding.h"

namespace orvex_test {
namespace {

// No scripted VISA here: the vi* calls go through the binding.
class AppStartupBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_driver::reset();
    fake_ui::reset();
    resetModuleState();
    declareOrvexPanels();
  }
};

TEST_F(AppStartupBinding, MissingVisaLibraryStartsInDemoMode) {
  visaBindingUseLibrary("/nonexistent/libvisa-missing.so");
  static char commandLine[] = "";
  static int instance;
  EXPECT_EQ(FindVISAinstruments(), VI_ERROR_LIBRARY_NFOUND);
  EXPECT_EQ(WinMain(&instance, nullptr, commandLine, 1), 0);
  EXPECT_EQ(demoMode, 1);
  ASSERT_GE(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Инструмент");
  EXPECT_LT(fake_journal::indexOf("MessagePopup"), fake_journal::indexOf("LoadPanel"));
  EXPECT_EQ(fake_journal::count("RunUserInterface"), 1);
}

}  // namespace
}  // namespace orvex_test
