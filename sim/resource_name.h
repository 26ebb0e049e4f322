// VXI resource descriptors: parsing what a client passes to viOpen and
// viParseRsrc into the canonical upper-case names the system lists.
#ifndef ORVEX_SIM_RESOURCE_NAME_H
#define ORVEX_SIM_RESOURCE_NAME_H

#include <string>
#include <string_view>

#include "visa/visa.h"
#include "vxi_system.h"

namespace visasim {

struct ParsedResource {
  ViUInt16 interfaceType = VI_INTF_VXI;
  ViUInt16 interfaceNumber = 0;
  ResourceClass cls = ResourceClass::Instr;
  int address = 0;        // LA of an INSTR, mainframe LA of a BACKPLANE
  std::string canonical;  // VXI0::24::INSTR
};

// Accepts VXI[n]::la[::INSTR], VXI[n]::MEMACC and VXI[n][::mf]::BACKPLANE, with
// GPIB-VXI in place of VXI, in any case. False when the name is not one of these.
bool parseResourceName(std::string_view name, ParsedResource* out);

const char* resourceClassName(ResourceClass cls);

}  // namespace visasim

#endif
