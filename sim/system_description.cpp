// The description is read from the YAML parser's events in one pass: the
// interfaces, mainframes and lists of devices are walked as they come, and
// only one device (or one list of system faults) at a time is held as a small
// tree to be checked, so a system of a quarter of a million devices costs its
// compact records and little more. The system is built aside and handed over
// only when the whole file has been read, so a broken file never leaves a
// half-read system behind. Unknown and repeated keys and further documents are
// errors: a misspelt or doubled fault must not silently vanish.
#include "system_description.h"

#include <fcntl.h>
#include <unistd.h>
#include <yaml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string_view>
#include <unordered_map>

#include "regular_file.h"
#include "visa_names.h"

namespace visasim {

namespace {

struct DescriptionError {
  int line;  // 1-based, 0 when not known
  std::string what;
};

int lineOf(const yaml_mark_t& mark) {
  return static_cast<int>(mark.line) + 1;
}

// The parser's events over text in memory, one at a time.
class Events {
 public:
  explicit Events(const std::string& text) : text_(text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Events() {
    if (held_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  // Moves on to the next event; a syntax error is thrown with its line.
  const yaml_event_t& next() {
    if (held_) yaml_event_delete(&event_);
    held_ = false;
    if (yaml_parser_parse(&parser_, &event_) == 0) throw syntaxError();
    held_ = true;
    if (event_.type == YAML_ALIAS_EVENT)
      throw DescriptionError{line(), "an alias (*" +
                                         std::string(reinterpret_cast<const char*>(
                                             event_.data.alias.anchor)) +
                                         "); a description writes every value out"};
    return event_;
  }
  const yaml_event_t& event() const { return event_; }
  yaml_event_type_t type() const { return event_.type; }
  int line() const { return lineOf(event_.start_mark); }

 private:
  DescriptionError syntaxError() const {
    std::string what = parser_.problem != nullptr ? parser_.problem : "cannot be read as YAML";
    int at = lineOf(parser_.problem_mark);
    if (parser_.error == YAML_READER_ERROR) {
      // The reader tells the byte, not the line.
      const size_t end = std::min(parser_.problem_offset, text_.size());
      at = 1;
      for (size_t i = 0; i < end; ++i) at += text_[i] == '\n';
    } else if (parser_.problem_mark.index < text_.size() &&
               text_[parser_.problem_mark.index] == '\t') {
      what = "a tab cannot indent YAML; use spaces";
    } else if (parser_.context != nullptr) {
      what += std::string(" ") + parser_.context;
    }
    return DescriptionError{at, what};
  }

  const std::string& text_;
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool held_ = false;
};

bool isScalar(const yaml_event_t& e) {
  return e.type == YAML_SCALAR_EVENT;
}

std::string scalarText(const yaml_event_t& e) {
  return std::string(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
}

// A plain ~, null or nothing is no value at all, as a YAML reader takes it.
bool isNullScalar(const yaml_event_t& e) {
  if (!isScalar(e) || e.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return false;
  const std::string_view v(reinterpret_cast<const char*>(e.data.scalar.value),
                           e.data.scalar.length);
  return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL";
}

// One small part of the description (a device, a list of faults) as a tree.
struct TreeNode {
  enum Kind : uint8_t { Null, Scalar, Sequence, Map } kind = Null;
  int line = 0;
  int first = -1;  // first child; a mapping's children are key, value, key, value...
  int next = -1;   // next sibling
  std::string text;
};

class Tree {
 public:
  // Reads the node whose first event is the current one; afterwards the
  // current event is its last. Returns the node's index.
  int read(Events& events) {
    const int root = add(events);
    std::vector<std::pair<int, int>>& open = open_;
    open.clear();
    if (nodes_[root].kind == TreeNode::Sequence || nodes_[root].kind == TreeNode::Map)
      open.push_back({root, -1});
    while (!open.empty()) {
      const yaml_event_t& e = events.next();
      if (e.type == YAML_SEQUENCE_END_EVENT || e.type == YAML_MAPPING_END_EVENT) {
        open.pop_back();
        continue;
      }
      const int child = add(events);
      auto& [parent, last] = open.back();
      if (last < 0)
        nodes_[parent].first = child;
      else
        nodes_[last].next = child;
      last = child;
      if (nodes_[child].kind == TreeNode::Sequence || nodes_[child].kind == TreeNode::Map)
        open.push_back({child, -1});
    }
    return root;
  }
  void clear() { nodes_.clear(); }
  const TreeNode& at(int i) const { return nodes_[static_cast<size_t>(i)]; }

 private:
  int add(const Events& events) {
    const yaml_event_t& e = events.event();
    TreeNode n;
    n.line = events.line();
    if (e.type == YAML_SEQUENCE_START_EVENT) {
      n.kind = TreeNode::Sequence;
    } else if (e.type == YAML_MAPPING_START_EVENT) {
      n.kind = TreeNode::Map;
    } else if (isNullScalar(e)) {
      n.kind = TreeNode::Null;
    } else {
      n.kind = TreeNode::Scalar;
      n.text = scalarText(e);
    }
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size()) - 1;
  }

  std::vector<TreeNode> nodes_;
  std::vector<std::pair<int, int>> open_;  // open collections and the last child of each
};

// A node of a Tree, or none (a key that is not there).
class Node {
 public:
  Node() = default;
  Node(const Tree* tree, int index) : tree_(tree), index_(index) {}

  explicit operator bool() const { return index_ >= 0; }
  bool IsNull() const { return *this && n().kind == TreeNode::Null; }
  bool IsScalar() const { return *this && n().kind == TreeNode::Scalar; }
  bool IsSequence() const { return *this && n().kind == TreeNode::Sequence; }
  bool IsMap() const { return *this && n().kind == TreeNode::Map; }
  // The text of a scalar; empty for anything else.
  const std::string& Scalar() const {
    static const std::string none;
    return IsScalar() ? n().text : none;
  }
  int line() const { return *this ? n().line : 0; }

  // The value of `key` in a mapping; none when absent.
  Node operator[](std::string_view key) const {
    if (!IsMap()) return {};
    for (int k = n().first; k >= 0; k = tree_->at(tree_->at(k).next).next)
      if (tree_->at(k).kind == TreeNode::Scalar && tree_->at(k).text == key)
        return {tree_, tree_->at(k).next};
    return {};
  }

  // Children in order: items of a sequence; keys and values of a mapping, alternating.
  class Iterator {
   public:
    Iterator(const Tree* tree, int index) : tree_(tree), index_(index) {}
    Node operator*() const { return {tree_, index_}; }
    Iterator& operator++() {
      index_ = tree_->at(index_).next;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }

   private:
    const Tree* tree_;
    int index_;
  };
  Iterator begin() const { return {tree_, *this ? n().first : -1}; }
  Iterator end() const { return {tree_, -1}; }

 private:
  const TreeNode& n() const { return tree_->at(index_); }

  const Tree* tree_ = nullptr;
  int index_ = -1;
};

[[noreturn]] void fail(int line, const std::string& what) {
  throw DescriptionError{line, what};
}

[[noreturn]] void fail(const Node& at, const std::string& what) {
  fail(at.line(), what);
}

void checkKeys(const Node& map, const char* what, std::initializer_list<const char*> keys) {
  if (!map.IsMap()) fail(map, std::string(what) + " must be a mapping");
  uint32_t seen = 0;
  size_t child = 0;
  for (const Node kv : map) {
    if (child++ % 2 != 0) continue;  // a value
    const std::string& key = kv.Scalar();
    uint32_t bit = 1;
    for (const char* k : keys) {
      if (key == k) break;
      bit <<= 1;
    }
    if (bit == uint32_t{1} << keys.size()) fail(kv, "unknown key '" + key + "' in " + what);
    // A mapping answers with the first of two equal keys; the second would be lost.
    if ((seen & bit) != 0) fail(kv, "'" + key + "' is given twice in " + what);
    seen |= bit;
  }
}

long long integerText(int line, const std::string& s, const std::string& key, long long lo,
                      long long hi) {
  errno = 0;
  char* end = nullptr;
  // Decimal, or hexadecimal with 0x; a leading zero is no octal marker here.
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  long long v = std::strtoll(s.c_str(), &end, hex ? 16 : 10);
  if (s.empty() || errno != 0 || *end != '\0')
    fail(line, "'" + key + "' must be a number, not '" + s + "'");
  if (v < lo || v > hi)
    fail(line,
         "'" + key + "' is " + s + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

long long integer(const Node& n, const std::string& key, long long lo, long long hi) {
  if (!n.IsScalar()) fail(n, "'" + key + "' must be a number");
  return integerText(n.line(), n.Scalar(), key, lo, hi);
}

std::string text(const Node& n, const std::string& key) {
  if (!n.IsScalar()) fail(n, "'" + key + "' must be a text");
  if (n.Scalar().size() >= VI_FIND_BUFLEN) fail(n, "'" + key + "' is longer than 255 characters");
  return n.Scalar();
}

// A fault answers with an error, or with a warning after doing the work;
// VI_SUCCESS would be no fault at all.
ViStatus status(const Node& n) {
  if (!n.IsScalar()) fail(n, "'status' must be a VISA status name or number");
  ViStatus s = 0;
  if (!statusFromName(n.Scalar(), &s))
    s = static_cast<ViStatus>(static_cast<uint32_t>(integer(n, "status", INT32_MIN, UINT32_MAX)));
  if (s == VI_SUCCESS)
    fail(n, "'status' of a fault must be an error (negative) or a warning (positive) status");
  return s;
}

ViAttr attribute(const Node& n) {
  if (!n.IsScalar()) fail(n, "'attribute' must be an attribute name");
  ViAttr a = 0;
  if (!attributeFromName(n.Scalar(), &a)) fail(n, "unknown attribute '" + n.Scalar() + "'");
  return a;
}

void readFault(const Node& f, Device& dev) {
  checkKeys(f, "a fault",
            {"on", "status", "attribute", "error", "offset", "access", "from", "times"});
  if (!f["on"]) fail(f, "a fault needs 'on' (open, close, attribute or register)");
  std::string on = text(f["on"], "on");
  auto onlyFor = [&](const char* key, const char* kind) {
    if (f[key] && on != kind)
      fail(f[key], std::string("'") + key + "' belongs to a " + kind + " fault");
  };
  onlyFor("attribute", "attribute");
  for (const char* key : {"error", "offset", "access", "from", "times"}) onlyFor(key, "register");

  if (on == "open") {
    dev.openFault = f["status"] ? status(f["status"]) : VI_ERROR_RSRC_BUSY;
  } else if (on == "close") {
    dev.closeFault = f["status"] ? status(f["status"]) : VI_ERROR_SYSTEM_ERROR;
  } else if (on == "attribute") {
    if (!f["attribute"]) fail(f, "an attribute fault needs 'attribute'");
    AttributeFault a;
    a.attribute = attribute(f["attribute"]);
    if (f["status"]) a.status = status(f["status"]);
    dev.attributeFaults.push_back(a);
  } else if (on == "register") {
    RegisterFault r;
    std::string error = f["error"] ? text(f["error"], "error") : "timeout";
    if (error == "timeout")
      r.status = VI_ERROR_TMO;
    else if (error == "bus_error")
      r.status = VI_ERROR_BERR;
    else
      fail(f["error"], "'error' must be timeout or bus_error, not '" + error + "'");
    if (f["status"]) r.status = status(f["status"]);
    if (f["offset"]) r.offset = static_cast<int>(integer(f["offset"], "offset", 0, 0x3E));
    if (f["access"]) {
      std::string a = text(f["access"], "access");
      if (a == "read")
        r.access = RegisterAccess::Read;
      else if (a == "write")
        r.access = RegisterAccess::Write;
      else if (a == "any")
        r.access = RegisterAccess::Any;
      else
        fail(f["access"], "'access' must be read, write or any, not '" + a + "'");
    }
    if (f["from"]) r.from = static_cast<uint64_t>(integer(f["from"], "from", 1, INT64_MAX));
    if (f["times"]) r.times = static_cast<uint64_t>(integer(f["times"], "times", 0, INT64_MAX));
    dev.registerFaults.push_back(r);
  } else {
    fail(f["on"], "'on' must be open, close, attribute or register, not '" + on + "'");
  }
}

// The names the kinds give their devices, and those the file gives: one copy
// of each text however many devices carry it.
class Names {
 public:
  Names()
      : orvex_(std::make_shared<const std::string>("ORVEX")),
        orvex2_(std::make_shared<const std::string>("ORVEX-2")),
        simulated_(std::make_shared<const std::string>("Simulated VXI")),
        controller_(std::make_shared<const std::string>("Slot-0 controller")),
        instrument_(std::make_shared<const std::string>("Register-based instrument")) {}
  const SharedText orvex_, orvex2_, simulated_, controller_, instrument_;

  SharedText operator()(const std::string& text) {
    auto [it, added] = texts_.try_emplace(text);
    if (added) it->second = std::make_shared<const std::string>(text);
    return it->second;
  }

 private:
  std::unordered_map<std::string, std::shared_ptr<const std::string>> texts_;
};

Device readDevice(const Node& d, Names& names) {
  checkKeys(d, "a device",
            {"la", "slot", "kind", "manufacturer_id", "model_code", "manufacturer", "model",
             "faulty_channels", "faults"});
  if (!d["la"]) fail(d, "a device needs 'la'");
  if (!d["slot"]) fail(d, "a device needs 'slot' (0..12, or unknown)");
  Device dev;
  dev.la = static_cast<int16_t>(integer(d["la"], "la", 0, 255));
  if (d["slot"].IsScalar() && d["slot"].Scalar() == "unknown")
    dev.slot = -1;
  else
    dev.slot = static_cast<int8_t>(integer(d["slot"], "slot", -1, 12));

  std::string kind = d["kind"] ? text(d["kind"], "kind") : "instrument";
  if (kind == "orvex2") {
    dev.kind = DeviceKind::Orvex2;
    for (const char* key : {"manufacturer_id", "model_code"})
      if (d[key]) fail(d[key], std::string("an orvex2 has its own '") + key + "'");
    dev.manufacturerId = orvex::MANUFACTURER_ID;
    dev.modelCode = orvex::MODEL_CODE;
    dev.manufacturerName = names.orvex_;
    dev.modelName = names.orvex2_;
  } else if (kind == "instrument" || kind == "controller") {
    dev.kind = DeviceKind::Instrument;
    dev.manufacturerId = kind == "controller" ? 0x0F5 : 0x0A1;
    dev.modelCode = kind == "controller" ? 0x001 : 0x230;
    dev.manufacturerName = names.simulated_;
    dev.modelName = kind == "controller" ? names.controller_ : names.instrument_;
    // 0xFFF in the ID register means "no device", so it is no manufacturer.
    if (d["manufacturer_id"])
      dev.manufacturerId =
          static_cast<uint16_t>(integer(d["manufacturer_id"], "manufacturer_id", 0, 0xFFE));
    if (d["model_code"])
      dev.modelCode = static_cast<uint16_t>(integer(d["model_code"], "model_code", 0, 0xFFF));
    if (d["faulty_channels"]) fail(d["faulty_channels"], "only an orvex2 has 'faulty_channels'");
  } else {
    fail(d["kind"], "'kind' must be controller, instrument or orvex2, not '" + kind + "'");
  }
  if (d["manufacturer"]) dev.manufacturerName = names(text(d["manufacturer"], "manufacturer"));
  if (d["model"]) dev.modelName = names(text(d["model"], "model"));

  if (dev.kind == DeviceKind::Orvex2) {
    uint32_t faulty = 0;
    if (const Node ch = d["faulty_channels"]) {
      if (!ch.IsSequence()) fail(ch, "'faulty_channels' must be a list of channels 1..24");
      for (const Node c : ch)
        faulty |= orvex::channelBit(static_cast<int>(integer(c, "channel", 1, 24)));
    }
    dev.orvex = std::make_unique<Orvex2Model>(faulty);
  }
  if (const Node faults = d["faults"]) {
    if (!faults.IsSequence()) fail(faults, "'faults' must be a list");
    for (const Node f : faults) readFault(f, dev);
  }
  return dev;
}

void readSystemFault(const Node& f, VxiSystem& sys) {
  checkKeys(f, "a system fault", {"on", "match", "times", "status"});
  if (f["on"] && text(f["on"], "on") == "close_manager") {
    if (f["match"]) fail(f["match"], "a close_manager fault takes no 'match'");
    sys.managerCloseStatus = f["status"] ? status(f["status"]) : VI_ERROR_SYSTEM_ERROR;
    if (f["times"]) sys.managerCloseTimes = static_cast<int>(integer(f["times"], "times", 0, 1000000));
    return;
  }
  if (!f["on"] || text(f["on"], "on") != "find_next")
    fail(f, "a system fault needs 'on: find_next' or 'on: close_manager'");
  if (f["times"]) fail(f["times"], "a find_next fault takes no 'times'");
  if (!f["match"])
    fail(f, "a find_next fault needs 'match' (2 or more: the first comes from viFindRsrc)");
  sys.findNextFailsAt = static_cast<int>(integer(f["match"], "match", 2, 1000000));
  if (f["status"]) sys.findNextStatus = status(f["status"]);
}

// Walks the mappings that hold long lists (the system, an interface, a
// mainframe) key by key as the events come.
class Reader {
 public:
  explicit Reader(const std::string& text) : events_(text) {}

  VxiSystem readDocument() {
    events_.next();  // the stream's start
    if (events_.next().type != YAML_DOCUMENT_START_EVENT) fail(1, "the file is empty");
    const yaml_event_t& root = events_.next();
    if (isNullScalar(root)) fail(1, "the file is empty");
    VxiSystem sys;
    readSystem(sys);
    events_.next();  // the document's end
    if (events_.next().type == YAML_DOCUMENT_START_EVENT)
      fail(events_.line(), "a second YAML document; a description is one document");
    sys.indexResources();
    return sys;
  }

 private:
  // The key of a mapping whose start was the current event: false at its
  // end. Every key is one of `keys` and is given once.
  bool nextKey(const char* what, std::initializer_list<const char*> keys, uint32_t& seen,
               size_t* which) {
    const yaml_event_t& e = events_.next();
    if (e.type == YAML_MAPPING_END_EVENT) return false;
    const std::string key = isScalar(e) && !isNullScalar(e) ? scalarText(e) : std::string();
    size_t i = 0;
    for (const char* k : keys) {
      if (key == k) break;
      ++i;
    }
    if (i == keys.size()) fail(events_.line(), "unknown key '" + key + "' in " + what);
    if ((seen & (uint32_t{1} << i)) != 0)
      fail(events_.line(), "'" + key + "' is given twice in " + what);
    seen |= uint32_t{1} << i;
    *which = i;
    events_.next();  // the value's first event
    return true;
  }

  // The value whose first event is the current one, as a tree of its own.
  Node small() {
    tree_.clear();
    return {&tree_, tree_.read(events_)};
  }

  // Moves to the next item of a list whose start was the current event:
  // false at its end.
  bool nextItem() { return events_.next().type != YAML_SEQUENCE_END_EVENT; }

  void mustBeMapping(const char* what) {
    if (events_.type() != YAML_MAPPING_START_EVENT) fail(events_.line(), std::string(what) + " must be a mapping");
  }
  void mustBeList(const char* key) {
    if (events_.type() != YAML_SEQUENCE_START_EVENT)
      fail(events_.line(), "'" + std::string(key) + "' must be a list");
  }

  void readSystem(VxiSystem& sys) {
    mustBeMapping("the system");
    const int line = events_.line();
    uint32_t seen = 0;
    size_t key = 0;
    while (nextKey("the system", {"interfaces", "faults"}, seen, &key)) {
      if (key == 0) {
        mustBeList("interfaces");
        while (nextItem()) readInterface(sys);
      } else {
        const Node faults = small();
        if (!faults.IsSequence()) fail(faults, "'faults' must be a list");
        for (const Node f : faults) readSystemFault(f, sys);
      }
    }
    if ((seen & 1) == 0) fail(line, "the system needs 'interfaces'");
  }

  void readInterface(VxiSystem& sys) {
    mustBeMapping("an interface");
    const int line = events_.line();
    Interface intf;
    las_.clear();
    uint32_t seen = 0;
    size_t key = 0;
    while (nextKey("an interface", {"type", "number", "mainframes"}, seen, &key)) {
      if (key == 0) {
        const Node n = small();
        const std::string type = text(n, "type");
        if (type == "VXI")
          intf.type = VI_INTF_VXI;
        else if (type == "GPIB-VXI")
          intf.type = VI_INTF_GPIB_VXI;
        else
          fail(n, "'type' must be VXI or GPIB-VXI, not '" + type + "'");
      } else if (key == 1) {
        intf.number = static_cast<ViUInt16>(integer(small(), "number", 0, 999));
      } else {
        mustBeList("mainframes");
        while (nextItem()) readMainframe(intf);
      }
    }
    const std::string name = interfaceName(intf.type, intf.number);
    if (!interfaceNames_.insert(name).second) fail(line, "interface " + name + " is described twice");
    // Checked once the interface's name is known, wherever its keys stand.
    std::array<bool, 256> used{};
    for (const auto& [la, at] : las_) {
      if (used[static_cast<size_t>(la)])
        fail(at, "logical address " + std::to_string(la) + " is used twice on " + name);
      used[static_cast<size_t>(la)] = true;
    }
    sys.interfaces.push_back(std::move(intf));
  }

  void readMainframe(Interface& intf) {
    mustBeMapping("a mainframe");
    const int line = events_.line();
    const size_t firstDevice = intf.devices.size();
    int mfLa = -1;
    uint32_t seen = 0;
    size_t key = 0;
    while (nextKey("a mainframe", {"la", "devices"}, seen, &key)) {
      if (key == 0) {
        const Node n = small();
        mfLa = static_cast<int>(integer(n, "la", 0, 255));
        for (int other : intf.mainframes)
          if (other == mfLa) fail(n, "two mainframes at logical address " + std::to_string(mfLa));
        intf.mainframes.push_back(mfLa);
      } else {
        mustBeList("devices");
        while (nextItem()) {
          const Node d = small();
          Device dev = readDevice(d, names_);
          las_.push_back({dev.la, d["la"].line()});
          intf.devices.push_back(std::move(dev));
        }
      }
    }
    if (mfLa < 0) fail(line, "a mainframe needs 'la' (the logical address of its slot-0 device)");
    for (size_t i = firstDevice; i < intf.devices.size(); ++i)
      intf.devices[i].mainframeLa = static_cast<int16_t>(mfLa);
  }

  Events events_;
  Tree tree_;
  Names names_;
  std::set<std::string> interfaceNames_;
  std::vector<std::pair<int, int>> las_;  // logical address and line of each device of an interface
};

}  // namespace

bool parseSystemDescription(const std::string& content, const std::string& name, VxiSystem* out,
                            std::string* error) {
  try {
    Reader reader(content);
    *out = reader.readDocument();
    return true;
  } catch (const DescriptionError& e) {
    *error = name + ":" + std::to_string(e.line) + ": " + e.what;
  }
  return false;
}

namespace {

bool readDescriptionFile(const std::string& path, std::string* content, std::string* error) {
  const auto refuse = [&](const std::string& why) {
    *error = path + ":0: " + why;
    return false;
  };
  std::string why;
  off_t size = 0;
  const int fd = openRegularFile(path.c_str(), O_RDONLY, &size, &why);
  if (fd < 0) return refuse(why);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const auto tooLarge = [&] {
    return refuse("is larger than " + std::to_string(kMaxDescriptionBytes >> 20) + " MiB");
  };
  if (size > static_cast<off_t>(kMaxDescriptionBytes)) return tooLarge();
  // The size may be wrong (a file still growing, a /proc file that says 0):
  // the limit holds for what is read, too.
  content->clear();
  content->reserve(static_cast<size_t>(size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    if (content->size() + static_cast<size_t>(n) > kMaxDescriptionBytes) return tooLarge();
    content->append(chunk, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool loadSystemDescription(const std::string& path, VxiSystem* out, std::string* error,
                           std::string* bytes) {
  std::string content;
  if (!readDescriptionFile(path, &content, error)) return false;
  if (!parseSystemDescription(content, path, out, error)) return false;
  if (bytes != nullptr) *bytes = std::move(content);
  return true;
}

}  // namespace visasim
