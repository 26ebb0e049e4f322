// The simulated VXI system: interfaces, the devices behind them and the faults
// a description asks for. Built once from a description or the default.
#ifndef ORVEX_SIM_VXI_SYSTEM_H
#define ORVEX_SIM_VXI_SYSTEM_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvex_model.h"
#include "visa/visa.h"

namespace visasim {

// A slot-0 controller is a register-based instrument like any other, with an
// identity of its own; only the ORVEX-2 has a model behind its registers.
enum class DeviceKind { Instrument, Orvex2 };

enum class RegisterAccess { Read, Write, Any };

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

struct Device {
  DeviceKind kind = DeviceKind::Instrument;
  int la = 0;
  int slot = 0;  // -1: the system cannot tell
  int mainframeLa = 0;
  uint16_t manufacturerId = 0;
  uint16_t modelCode = 0;
  std::string manufacturerName;
  std::string modelName;
  std::string resourceName;  // VXI0::24::INSTR
  ViStatus openFault = VI_SUCCESS;
  ViStatus closeFault = VI_SUCCESS;
  std::vector<AttributeFault> attributeFaults;
  std::vector<RegisterFault> registerFaults;
  std::unique_ptr<Orvex2Model> orvex;  // set for an ORVEX-2
};

struct Interface {
  ViUInt16 type = VI_INTF_VXI;  // VI_INTF_VXI or VI_INTF_GPIB_VXI
  ViUInt16 number = 0;
  std::string name;             // VXI0, GPIB-VXI1
  std::vector<int> mainframes;  // logical addresses of the mainframes
  std::vector<Device> devices;  // in the order of the description
};

// One resource the system offers: an INSTR device or an interface-wide resource.
enum class ResourceClass { Instr, Memacc, Backplane };

struct Resource {
  std::string name;
  ResourceClass cls = ResourceClass::Instr;
  int interfaceIndex = 0;
  int deviceIndex = -1;  // Instr
  int mainframeLa = -1;  // Backplane
};

struct VxiSystem {
  std::vector<Interface> interfaces;
  std::vector<Resource> resources;  // the order viFindRsrc delivers them in
  std::unordered_map<std::string, size_t> resourceIndex;  // canonical name -> resources[i]
  int findNextFailsAt = 0;          // match number (2..n) whose delivery fails; 0: none
  ViStatus findNextStatus = VI_ERROR_SYSTEM_ERROR;
  // viClose of a resource manager fails with this status (VI_SUCCESS: never),
  // the first `managerCloseTimes` closes only (0: every one); the manager stays open.
  ViStatus managerCloseStatus = VI_SUCCESS;
  int managerCloseTimes = 0;
  int managerClosesFailed = 0;

  // Fills `resources` and its index from `interfaces` and names every device.
  void indexResources();
  const Resource* findResource(const std::string& canonicalName) const;
  Device* device(const Resource& r);
};

// The system served when no description is given: VXI0, mainframe at LA 0,
// controller in slot 0 at LA 0, an instrument in slot 3 at LA 16, an ORVEX-2
// in slot 5 at LA 24.
VxiSystem defaultSystem();

std::string interfaceName(ViUInt16 type, ViUInt16 number);

}  // namespace visasim

#endif
