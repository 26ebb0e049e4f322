// The real program on a real desktop (Xvfb with openbox), driven by real key
// presses and clicks: what the operator does, not what code can reach.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/operator_desktop.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kMainWindow = "^ORVEX-2 — программная панель управления";

class ProgramOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.made());
    std::string why;
    ASSERT_TRUE(desktop.start(&why)) << why;
    desktop.startProgram({ORVEX_PROGRAM},
                         {{"ORVEX_SIM_SYSTEM", ""}, {"XDG_RUNTIME_DIR", scratch.path().string()}},
                         output());
    mainWindow = desktop.waitForWindow(kMainWindow, 20000);  // a loaded machine starts slowly
    ASSERT_FALSE(mainWindow.empty()) << "no main window:\n" << readFile(output());
  }
  std::string output() const { return scratch.file("output"); }

  // The program's other visible window (a help topic, a message box), or ""
  // when none showed within `boundMs`.
  std::string otherWindow(int boundMs) {
    const long long until = boundMs / 20;
    for (long long i = 0; i <= until; ++i) {
      std::istringstream ids(desktop.xdotool({"search", "--onlyvisible", "--classname", "orvex"}));
      for (std::string id; std::getline(ids, id);)
        if (!id.empty() && id != mainWindow) return id;
      usleep(20000);
    }
    return {};
  }

  testsupport::ScratchDir scratch;
  testsupport::OperatorDesktop desktop{{ORVEX_XVFB, ORVEX_OPENBOX, ORVEX_XDOTOOL}};
  std::string mainWindow;
};

// The sizes of the icons the window gives the window manager (_NET_WM_ICON,
// as xprop prints it): "16x16 32x32 ...", or what xprop said instead.
std::string windowIconSizes(const std::string& display, const std::string& window) {
  const std::string command = "timeout 5 " ORVEX_XPROP " -display " + display + " -id " + window +
                              " _NET_WM_ICON 2>&1";
  std::string text;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    pclose(out);
  }
  std::string sizes;
  const std::regex icon("Icon \\(([0-9]+) x ([0-9]+)\\)");
  for (std::sregex_iterator i(text.begin(), text.end(), icon), end; i != end; ++i)
    sizes += (sizes.empty() ? "" : " ") + (*i)[1].str() + "x" + (*i)[2].str();
  return sizes.empty() ? text.substr(0, 200) : sizes;
}

// The icon sizes a window carries once all three are there, or what it carries
// after `boundMs`: the property may come a moment after the window shows.
std::string settledIconSizes(const std::string& display, const std::string& window, int boundMs) {
  std::string sizes;
  for (int waited = 0; waited <= boundMs; waited += 50) {
    sizes = windowIconSizes(display, window);
    const std::string padded = " " + sizes + " ";
    if (padded.find(" 16x16 ") != std::string::npos && padded.find(" 32x32 ") != std::string::npos &&
        padded.find(" 48x48 ") != std::string::npos)
      break;
    usleep(50000);
  }
  return sizes;
}

TEST_F(ProgramOnADesktop, ItsWindowsCarryTheProgramIconForTheWindowManager) {
  const std::string sizes = settledIconSizes(desktop.display(), mainWindow, 3000);
  for (const char* size : {"16x16", "32x32", "48x48"})
    EXPECT_NE((" " + sizes + " ").find(std::string(" ") + size + " "), std::string::npos)
        << size << " missing from the main window's _NET_WM_ICON: " << sizes;
  // A window of its own the program opens later (a help topic) carries it too.
  desktop.key("F1");
  const std::string topic = otherWindow(3000);
  ASSERT_FALSE(topic.empty()) << "F1 showed nothing\n" << readFile(output());
  const std::string topicSizes = settledIconSizes(desktop.display(), topic, 3000);
  for (const char* size : {"16x16", "32x32", "48x48"})
    EXPECT_NE((" " + topicSizes + " ").find(std::string(" ") + size + " "), std::string::npos)
        << size << " missing from the help topic's _NET_WM_ICON: " << topicSizes;
}

TEST_F(ProgramOnADesktop, TheManualLinkOfAHelpTopicOpensTheManualWhenClicked) {
  // Walk the focus backwards from the first control, F1 on each, until a
  // topic that names a page of the manual shows.
  const std::regex withLink("^(Общее время|Кнопка «(Команда|Самоконтроль|Сброс|Пуск программы)»)$");
  std::string topic;
  for (int step = 0; step < 80 && topic.empty(); ++step) {
    desktop.key("F1");
    const std::string shown = otherWindow(1500);
    ASSERT_FALSE(shown.empty()) << "F1 showed nothing at step " << step << "\n"
                                << readFile(output());
    std::string title = desktop.xdotool({"getwindowname", shown});
    if (!title.empty() && title.back() == '\n') title.pop_back();
    if (std::regex_match(title, withLink)) {
      topic = shown;
      break;
    }
    desktop.key("Escape");
    ASSERT_TRUE(otherWindow(0).empty() || desktop.waitUntilNoWindow("^" + title + "$", 2000))
        << "Esc left the topic «" << title << "» open";
    desktop.key("shift+Tab");
  }
  ASSERT_FALSE(topic.empty()) << "no control's topic names a page of the manual";

  // The link is the topic's last line, at its left margin.
  const testsupport::WindowGeometry at = desktop.geometry(topic);
  ASSERT_GT(at.height, 40);
  desktop.click(at.x + 30, at.y + at.height - 16);

  EXPECT_FALSE(desktop.waitForWindow("^Справка — ORVEX\\.chm$", 5000).empty())
      << "the manual did not open:\n"
      << readFile(output());
  EXPECT_EQ(readFile(output()).find("ShowHtmlHelp"), std::string::npos) << readFile(output());
}

}  // namespace
