// What the program and the driver export: the program its bound callbacks,
// the driver its entry points, nothing else (no run-time internals, no test
// hooks, no C++ helpers a client could replace).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The defined dynamic symbols of an ELF file, as nm lists them.
std::set<std::string> exportedNames(const std::string& file, std::string* error) {
  std::set<std::string> names;
  const std::string command = std::string("'") + ORVEX_NM + "' -D --defined-only '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *error = "cannot run " + command;
    return names;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  if (pclose(pipe) != 0) *error = command + " failed";
  return names;
}

std::string readSource(const std::string& relative) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.insert((*it)[1]);
  return found;
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + " ";
  return out;
}

}  // namespace

TEST(Exports, TheDriverExportsItsEntryPointsAndNothingElse) {
  // The entry points, and the journal a caller may ask the driver to keep.
  const std::string header =
      readSource("driver/tlorvex.h") + readSource("driver/tlorvex_journal.h");
  const std::set<std::string> declared =
      matches(header, R"((?:ViStatus|int|void)\s+(tlorvex_\w+)\s*\()");
  const std::set<std::string> mapped =
      matches(readSource("driver/tlorvex.map"), R"(\n\s*(tlorvex_\w+)\s*;)");
  ASSERT_FALSE(declared.empty());
  EXPECT_EQ(mapped, declared) << "the export map and the header differ";
  std::string error;
  const std::set<std::string> exported = exportedNames(ORVEX_DRIVER_LIBRARY, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(exported, declared) << "exported: " << listed(exported);
}

TEST(Exports, TheProgramExportsTheCallbacksItsPanelsBindAndNothingElse) {
  std::set<std::string> bound;
  for (const char* form : {"ui/panels/main.ui", "ui/panels/select.ui", "ui/panels/about.ui"}) {
    const std::string text = readSource(form);
    ASSERT_FALSE(text.empty()) << form;
    for (const std::string& name :
         matches(text, R"re(name="(?:callback|panelCallback)">\s*<(?:string|cstring)>(\w+)<)re"))
      bound.insert(name);
  }
  const std::set<std::string> listedNames =
      matches("\n" + readSource("app/bound_callbacks.txt"), R"(\n(\w+)(?=\n))");
  EXPECT_EQ(listedNames, bound) << "app/bound_callbacks.txt and the forms differ";
  std::string error;
  const std::set<std::string> exported = exportedNames(ORVEX_PROGRAM, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(exported, bound) << "exported: " << listed(exported);
}
