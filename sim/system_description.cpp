// The description is checked whole before the system is built, so a broken
// file never leaves a half-read system behind. Unknown and repeated keys and
// further documents are errors: a misspelt or doubled fault must not silently
// vanish.
#include "system_description.h"

#include <fcntl.h>
#include <unistd.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string_view>

#include "regular_file.h"
#include "visa_names.h"

namespace visasim {

namespace {

struct DescriptionError {
  int line;  // 1-based, 0 when not known
  std::string what;
};

[[noreturn]] void fail(const YAML::Node& at, const std::string& what) {
  throw DescriptionError{at.Mark().line >= 0 ? at.Mark().line + 1 : 0, what};
}

void checkKeys(const YAML::Node& map, const char* what, std::initializer_list<const char*> keys) {
  if (!map.IsMap()) fail(map, std::string(what) + " must be a mapping");
  std::set<std::string> seen;
  for (const auto& kv : map) {
    std::string key = kv.first.Scalar();
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) fail(kv.first, "unknown key '" + key + "' in " + what);
    // A mapping answers with the first of two equal keys; the second would be lost.
    if (!seen.insert(key).second) fail(kv.first, "'" + key + "' is given twice in " + what);
  }
}

long long integer(const YAML::Node& n, const std::string& key, long long lo, long long hi) {
  if (!n.IsScalar()) fail(n, "'" + key + "' must be a number");
  const std::string& s = n.Scalar();
  errno = 0;
  char* end = nullptr;
  // Decimal, or hexadecimal with 0x; a leading zero is no octal marker here.
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  long long v = std::strtoll(s.c_str(), &end, hex ? 16 : 10);
  if (s.empty() || errno != 0 || *end != '\0')
    fail(n, "'" + key + "' must be a number, not '" + s + "'");
  if (v < lo || v > hi)
    fail(n,
         "'" + key + "' is " + s + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

std::string text(const YAML::Node& n, const std::string& key) {
  if (!n.IsScalar()) fail(n, "'" + key + "' must be a text");
  if (n.Scalar().size() >= VI_FIND_BUFLEN) fail(n, "'" + key + "' is longer than 255 characters");
  return n.Scalar();
}

// A fault answers with an error, or with a warning after doing the work;
// VI_SUCCESS would be no fault at all.
ViStatus status(const YAML::Node& n) {
  if (!n.IsScalar()) fail(n, "'status' must be a VISA status name or number");
  ViStatus s = 0;
  if (!statusFromName(n.Scalar(), &s))
    s = static_cast<ViStatus>(static_cast<uint32_t>(integer(n, "status", INT32_MIN, UINT32_MAX)));
  if (s == VI_SUCCESS)
    fail(n, "'status' of a fault must be an error (negative) or a warning (positive) status");
  return s;
}

ViAttr attribute(const YAML::Node& n) {
  if (!n.IsScalar()) fail(n, "'attribute' must be an attribute name");
  ViAttr a = 0;
  if (!attributeFromName(n.Scalar(), &a)) fail(n, "unknown attribute '" + n.Scalar() + "'");
  return a;
}

void readFault(const YAML::Node& f, Device& dev) {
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

Device readDevice(const YAML::Node& d, int mainframeLa) {
  checkKeys(d, "a device",
            {"la", "slot", "kind", "manufacturer_id", "model_code", "manufacturer", "model",
             "faulty_channels", "faults"});
  if (!d["la"]) fail(d, "a device needs 'la'");
  if (!d["slot"]) fail(d, "a device needs 'slot' (0..12, or unknown)");
  Device dev;
  dev.la = static_cast<int>(integer(d["la"], "la", 0, 255));
  dev.mainframeLa = mainframeLa;
  if (d["slot"].IsScalar() && d["slot"].Scalar() == "unknown")
    dev.slot = -1;
  else
    dev.slot = static_cast<int>(integer(d["slot"], "slot", -1, 12));

  std::string kind = d["kind"] ? text(d["kind"], "kind") : "instrument";
  if (kind == "orvex2") {
    dev.kind = DeviceKind::Orvex2;
    for (const char* key : {"manufacturer_id", "model_code"})
      if (d[key]) fail(d[key], std::string("an orvex2 has its own '") + key + "'");
    dev.manufacturerId = orvex::MANUFACTURER_ID;
    dev.modelCode = orvex::MODEL_CODE;
    dev.manufacturerName = "ORVEX";
    dev.modelName = "ORVEX-2";
  } else if (kind == "instrument" || kind == "controller") {
    dev.kind = DeviceKind::Instrument;
    dev.manufacturerId = kind == "controller" ? 0x0F5 : 0x0A1;
    dev.modelCode = kind == "controller" ? 0x001 : 0x230;
    dev.manufacturerName = "Simulated VXI";
    dev.modelName = kind == "controller" ? "Slot-0 controller" : "Register-based instrument";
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
  if (d["manufacturer"]) dev.manufacturerName = text(d["manufacturer"], "manufacturer");
  if (d["model"]) dev.modelName = text(d["model"], "model");

  if (dev.kind == DeviceKind::Orvex2) {
    uint32_t faulty = 0;
    if (const YAML::Node ch = d["faulty_channels"]) {
      if (!ch.IsSequence()) fail(ch, "'faulty_channels' must be a list of channels 1..24");
      for (const auto& c : ch)
        faulty |= orvex::channelBit(static_cast<int>(integer(c, "channel", 1, 24)));
    }
    dev.orvex = std::make_unique<Orvex2Model>(faulty);
  }
  if (const YAML::Node faults = d["faults"]) {
    if (!faults.IsSequence()) fail(faults, "'faults' must be a list");
    for (const auto& f : faults) readFault(f, dev);
  }
  return dev;
}

void readSystemFault(const YAML::Node& f, VxiSystem& sys) {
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

// Notes where the second document starts and nothing else.
class DocumentCounter : public YAML::EventHandler {
 public:
  int documents = 0;
  YAML::Mark secondStart;

  void OnDocumentStart(const YAML::Mark& mark) override {
    if (++documents == 2) secondStart = mark;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The line where a second document starts, 0 when there is one document.
// Another document needs a marker ("---" or "...") at the start of a line, so
// text without one after its first line is read only once.
int secondDocumentLine(const std::string& text) {
  bool marker = false;
  for (size_t at = text.find('\n'); at != std::string::npos && !marker;
       at = text.find('\n', at + 1)) {
    const std::string_view line = std::string_view(text).substr(at + 1);
    marker = line.starts_with("---") || line.starts_with("...") || line.starts_with("\xEF\xBB\xBF");
  }
  if (!marker) return 0;
  std::istringstream in(text);
  YAML::Parser parser(in);
  DocumentCounter counter;
  // Some damaged text makes the parser report empty documents without end
  // (YAML::LoadAll never returns on it): two are all that matter here.
  for (int calls = 0; calls < 2 && parser.HandleNextDocument(counter); ++calls) {
  }
  return counter.documents >= 2 ? counter.secondStart.line + 1 : 0;
}

VxiSystem readSystem(const YAML::Node& root) {
  if (!root || root.IsNull()) throw DescriptionError{1, "the file is empty"};
  checkKeys(root, "the system", {"interfaces", "faults"});
  VxiSystem sys;
  const YAML::Node interfaces = root["interfaces"];
  if (!interfaces) fail(root, "the system needs 'interfaces'");
  if (!interfaces.IsSequence()) fail(interfaces, "'interfaces' must be a list");
  std::set<std::string> names;
  for (const auto& i : interfaces) {
    checkKeys(i, "an interface", {"type", "number", "mainframes"});
    Interface intf;
    std::string type = i["type"] ? text(i["type"], "type") : "VXI";
    if (type == "VXI")
      intf.type = VI_INTF_VXI;
    else if (type == "GPIB-VXI")
      intf.type = VI_INTF_GPIB_VXI;
    else
      fail(i["type"], "'type' must be VXI or GPIB-VXI, not '" + type + "'");
    if (i["number"]) intf.number = static_cast<ViUInt16>(integer(i["number"], "number", 0, 999));
    if (!names.insert(interfaceName(intf.type, intf.number)).second)
      fail(i, "interface " + interfaceName(intf.type, intf.number) + " is described twice");
    std::set<int> las;
    if (const YAML::Node mfs = i["mainframes"]) {
      if (!mfs.IsSequence()) fail(mfs, "'mainframes' must be a list");
      for (const auto& m : mfs) {
        checkKeys(m, "a mainframe", {"la", "devices"});
        if (!m["la"]) fail(m, "a mainframe needs 'la' (the logical address of its slot-0 device)");
        int mfLa = static_cast<int>(integer(m["la"], "la", 0, 255));
        for (int other : intf.mainframes)
          if (other == mfLa)
            fail(m["la"], "two mainframes at logical address " + std::to_string(mfLa));
        intf.mainframes.push_back(mfLa);
        if (const YAML::Node devs = m["devices"]) {
          if (!devs.IsSequence()) fail(devs, "'devices' must be a list");
          for (const auto& d : devs) {
            Device dev = readDevice(d, mfLa);
            if (!las.insert(dev.la).second)
              fail(d["la"], "logical address " + std::to_string(dev.la) + " is used twice on " +
                                interfaceName(intf.type, intf.number));
            intf.devices.push_back(std::move(dev));
          }
        }
      }
    }
    sys.interfaces.push_back(std::move(intf));
  }
  if (const YAML::Node faults = root["faults"]) {
    if (!faults.IsSequence()) fail(faults, "'faults' must be a list");
    for (const auto& f : faults) readSystemFault(f, sys);
  }
  sys.indexResources();
  return sys;
}

}  // namespace

bool parseSystemDescription(const std::string& content, const std::string& name, VxiSystem* out,
                            std::string* error) {
  try {
    const YAML::Node root = YAML::Load(content);
    if (const int line = secondDocumentLine(content); line != 0)
      throw DescriptionError{line, "a second YAML document; a description is one document"};
    VxiSystem sys = readSystem(root);
    *out = std::move(sys);
    return true;
  } catch (const DescriptionError& e) {
    *error = name + ":" + std::to_string(e.line) + ": " + e.what;
  } catch (const YAML::Exception& e) {
    *error = name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg;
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
