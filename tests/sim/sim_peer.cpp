// Another process on the simulated system, for the tests of sharing. It is
// built from the simulator's own code and reads the same environment.
//
//   sim_peer RESOURCE OP...   w:OFFSET=VALUE writes a register, r:OFFSET reads
//                             one and prints its value (or "error 0x...")
//   sim_peer hold-lock        takes the shared system's lock and dies holding it
//   sim_peer hold-lock stop   takes it and stops itself (SIGSTOP) holding it
//   further OPs: lock / unlock take and release an exclusive VISA lock (no
//   wait), t:MS sets the session's time-out, die ends the process with
//   SIGKILL and stop stops it with SIGSTOP (its locks held; each says so first)
//
// Exit status: 0 every operation succeeded, 3 one failed, 4 no resource
// manager or session, 2 bad arguments.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared_system.h"
#include "system_description.h"
#include "visa_library.h"

namespace {

int holdLock(bool stop) {
  visasim::VxiSystem system;
  std::string description, error;
  const char* path = std::getenv("ORVEX_SIM_SYSTEM");
  if (path == nullptr || *path == '\0')
    system = visasim::defaultSystem();
  else if (!visasim::loadSystemDescription(path, &system, &error, &description))
    return std::fprintf(stderr, "%s\n", error.c_str()), 4;
  auto shared = visasim::SharedSystem::attach(system, description, &error);
  if (!shared) return std::fprintf(stderr, "%s\n", error.c_str()), 4;
  if (shared->lock(&error) != VI_SUCCESS) return std::fprintf(stderr, "%s\n", error.c_str()), 4;
  std::printf("holding\n");
  std::fflush(stdout);
  std::raise(stop ? SIGSTOP : SIGKILL);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "hold-lock")
    return holdLock(argc == 3 && std::string(argv[2]) == "stop");
  if (argc < 3) return 2;
  ViSession rm = VI_NULL, vi = VI_NULL;
  if (visasim::openDefaultRM(&rm) != VI_SUCCESS) return 4;
  if (visasim::open(rm, argv[1], VI_NO_LOCK, 0, &vi) != VI_SUCCESS) return 4;
  int result = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string op = argv[i];
    char* end = nullptr;
    const auto offset = static_cast<ViBusAddress>(std::strtoul(op.c_str() + 2, &end, 0));
    ViUInt32 value = 0;
    ViStatus s;
    if (op == "lock") {
      s = visasim::lock(vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr);
    } else if (op == "unlock") {
      s = visasim::unlock(vi);
    } else if (op == "die" || op == "stop") {
      std::printf("%s\n", op == "die" ? "dying" : "stopping");
      std::fflush(stdout);
      std::raise(op == "die" ? SIGKILL : SIGSTOP);
      s = VI_SUCCESS;
    } else if (op.rfind("t:", 0) == 0 && *end == '\0') {
      s = visasim::setAttribute(vi, VI_ATTR_TMO_VALUE, offset);
    } else if (op.rfind("w:", 0) == 0 && *end == '=') {
      value = static_cast<ViUInt32>(std::strtoul(end + 1, nullptr, 0));
      s = visasim::registerAccess(vi, VI_A16_SPACE, offset, 16, true, &value);
    } else if (op.rfind("r:", 0) == 0 && *end == '\0') {
      s = visasim::registerAccess(vi, VI_A16_SPACE, offset, 16, false, &value);
      if (s >= VI_SUCCESS) std::printf("%u\n", static_cast<unsigned>(value));
    } else {
      return 2;
    }
    if (s < VI_SUCCESS) {
      std::printf("error 0x%08X\n", static_cast<unsigned>(s));
      result = 3;
    }
  }
  visasim::close(rm);
  return result;
}
