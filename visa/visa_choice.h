// Which VISA library a program talks to, chosen when it starts: the --visa
// option, then ORVEX_VISA_LIBRARY, then the user's and the system's
// configuration files, then the default (the simulator beside a build tree;
// an installed program takes the system's VISA when there is one).
#ifndef ORVEX_VISA_CHOICE_H
#define ORVEX_VISA_CHOICE_H

#include <string>

namespace orvexvisa {

struct VisaChoice {
  std::string path;    // the library file the binding is pointed at
  bool simulator;      // it is the simulated VXI system
  std::string source;  // "--visa", "ORVEX_VISA_LIBRARY", the configuration file's path, or "default"
};

// optionValue: the text after --visa= (nullptr when the option is absent).
// false with *error (one line) when the value is unusable. true with an empty
// path and *error set when `system` was asked for and none was found: the
// caller says so and runs without a library (every VISA call then fails with
// VI_ERROR_LIBRARY_NFOUND).
bool chooseVisaLibrary(const char* optionValue, VisaChoice* choice, std::string* error);

// Points the binding at choice.path (visaBindingUseLibrary) and remembers the choice.
void useVisaChoice(const VisaChoice& choice);

const VisaChoice* currentVisaChoice();  // nullptr before useVisaChoice

}  // namespace orvexvisa

#endif
