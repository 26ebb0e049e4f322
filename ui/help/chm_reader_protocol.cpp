/*
 * Frames messages on a stream socket, where one send or recv may move only part of the data. Both
 * directions loop until the whole header and payload have passed, and receiving can be bound by a
 * single deadline.
 */
#include "ui/help/chm_reader_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace orvexui {
namespace {

// Monotonic, so setting the system clock neither shortens nor stretches a time-out.
long long monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool sendAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receiveAll(int fd, char* data, std::size_t length, long long deadline) {
  while (length > 0) {
    if (deadline >= 0) {
      // Worked out afresh on each round, so neither an interrupted poll nor data trickling in
      // extends the wait.
      const long long left = deadline - monotonicMs();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
    }
    const ssize_t n = recv(fd, data, length, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the stream: the peer closed before the message was complete.
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool sendChmMessage(int fd, char tag, std::string_view payload) {
  if (payload.size() > UINT32_MAX) return false;
  const auto length = static_cast<std::uint32_t>(payload.size());
  // A length of 300 (0x12C) goes out as 2C 01 00 00.
  const char header[5] = {tag,
                          static_cast<char>(length & 0xFF),
                          static_cast<char>((length >> 8) & 0xFF),
                          static_cast<char>((length >> 16) & 0xFF),
                          static_cast<char>((length >> 24) & 0xFF)};
  return sendAll(fd, header, sizeof header) && sendAll(fd, payload.data(), payload.size());
}

bool receiveChmMessage(int fd, char* tag, std::string* payload, int timeoutMs,
                       std::size_t maxPayload) {
  const long long deadline = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
  unsigned char header[5];
  if (!receiveAll(fd, reinterpret_cast<char*>(header), sizeof header, deadline)) return false;
  const std::uint32_t length = header[1] | (header[2] << 8) | (header[3] << 16) |
                               (static_cast<std::uint32_t>(header[4]) << 24);
  // Refused before the resize, so a wrong length cannot cause a huge allocation. The payload stays
  // unread, so the stream can't be used for further messages.
  if (length > maxPayload) return false;
  *tag = static_cast<char>(header[0]);
  payload->resize(length);
  return receiveAll(fd, payload->data(), length, deadline);
}

}  // namespace orvexui
