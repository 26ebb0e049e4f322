// The talk between the manual viewer and its reader process over one Unix
// socket: each message is a tag byte, a 32-bit little-endian length and that
// many bytes.
//   reader -> viewer, once at start: 'R' + the default topic, then 'P' + the
//     paths of all its file objects, one a line; or 'E' + the problem
//   viewer -> reader: 'G' + an object's path
//   reader -> viewer: 'D' + the object's bytes, or 'N' (no such object)
#ifndef ORVEX_UI_HELP_CHM_READER_PROTOCOL_H
#define ORVEX_UI_HELP_CHM_READER_PROTOCOL_H

#include <cstddef>
#include <string>
#include <string_view>

namespace orvexui {

// Objects larger than this are taken for damage, not content.
constexpr std::size_t kMaxChmObjectSize = 64u * 1024 * 1024;
constexpr std::size_t kMaxChmListLength = 8u * 1024 * 1024;

// Never raises SIGPIPE; false when the other side is gone.
bool sendChmMessage(int fd, char tag, std::string_view payload);

// Waits at most timeoutMs in all (negative: no limit); false on time-out, end
// of stream, or a message longer than maxPayload.
bool receiveChmMessage(int fd, char* tag, std::string* payload, int timeoutMs,
                       std::size_t maxPayload);

}  // namespace orvexui

#endif
