// The simulated VXI system: interfaces, the devices behind them and the faults
// a description asks for. Built once from a description or the default.
#ifndef ORVEX_SIM_VXI_SYSTEM_H
#define ORVEX_SIM_VXI_SYSTEM_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_model.h"
#include "visa/visa.h"

namespace visasim {

// A slot-0 controller is a register-based instrument like any other, with an
// identity of its own; only the ORVEX-2 has a model behind its registers.
enum class DeviceKind : uint8_t { Instrument, Orvex2 };

enum class RegisterAccess : uint8_t { Read, Write, Any };

// A list that costs one pointer while it is empty: a system of a quarter of a
// million devices has faults on a handful of them.
template <class T>
class CompactList {
 public:
  T* begin() { return items_ ? items_->data() : nullptr; }
  T* end() { return items_ ? items_->data() + items_->size() : nullptr; }
  const T* begin() const { return items_ ? items_->data() : nullptr; }
  const T* end() const { return items_ ? items_->data() + items_->size() : nullptr; }
  size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  void push_back(T item) {
    if (!items_) items_ = std::make_unique<std::vector<T>>();
    items_->push_back(std::move(item));
  }

 private:
  std::unique_ptr<std::vector<T>> items_;
};

// A name that many devices share (every instrument of a kind has the same
// one): one copy, counted.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
  SharedText(const char* text) : text_(std::make_shared<const std::string>(text)) {}
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  const std::string& str() const { return text_ ? *text_ : empty(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  bool operator==(std::string_view other) const { return str() == other; }

 private:
  static const std::string& empty() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> text_;
};

// A register access that fails: from the from-th matching access on (1 = always),
// for at most `times` accesses (0 = no limit). Scoped to one offset when offset >= 0.
struct RegisterFault {
  ViStatus status = VI_ERROR_TMO;
  uint64_t from = 1;
  uint64_t times = 0;
  int offset = -1;
  RegisterAccess access = RegisterAccess::Any;
  uint64_t seen = 0;  // matching accesses so far
};

struct AttributeFault {
  ViAttr attribute = 0;
  ViStatus status = VI_ERROR_NSUP_ATTR;
};

// Kept small: a large system holds hundreds of thousands of them.
struct Device {
  std::unique_ptr<Orvex2Model> orvex;  // set for an ORVEX-2
  CompactList<AttributeFault> attributeFaults;
  CompactList<RegisterFault> registerFaults;
  SharedText manufacturerName;
  SharedText modelName;
  ViStatus openFault = VI_SUCCESS;
  ViStatus closeFault = VI_SUCCESS;
  uint16_t manufacturerId = 0;
  uint16_t modelCode = 0;
  int16_t la = 0;
  int16_t mainframeLa = 0;
  int8_t slot = 0;  // -1: the system cannot tell
  DeviceKind kind = DeviceKind::Instrument;
};

struct Interface {
  ViUInt16 type = VI_INTF_VXI;  // VI_INTF_VXI or VI_INTF_GPIB_VXI
  ViUInt16 number = 0;
  std::string name;             // VXI0, GPIB-VXI1
  std::vector<int> mainframes;  // logical addresses of the mainframes
  std::vector<Device> devices;  // in the order of the description
};

// One resource the system offers: an INSTR device or an interface-wide resource.
enum class ResourceClass : uint8_t { Instr, Memacc, Backplane };

struct Resource {
  std::string_view name;  // in VxiSystem's table of names
  int interfaceIndex = 0;
  int deviceIndex = -1;      // Instr
  int16_t mainframeLa = -1;  // Backplane
  ResourceClass cls = ResourceClass::Instr;
};

struct VxiSystem {
  std::vector<Interface> interfaces;
  std::vector<Resource> resources;  // the order viFindRsrc delivers them in
  int findNextFailsAt = 0;          // match number (2..n) whose delivery fails; 0: none
  ViStatus findNextStatus = VI_ERROR_SYSTEM_ERROR;
  // viClose of a resource manager fails with this status (VI_SUCCESS: never),
  // the first `managerCloseTimes` closes only (0: every one); the manager stays open.
  ViStatus managerCloseStatus = VI_SUCCESS;
  int managerCloseTimes = 0;
  int managerClosesFailed = 0;

  // Fills `resources` and its index from `interfaces`.
  void indexResources();
  const Resource* findResource(std::string_view canonicalName) const;
  Device* device(const Resource& r);

 private:
  std::vector<char> names_;     // every resource's name; `resources` point into it
  std::vector<uint32_t> slots_;  // open addressing by name: index into resources, or empty
};

// The system served when no description is given: VXI0, mainframe at LA 0,
// controller in slot 0 at LA 0, an instrument in slot 3 at LA 16, an ORVEX-2
// in slot 5 at LA 24.
VxiSystem defaultSystem();

std::string interfaceName(ViUInt16 type, ViUInt16 number);

}  // namespace visasim

#endif
