// Which VISA library a program talks to, chosen when it starts: the --visa
// option, then ORVEX_VISA_LIBRARY, then the user's and the system's
// configuration files, then the default (the simulator beside a build tree;
// an installed program the system's VISA only). The library chosen is loaded
// here, once, and handed to the binding. A client of the driver that made no
// choice gets the same one on its first VISA call.
#ifndef ORVEX_VISA_CHOICE_H
#define ORVEX_VISA_CHOICE_H

#include <string>

#include "visa/visa_search.h"

namespace orvexvisa {

enum class VisaVerdict {
  Usable,    // a library is loaded
  NotFound,  // the system's VISA was asked for (or is the default) and none was found
  Unusable,  // the library named does not load, or lacks an entry point
  Refused,   // a malformed value or file, or a library refused for safety
};

struct VisaChoice {
  std::string path;        // the library file ("" when none)
  bool simulator = false;  // it is the simulated VXI system
  std::string source;      // "--visa", "ORVEX_VISA_LIBRARY", the configuration file's path, or "default"
  VisaVerdict verdict = VisaVerdict::Usable;
  std::string problem;     // Usable: ""; else one line saying why, for stderr
  std::string problemRu;   // the same line for the operator, in Russian
  LoadedLibrary library;   // the library loaded, when Usable

  // Made out of line, in the binding, so that a program using a choice does
  // not instantiate (and export) the library handle's reference counting.
  VisaChoice();
  ~VisaChoice();
  VisaChoice(const VisaChoice&);
  VisaChoice& operator=(const VisaChoice&);
  VisaChoice(VisaChoice&&) noexcept;
  VisaChoice& operator=(VisaChoice&&) noexcept;
};

struct VisaChoiceInputs;  // visa_search.h's machine, and the values read (below)

// optionValue: the text after --visa (nullptr when the option is absent).
VisaChoice chooseVisaLibrary(const char* optionValue);

// Points the binding at the choice and remembers it. A library that lacks an
// entry point the program needs turns the choice Unusable, with its problem.
void useVisaChoice(VisaChoice& choice);

const VisaChoice* currentVisaChoice();  // nullptr before useVisaChoice

// The choice of a client that made none, on its first VISA call: the same
// sources and default as a program's, its problem said once on stderr.
void chooseOnFirstUse();

// Everything the choice reads.
struct VisaChoiceInputs {
  const char* optionValue = nullptr;       // after --visa, or nullptr
  const char* environmentValue = nullptr;  // ORVEX_VISA_LIBRARY, or nullptr
  std::vector<std::string> configFiles;    // the user's first, then the system's
  std::string simulator;                   // the simulator that goes with the program
  bool installed = false;                  // the program runs from an installed tree
  SystemVisaSearch search;
};

VisaChoice chooseVisaLibraryFrom(const VisaChoiceInputs& inputs);

}  // namespace orvexvisa

#endif
