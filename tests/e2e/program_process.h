// Runs a program as a child process with a changed environment and reads its
// output, so that a test sees what an operator at a terminal sees. A child
// that has not ended by the deadline, or once its standard error shows an
// awaited text, is killed: a failing run costs seconds, never CTest's time-out.
#ifndef ORVEX_TESTS_E2E_PROGRAM_PROCESS_H
#define ORVEX_TESTS_E2E_PROGRAM_PROCESS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
  bool exited = false;      // ended by itself (not killed, not by a signal)
  int status = -1;          // its exit status when it exited
  bool sawAwaited = false;  // the awaited text appeared on standard error
  std::string out, err;
};

struct ProgramStart {
  std::vector<std::string> argv;                           // argv[0] is the program's path
  std::map<std::string, std::optional<std::string>> env;   // nullopt: unset
  std::string workingDirectory;                            // "" keeps the test's
  std::string awaitOnStderr;                               // "" waits for the end
  int deadlineSeconds = 10;
};

ProgramRun runProgram(const ProgramStart& start);

#endif
