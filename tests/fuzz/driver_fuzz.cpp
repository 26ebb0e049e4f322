// The driver's thirteen functions with arbitrary arguments, in arbitrary
// order, against the simulated VXI system linked into this program: handles
// real, stale, zero and made up; channels, times, flags and states of any
// value; buffers of the documented size or none. Texts must fit their
// 256-byte buffers and the calls must only ever return statuses.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/tlorvex.h"
#include "visa_library.h"

namespace {

constexpr size_t kTextSize = 256;
const char* const kResources[] = {"VXI0::24::INSTR", "VXI0::16::INSTR",    "VXI0::0::INSTR",
                                  "VXI0::MEMACC",    "VXI0::0::BACKPLANE", "vxi0::24::instr"};

// Makes one driver call per one() with arguments drawn from the fuzz input, and remembers the
// sessions that were opened. A handle stays in opened_ after tlorvex_close, so later draws can
// hand the driver closed handles as well as live ones. The provider is held by reference and must
// outlive this object.
class Calls {
 public:
  explicit Calls(FuzzedDataProvider& in) : in_(in) {}

  // Of the four equally wide choices, one gives zero, one a made-up number and two a handle from
  // opened_. The empty case is handled first because size() - 1 would wrap round to the largest
  // size_t and index past the vector.
  ViSession session() {
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return VI_NULL;
      case 1:
        return in_.ConsumeIntegral<ViSession>();
      default:
        return opened_.empty() ? VI_NULL
                               : opened_[in_.ConsumeIntegralInRange<size_t>(0, opened_.size() - 1)];
    }
  }

  // A text buffer of the size the interface promises, or none.
  std::unique_ptr<char[]> text() {
    if (in_.ConsumeIntegralInRange(0, 7) == 0) return nullptr;
    auto buffer = std::make_unique<char[]>(kTextSize);
    // The fill leaves no terminator in the buffer, so checkText finds one only if the driver wrote
    // it. A call refused for a bad session must therefore still leave a terminated text.
    std::memset(buffer.get(), 'x', kTextSize);
    return buffer;
  }

  static void checkText(const char* buffer) {
    if (buffer != nullptr && std::memchr(buffer, '\0', kTextSize) == nullptr) std::abort();
  }

  // Half the draws are a plain 0 or 1 and the rest any 16-bit value, so both well-formed and odd
  // flag sets come up. The array holds exactly TLORVEX_CHANNELS entries, with no slack behind the
  // last.
  std::unique_ptr<ViInt16[]> flags() {
    if (in_.ConsumeIntegralInRange(0, 7) == 0) return nullptr;
    auto f = std::make_unique<ViInt16[]>(TLORVEX_CHANNELS);
    for (int i = 0; i < TLORVEX_CHANNELS; i++)
      f[i] = in_.ConsumeBool() ? static_cast<ViInt16>(in_.ConsumeIntegralInRange(0, 1))
                               : in_.ConsumeIntegral<ViInt16>();
    return f;
  }

  ViReal64 time() {
    switch (in_.ConsumeIntegralInRange(0, 2)) {
      case 0:
        return in_.ConsumeFloatingPoint<ViReal64>();
      case 1:
        // Steps of a millisecond: 16777215 gives 16777.215, and the top draw gives 16777.216, one
        // step beyond it.
        return 0.001 * in_.ConsumeIntegralInRange(0, 16777216);
      default: {
        // Values at and between the millisecond steps, plus NaN and the infinities, which the
        // finite range of the first case cannot produce.
        const double special[] = {0.0,
                                  -0.001,
                                  0.0005,
                                  16777.215,
                                  16777.2155,
                                  1e300,
                                  __builtin_nan(""),
                                  __builtin_inf(),
                                  -__builtin_inf()};
        return special[in_.ConsumeIntegralInRange<size_t>(0, std::size(special) - 1)];
      }
    }
  }

  // The first draw picks the function and each case draws its own arguments. When the input runs
  // out in the middle, the provider answers with the low end of each range, so the call is still
  // completed.
  void one() {
    switch (in_.ConsumeIntegralInRange(0, 12)) {
      case 0: {
        std::string name =
            in_.ConsumeBool()
                ? kResources[in_.ConsumeIntegralInRange<size_t>(0, std::size(kResources) - 1)]
                : in_.ConsumeRandomLengthString(400);
        // The remainder gives 0, 1 or 2: false, true and a value that is neither.
        const ViBoolean idQuery = in_.ConsumeIntegral<ViBoolean>() % 3;
        const ViBoolean reset = in_.ConsumeIntegral<ViBoolean>() % 3;
        // The marker is not VI_NULL, so a failed init that leaves the place untouched is caught
        // below just like one that hands out a session.
        ViSession vi = 0xDEAD;
        const bool noPlace = in_.ConsumeIntegralInRange(0, 7) == 0;
        const ViStatus s = tlorvex_init(name.data(), idQuery, reset, noPlace ? nullptr : &vi);
        // Without a place for the session, vi still holds the marker, which the check below would
        // take for a session from a failed init.
        if (noPlace) break;
        if (s >= VI_SUCCESS && vi != VI_NULL)
          opened_.push_back(vi);
        else if (s < VI_SUCCESS && vi != VI_NULL)
          std::abort();  // a failed init hands out no session
        break;
      }
      case 1:
        tlorvex_close(session());
        break;
      case 2:
        tlorvex_reset(session());
        break;
      case 3: {
        auto message = text();
        ViInt16 result = 0;
        const bool noResult = in_.ConsumeIntegralInRange(0, 7) == 0;
        tlorvex_self_test(session(), noResult ? nullptr : &result, message.get());
        checkText(message.get());
        break;
      }
      case 4: {
        auto driverRev = text();
        auto instrRev = text();
        tlorvex_revision_query(session(), driverRev.get(), instrRev.get());
        checkText(driverRev.get());
        checkText(instrRev.get());
        break;
      }
      case 5: {
        auto message = text();
        tlorvex_error_message(session(), in_.ConsumeIntegral<ViStatus>(), message.get());
        checkText(message.get());
        break;
      }
      case 6:
        tlorvex_set_cmd_time(session(), in_.ConsumeIntegral<ViInt16>(), time());
        break;
      case 7: {
        auto f = flags();
        tlorvex_start(session(), f.get());
        break;
      }
      case 8:
        tlorvex_command(session(), in_.ConsumeIntegral<ViInt16>(), time());
        break;
      case 9: {
        auto f = flags();
        tlorvex_group_command(session(), time(), f.get());
        break;
      }
      case 10:
        tlorvex_manual_cmd(session(), in_.ConsumeIntegral<ViInt16>(),
                           in_.ConsumeIntegral<ViInt16>());
        break;
      case 11: {
        auto f = flags();
        tlorvex_manual_group_cmd(session(), in_.ConsumeIntegral<ViInt16>(), f.get());
        break;
      }
      case 12: {
        if (in_.ConsumeIntegralInRange(0, 7) == 0) {
          tlorvex_state(session(), nullptr);
          break;
        }
        auto states = std::make_unique<ViUInt16[]>(TLORVEX_CHANNELS);
        // The states are checked on plain success only; the entries are unsigned, so the upper
        // bound is the whole range check.
        if (tlorvex_state(session(), states.get()) == VI_SUCCESS)
          for (int i = 0; i < TLORVEX_CHANNELS; i++)
            if (states[i] > TLORVEX_STATE_FAULT) std::abort();
        break;
      }
    }
  }

  // Every session this input opened is closed, so the next starts clean.
  void closeAll() {
    // Handles that one() already closed are closed again here, and the status is ignored.
    for (ViSession vi : opened_) tlorvex_close(vi);
  }

 private:
  FuzzedDataProvider& in_;
  std::vector<ViSession> opened_;
};

}  // namespace

// Each input starts from power-up: the simulated system is not shared with
// other processes, nor kept between inputs.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // Set before the first input runs; the last argument replaces a value inherited from the
  // environment.
  setenv("ORVEX_SIM_PRIVATE", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Calls calls(in);
  // The cap of 64 calls bounds the time one input can take, however long it is.
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; step++) calls.one();
  // The sessions are closed while the simulated system they were opened on still stands; the reset
  // then clears what the calls changed.
  calls.closeAll();
  visasim::resetSystem();
  return 0;
}
