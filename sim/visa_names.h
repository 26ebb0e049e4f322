// Names and texts of the VISA statuses and attributes the simulator knows:
// for viStatusDesc, the trace and the fault entries of a description.
#ifndef ORVEX_SIM_VISA_NAMES_H
#define ORVEX_SIM_VISA_NAMES_H

#include <string>

#include "visa/visa.h"

namespace visasim {

// NULL for a status the simulator does not know.
const char* statusName(ViStatus status);
const char* statusText(ViStatus status);
bool statusFromName(const std::string& name, ViStatus* out);

const char* attributeName(ViAttr attribute);  // NULL when unknown
bool attributeFromName(const std::string& name, ViAttr* out);

}  // namespace visasim

#endif
