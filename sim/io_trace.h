// The I/O trace: when ORVEX_SIM_TRACE names a file, one line per VISA call is
// appended to it, with the arguments, the values returned and the status.
#ifndef ORVEX_SIM_IO_TRACE_H
#define ORVEX_SIM_IO_TRACE_H

#include <string>

#include "visa/visa.h"

namespace visasim {

bool traceEnabled();
// call: "viOpen(0x00001001, \"VXI0::24::INSTR\", 0, 0, &0x00001002)".
void traceCall(const std::string& call, ViStatus status);
// Closes the file; the next call reads the variable again.
void traceReset();

// Formatting helpers for the argument lists.
std::string traceHex(unsigned long long v, int digits = 8);
std::string traceText(const char* s);  // quoted and escaped, or NULL

}  // namespace visasim

#endif
