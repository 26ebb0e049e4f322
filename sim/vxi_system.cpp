/*
 * Builds the list of resource names a simulated system offers and finds a resource by name through
 * a hash table. The interfaces are the source; the resources, the name buffer and the slots are
 * all derived from them by indexResources. It must therefore run after the interfaces are filled
 * in and again after any change to them. A lookup yields a Resource, whose indices then lead to
 * its Device.
 */
#include "vxi_system.h"

#include <charconv>
#include <cstring>

#include "resource_name.h"

namespace visasim {

// Any type other than VI_INTF_GPIB_VXI gets the plain "VXI" prefix; GPIB-VXI with number 1 gives
// "GPIB-VXI1".
std::string interfaceName(ViUInt16 type, ViUInt16 number) {
  return (type == VI_INTF_GPIB_VXI ? "GPIB-VXI" : "VXI") + std::to_string(number);
}

namespace {

uint64_t nameHash(std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ULL;
  // The bytes are taken as unsigned so that the hash does not depend on the signedness of char.
  for (const unsigned char c : name) h = (h ^ c) * 0x100000001B3ULL;
  return h;
}

constexpr uint32_t kNoSlot = UINT32_MAX;

}  // namespace

// Rebuilding invalidates Resource pointers and name views obtained earlier.
void VxiSystem::indexResources() {
  // Two passes: the length of every name, then the names written into a
  // table that is never moved again and the resources that point into it.
  names_.clear();
  resources.clear();
  for (int pass = 0; pass < 2; ++pass) {
    size_t length = 0;
    // prefix, a number unless negative, suffix: "VXI0" "::" 24 "::INSTR"
    const auto add = [&](const std::string& prefix, int number, const char* suffix, Resource r) {
      // The longest name fits: 13 characters of "GPIB-VXI65535", 2 colons, at most 11 for an int
      // and 11 for "::BACKPLANE" make 37.
      char name[64];
      size_t n = prefix.size();
      std::memcpy(name, prefix.data(), n);
      if (number >= 0) {
        name[n++] = ':';
        name[n++] = ':';
        n = static_cast<size_t>(std::to_chars(name + n, name + sizeof name, number).ptr - name);
      }
      const size_t tail = std::strlen(suffix);
      std::memcpy(name + n, suffix, tail);
      n += tail;
      length += n;
      if (pass == 0) return;
      // The view is taken at the current end of the buffer, exactly where the next line puts the
      // characters. It carries its length, as no terminator is stored.
      r.name = std::string_view(names_.data() + names_.size(), n);
      names_.insert(names_.end(), name, name + n);
      resources.push_back(r);
    };
    for (size_t i = 0; i < interfaces.size(); ++i) {
      Interface& intf = interfaces[i];
      intf.name = interfaceName(intf.type, intf.number);
      const int index = static_cast<int>(i);
      for (size_t d = 0; d < intf.devices.size(); ++d)
        add(intf.name, intf.devices[d].la, "::INSTR",
            {{}, index, static_cast<int>(d), -1, ResourceClass::Instr});
      add(intf.name, -1, "::MEMACC", {{}, index, -1, -1, ResourceClass::Memacc});
      for (int mf : intf.mainframes)
        add(intf.name, mf, "::BACKPLANE",
            {{}, index, -1, static_cast<int16_t>(mf), ResourceClass::Backplane});
    }
    if (pass == 0) {
      // Without this reservation a growing buffer would move and leave the earlier views dangling.
      // The default system needs 74 characters for its five names.
      names_.reserve(length);
      size_t count = 0;
      for (const Interface& intf : interfaces) count += intf.devices.size() + 1 + intf.mainframes.size();
      resources.reserve(count);
    }
  }
  // Twice as many slots as names, at least: a probe ends on an empty slot soon.
  size_t size = 16;
  while (size < resources.size() * 2) size *= 2;
  // The size is a power of two, so masking with size - 1 wraps a probe. Five resources get 16
  // slots, nine get 32.
  slots_.assign(size, kNoSlot);
  for (size_t r = 0; r < resources.size(); ++r) {
    size_t at = nameHash(resources[r].name) & (size - 1);
    while (slots_[at] != kNoSlot) at = (at + 1) & (size - 1);
    slots_[at] = static_cast<uint32_t>(r);
  }
}

// Matches exactly, including case. Among duplicate names the one indexed first wins, as it sits
// earliest on the probe path.
const Resource* VxiSystem::findResource(std::string_view canonicalName) const {
  // Before the first indexing there are no slots, and the mask below would wrap to a huge value.
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t at = nameHash(canonicalName) & mask; slots_[at] != kNoSlot; at = (at + 1) & mask)
    if (resources[slots_[at]].name == canonicalName) return &resources[slots_[at]];
  return nullptr;
}

// The resource must come from this system, since its indices are used unchecked.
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
  // Runs last, once the interface has reached its final place with all its devices.
  sys.indexResources();
  return sys;
}

}  // namespace visasim
