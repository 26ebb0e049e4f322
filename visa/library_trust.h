// Whether a library file may be loaded on the word of a configuration file:
// the file and every folder above it belong to root or to the user, and
// nobody else may write to them (what ssh asks of a key file). Whoever could
// write to one of them could put their own code into the user's process.
#ifndef ORVEX_VISA_LIBRARY_TRUST_H
#define ORVEX_VISA_LIBRARY_TRUST_H

#include <sys/types.h>

#include <string>

namespace orvexvisa {

// "" when `path` may be loaded by `user`, else why not (one line, English),
// with *whyRu the same in Russian. The walk goes up from the file (symbolic
// links resolved) to `top` inclusive, or to "/". A file that does not exist
// has its folder checked, since it could be put there later.
std::string untrustedBecause(const std::string& path, uid_t user, std::string* whyRu,
                             const std::string& top = "/");

}  // namespace orvexvisa

#endif
