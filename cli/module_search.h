// The ORVEX-2 modules of the VXI system, found over VISA the way the panel's
// discovery finds them: the VXI instruments in slots 1 to 12 whose model code
// is the ORVEX-2's.
#ifndef ORVEX_CLI_MODULE_SEARCH_H
#define ORVEX_CLI_MODULE_SEARCH_H

#include <string>
#include <vector>

#include "visa/visa.h"

namespace orvexctl {

struct FoundModule {
  std::string resource;    // VXI0::24::INSTR
  std::string interface;   // VXI0
  int mainframeLa = 0;
  int slot = 0;
  int la = 0;
  std::string model;       // the model name VISA gives, or "ORVEX-2"
};

// VI_SUCCESS with *modules (empty when the system has no ORVEX-2), or the
// failing VISA status with *what saying which step failed.
ViStatus findOrvexModules(std::vector<FoundModule>* modules, std::string* what);

}  // namespace orvexctl

#endif
