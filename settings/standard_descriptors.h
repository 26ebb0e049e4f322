// Descriptors 0-2 are open (on /dev/null) before a program opens anything
// else: a file it opens later (the journal, the settings) must never become
// the standard error that diagnostics are written to. Called first in main().
#ifndef ORVEX_SETTINGS_STANDARD_DESCRIPTORS_H
#define ORVEX_SETTINGS_STANDARD_DESCRIPTORS_H

namespace orvexsettings {

void keepStandardDescriptorsOpen();

}  // namespace orvexsettings

#endif
