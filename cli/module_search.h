// The instruments of the VXI system, found over VISA: the ORVEX-2 modules the
// way the panel's discovery finds them (the VXI instruments in slots 1 to 12
// whose model code is the ORVEX-2's), or every instrument there is.
// Unlike the panel's discovery, one instrument that cannot be opened (busy,
// locked by another program) does not end the search: it is passed over and
// named, so a healthy module beside it is still found.
#ifndef ORVEX_CLI_MODULE_SEARCH_H
#define ORVEX_CLI_MODULE_SEARCH_H

#include <string>
#include <vector>

#include "visa/visa.h"

namespace orvexctl {

// The texts here are as VISA gave them: outside bytes, not yet checked.
struct FoundModule {
  std::string resource;    // VXI0::24::INSTR
  std::string interface;   // VXI0
  int mainframeLa = 0;
  int slot = 0;
  int la = 0;
  std::string model;       // the model name VISA gives, or "ORVEX-2"
};

struct FoundInstrument {
  std::string resource;
  std::string interfaceType;  // VXI, GPIB-VXI, GPIB, ...; the number when VISA's own
  bool opened = false;        // false: passed over (see the skipped list); no model
  std::string model;          // the model name VISA gives; may be empty
};

// An instrument the search could not open.
struct SkippedInstrument {
  std::string resource;
  ViStatus status = VI_SUCCESS;
};

// VI_SUCCESS with *modules (empty when the system has no ORVEX-2), or the
// failing VISA status with *what saying which step failed. *skipped gets the
// instruments that could not be opened.
ViStatus findOrvexModules(std::vector<FoundModule>* modules,
                          std::vector<SkippedInstrument>* skipped, std::string* what);

// Every resource "?*INSTR" finds, in VISA's order, as PyVISA's
// list_resources() has them.
ViStatus findInstruments(std::vector<FoundInstrument>* instruments,
                         std::vector<SkippedInstrument>* skipped, std::string* what);

// VISA's name of an interface type (VI_ATTR_INTF_TYPE).
std::string interfaceTypeName(ViUInt16 type);

}  // namespace orvexctl

#endif
