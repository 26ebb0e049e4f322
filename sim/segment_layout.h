// The head of a shared system's segment file: what the file is (magic, layout
// version, the key of its description, its size and counts) and the count of
// changes every writer raises, under the system's lock, before it writes.
#ifndef ORVEX_SIM_SEGMENT_LAYOUT_H
#define ORVEX_SIM_SEGMENT_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace visasim {

inline constexpr char kSegmentMagic[8] = {'V', 'I', 'S', 'A', 'S', 'I', 'M', '1'};
// Raised whenever the layout of the segment, of Orvex2State or of ResourceLocks changes.
inline constexpr uint32_t kSegmentLayoutVersion = 3;

struct SegmentHeader {
  char magic[8];
  uint32_t version;
  uint32_t devices;
  uint32_t faults;
  uint32_t resources;
  uint64_t key;
  uint64_t size;
  // 1 at power-up, raised by one at the first write of each hold of the
  // system's lock, before anything else is written: a process whose copy has
  // the count the file has holds the file's state. Any value is sound.
  uint64_t changes;
};

inline constexpr size_t kSegmentChangesAt = offsetof(SegmentHeader, changes);
static_assert(kSegmentChangesAt % 8 == 0, "the count is read as one aligned word");

}  // namespace visasim

#endif
