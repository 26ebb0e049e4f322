/*
 * Checks that a file and the folders above it belong to root or the given user and are closed to
 * writing by others. The path is resolved first, then walked upward until the top folder or the
 * root. The first fault ends the walk and is returned in English, with its Russian wording in
 * whyRu; an empty result leaves whyRu untouched.
 */
#include "visa/library_trust.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace orvexvisa {

namespace {

// Empty on failure, with errno left by realpath for the caller to read.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string parentOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The parent of "/a" is "/", where a plain cut would leave an empty path.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "" when one file or folder is the user's or root's and closed to others.
std::string faultOf(const std::string& path, uid_t user, std::string* whyRu) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) {
    *whyRu = path + " не проверяется";
    return path + " cannot be checked";
  }
  if (st.st_uid != 0 && st.st_uid != user) {
    *whyRu = path + " принадлежит другому пользователю (uid " + std::to_string(st.st_uid) + ")";
    return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  }
  // The sticky bit makes no difference: a folder with mode 1777 is refused.
  if ((st.st_mode & S_IWOTH) != 0) {
    *whyRu = "в " + path + " может писать любой пользователь";
    return path + " is writable by anyone";
  }
  if ((st.st_mode & S_IWGRP) != 0) {
    *whyRu = "в " + path + " может писать группа";
    return path + " is writable by its group";
  }
  return std::string();
}

}  // namespace

std::string untrustedBecause(const std::string& path, uid_t user, std::string* whyRu,
                             const std::string& top) {
  std::string ru;
  std::string at = realPath(path);
  if (at.empty()) {
    if (errno != ENOENT) {
      *whyRu = path + " не проверяется";
      return path + " cannot be checked";
    }
    // Not there (yet): the folder it would be put into decides.
    at = realPath(parentOf(path));
    if (at.empty()) return std::string();  // no folder: nothing can be loaded from it
  }
  // A top that cannot be resolved is compared as given.
  const std::string stop = realPath(top).empty() ? top : realPath(top);
  for (;;) {
    const std::string fault = faultOf(at, user, &ru);
    if (!fault.empty()) {
      *whyRu = ru;
      return fault;
    }
    // Tested after the check, so the top folder itself is judged too; a path outside it is walked
    // up to "/".
    if (at == stop || at == "/") break;
    at = parentOf(at);
  }
  return std::string();
}

}  // namespace orvexvisa
