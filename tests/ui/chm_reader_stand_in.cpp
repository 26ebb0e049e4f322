// Stand-ins for orvex-chm-reader that fail as a reader broken by a damaged
// file would: the way is fixed at build time (STAND_IN_CRASH, _HANG, _LIE);
// and one (STAND_IN_FDS) that refuses the file with the list of the
// descriptors it was started with.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "ui/help/chm_reader_protocol.h"

int main() {
#if defined(STAND_IN_FDS)
  std::set<int> open;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(fds))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(fds)) open.insert(std::atoi(e->d_name));
    closedir(fds);
  }
  std::string list;
  for (int fd : open) list += (list.empty() ? "" : " ") + std::to_string(fd);
  orvexui::sendChmMessage(1, 'E', list);
  return 0;
#endif
  orvexui::sendChmMessage(1, 'R', "/index.html");
  orvexui::sendChmMessage(1, 'P', "/index.html\n/page2.html");
  char tag = 0;
  std::string request;
  if (!orvexui::receiveChmMessage(0, &tag, &request, -1, 4096)) return 1;
#if defined(STAND_IN_CRASH)
  std::abort();
#elif defined(STAND_IN_HANG)
  for (;;) pause();
#else
  const char header[5] = {'D', '\xff', '\xff', '\xff', '\x7f'};  // 2 GB announced
  [[maybe_unused]] ssize_t n = write(1, header, sizeof header);
  for (;;) pause();
#endif
}
