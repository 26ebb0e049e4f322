// A second process on the journal, for the tests that need two live writers.
//   journal_writer PATH notes N TAG   waits for a line on stdin, journals N notes "TAG i", says
//                                     "done" (or "failed"), waits for stdin to close
//   journal_writer PATH hold          takes the file's lock as another program would, says "held",
//                                     keeps it until stdin closes
// Each reply is one line on stdout; the process ends when its stdin closes.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "driver/tlorvex_journal.h"

namespace {

void say(const char* what) {
  printf("%s\n", what);
  fflush(stdout);
}

void waitForStdinToClose() {
  char c;
  while (read(0, &c, 1) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && strcmp(argv[2], "notes") == 0) {
    if (tlorvex_journal_open(argv[1]) != VI_SUCCESS) return 1;
    char go;
    if (read(0, &go, 1) != 1) return 1;
    const int count = atoi(argv[3]);
    int failed = 0;
    for (int i = 0; i < count; ++i)
      failed += tlorvex_journal_note(nullptr, (std::string(argv[4]) + " " + std::to_string(i)).c_str()) !=
                VI_SUCCESS;
    say(failed == 0 ? "done" : "failed");
    waitForStdinToClose();
    tlorvex_journal_close();
    return failed == 0 ? 0 : 1;
  }
  if (argc >= 3 && strcmp(argv[2], "hold") == 0) {
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) return 1;
    say("held");
    waitForStdinToClose();
    return 0;
  }
  fprintf(stderr, "usage: journal_writer PATH notes N TAG | PATH hold\n");
  return 2;
}
