// The VISA choice: the first source that names a library decides; each value
// is a library path, "sim" (the simulated VXI system that goes with the
// program) or "system" (a vendor's VISA found where vendors install it).
#include "visa/visa_choice.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "visa/visa_binding.h"
#include "visa/visa_search.h"

namespace orvexvisa {

namespace fs = std::filesystem;

namespace {

// Larger than any configuration file a person writes; more is refused.
constexpr off_t kConfigFileLimit = 64 * 1024;

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  const std::string::size_type first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// Turns one value into a choice. `base` is the folder a relative path is
// taken from; `where` starts any error line.
bool chooseFromValue(const std::string& value, const fs::path& base, const std::string& source,
                     const std::string& where, const VisaChoiceInputs& inputs,
                     VisaChoice* choice, std::string* error) {
  if (value.empty()) {
    *error = where + ": no library given (a library path, sim or system)";
    return false;
  }
  choice->source = source;
  if (value == "sim") {
    choice->path = inputs.simulator;
    choice->simulator = true;
    return true;
  }
  if (value == "system") {
    std::string whyNot;
    const std::string found = findSystemVisa(inputs.search, &whyNot);
    if (found.empty()) {
      // Not a usage error: the bench's VISA may be missing today. The program
      // starts without a library (discovery fails, demo mode) and says why.
      *error = where + ": no VISA library of the system found (" + whyNot + ")";
      choice->path.clear();
      choice->simulator = false;
      return true;
    }
    choice->path = found;
    choice->simulator = false;
    return true;
  }
  // A bare name is the loader's to find, and a relative path is made whole, so
  // that what the operator is shown is the file that is used.
  fs::path path(value);
  if (value.find('/') == std::string::npos) {
    const std::string found = inputs.search.onLoaderPath ? inputs.search.onLoaderPath(value) : "";
    if (!found.empty()) path = found;
  } else if (path.is_relative()) {
    path = (base / path).lexically_normal();
  }
  choice->path = path.string();
  choice->simulator = isSimulatorLibrary(choice->path);
  return true;
}

struct FileSetting {
  bool present = false;  // the file exists and sets visa
  std::string value;
  int line = 0;
};

// Reads the visa setting of one configuration file: lines "key = value",
// '#' and ';' start comments. The file is shared with the panel's remembered
// settings (an INI file), so only a visa before any section or in [General]
// counts; other sections and keys belong to others.
bool readSetting(const std::string& file, FileSetting* setting, std::string* error) {
  struct stat st{};
  if (stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // no file: nothing set
    *error = file + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = file + ": not a regular file";
    return false;
  }
  if (st.st_size > kConfigFileLimit) {
    *error = file + ": larger than " + std::to_string(kConfigFileLimit / 1024) + " KiB";
    return false;
  }
  std::ifstream in(file);
  if (!in) {
    *error = file + ": cannot be read";
    return false;
  }
  std::string raw;
  std::string section;
  int number = 0;
  while (std::getline(in, raw)) {
    number++;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const std::string::size_type equals = line.find('=');
    const std::string where = file + ":" + std::to_string(number);
    if (equals == std::string::npos) {
      *error = where + ": expected key = value";
      return false;
    }
    if (trimmed(line.substr(0, equals)) != "visa") continue;
    if (!section.empty() && section != "[General]") continue;
    if (setting->present) {
      *error = where + ": visa is set a second time (first on line " +
               std::to_string(setting->line) + ")";
      return false;
    }
    std::string value = trimmed(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    setting->present = true;
    setting->value = value;
    setting->line = number;
  }
  if (in.bad()) {
    *error = file + ": cannot be read";
    return false;
  }
  return true;
}

std::optional<VisaChoice>& remembered() {
  static std::optional<VisaChoice> choice;
  return choice;
}

}  // namespace

bool chooseVisaLibraryFrom(const VisaChoiceInputs& inputs, VisaChoice* choice,
                           std::string* error) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  *choice = VisaChoice{std::string(), false, std::string()};
  if (inputs.optionValue != nullptr)
    return chooseFromValue(inputs.optionValue, cwd, "--visa",
                           std::string("--visa=") + inputs.optionValue, inputs, choice, error);
  // An empty variable counts as unset, as the shell's VAR= does.
  if (inputs.environmentValue != nullptr && inputs.environmentValue[0] != '\0')
    return chooseFromValue(inputs.environmentValue, cwd, "ORVEX_VISA_LIBRARY",
                           std::string("ORVEX_VISA_LIBRARY=") + inputs.environmentValue, inputs,
                           choice, error);
  for (const std::string& file : inputs.configFiles) {
    FileSetting setting;
    if (!readSetting(file, &setting, error)) return false;
    if (!setting.present) continue;
    // A relative path in a file is taken from the file's own folder.
    return chooseFromValue(setting.value, fs::path(file).parent_path(), file,
                           file + ":" + std::to_string(setting.line) + ": visa = " +
                               setting.value,
                           inputs, choice, error);
  }
  choice->source = "default";
  if (inputs.installed) {
    std::string whyNot;
    const std::string found = findSystemVisa(inputs.search, &whyNot);
    if (!found.empty()) {
      choice->path = found;
      choice->simulator = false;
      return true;
    }
  }
  choice->path = inputs.simulator;
  choice->simulator = true;
  return true;
}

bool chooseVisaLibrary(const char* optionValue, VisaChoice* choice, std::string* error) {
  VisaChoiceInputs inputs;
  inputs.optionValue = optionValue;
  inputs.environmentValue = std::getenv("ORVEX_VISA_LIBRARY");
  inputs.configFiles = configurationFiles("/etc");
  inputs.simulator = visaBindingDefaultLibrary();
  inputs.installed = !runsFromBuildTree();
  inputs.search = standardSystemVisaSearch();
  return chooseVisaLibraryFrom(inputs, choice, error);
}

void useVisaChoice(const VisaChoice& choice) {
  remembered() = choice;
  visaBindingUseLibrary(choice.path.c_str());
}

const VisaChoice* currentVisaChoice() {
  const std::optional<VisaChoice>& choice = remembered();
  return choice ? &*choice : nullptr;
}

}  // namespace orvexvisa
