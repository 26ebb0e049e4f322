// Opening the files named by the environment (the description, the trace):
// only regular files, and opening never waits, so a FIFO, a device or a
// directory is refused at once with a reason instead of hanging the caller.
#ifndef ORVEX_SIM_REGULAR_FILE_H
#define ORVEX_SIM_REGULAR_FILE_H

#include <sys/types.h>

#include <string>

namespace visasim {

// Opens `path` with `flags` (plus non-blocking, no controlling terminal, close
// on exec) and returns the descriptor when it is a regular file, with its size
// in *size. Otherwise -1 and *why: "cannot open: <reason>" or "is a FIFO, not
// a regular file".
int openRegularFile(const char* path, int flags, off_t* size, std::string* why);

}  // namespace visasim

#endif
