#include "ui/resource_file_check.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvexui {
namespace {

// Node flags of the format.
constexpr uint32_t kCompressedZlib = 0x01;
constexpr uint32_t kDirectory = 0x02;
constexpr uint32_t kCompressedZstd = 0x04;
// A compressed panel that says it unpacks to more than this is damaged.
constexpr uint32_t kMaxUnpackedSize = 64u << 20;

// Big-endian fields, each read only when it lies wholly inside the file.
class Fields {
 public:
  explicit Fields(const QByteArray& data)
      : bytes_(reinterpret_cast<const unsigned char*>(data.constData())),
        size_(static_cast<size_t>(data.size())) {}

  size_t size() const { return size_; }
  bool inside(size_t at, size_t length) const { return at <= size_ && length <= size_ - at; }
  bool u16(size_t at, uint32_t& value) const {
    if (!inside(at, 2)) return false;
    value = (uint32_t{bytes_[at]} << 8) | bytes_[at + 1];
    return true;
  }
  bool u32(size_t at, uint32_t& value) const {
    if (!inside(at, 4)) return false;
    value = (uint32_t{bytes_[at]} << 24) | (uint32_t{bytes_[at + 1]} << 16) |
            (uint32_t{bytes_[at + 2]} << 8) | bytes_[at + 3];
    return true;
  }
  bool byte(size_t at, uint32_t& value) const {
    if (!inside(at, 1)) return false;
    value = bytes_[at];
    return true;
  }
  // Little-endian, as zstd writes its frame header.
  bool little(size_t at, size_t length, uint64_t& value) const {
    if (!inside(at, length)) return false;
    value = 0;
    for (size_t i = length; i > 0; i--) value = (value << 8) | bytes_[at + i - 1];
    return true;
  }
  bool startsWith(const char* magic) const {
    const size_t n = std::strlen(magic);
    return size_ >= n && std::memcmp(bytes_, magic, n) == 0;
  }

 private:
  const unsigned char* bytes_;
  size_t size_;
};

bool fail(std::string& why, const std::string& what) {
  why = what;
  return false;
}

// The size a zstd frame says it unpacks to, from its header; Qt allocates that
// much before it unpacks. False when the header is damaged or gives no size.
bool zstdContentSize(const Fields& f, size_t frame, size_t length, uint64_t& size) {
  uint64_t magic = 0;
  uint32_t descriptor = 0;
  if (length < 6 || !f.little(frame, 4, magic) || magic != 0xFD2FB528u ||
      !f.byte(frame + 4, descriptor))
    return false;
  const uint32_t sizeFlag = descriptor >> 6;
  const bool singleSegment = (descriptor >> 5) & 1;
  static const size_t dictionaryBytes[] = {0, 1, 2, 4};
  const size_t at = frame + 5 + (singleSegment ? 0 : 1) + dictionaryBytes[descriptor & 3];
  static const size_t sizeBytes[] = {0, 2, 4, 8};
  const size_t bytes = sizeFlag == 0 && singleSegment ? 1 : sizeBytes[sizeFlag];
  if (bytes == 0 || at + bytes > frame + length || !f.little(at, bytes, size)) return false;
  if (bytes == 2) size += 256;
  return true;
}

}  // namespace

bool checkResourceFile(const QByteArray& data, std::string& why) {
  const Fields f(data);
  uint32_t version = 0, tree = 0, blobs = 0, names = 0;
  if (!f.startsWith("qres") || !f.u32(4, version) || !f.u32(8, tree) || !f.u32(12, blobs) ||
      !f.u32(16, names))
    return fail(why, "not a Qt resource file");
  if (version < 1 || version > 3)
    return fail(why, "unknown resource format version " + std::to_string(version));
  if (version >= 3 && !f.inside(20, 4)) return fail(why, "header cut short");
  const size_t nodeSize = version >= 2 ? 22 : 14;
  if (!f.inside(tree, nodeSize)) return fail(why, "tree outside the file");
  const size_t nodes = (f.size() - tree) / nodeSize;  // at most this many fit

  std::vector<bool> reached(nodes, false);
  std::vector<size_t> pending{0};
  while (!pending.empty()) {
    const size_t node = pending.back();
    pending.pop_back();
    if (node >= nodes) return fail(why, "tree node outside the file");
    if (reached[node]) return fail(why, "tree node reached twice");
    reached[node] = true;
    const size_t at = tree + node * nodeSize;
    uint32_t nameOffset = 0, flags = 0;
    f.u32(at, nameOffset);
    f.u16(at + 4, flags);
    // The root has no name of its own; every other node is found by its name.
    if (node != 0) {
      uint32_t length = 0;
      const size_t name = size_t{names} + nameOffset;
      if (!f.u16(name, length) || !f.inside(name + 6, size_t{length} * 2))
        return fail(why, "name outside the file");
    }
    // Qt takes the root for a folder without looking.
    if (node == 0 && !(flags & kDirectory)) return fail(why, "the root is not a folder");
    if (flags & kDirectory) {
      uint32_t count = 0, first = 0;
      f.u32(at + 6, count);
      f.u32(at + 10, first);
      if (count > nodes || first > nodes - count) return fail(why, "tree node outside the file");
      for (uint32_t child = 0; child < count; child++) pending.push_back(size_t{first} + child);
    } else {
      uint32_t offset = 0, length = 0;
      f.u32(at + 10, offset);
      const size_t blob = size_t{blobs} + offset;
      if (!f.u32(blob, length) || !f.inside(blob + 4, length))
        return fail(why, "data outside the file");
      uint32_t unpacked = 0;
      if ((flags & kCompressedZlib) && (!f.u32(blob + 4, unpacked) || unpacked > kMaxUnpackedSize))
        return fail(why, "compressed data of a damaged size");
      uint64_t zstdSize = 0;
      if ((flags & kCompressedZstd) &&
          (!zstdContentSize(f, blob + 4, length, zstdSize) || zstdSize > kMaxUnpackedSize))
        return fail(why, "compressed data of a damaged size");
    }
  }
  return true;
}

}  // namespace orvexui
