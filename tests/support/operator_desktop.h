// A desktop on which a test acts as the operator does: an X server (Xvfb)
// with a window manager (openbox), real programs shown on it, and real key
// presses and clicks sent through the X server (xdotool). Every wait has a
// deadline, so a scenario that goes wrong fails in seconds.
#ifndef ORVEX_TESTS_SUPPORT_OPERATOR_DESKTOP_H
#define ORVEX_TESTS_SUPPORT_OPERATOR_DESKTOP_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;  // the window's inside, on the screen
};

struct DesktopTools {
  std::string xvfb, openbox, xdotool;  // full paths (CMake finds them)
};

class OperatorDesktop {
 public:
  explicit OperatorDesktop(DesktopTools tools);
  ~OperatorDesktop();  // ends every program it started, then the window manager and the server
  OperatorDesktop(const OperatorDesktop&) = delete;
  OperatorDesktop& operator=(const OperatorDesktop&) = delete;

  // Starts the server (a display number of its own) and the window manager;
  // false with the reason in *why.
  bool start(std::string* why);
  const std::string& display() const { return display_; }

  // Starts a program on this desktop with the test's environment, DISPLAY
  // and QT_QPA_PLATFORM=xcb, and `env` on top (an empty value unsets a
  // variable); its standard output and error go to `outputPath`.
  pid_t startProgram(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, const std::string& outputPath);

  // xdotool with these arguments, ended after 5 s; its standard output.
  std::string xdotool(const std::vector<std::string>& args, bool* ok = nullptr);
  // The first visible window whose title matches `titleRegex` (xdotool's
  // search), or "" when none showed within `boundMs`.
  std::string waitForWindow(const std::string& titleRegex, int boundMs);
  // Whether no visible window matches `titleRegex` any more within `boundMs`.
  bool waitUntilNoWindow(const std::string& titleRegex, int boundMs);
  WindowGeometry geometry(const std::string& window);
  void key(const std::string& keys);  // xdotool key names: "shift+F1", "Escape"
  void click(int x, int y);           // the left button, at a point of the screen

 private:
  bool startOnce(std::string* why);
  DesktopTools tools_;
  std::string display_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::vector<pid_t> programs_;
};

}  // namespace testsupport

#endif
