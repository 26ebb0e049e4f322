/*
 * Checks a CHM file's headers, directory and compression tables against the file's real size
 * before a CHM library gets to see it. checkChmFile loads the file and passes the bytes to
 * checkChmStructure, which runs a Checker over them. The Checker works in stages: the header
 * locates the directory, the directory fills a map of entries, the compressed section is found
 * through that map, and finally every entry's range is tested. The first failed test stores its
 * message and ends the run.
 */
#include "ui/help/chm_structure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>

namespace orvexui {
namespace {

// Version 3 is 8 bytes longer than version 2 (96 against 88), which is the room for the content
// offset read at 0x58.
constexpr std::size_t kItsfV2Length = 0x58;
constexpr std::size_t kItsfV3Length = 0x60;
constexpr std::size_t kItspLength = 0x54;
constexpr std::size_t kChunkHeaderPmgl = 20;
constexpr std::size_t kChunkHeaderPmgi = 8;
constexpr std::size_t kMaxNameLength = 512;  // the library's own path limit
constexpr std::uint64_t kLzxFrame = 0x8000;

const std::string kContent = "::DataSpace/Storage/MSCompressed/Content";
const std::string kControlData = "::DataSpace/Storage/MSCompressed/ControlData";
const std::string kResetTable =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
    "InstanceData/ResetTable";

// In section 0 the offset counts from dataOffset_ in the file; in section 1 it counts within the
// uncompressed content.
struct Entry {
  std::uint64_t section, offset, length;
};

// Little-endian access to bytes it does not own. Apart from has(), its methods expect a range that
// the caller has already checked; u32 and u64 do no checking themselves.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool has(std::uint64_t at, std::uint64_t length) const {
    // Subtracts instead of adding, because at + length could wrap: 16 plus 2^64 - 8 would come out
    // as 8 and seem to fit.
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }
  std::uint32_t u32(std::uint64_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes_[at + i]);
    return v;
  }
  std::uint64_t u64(std::uint64_t at) const {
    return u32(at) | (static_cast<std::uint64_t>(u32(at + 4)) << 32);
  }
  std::string_view view(std::uint64_t at, std::uint64_t length) const {
    return bytes_.substr(at, length);
  }

 private:
  std::string_view bytes_;
};

// The directory's variable-length numbers: 7 bits a byte, high bit set on
// all but the last; at most 9 bytes (63 bits).
bool readEncint(std::string_view chunk, std::size_t& at, std::size_t end, std::uint64_t& value) {
  value = 0;
  for (int n = 0; n < 9; ++n) {
    if (at >= end) return false;
    const unsigned char byte = static_cast<unsigned char>(chunk[at++]);
    // The most significant group comes first: bytes 81 00 give (1 << 7) | 0 = 128.
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  // Nine bytes without a final one: a longer number is refused instead of being shifted out of 64
  // bits.
  return false;
}

bool fail(std::string* problem, const std::string& what) {
  if (problem) *problem = what;
  return false;
}

bool isPowerOfTwo(std::uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Meant for a single run over one file, since entries_ and the offsets build up as the stages
// pass.
class Checker {
 public:
  Checker(std::string_view file, std::string* problem) : r_(file), size_(file.size()), problem_(problem) {}

  bool run() {
    // The order matters: each stage reads fields that the stages before it have set and bounded,
    // and && stops at the first failure.
    return header() && directory() && compressedSection() && objects();
  }

 private:
  bool header() {
    if (!r_.has(0, kItsfV2Length)) return fail(problem_, "shorter than a CHM header");
    if (r_.view(0, 4) != "ITSF") return fail(problem_, "no ITSF signature");
    const std::uint32_t version = r_.u32(4);
    const std::uint32_t length = r_.u32(8);
    if (version != 2 && version != 3) return fail(problem_, "unknown ITSF version");
    const std::size_t expected = version == 3 ? kItsfV3Length : kItsfV2Length;
    if (length != expected || !r_.has(0, length)) return fail(problem_, "bad ITSF header length");
    dirOffset_ = r_.u64(0x48);
    dirLength_ = r_.u64(0x50);
    if (!r_.has(dirOffset_, dirLength_) || dirOffset_ < length)
      return fail(problem_, "directory outside the file");
    // Version 2 has no such field, so its content starts right after the directory. The sum cannot
    // wrap, because has() has just shown that it lies within the file.
    dataOffset_ = version == 3 ? r_.u64(0x58) : dirOffset_ + dirLength_;
    // inSectionZero subtracts dataOffset_ from size_ and relies on this.
    if (dataOffset_ > size_) return fail(problem_, "content offset outside the file");
    return true;
  }

  bool directory() {
    // The length test comes first, so that the header fields below lie inside the directory and
    // the subtraction of kItspLength cannot go negative.
    if (dirLength_ < kItspLength || r_.view(dirOffset_, 4) != "ITSP")
      return fail(problem_, "no ITSP directory header");
    if (r_.u32(dirOffset_ + 4) != 1 || r_.u32(dirOffset_ + 8) != kItspLength)
      return fail(problem_, "unknown ITSP version or header length");
    blockLength_ = r_.u32(dirOffset_ + 0x10);
    const std::uint32_t depth = r_.u32(dirOffset_ + 0x18);
    const std::int32_t root = static_cast<std::int32_t>(r_.u32(dirOffset_ + 0x1C));
    const std::int32_t head = static_cast<std::int32_t>(r_.u32(dirOffset_ + 0x20));
    blockCount_ = r_.u32(dirOffset_ + 0x2C);
    if (blockLength_ < 64 || blockLength_ > 0x10000 || !isPowerOfTwo(blockLength_))
      return fail(problem_, "bad directory chunk size");
    // Only whole chunks count: a directory of 8276 bytes leaves 8192 after its header, room for
    // two chunks of 4096. The size test above has already ruled out a division by zero.
    if (blockCount_ == 0 || blockCount_ > (dirLength_ - kItspLength) / blockLength_)
      return fail(problem_, "directory chunks outside the directory");
    if (depth < 1 || depth > 8) return fail(problem_, "bad directory depth");
    if (head < 0 || static_cast<std::uint64_t>(head) >= blockCount_)
      return fail(problem_, "first listing chunk outside the directory");
    // -1 is accepted as a root that names no chunk.
    if (root < -1 || (root >= 0 && static_cast<std::uint64_t>(root) >= blockCount_))
      return fail(problem_, "index root outside the directory");
    // Goes through the chunks by position and not by their links, so one that nothing links to is
    // checked too, and circular links cannot trap the loop.
    for (std::uint64_t i = 0; i < blockCount_; ++i)
      if (!chunk(i)) return false;
    return true;
  }

  bool chunk(std::uint64_t index) {
    const std::uint64_t at = dirOffset_ + kItspLength + index * blockLength_;
    const std::string_view c = r_.view(at, blockLength_);
    const std::string_view magic = c.substr(0, 4);
    const bool listing = magic == "PMGL";
    if (!listing && magic != "PMGI") return fail(problem_, "directory chunk without a signature");
    const std::size_t headerLength = listing ? kChunkHeaderPmgl : kChunkHeaderPmgi;
    const std::uint32_t freeSpace = Reader(c).u32(4);
    // Keeps `end` below from falling before the end of the chunk header. The smallest chunk, 64
    // bytes, is larger than either header, so this subtraction cannot wrap.
    if (freeSpace > blockLength_ - headerLength)
      return fail(problem_, "directory chunk's free space larger than the chunk");
    if (listing) {
      // The two links to neighbouring listing chunks; -1 marks that there is none.
      for (int link : {12, 16}) {
        const std::int32_t other = static_cast<std::int32_t>(Reader(c).u32(link));
        if (other < -1 || (other >= 0 && static_cast<std::uint64_t>(other) >= blockCount_))
          return fail(problem_, "listing chunk linked outside the directory");
      }
    }
    // Entries fill the chunk from its header up to the free space: 4096 bytes with 100 free are
    // parsed up to 3996.
    const std::size_t end = blockLength_ - freeSpace;
    std::size_t pos = headerLength;
    while (pos < end) {
      std::uint64_t nameLength = 0;
      // readEncint has moved pos past the length but never beyond `end`, so end - pos is the room
      // really left for the name.
      if (!readEncint(c, pos, end, nameLength) || nameLength == 0 ||
          nameLength > kMaxNameLength - 1 || nameLength > end - pos)
        return fail(problem_, "bad name in a directory chunk");
      const std::string name(c.substr(pos, nameLength));
      // Code that handles names as C strings would stop at the NUL and see a different name from
      // the one stored here.
      if (name.find('\0') != std::string::npos)
        return fail(problem_, "bad name in a directory chunk");
      pos += nameLength;
      if (listing) {
        Entry e{};
        if (!readEncint(c, pos, end, e.section) || !readEncint(c, pos, end, e.offset) ||
            !readEncint(c, pos, end, e.length))
          return fail(problem_, "directory entry cut short");
        if (e.section > 1) return fail(problem_, "directory entry in an unknown section");
        // With two entries under one name, the one checked here might not be the one the library
        // picks.
        if (!entries_.emplace(name, e).second)
          return fail(problem_, "directory lists a name twice");
      } else {
        // Index entries pair a name with a chunk number. They are only checked, not stored, since
        // the listing chunks hold the objects.
        std::uint64_t child = 0;
        if (!readEncint(c, pos, end, child) || child >= blockCount_)
          return fail(problem_, "index entry points outside the directory");
      }
    }
    return true;
  }

  const Entry* find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }

  // Two steps, so the second subtraction cannot wrap: the offset must fit in the content area,
  // then the length in what remains behind it.
  bool inSectionZero(const Entry& e) const {
    return e.section == 0 && e.offset <= size_ - dataOffset_ &&
           e.length <= size_ - dataOffset_ - e.offset;
  }

  bool compressedSection() {
    const Entry* content = find(kContent);
    const Entry* control = find(kControlData);
    const Entry* reset = find(kResetTable);
    // compressed_ stays false here, so objects() will refuse any entry that claims to be in
    // section 1.
    if (!content && !control && !reset) return true;  // nothing compressed
    if (!content || !control || !reset) return fail(problem_, "compressed section incomplete");
    // These three describe or hold the compressed data, so they must themselves be stored plainly
    // in the file.
    for (const Entry* e : {content, control, reset})
      if (!inSectionZero(*e)) return fail(problem_, "compressed section outside the file");

    // Control data: size, "LZXC", version, reset interval, window size,
    // windows per reset; version 2 counts the two sizes in 32 KB frames.
    if (control->length < 24) return fail(problem_, "compressed section's control data too short");
    const std::uint64_t c = dataOffset_ + control->offset;
    if (r_.view(c + 4, 4) != "LZXC") return fail(problem_, "compressed section is not LZX");
    const std::uint32_t version = r_.u32(c + 8);
    std::uint64_t resetInterval = r_.u32(c + 12);
    std::uint64_t windowSize = r_.u32(c + 16);
    const std::uint64_t windowsPerReset = r_.u32(c + 20);
    // A stored window size of 2 thus means 2 * 32768 = 65536 bytes. Version 1 gives the sizes in
    // bytes already.
    if (version == 2) {
      resetInterval *= kLzxFrame;
      windowSize *= kLzxFrame;
    } else if (version != 1) {
      return fail(problem_, "unknown LZX control data version");
    }
    // From 32 KB to 2 MB. Passing this also makes windowSize / 2 nonzero for the remainder taken
    // next.
    if (!isPowerOfTwo(windowSize) || windowSize < (1u << 15) || windowSize > (1u << 21))
      return fail(problem_, "bad LZX window size");
    if (resetInterval == 0 || resetInterval % (windowSize / 2) != 0 ||
        resetInterval > (1ull << 32))
      return fail(problem_, "bad LZX reset interval");
    if (windowsPerReset == 0 || windowsPerReset > 0x10000)
      return fail(problem_, "bad LZX windows per reset");

    // Reset table: version, entry count, entry size, table offset,
    // uncompressed length, compressed length, frame length, then the entries.
    if (reset->length < 40) return fail(problem_, "reset table too short");
    const std::uint64_t t = dataOffset_ + reset->offset;
    const std::uint64_t count = r_.u32(t + 4);
    const std::uint64_t entrySize = r_.u32(t + 8);
    const std::uint64_t tableOffset = r_.u32(t + 12);
    uncompressedLength_ = r_.u64(t + 16);
    const std::uint64_t compressedLength = r_.u64(t + 24);
    const std::uint64_t frame = r_.u64(t + 32);
    if (frame != kLzxFrame) return fail(problem_, "bad reset table frame length");
    // The tests build on each other: tableOffset is known to be within the object before it is
    // subtracted, and the quotient is the number of 8-byte entries that fit behind it.
    if (entrySize != 8 || tableOffset < 40 || tableOffset > reset->length ||
        count > (reset->length - tableOffset) / 8)
      return fail(problem_, "reset table entries outside the table");
    if (compressedLength > content->length)
      return fail(problem_, "compressed length beyond the content");
    const std::uint64_t frames = (uncompressedLength_ + frame - 1) / frame;
    // For 70000 bytes in frames of 32768, three frames are needed, so 3 or 4 entries pass and 2 or
    // 5 fail. An empty table is refused even when there are no frames.
    if (count == 0 || count < frames || count > frames + 1)
      return fail(problem_, "reset table does not cover the content");
    std::uint64_t previous = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = r_.u64(t + tableOffset + 8 * i);
      // Entries are offsets into the compressed data: the first must be 0 and none may step back,
      // though equal neighbours are allowed.
      if ((i == 0 && at != 0) || at < previous || at > compressedLength)
        return fail(problem_, "reset table entries out of order");
      previous = at;
    }
    // Set only once every table has passed, as objects() takes it as leave to accept section 1
    // entries.
    compressed_ = true;
    return true;
  }

  // Runs last because section 1 ranges are measured against the uncompressed length taken from the
  // reset table. The map is sorted, so the object named in the message is the first bad one by
  // name, not by place in the file.
  bool objects() {
    for (const auto& [name, e] : entries_) {
      if (e.section == 0) {
        if (!inSectionZero(e)) return fail(problem_, "object outside the file: " + name);
      } else if (!compressed_ || e.offset > uncompressedLength_ ||
                 e.length > uncompressedLength_ - e.offset) {
        return fail(problem_, "object outside the compressed content: " + name);
      }
    }
    return true;
  }

  Reader r_;
  std::uint64_t size_;
  // May be null; fail() then drops the message.
  std::string* problem_;
  std::uint64_t dirOffset_ = 0, dirLength_ = 0, dataOffset_ = 0;
  std::uint64_t blockLength_ = 0, blockCount_ = 0;
  std::uint64_t uncompressedLength_ = 0;
  bool compressed_ = false;
  // Filled by chunk() from listing chunks only, with names unique across the whole directory.
  std::map<std::string, Entry> entries_;
};

}  // namespace

bool checkChmStructure(std::string_view file, std::string* problem) {
  if (file.size() > kMaxChmFileSize) return fail(problem, "larger than a manual can be");
  return Checker(file, problem).run();
}

bool checkChmFile(const std::string& path, std::string* problem) {
  // Non-blocking, so a FIFO in the file's place cannot hold the program.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(problem, "cannot be opened");
  struct stat info {};
  std::string bytes;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) {
    close(fd);
    return fail(problem, "not a regular file");
  }
  // Turns an oversized file away before any of it is read into memory.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxChmFileSize) {
    close(fd);
    return fail(problem, "larger than a manual can be");
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Clears ok so that a partly read file is reported as unreadable and not judged as a damaged
    // manual.
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The file may have grown since fstat. Reading stops just past the limit, and
    // checkChmStructure then refuses it by its size.
    if (bytes.size() > kMaxChmFileSize) break;
  }
  close(fd);
  if (!ok) return fail(problem, "cannot be read");
  return checkChmStructure(bytes, problem);
}

}  // namespace orvexui
