// The operator sees which VISA library is in use: the main window's title
// names the simulator, and the About panel names the library's path.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "app/orvex.h"
#include "app/visa_start.h"
#include "ui/aids/panel_notes.h"
#include "ui/runtime/panel_runtime.h"
#include "tests/support/runtime_testing.h"

namespace {

// Tells the program which VISA library was chosen, loads the real main and About panels, and
// compares the texts the operator would see. panelsFor() does the work for both tests: it passes
// on the choice, starts the run-time, loads the panels, copies the two texts into a Shown and
// closes the run-time again. The tests differ only in the VisaChoice they hand in.
struct Shown {
  QString title;
  QString aboutLine;
};

orvexvisa::VisaChoice choice(const std::string& path, bool simulator) {
  orvexvisa::VisaChoice c;
  c.path = path;
  c.simulator = simulator;
  return c;
}

// The choice is given before the panels are loaded. The texts are copied out as QStrings so that
// they outlast CloseCVIRTE(). A control or label that is not found leaves its field empty, which
// the comparisons of aboutLine then report.
Shown panelsFor(const orvexvisa::VisaChoice& choice) {
  showVisaChoice(choice);
  Shown shown;
  EXPECT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  const int main = LoadPanel(0, "orvex.uir", PANEL_MAIN);
  const int about = LoadPanel(main, "orvex.uir", PANEL_ABOUT);
  EXPECT_GT(about, 0);
  if (QWidget* w = uitest::controlWidget(main, MAIN_ERROR_LED)) shown.title = w->window()->windowTitle();
  // The control serves only as a way to its window, where the foot note label is looked up by
  // object name.
  if (QWidget* w = uitest::controlWidget(about, 3)) {
    if (auto* label = w->window()->findChild<QLabel*>(orvexui::kPanelFootNoteName))
      shown.aboutLine = label->text();
  }
  CloseCVIRTE();
  return shown;
}

TEST(VisaShownToTheOperator, TheSimulatorIsNamedInTheTitleAndEveryLibraryOnTheAboutPanel) {
  const Shown simulator = panelsFor(choice("/opt/orvex/lib/orvex/libvisasim.so", true));
  EXPECT_TRUE(simulator.title.endsWith(QStringLiteral(" — имитатор VXI"))) << simulator.title.toStdString();
  EXPECT_EQ(simulator.aboutLine,
            QStringLiteral("Библиотека VISA: /opt/orvex/lib/orvex/libvisasim.so (имитатор VXI)"));

  const Shown vendor = panelsFor(choice("/usr/lib64/libvisa.so", false));
  EXPECT_FALSE(vendor.title.contains(QStringLiteral("имитатор"))) << vendor.title.toStdString();
  EXPECT_EQ(vendor.aboutLine, QStringLiteral("Библиотека VISA: /usr/lib64/libvisa.so"));
}

// With an empty path, the text of problemRu stands after the same prefix, word for word, and the
// title stays without the simulator's mark.
TEST(VisaShownToTheOperator, WithoutALibraryTheAboutPanelSaysWhy) {
  orvexvisa::VisaChoice none = choice("", false);
  none.verdict = orvexvisa::VisaVerdict::NotFound;
  none.problemRu = "не найдена (искали libvisa.so в путях загрузчика и в /usr/lib64); имитатор: --visa=sim";
  const Shown shown = panelsFor(none);
  EXPECT_FALSE(shown.title.contains(QStringLiteral("имитатор"))) << shown.title.toStdString();
  EXPECT_EQ(shown.aboutLine, QStringLiteral("Библиотека VISA: не найдена (искали libvisa.so в путях "
                                            "загрузчика и в /usr/lib64); имитатор: --visa=sim"));
}

}  // namespace
