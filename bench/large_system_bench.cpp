// Loading and discovering a very large simulated system: by default 1000 VXI
// interfaces of 256 devices each (258 000 resources, about 8 MB of YAML).
// Prints the time to load the description, to search, and to examine the
// first and the last tenth of the matches the way discovery does (open, read
// the slot, close, next), and the peak resident memory; run it under
// /usr/bin/time -v for the whole process.
//
//   orvex_bench_large_system [INTERFACES [DEVICES_PER_INTERFACE]]
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "visa/visa.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string describe(int interfaces, int devices) {
  std::string yaml = "interfaces:\n";
  for (int i = 0; i < interfaces; ++i) {
    yaml +=
        "  - number: " + std::to_string(i) + "\n    mainframes:\n      - la: 0\n        devices:\n";
    for (int la = 0; la < devices; ++la)
      yaml +=
          "          - {la: " + std::to_string(la) + ", slot: " + std::to_string(la % 13) + "}\n";
  }
  return yaml;
}

}  // namespace

int main(int argc, char** argv) {
  const int interfaces = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int devices = argc > 2 ? std::atoi(argv[2]) : 256;
  if (interfaces < 1 || interfaces > 1000 || devices < 1 || devices > 256) {
    std::fprintf(stderr, "usage: orvex_bench_large_system [INTERFACES 1..1000 [DEVICES 1..256]]\n");
    return 2;
  }
  std::string folder = std::filesystem::temp_directory_path().string() + "/orvex-large-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const std::string path = folder + "/system.yaml";
  const std::string yaml = describe(interfaces, devices);
  std::ofstream(path, std::ios::binary) << yaml;
  setenv("ORVEX_SIM_SYSTEM", path.c_str(), 1);
  setenv("ORVEX_SIM_PRIVATE", "1", 1);

  int result = 1;
  auto start = Clock::now();
  ViSession rm = 0;
  if (viOpenDefaultRM(&rm) == VI_SUCCESS) {
    const double loadMs = msSince(start);
    start = Clock::now();
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    const ViStatus found = viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc);
    const double findMs = msSince(start);
    const ViUInt32 tenth = count / 10;
    double firstMs = 0, lastMs = 0;
    bool ok = found == VI_SUCCESS && tenth > 0;
    for (ViUInt32 i = 0; ok && i < count; ++i) {
      const auto one = Clock::now();
      ViSession s = 0;
      ViInt16 slot = 0;
      ok = viOpen(rm, desc, VI_NO_LOCK, 0, &s) == VI_SUCCESS &&
           viGetAttribute(s, VI_ATTR_SLOT, &slot) == VI_SUCCESS && viClose(s) == VI_SUCCESS &&
           (i + 1 == count || viFindNext(list, desc) == VI_SUCCESS);
      if (i < tenth) firstMs += msSince(one);
      if (i >= count - tenth) lastMs += msSince(one);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("description: %zu bytes, %u INSTR matches\n", yaml.size(), count);
    std::printf("load %.0f ms, search %.0f ms\n", loadMs, findMs);
    std::printf("examine first tenth %.1f ms (%.2f us each), last tenth %.1f ms (%.2f us each)\n",
                firstMs, firstMs * 1000 / tenth, lastMs, lastMs * 1000 / tenth);
    std::printf("peak resident memory %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    result = ok ? 0 : 1;
    viClose(rm);
  } else {
    std::fprintf(stderr, "the description was refused\n");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
