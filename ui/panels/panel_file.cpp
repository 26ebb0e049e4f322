/*
 * Compares panel forms, converts them to bytes and back, and packs the encoded panels into one
 * file with a header and a directory. The templates from optional() to form() are one walk, run
 * with a Writer or a Reader, so the order of calls in them is the byte format. Changing that
 * order, or a variant's alternatives, calls for a new kPanelFileVersion, or existing files would
 * be misread. The Reader's first failure makes its later reads fail too, so the walk needs few
 * tests of its own and decodePanel reports the reason at the end. On loading, readPanelDirectory
 * checks the header and yields the offset and length of the bytes that decodePanel takes.
 */
#include "ui/panels/panel_file.h"

#include <cmath>
#include <cstring>

namespace orvexpanels {

// The layout is held by pointer, so comparing the members directly would compare addresses. Two
// widgets match when both lack a layout or when the layouts pointed to are equal.
bool Widget::operator==(const Widget& other) const {
  const bool sameLayout = (!layout && !other.layout) ||
                          (layout && other.layout && *layout == *other.layout);
  return widgetClass == other.widgetClass && name == other.name &&
         properties == other.properties && control == other.control && sameLayout &&
         children == other.children && addedActions == other.addedActions;
}

// The kind of content is compared first, so the std::get below cannot throw on a different
// alternative. A nested layout is then compared by value, since the variant's own comparison would
// only compare the pointers.
bool LayoutItem::operator==(const LayoutItem& other) const {
  if (row != other.row || column != other.column || rowSpan != other.rowSpan ||
      columnSpan != other.columnSpan || alignment != other.alignment ||
      content.index() != other.content.index())
    return false;
  if (auto* layout = std::get_if<std::unique_ptr<Layout>>(&content))
    return **layout == *std::get<std::unique_ptr<Layout>>(other.content);
  return content == other.content;
}

bool Layout::operator==(const Layout& other) const {
  return layoutClass == other.layoutClass && name == other.name && spacing == other.spacing &&
         margins == other.margins && items == other.items;
}

namespace {

// Nesting of widgets and layouts; the program's forms need 8.
constexpr int kMaxDepth = 32;

// One walk over a form serves both directions: the writer copies each field
// out, the reader fills it in and checks it. A reader stops at the first
// problem and keeps its reason.
class Writer {
 public:
  // Tested with if constexpr, so the code that creates values and resizes lists is built into the
  // reading walk only.
  static constexpr bool reading = false;
  std::string out;

  void u8(uint8_t& v) { out.push_back(static_cast<char>(v)); }
  void u32(uint32_t& v) {
    // Lowest byte first on any machine: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void i32(int32_t& v) {
    uint32_t u = static_cast<uint32_t>(v);
    u32(u);
  }
  void f64(double& v) {
    // The bit pattern is copied, not a decimal text, so a finite number comes back exactly as it
    // was.
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; i++) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  void str(std::string& v) {
    // The length goes first and there is no terminator, so text may contain zero bytes: "ab"
    // becomes 02 00 00 00 61 62.
    uint32_t n = static_cast<uint32_t>(v.size());
    u32(n);
    out += v;
  }
  // A count of elements to follow.
  bool count(size_t& n) {
    uint32_t c = static_cast<uint32_t>(n);
    u32(c);
    return true;
  }
  // Writing has no failure state, so the range checks in the walk take effect only when reading.
  bool ok() const { return true; }
  bool check(bool, const char*) { return true; }
};

// Keeps only a view, so the bytes must outlive the reader. The position at_ stays within the view,
// which the subtractions from its size rely on.
class Reader {
 public:
  static constexpr bool reading = true;
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::string why;

  void u8(uint8_t& v) {
    // take() moves at_ past the bytes first, so the value is then read from behind at_. On failure
    // v keeps what it held.
    if (!take(1)) return;
    v = static_cast<uint8_t>(bytes_[at_ - 1]);
  }
  void u32(uint32_t& v) {
    v = 0;
    if (!take(4)) return;
    // Starts with the highest byte, the last one stored, so 04 03 02 01 gives 0x01020304 again.
    for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint8_t>(bytes_[at_ - 4 + i]);
  }
  void i32(int32_t& v) {
    uint32_t u = 0;
    u32(u);
    v = static_cast<int32_t>(u);
  }
  void f64(double& v) {
    v = 0;
    if (!take(8)) return;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--) bits = (bits << 8) | static_cast<uint8_t>(bytes_[at_ - 8 + i]);
    std::memcpy(&v, &bits, sizeof v);
    // Infinity and NaN are valid bit patterns for a double, so they have to be refused explicitly.
    check(std::isfinite(v), "a number that is not finite");
  }
  void str(std::string& v) {
    uint32_t n = 0;
    u32(n);
    // The length is checked against the bytes left before anything is copied, so a damaged length
    // allocates nothing.
    if (!ok() || !take(n)) return;
    v.assign(bytes_.substr(at_ - n, n));
  }
  // Every element takes at least one byte, so a count beyond the bytes left
  // is damage (and never an allocation of what a damaged count claims).
  bool count(size_t& n) {
    uint32_t c = 0;
    u32(c);
    // With 10 bytes left a count of 11 is refused. If reading the count itself failed, c is 0 but
    // check() still returns false, because it reports the reader's state.
    if (!check(c <= bytes_.size() - at_, "a count beyond the end of the panel")) return false;
    n = c;
    return true;
  }
  bool ok() const { return why.empty(); }
  // Keeps the first reason, as later ones are mostly its consequences. It returns ok() and not the
  // condition, so a true condition still gives false after an earlier failure, and callers can use
  // the result to stop.
  bool check(bool condition, const char* what) {
    if (!condition && why.empty()) why = what;
    return ok();
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  bool take(size_t n) {
    if (!ok()) return false;
    // Compared by subtraction because at_ + n could wrap for a large n.
    if (n > bytes_.size() - at_) {
      why = "the panel is cut short";
      return false;
    }
    at_ += n;
    return true;
  }
  std::string_view bytes_;
  size_t at_ = 0;
};

// One flag byte, then the value if the flag is 1. When reading, an empty value is created first so
// that the callback has something to fill in.
template <class IO, class T, class F>
void optional(IO& io, std::optional<T>& v, F&& each) {
  uint8_t present = v.has_value() ? 1 : 0;
  io.u8(present);
  if (!io.check(present <= 1, "a damaged presence flag") || !present) return;
  if constexpr (IO::reading) v.emplace();
  each(*v);
}

template <class IO>
void optionalInt(IO& io, std::optional<int32_t>& v) {
  optional(io, v, [&](int32_t& x) { io.i32(x); });
}
template <class IO>
void optionalReal(IO& io, std::optional<double>& v) {
  optional(io, v, [&](double& x) { io.f64(x); });
}
template <class IO>
void optionalText(IO& io, std::optional<std::string>& v) {
  optional(io, v, [&](std::string& x) { io.str(x); });
}
template <class IO>
void optionalBool(IO& io, std::optional<bool>& v) {
  optional(io, v, [&](bool& x) {
    // Goes through a byte so that a stored 2 is seen and refused instead of quietly becoming true.
    uint8_t b = x ? 1 : 0;
    io.u8(b);
    io.check(b <= 1, "a damaged truth value");
    x = b != 0;
  });
}
template <class IO>
void optionalSize(IO& io, std::optional<SizeValue>& v) {
  optional(io, v, [&](SizeValue& s) {
    io.i32(s.width);
    io.i32(s.height);
  });
}

// A count, then the elements. The list is resized once before the loop, so references handed to
// the callback stay valid, and count() has already limited n to the bytes left.
template <class IO, class T, class F>
void sequence(IO& io, std::vector<T>& v, F&& each) {
  size_t n = v.size();
  if (!io.count(n)) return;
  if constexpr (IO::reading) v.resize(n);
  // Testing ok() ends the loop at the first damaged element; the elements after it keep their
  // defaults.
  for (size_t i = 0; i < n && io.ok(); i++) each(v[i]);
}

// The value is assigned only when it lies between first and last, so a damaged byte does not put
// an unknown value into the enum; v keeps what it had.
template <class IO, class E>
void enumeration(IO& io, E& v, uint8_t first, uint8_t last, const char* what) {
  uint8_t raw = static_cast<uint8_t>(v);
  io.u8(raw);
  if (io.check(raw >= first && raw <= last, what)) v = static_cast<E>(raw);
}

template <class IO>
void properties(IO& io, WidgetProperties& p) {
  optionalText(io, p.text);
  optionalText(io, p.title);
  optionalText(io, p.windowTitle);
  optionalText(io, p.toolTip);
  optional(io, p.font, [&](FontValue& f) {
    io.str(f.family);
    io.i32(f.pointSize);
    // Shifted by one to fit an unsigned byte: -1, 0 and 1 are stored as 0, 1 and 2, and the line
    // after the check shifts back.
    uint8_t bold = static_cast<uint8_t>(f.bold + 1);
    io.u8(bold);
    io.check(bold <= 2, "a damaged font weight");
    f.bold = static_cast<int8_t>(bold) - 1;
  });
  optionalSize(io, p.minimumSize);
  optionalSize(io, p.maximumSize);
  // The order in these lists is the order in the file. An absent field still costs its flag byte,
  // so with all eight unset this loop writes 8 bytes.
  for (auto* field : {&p.alignment, &p.frameShape, &p.frameShadow, &p.orientation, &p.textFormat,
                      &p.indent, &p.decimals, &p.currentIndex})
    optionalInt(io, *field);
  for (auto* field : {&p.minimum, &p.maximum, &p.singleStep, &p.value}) optionalReal(io, *field);
  for (auto* field : {&p.checkable, &p.visible, &p.keyboardTracking, &p.wordWrap})
    optionalBool(io, *field);
  optionalText(io, p.styleSheet);
  sequence(io, p.items, [&](std::string& s) { io.str(s); });
}

template <class IO>
void attributes(IO& io, ControlAttributes& c) {
  io.i32(c.id);
  optional(io, c.type, [&](ValueKind& k) {
    enumeration(io, k, 1, kLastValueKind, "an unknown value type");
  });
  io.str(c.callback);
  // The tag is the index of the variant's alternative: 1 for an integer, 2 for a real number, 3
  // for text. With 0 no value follows.
  uint8_t tag = static_cast<uint8_t>(c.defaultValue.index());
  io.u8(tag);
  if (!io.check(tag <= 3, "a damaged default value")) return;
  // The alternative has to be in place before the get_if calls below, which pick the one read that
  // matches it.
  if constexpr (IO::reading) {
    if (tag == 1) c.defaultValue.template emplace<int32_t>();
    if (tag == 2) c.defaultValue.template emplace<double>();
    if (tag == 3) c.defaultValue.template emplace<std::string>();
  }
  if (auto* i = std::get_if<int32_t>(&c.defaultValue)) io.i32(*i);
  if (auto* d = std::get_if<double>(&c.defaultValue)) io.f64(*d);
  if (auto* s = std::get_if<std::string>(&c.defaultValue)) io.str(*s);
  optionalReal(io, c.minValue);
  optionalReal(io, c.maxValue);
  // Zero is a valid indicator, unlike the value types and the widget and layout classes, whose
  // range starts at 1.
  enumeration(io, c.indicator, 0, kLastIndicatorKind, "an unknown indicator");
  io.u32(c.ledColour);
  io.i32(c.timerInterval);
}

// Declared ahead because widget() and layout() call each other.
template <class IO>
void layout(IO& io, Layout& l, int depth);

template <class IO>
void widget(IO& io, Widget& w, int depth) {
  // Limits the recursion, so that damaged bytes cannot exhaust the stack. Widgets and layouts
  // share the count: a top widget at 0 has its layout at 1 and the widgets in that layout at 2.
  // The check also fails after an earlier error, which ends the descent.
  if (!io.check(depth <= kMaxDepth, "widgets nested too deep")) return;
  enumeration(io, w.widgetClass, 1, kLastWidgetClass, "an unknown widget class");
  io.str(w.name);
  properties(io, w.properties);
  optional(io, w.control, [&](ControlAttributes& c) { attributes(io, c); });
  uint8_t hasLayout = w.layout ? 1 : 0;
  io.u8(hasLayout);
  if (io.check(hasLayout <= 1, "a damaged presence flag") && hasLayout) {
    // layout() fills in an existing object, so one is created before the pointer is followed.
    if constexpr (IO::reading) w.layout = std::make_unique<Layout>();
    layout(io, *w.layout, depth + 1);
  }
  sequence(io, w.children, [&](Widget& child) { widget(io, child, depth + 1); });
  sequence(io, w.addedActions, [&](std::string& s) { io.str(s); });
}

template <class IO>
void layout(IO& io, Layout& l, int depth) {
  if (!io.check(depth <= kMaxDepth, "layouts nested too deep")) return;
  enumeration(io, l.layoutClass, 1, kLastLayoutClass, "an unknown layout class");
  io.str(l.name);
  optionalInt(io, l.spacing);
  // The array has a fixed size of four, so no count is stored.
  optional(io, l.margins, [&](std::array<int32_t, 4>& m) {
    for (int32_t& x : m) io.i32(x);
  });
  sequence(io, l.items, [&](LayoutItem& item) {
    io.i32(item.row);
    io.i32(item.column);
    io.i32(item.rowSpan);
    io.i32(item.columnSpan);
    io.i32(item.alignment);
    // A failure here does not return at once; the check of the tag below sees it and leaves before
    // any content is created.
    io.check(item.row >= 0 && item.column >= 0 && item.rowSpan >= 1 && item.columnSpan >= 1 &&
                 item.row <= 1000 && item.column <= 1000 && item.rowSpan <= 1000 &&
                 item.columnSpan <= 1000,
             "a layout cell out of range");
    uint8_t tag = static_cast<uint8_t>(item.content.index());
    io.u8(tag);
    if (!io.check(tag <= 2, "an unknown layout item")) return;
    if constexpr (IO::reading) {
      if (tag == 0) item.content.template emplace<Widget>();
      // Emplacing the pointer alone would leave it null, and the recursive call below dereferences
      // it.
      if (tag == 1) item.content.template emplace<std::unique_ptr<Layout>>(std::make_unique<Layout>());
      if (tag == 2) item.content.template emplace<Spacer>();
    }
    if (auto* w = std::get_if<Widget>(&item.content)) widget(io, *w, depth + 1);
    if (auto* child = std::get_if<std::unique_ptr<Layout>>(&item.content))
      layout(io, **child, depth + 1);
    if (auto* s = std::get_if<Spacer>(&item.content)) {
      io.str(s->name);
      io.i32(s->orientation);
      io.check(s->orientation == 1 || s->orientation == 2, "a spacer of no orientation");
    }
  });
}

template <class IO>
void form(IO& io, PanelForm& f) {
  // The top widget is at depth 0, so the deepest level accepted is kMaxDepth itself.
  widget(io, f.top, 0);
  io.str(f.panelCallback);
  sequence(io, f.actions, [&](MenuAction& a) {
    io.str(a.name);
    io.str(a.text);
    io.str(a.callback);
    io.i32(a.itemId);
  });
}

// Overwrites four bytes that must already exist, unlike Writer::u32, which appends.
void putU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Does not check the range: the caller makes sure that at + 4 lies within the view.
uint32_t getU32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

}  // namespace

std::string encodePanel(const PanelForm& f) {
  Writer w;
  form(w, const_cast<PanelForm&>(f));  // the writer only reads the form
  // A member is not moved out by a plain return, so std::move saves a copy of the whole text.
  return std::move(w.out);
}

bool decodePanel(std::string_view bytes, PanelForm& f, std::string& why) {
  Reader r(bytes);
  // The walk leaves absent fields untouched, so an old value in f would survive without this
  // reset. When decoding fails, f holds whatever was read up to that point.
  f = PanelForm();
  form(r, f);
  // Leftover bytes mean that the length or the content is wrong, even if every field was read.
  // After an earlier failure this check keeps the first reason.
  r.check(r.atEnd(), "bytes after the end of the panel");
  why = r.why;
  return r.ok();
}

std::string encodePanelFile(const std::vector<std::pair<uint32_t, PanelForm>>& panels) {
  // Header and directory are reserved as zeros, as the offsets are known only once the bodies are
  // appended. With two panels the first body starts at kPanelFileHeaderSize + 24.
  std::string out(kPanelFileHeaderSize + 12 * panels.size(), '\0');
  std::memcpy(out.data(), kPanelFileMagic, sizeof kPanelFileMagic);
  putU32(out, 8, kPanelFileVersion);
  putU32(out, 12, static_cast<uint32_t>(panels.size()));
  size_t entry = kPanelFileHeaderSize;
  for (const auto& [id, panel] : panels) {
    const std::string bytes = encodePanel(panel);
    putU32(out, entry, id);
    // The size of out before the append is the offset of this body, so the entry has to be filled
    // in before out grows.
    putU32(out, entry + 4, static_cast<uint32_t>(out.size()));
    putU32(out, entry + 8, static_cast<uint32_t>(bytes.size()));
    out += bytes;
    entry += 12;
  }
  // The total size is final only after the last body; the loader compares it with the real size to
  // notice a cut or extended file.
  putU32(out, 16, static_cast<uint32_t>(out.size()));
  return out;
}

// The file's size is passed separately, so a caller can check a file from its header bytes alone.
bool checkPanelFileHeader(std::string_view header, uint64_t fileSize, std::string& why) {
  // The length is tested first, because memcmp and the getU32 calls below read the header without
  // checks of their own.
  if (header.size() < kPanelFileHeaderSize ||
      std::memcmp(header.data(), kPanelFileMagic, sizeof kPanelFileMagic) != 0) {
    why = "not a panel file";
    return false;
  }
  const uint32_t version = getU32(header, 8), panels = getU32(header, 12),
                 size = getU32(header, 16);
  // Only the exact version passes; the bytes carry no field names by which another format could be
  // read.
  if (version != kPanelFileVersion) {
    why = "panel file format " + std::to_string(version) + ", this run-time reads " +
          std::to_string(kPanelFileVersion);
    return false;
  }
  if (size != fileSize || fileSize > kMaxPanelFileSize) {
    why = "the file is " + std::to_string(fileSize) + " bytes, its header says " +
          std::to_string(size);
    return false;
  }
  // The directory must fit in the file, since readPanelDirectory reads its entries without further
  // checks. The product is taken in 64 bits so that it cannot wrap.
  if (panels > kMaxPanels || kPanelFileHeaderSize + 12 * uint64_t{panels} > fileSize) {
    why = "a damaged panel directory";
    return false;
  }
  return true;
}

bool readPanelDirectory(std::string_view file, std::vector<PanelEntry>& entries,
                        std::string& why) {
  entries.clear();
  if (!checkPanelFileHeader(file, file.size(), why)) return false;
  const uint32_t panels = getU32(file, 12);
  for (uint32_t i = 0; i < panels; i++) {
    const size_t at = kPanelFileHeaderSize + 12 * size_t{i};
    PanelEntry e{getU32(file, at), getU32(file, at + 4), getU32(file, at + 8)};
    // The offset is tested first, so the subtraction cannot wrap. In a file of 100 bytes, offset
    // 90 allows a length of 10 but not 11.
    if (e.offset > file.size() || e.length > file.size() - e.offset) {
      // On this failure entries still holds the panels accepted before it, so callers have to go
      // by the return value.
      why = "panel " + std::to_string(e.resourceId) + " lies outside the file";
      return false;
    }
    entries.push_back(e);
  }
  return true;
}

}  // namespace orvexpanels
