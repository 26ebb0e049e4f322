// Start-up against each example system shipped with the simulator: what the
// operator meets first follows from what discovery finds.
#include <string>

#include "app/orvex.h"
#include "program_fixture.h"
#include "ui/runtime/panel_runtime.h"

namespace {

struct ExampleCase {
  const char* file;     // in sim/examples; empty: the built-in system
  bool demo;            // the "no instrument" message and demo mode
  int listed;           // ORVEX-2 modules in the selection list
  bool selectionShown;  // the operator must choose
  int moduleIndicator;  // after start-up
};

class ExampleSystems : public ProgramTest, public ::testing::WithParamInterface<ExampleCase> {};

}  // namespace

TEST_P(ExampleSystems, StartUpFollowsWhatDiscoveryFinds) {
  const ExampleCase& c = GetParam();
  if (*c.file != '\0') useExample(c.file);
  int moduleLed = -1;
  int items = -1;
  bool selection = false;
  runProgram([&] {
    moduleLed = intValue(kMain, MAIN_MODULE_LED);
    EXPECT_EQ(GetNumListItems(kSelect, SELECT_LIST, &items), 0);
    selection = uitest::panelVisible(kSelect);
  });
  EXPECT_EQ(!popupsTitled("Инструмент").empty(), c.demo);
  EXPECT_EQ(items, c.listed);
  EXPECT_EQ(selection, c.selectionShown);
  EXPECT_EQ(moduleLed, c.moduleIndicator);
  EXPECT_TRUE(popupsTitled("Сообщение об ошибке").empty());
}

INSTANTIATE_TEST_SUITE_P(
    ProgramExamples, ExampleSystems,
    ::testing::Values(ExampleCase{"", false, 1, false, 1},
                      ExampleCase{"no-instruments.yaml", true, 0, false, 0},
                      ExampleCase{"controller-only.yaml", true, 0, false, 0},
                      ExampleCase{"one-orvex2.yaml", false, 1, false, 1},
                      ExampleCase{"instruments-no-orvex2.yaml", false, 0, false, 0},
                      ExampleCase{"three-orvex2-two-mainframes.yaml", false, 3, true, 0},
                      ExampleCase{"faulty-system.yaml", false, 3, true, 0}),
    [](const ::testing::TestParamInfo<ExampleCase>& example) {
      std::string name = *example.param.file ? example.param.file : "built-in";
      name = name.substr(0, name.find('.'));
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });
