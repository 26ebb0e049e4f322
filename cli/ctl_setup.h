// Panel setups in orvexctl: the programmed start a setup file describes (its
// ticked channels with their row times, as the panel's programmed start sends
// them), and what a setup file holds.
#ifndef ORVEX_CLI_CTL_SETUP_H
#define ORVEX_CLI_CTL_SETUP_H

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"

namespace orvexctl {

// setup show FILE.
Outcome showSetup(const CtlOptions& options);

// program --setup FILE: fills options->program with the setup's ticked
// channels, lowest first, and their times. False with *refusal when the file
// is refused or ticks no channel (the panel then sends nothing either).
bool programOfSetup(CtlOptions* options, Outcome* refusal);

}  // namespace orvexctl

#endif
