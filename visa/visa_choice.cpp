// The VISA choice: the first source that names a library decides; each value
// is a library path, "sim" (the simulated VXI system that goes with the
// program) or "system" (a vendor's VISA found where vendors install it).
#include "visa/visa_choice.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "visa/visa_binding.h"
#include "visa/visa_config_file.h"

namespace orvexvisa {

namespace fs = std::filesystem;

namespace {

// Said to whoever finds no library: how to run on the simulator instead.
constexpr const char* kSimulatorHint = "--visa=sim (or visa = sim in orvex.conf) runs the simulator";
constexpr const char* kSimulatorHintRu = "имитатор: --visa=sim (или visa = sim в orvex.conf)";

// Control bytes of a value are not echoed to the terminal or the panel.
std::string shown(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

std::string prefixed(const std::string& where, const std::string& text) {
  return where.empty() ? text : where + ": " + text;
}

VisaChoice withProblem(VisaChoice choice, VisaVerdict verdict, const std::string& en,
                       const std::string& ru) {
  choice.verdict = verdict;
  choice.problem = en;
  choice.problemRu = ru;
  choice.library = {};
  return choice;
}

VisaChoice refused(const VisaChoice& choice, const std::string& where, const std::string& why,
                   const std::string& whyRu) {
  return withProblem(choice, VisaVerdict::Refused, where + ": refused: " + why,
                     where + ": отклонено: " + whyRu);
}

VisaChoice notFound(VisaChoice choice, const std::string& where, const SearchReport& report) {
  choice.path.clear();
  choice.simulator = false;
  return withProblem(choice, VisaVerdict::NotFound,
                     prefixed(where, "no VISA library found (" + report.en + "); " + kSimulatorHint),
                     // The status line may show only its start: the way out comes first.
                     prefixed(where, std::string("не найдена; ") + kSimulatorHintRu + "; " +
                                         report.ru));
}

// A loaded library becomes the choice unless it is the project's own.
VisaChoice takeLoaded(VisaChoice choice, LoadedLibrary library, const std::string& where) {
  choice.path = library.path;
  std::string whyRu;
  const std::string why = notAVisaLibrary(library.handle.get(), &whyRu);
  if (!why.empty()) return refused(choice, where, why, whyRu);
  choice.simulator = isSimulatorLibrary(library.handle.get());
  choice.library = std::move(library);
  choice.verdict = VisaVerdict::Usable;
  return choice;
}

VisaChoice loadFile(VisaChoice choice, const std::string& path, const std::string& where) {
  choice.path = path;
  std::string why;
  LoadedLibrary library = openLibrary(path, &why);
  if (!library)
    return withProblem(choice, VisaVerdict::Unusable,
                       where + ": cannot load " + shown(path) + ": " + shown(why),
                       where + ": " + shown(path) + " не загружается: " + shown(why));
  return takeLoaded(choice, std::move(library), where);
}

// Turns one value into a choice. `base` is the folder a relative path is taken
// from; `where` starts every line said; a library named by a configuration
// file must pass the check of its owners and modes.
VisaChoice chooseFromValue(const std::string& value, const fs::path& base,
                           const std::string& source, const std::string& where, bool fromFile,
                           const VisaChoiceInputs& inputs) {
  VisaChoice choice;
  choice.source = source;
  if (value.empty())
    return refused(choice, where, "no library given (a library path, sim or system)",
                   "библиотека не указана (путь, sim или system)");
  if (value == "sim") return loadFile(choice, inputs.simulator, where);
  if (value == "system") {
    SearchReport report;
    LoadedLibrary found = findSystemVisa(inputs.search, &report);
    if (!found) return notFound(choice, where, report);
    return takeLoaded(choice, std::move(found), where);
  }
  const auto untrusted = [&](const std::string& path, std::string* whyRu) {
    return fromFile && inputs.search.untrustedBecause ? inputs.search.untrustedBecause(path, whyRu)
                                                      : std::string();
  };
  // A bare name is the loader's to find, and a relative path is made whole, so
  // that what the operator is shown is the file that is used.
  if (value.find('/') == std::string::npos) {
    const std::string found = inputs.search.onLoaderPath ? inputs.search.onLoaderPath(value) : "";
    if (found.empty())
      return withProblem(choice, VisaVerdict::Unusable,
                         where + ": cannot load " + shown(value) +
                             ": not found through the loader's search path",
                         where + ": " + shown(value) + " не найдена в путях загрузчика");
    choice.path = found;
    std::string whyRu;
    // Checked before it is loaded, as any file the configuration names.
    if (const std::string why = untrusted(found, &whyRu); !why.empty())
      return refused(choice, where, why, whyRu);
    return loadFile(choice, found, where);
  }
  fs::path path(value);
  if (path.is_relative()) path = (base / path).lexically_normal();
  choice.path = path.string();
  std::string whyRu;
  // Checked before it is loaded: loading runs the library's code.
  if (const std::string why = untrusted(choice.path, &whyRu); !why.empty())
    return refused(choice, where, why, whyRu);
  return loadFile(choice, choice.path, where);
}

VisaChoice*& remembered() {
  // Never destroyed: the library stays loaded until the process ends.
  static VisaChoice* choice = nullptr;
  return choice;
}

}  // namespace

VisaChoice::VisaChoice() = default;
VisaChoice::~VisaChoice() = default;
VisaChoice::VisaChoice(const VisaChoice&) = default;
VisaChoice& VisaChoice::operator=(const VisaChoice&) = default;
VisaChoice::VisaChoice(VisaChoice&&) noexcept = default;
VisaChoice& VisaChoice::operator=(VisaChoice&&) noexcept = default;

VisaChoice chooseVisaLibraryFrom(const VisaChoiceInputs& inputs) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (inputs.optionValue != nullptr)
    return chooseFromValue(inputs.optionValue, cwd, "--visa",
                           "--visa=" + shown(inputs.optionValue), false, inputs);
  // An empty variable counts as unset, as the shell's VAR= does.
  if (inputs.environmentValue != nullptr && inputs.environmentValue[0] != '\0')
    return chooseFromValue(inputs.environmentValue, cwd, "ORVEX_VISA_LIBRARY",
                           "ORVEX_VISA_LIBRARY=" + shown(inputs.environmentValue), false, inputs);
  for (const std::string& file : inputs.configFiles) {
    VisaSetting setting;
    std::string error, errorRu;
    if (!readVisaSetting(file, &setting, &error, &errorRu)) {
      VisaChoice choice;
      choice.source = file;
      return withProblem(choice, VisaVerdict::Refused, shown(error), shown(errorRu));
    }
    if (!setting.present) continue;
    // A relative path in a file is taken from the file's own folder.
    return chooseFromValue(setting.value, fs::path(file).parent_path(), file,
                           shown(file) + ":" + std::to_string(setting.line) + ": visa = " +
                               shown(setting.value),
                           true, inputs);
  }
  VisaChoice choice;
  choice.source = "default";
  // Installed, only the system's VISA: the simulator is used when chosen.
  if (inputs.installed) {
    SearchReport report;
    LoadedLibrary found = findSystemVisa(inputs.search, &report);
    if (!found) return notFound(choice, "", report);
    return takeLoaded(choice, std::move(found), "the system's VISA");
  }
  return loadFile(choice, inputs.simulator, "the simulator beside the program");
}

VisaChoice chooseVisaLibrary(const char* optionValue) {
  VisaChoiceInputs inputs;
  inputs.optionValue = optionValue;
  inputs.environmentValue = std::getenv("ORVEX_VISA_LIBRARY");
  inputs.configFiles = configurationFiles("/etc");
  inputs.simulator = visaBindingDefaultLibrary();
  inputs.installed = !runsFromBuildTree();
  inputs.search = standardSystemVisaSearch();
  return chooseVisaLibraryFrom(inputs);
}

void useVisaChoice(VisaChoice& choice) {
  const bool usable = choice.verdict == VisaVerdict::Usable;
  const ViStatus status =
      visaBindingAdopt(usable ? choice.path.c_str() : "", usable ? choice.library.handle.get() : nullptr,
                       choice.problem.c_str());
  if (usable && status == VI_ERROR_SYSTEM_ERROR) {
    const std::string missing = visaBindingMissingEntryPoints();
    choice = withProblem(choice, VisaVerdict::Unusable,
                         shown(choice.path) + " lacks " + missing + " (not a usable VISA library)",
                         "в " + shown(choice.path) + " нет " + missing +
                             " (библиотека VISA не годится)");
    visaBindingAdopt("", nullptr, choice.problem.c_str());
  }
  VisaChoice* previous = remembered();
  remembered() = new VisaChoice(choice);
  delete previous;
}

const VisaChoice* currentVisaChoice() {
  return remembered();
}

void chooseOnFirstUse() {
  VisaChoice choice = chooseVisaLibrary(nullptr);
  useVisaChoice(choice);
  if (!choice.problem.empty()) std::fprintf(stderr, "VISA: %s\n", choice.problem.c_str());
}

}  // namespace orvexvisa
