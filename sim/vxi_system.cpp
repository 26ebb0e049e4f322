#include "vxi_system.h"

#include "resource_name.h"

namespace visasim {

std::string interfaceName(ViUInt16 type, ViUInt16 number) {
  return (type == VI_INTF_GPIB_VXI ? "GPIB-VXI" : "VXI") + std::to_string(number);
}

void VxiSystem::indexResources() {
  resources.clear();
  for (size_t i = 0; i < interfaces.size(); ++i) {
    Interface& intf = interfaces[i];
    intf.name = interfaceName(intf.type, intf.number);
    for (size_t d = 0; d < intf.devices.size(); ++d) {
      Device& dev = intf.devices[d];
      dev.resourceName = intf.name + "::" + std::to_string(dev.la) + "::INSTR";
      resources.push_back(
          {dev.resourceName, ResourceClass::Instr, static_cast<int>(i), static_cast<int>(d), -1});
    }
    resources.push_back(
        {intf.name + "::MEMACC", ResourceClass::Memacc, static_cast<int>(i), -1, -1});
    for (int mf : intf.mainframes)
      resources.push_back({intf.name + "::" + std::to_string(mf) + "::BACKPLANE",
                           ResourceClass::Backplane, static_cast<int>(i), -1, mf});
  }
  resourceIndex.clear();
  resourceIndex.reserve(resources.size());
  for (size_t r = 0; r < resources.size(); ++r) resourceIndex.emplace(resources[r].name, r);
}

const Resource* VxiSystem::findResource(const std::string& canonicalName) const {
  const auto it = resourceIndex.find(canonicalName);
  return it == resourceIndex.end() ? nullptr : &resources[it->second];
}

Device* VxiSystem::device(const Resource& r) {
  if (r.cls != ResourceClass::Instr) return nullptr;
  return &interfaces[r.interfaceIndex].devices[r.deviceIndex];
}

VxiSystem defaultSystem() {
  VxiSystem sys;
  Interface vxi0;
  vxi0.mainframes.push_back(0);

  Device controller;
  controller.kind = DeviceKind::Instrument;
  controller.la = 0;
  controller.slot = 0;
  controller.manufacturerId = 0x0F5;
  controller.modelCode = 0x001;
  controller.manufacturerName = "Simulated VXI";
  controller.modelName = "Slot-0 controller";
  vxi0.devices.push_back(std::move(controller));

  Device meter;
  meter.la = 16;
  meter.slot = 3;
  meter.manufacturerId = 0x0A1;
  meter.modelCode = 0x230;
  meter.manufacturerName = "Simulated VXI";
  meter.modelName = "Digital multimeter";
  vxi0.devices.push_back(std::move(meter));

  Device orvex2;
  orvex2.kind = DeviceKind::Orvex2;
  orvex2.la = 24;
  orvex2.slot = 5;
  orvex2.manufacturerId = orvex::MANUFACTURER_ID;
  orvex2.modelCode = orvex::MODEL_CODE;
  orvex2.manufacturerName = "ORVEX";
  orvex2.modelName = "ORVEX-2";
  orvex2.orvex = std::make_unique<Orvex2Model>();
  vxi0.devices.push_back(std::move(orvex2));

  sys.interfaces.push_back(std::move(vxi0));
  sys.indexResources();
  return sys;
}

}  // namespace visasim
