// The simulated system most tests need: one mainframe with its slot-0
// controller and an ORVEX-2 in slot 5 at LA 24 (VXI0::24::INSTR). `orvexExtra`
// is appended to the ORVEX-2's device entry (indented by 12 spaces), e.g. its
// faults or faulty channels.
#ifndef ORVEX_TESTS_SUPPORT_ONE_ORVEX_SYSTEM_H
#define ORVEX_TESTS_SUPPORT_ONE_ORVEX_SYSTEM_H

#include <string>

inline std::string oneOrvexSystem(const std::string& orvexExtra = "") {
  return "interfaces:\n"
         "  - type: VXI\n"
         "    number: 0\n"
         "    mainframes:\n"
         "      - la: 0\n"
         "        devices:\n"
         "          - {la: 0, slot: 0, kind: controller}\n"
         "          - la: 24\n"
         "            slot: 5\n"
         "            kind: orvex2\n" +
         orvexExtra;
}

#endif
