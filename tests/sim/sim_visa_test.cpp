// The simulator as a VISA library: handles, search, attributes, registers,
// the ORVEX-2 in time, the trace and the status texts.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/protocol.h"
#include "sim_test_support.h"

namespace {

// In VISA expressions "?" matches one character and "*" repeats what stands before it, so "?*" is
// any run of characters. The name must end in INSTR, which leaves out "VXI0::MEMACC" and
// "VXI0::0::BACKPLANE".
constexpr const char* kDiscovery = "?*VXI[0-9]*::?*INSTR";

// Collects the names that match `expr`, in the order the library gives them, and closes the find
// list again, so the count of open objects is as before. A caller that expects a failure passes
// `status`; without it, a failure shows as an empty result.
std::vector<std::string> findAll(ViSession rm, const char* expr, ViStatus* status = nullptr) {
  std::vector<std::string> found;
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN] = "";
  ViStatus s = viFindRsrc(rm, expr, &list, &count, desc);
  if (status) *status = s;
  // A failed search gives no list to walk or close, so the function leaves before it touches one.
  if (s < VI_SUCCESS) return found;
  found.push_back(desc);
  // viFindRsrc has already delivered the first match in `desc`. With a count of 3 the loop asks
  // for two more.
  for (ViUInt32 i = 1; i < count; ++i) {
    EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
    found.push_back(desc);
  }
  // One call past the count must find nothing; this catches a count that is too low, as the loop
  // catches one that is too high.
  EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(viClose(list), VI_SUCCESS);
  return found;
}

using SimHandles = SimTest;

TEST_F(SimHandles, ClosingAResourceManagerClosesWhatItOpened) {
  ViSession rm1 = openRm();
  ViSession rm2 = openRm();
  ASSERT_NE(rm1, rm2);
  ViSession instr = openInstr(rm1, "VXI0::24::INSTR");
  ViSession other = openInstr(rm2, "VXI0::24::INSTR");
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN];
  ASSERT_EQ(viFindRsrc(rm1, kDiscovery, &list, &count, desc), VI_SUCCESS);
  // Two managers, one session under each, and the find list of rm1 make five.
  EXPECT_EQ(visasim_open_object_count(), 5u);

  EXPECT_EQ(viClose(rm1), VI_SUCCESS);
  // Closing rm1 takes its session and its find list with it: 5 - 3 leaves rm2 and `other`.
  EXPECT_EQ(visasim_open_object_count(), 2u);
  ViInt16 la = 0;
  EXPECT_EQ(viGetAttribute(instr, VI_ATTR_VXI_LA, &la), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);
  // A session that went with its manager cannot be closed a second time; its handle is already
  // invalid.
  EXPECT_EQ(viClose(instr), VI_ERROR_INV_OBJECT);
  // The other manager and its session are untouched.
  EXPECT_EQ(viGetAttribute(other, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
  EXPECT_EQ(la, 24);
  EXPECT_EQ(viClose(rm2), VI_SUCCESS);
  EXPECT_EQ(visasim_open_object_count(), 0u);
}

TEST_F(SimHandles, StaleForeignAndZeroHandlesAreInvalidObjects) {
  ViSession rm = openRm();
  ViSession closed = openInstr(rm, "VXI0::24::INSTR");
  ASSERT_EQ(viClose(closed), VI_SUCCESS);
  ViSession staleRm = openRm();
  ASSERT_EQ(viClose(staleRm), VI_SUCCESS);

  // Zero, a number that was not handed out here, a closed session and a closed manager must all
  // get the same answer from every call below. The handle is judged before the other arguments:
  // setting VI_ATTR_SLOT on a live instrument gives VI_ERROR_NSUP_ATTR instead.
  for (ViObject bad : {ViObject{0}, ViObject{0xDEADBEEF}, closed, staleRm}) {
    SCOPED_TRACE(bad);
    char text[VI_FIND_BUFLEN];
    ViUInt16 v16 = 0;
    ViSession s = 0;
    ViFindList list = 0;
    ViUInt32 count = 0;
    EXPECT_EQ(viClose(bad), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viGetAttribute(bad, VI_ATTR_SLOT, &v16), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viSetAttribute(bad, VI_ATTR_SLOT, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(bad, text), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindRsrc(bad, kDiscovery, &list, &count, text), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viOpen(bad, "VXI0::24::INSTR", VI_NO_LOCK, 0, &s), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viIn16(bad, VI_A16_SPACE, 0, &v16), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viOut16(bad, VI_A16_SPACE, 0, 0), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viParseRsrc(bad, "VXI0::24::INSTR", &v16, &v16), VI_ERROR_INV_OBJECT);
  }
  // Handles of the wrong kind do not support the operation.
  ViSession instr = openInstr(rm, "VXI0::24::INSTR");
  // These handles are live, so the answer changes from "invalid object" to "operation not
  // supported": a manager has no registers, a session is no find list and cannot open resources.
  ViUInt16 v = 0;
  char text[VI_FIND_BUFLEN];
  ViSession s = 0;
  EXPECT_EQ(viIn16(rm, VI_A16_SPACE, 0, &v), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(viFindNext(instr, text), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(viOpen(instr, "VXI0::16::INSTR", VI_NO_LOCK, 0, &s), VI_ERROR_NSUP_OPER);
}

// Past 2^32 issues the counter wraps: it skips 0 and every handle in use, so a
// new session never answers for a live object.
TEST_F(SimHandles, TheWrappingCounterSkipsZeroAndHandlesInUse) {
  // The helper sets the last number issued, not the next one: after 0xFFFFFFFD the manager gets
  // 0xFFFFFFFE and the session 0xFFFFFFFF. The third handle then has to step over 0 to 1.
  visasim_handle_counter_set(0xFFFFFFFDul);
  ViSession rm = openRm();
  ViSession orvex2 = openInstr(rm, "VXI0::24::INSTR");
  EXPECT_EQ(rm, 0xFFFFFFFEu);
  EXPECT_EQ(orvex2, 0xFFFFFFFFu);
  ViSession first = openInstr(rm, "VXI0::0::INSTR");
  EXPECT_EQ(first, 1u) << "0 is no handle";
  // The counter reaches the live handles again: they are passed over.
  visasim_handle_counter_set(0xFFFFFFFDul);
  // From 0xFFFFFFFD again, the counter passes 0xFFFFFFFE and 0xFFFFFFFF (in use), 0 (no handle)
  // and 1 (in use), so the meter gets 2 and the find list 3.
  ViSession meter = openInstr(rm, "VXI0::16::INSTR");
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN];
  ASSERT_EQ(viFindRsrc(rm, kDiscovery, &list, &count, desc), VI_SUCCESS);
  // A set drops duplicates, so its size falls below five if two objects share a handle.
  const std::set<ViObject> handles = {rm, orvex2, first, meter, list};
  EXPECT_EQ(handles.size(), 5u) << "a handle was given out twice";
  EXPECT_EQ(handles.count(VI_NULL), 0u);
  EXPECT_EQ(meter, 2u);
  EXPECT_EQ(list, 3u);
  // Each session still reaches its own device.
  ViUInt16 id = 0;
  ASSERT_EQ(viIn16(meter, VI_A16_SPACE, orvex::REG_ID, &id), VI_SUCCESS);
  // The manufacturer is in the low 12 bits of the ID register, so the bits above are masked off.
  // Two different manufacturers show that the two handles were not mixed up.
  EXPECT_EQ(id & 0xFFF, 0x0A1);
  ASSERT_EQ(viIn16(orvex2, VI_A16_SPACE, orvex::REG_ID, &id), VI_SUCCESS);
  EXPECT_EQ(id & 0xFFF, orvex::MANUFACTURER_ID);
  EXPECT_EQ(visasim_open_object_count(), 5u);
}

// An exception inside the library never crosses the C interface: every entry
// point answers VI_ERROR_SYSTEM_ERROR with one line naming it, and the library
// goes on working.
TEST_F(SimHandles, NoExceptionLeavesAnEntryPoint) {
  ViSession rm = openRm();
  ViSession s = openInstr(rm, "VXI0::24::INSTR");
  void* lib = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  using UnsupportedFn = ViStatus (*)(ViObject);
  // Calls an operation by its exported name. If the name is missing it answers VI_SUCCESS, which
  // fails the comparison in the loop instead of jumping through a null pointer.
  auto unsupported = [&](const char* name) {
    auto fn = reinterpret_cast<UnsupportedFn>(dlsym(lib, name));
    return fn != nullptr ? fn(s) : VI_SUCCESS;
  };
  char text[VI_FIND_BUFLEN];
  ViSession out = 0;
  ViFindList list = 0;
  ViUInt32 count = 0, v32 = 0;
  ViUInt16 v16 = 0, type = 0, num = 0;
  ViUInt8 v8 = 0;
  // The calls run in this order and share the variables above by reference. Since each one throws,
  // `list` is still 0 when viFindNext gets it, and VI_ERROR_SYSTEM_ERROR is expected all the same,
  // not VI_ERROR_INV_OBJECT.
  const struct {
    const char* name;
    std::function<ViStatus()> call;
  } entries[] = {
      {"viOpenDefaultRM", [&] { return viOpenDefaultRM(&out); }},
      {"viFindRsrc", [&] { return viFindRsrc(rm, kDiscovery, &list, &count, text); }},
      {"viFindNext", [&] { return viFindNext(list, text); }},
      {"viParseRsrc", [&] { return viParseRsrc(rm, "VXI0::24::INSTR", &type, &num); }},
      {"viParseRsrcEx",
       [&] { return viParseRsrcEx(rm, "VXI0::24::INSTR", &type, &num, text, text, text); }},
      {"viOpen", [&] { return viOpen(rm, "VXI0::16::INSTR", VI_NO_LOCK, 0, &out); }},
      {"viClose", [&] { return viClose(s); }},
      {"viGetAttribute", [&] { return viGetAttribute(s, VI_ATTR_SLOT, &v16); }},
      {"viSetAttribute", [&] { return viSetAttribute(s, VI_ATTR_SLOT, 1); }},
      {"viStatusDesc", [&] { return viStatusDesc(s, VI_ERROR_TMO, text); }},
      {"viIn8", [&] { return viIn8(s, VI_A16_SPACE, 0, &v8); }},
      {"viIn16", [&] { return viIn16(s, VI_A16_SPACE, 0, &v16); }},
      {"viIn32", [&] { return viIn32(s, VI_A16_SPACE, 0, &v32); }},
      {"viMoveIn16", [&] { return viMoveIn16(s, VI_A16_SPACE, 0, 1, &v16); }},
      {"viOut8", [&] { return viOut8(s, VI_A16_SPACE, 0, 0); }},
      {"viOut16", [&] { return viOut16(s, VI_A16_SPACE, orvex::REG_CHANNEL, 1); }},
      {"viOut32", [&] { return viOut32(s, VI_A16_SPACE, 0, 0); }},
      {"viRead", [&] { return unsupported("viRead"); }},
      {"viMapAddress", [&] { return unsupported("viMapAddress"); }},
      {"viUnmapTrigger", [&] { return unsupported("viUnmapTrigger"); }},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    ::testing::internal::CaptureStderr();
    // The throw has to be armed anew for every entry, as it applies to one call. The capture of
    // stderr encloses just that call, so the text can be compared whole.
    visasim_throw_in_next_call();
    const ViStatus got = e.call();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(err, std::string("visasim: ") + e.name +
                       ": internal error (std::bad_alloc); answered VI_ERROR_SYSTEM_ERROR\n");
  }
  dlclose(lib);
  // Nothing was done by the calls that threw, and the library still answers.
  EXPECT_EQ(visasim_open_object_count(), 2u);
  // The session still reads its register although viClose was among the calls that threw. The two
  // objects counted are the manager and this session.
  ViUInt16 id = 0;
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, orvex::REG_ID, &id), VI_SUCCESS);
  EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST_F(SimHandles, OpenChecksNamesAndLocks) {
  ViSession rm = openRm();
  ViSession s = 0;
  // A well-formed name without a device is "not found", while a name the library cannot interpret,
  // or a null one, is an "invalid name".
  EXPECT_EQ(viOpen(rm, "VXI0::99::INSTR", VI_NO_LOCK, 0, &s), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(viOpen(rm, "SERIAL::x", VI_NO_LOCK, 0, &s), VI_ERROR_INV_RSRC_NAME);
  EXPECT_EQ(viOpen(rm, nullptr, VI_NO_LOCK, 0, &s), VI_ERROR_INV_RSRC_NAME);
  EXPECT_EQ(viOpen(rm, "VXI0::24::INSTR", 0x80, 0, &s), VI_ERROR_INV_ACC_MODE);
  // The four failed opens have left no handle in the output.
  EXPECT_EQ(s, 0u);
  // Names are matched without regard to case and with the defaults filled in.
  ViSession lower = openInstr(rm, "vxi::24");
  char name[VI_FIND_BUFLEN];
  ASSERT_EQ(viGetAttribute(lower, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
  EXPECT_STREQ(name, "VXI0::24::INSTR");

  // An exclusive lock refuses a second exclusive open, but not a plain one. The plain session is
  // stopped at its register accesses instead, for as long as the owner is open.
  ViSession owner = 0;
  ASSERT_EQ(viOpen(rm, "VXI0::16::INSTR", VI_EXCLUSIVE_LOCK, 0, &owner), VI_SUCCESS);
  EXPECT_EQ(viOpen(rm, "VXI0::16::INSTR", VI_EXCLUSIVE_LOCK, 0, &s), VI_ERROR_RSRC_LOCKED);
  ViSession shared = openInstr(rm, "VXI0::16::INSTR");
  // With an immediate timeout the locked access has no time to wait in, so the refusal comes at
  // once.
  ASSERT_EQ(viSetAttribute(shared, VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE), VI_SUCCESS);
  ViUInt16 v = 0;
  EXPECT_EQ(viIn16(shared, VI_A16_SPACE, 0, &v), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viIn16(owner, VI_A16_SPACE, 0, &v), VI_SUCCESS);
  EXPECT_EQ(viClose(owner), VI_SUCCESS);
  // Closing the owner releases its lock; no separate unlock is needed before the other session can
  // read.
  EXPECT_EQ(viIn16(shared, VI_A16_SPACE, 0, &v), VI_SUCCESS);
}

TEST_F(SimHandles, OperationsOutsideTheSubsetAreNotSupported) {
  void* lib = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  using ReadFn = ViStatus (*)(ViSession, ViUInt8*, ViUInt32, ViUInt32*);
  auto read = reinterpret_cast<ReadFn>(dlsym(lib, "viRead"));
  // The operation must be exported even though it is not supported, so that a program that looks
  // it up gets a status and not a missing symbol.
  ASSERT_NE(read, nullptr);
  ViSession s = openInstr(openRm(), "VXI0::24::INSTR");
  ViUInt8 buf[4];
  ViUInt32 count = 0;
  EXPECT_EQ(read(s, buf, sizeof buf, &count), VI_ERROR_NSUP_OPER);
  dlclose(lib);
}

using SimFind = SimTest;

TEST_F(SimFind, DiscoveryExpressionSelectsTheInstrumentsOnly) {
  ViSession rm = openRm();
  // The results are compared as vectors, so the order counts too: instruments by rising logical
  // address, then the interface-wide resources, as the next check shows.
  EXPECT_EQ(findAll(rm, kDiscovery),
            (std::vector<std::string>{"VXI0::0::INSTR", "VXI0::16::INSTR", "VXI0::24::INSTR"}));
  EXPECT_EQ(findAll(rm, "?*"),
            (std::vector<std::string>{"VXI0::0::INSTR", "VXI0::16::INSTR", "VXI0::24::INSTR",
                                      "VXI0::MEMACC", "VXI0::0::BACKPLANE"}));
  // Covers a group with alternatives and matching without regard to case in one expression.
  EXPECT_EQ(findAll(rm, "vxi0::(16|24)::instr"),
            (std::vector<std::string>{"VXI0::16::INSTR", "VXI0::24::INSTR"}));

  ViStatus s = 0;
  EXPECT_TRUE(findAll(rm, "GPIB?*", &s).empty());
  EXPECT_EQ(s, VI_ERROR_RSRC_NFOUND);
  // The outputs start at 77 so that the zeros checked at the end prove that a failed search clears
  // them.
  ViFindList list = 77;
  ViUInt32 count = 77;
  char desc[VI_FIND_BUFLEN];
  // An unclosed group, and repeats piled up or applied to very long expressions. The last one has
  // just 34 characters, so length alone cannot be the ground for refusing it. Each must be
  // answered with VI_ERROR_INV_EXPR, without a crash or a long search.
  const std::string hostile[] = {"(VXI", "?" + std::string(32000, '*'),
                                 std::string(100000, '?') + "*", "?" + std::string(33, '+')};
  for (const std::string& expr : hostile)
    EXPECT_EQ(viFindRsrc(rm, expr.c_str(), &list, &count, desc), VI_ERROR_INV_EXPR)
        << expr.substr(0, 40);
  EXPECT_EQ(viFindRsrc(rm, nullptr, &list, &count, desc), VI_ERROR_INV_EXPR);
  EXPECT_EQ(list, 0u);
  EXPECT_EQ(count, 0u);
}

TEST_F(SimFind, ParseRsrcNamesInterfaceAndClass) {
  ViSession rm = openRm();
  // The number starts at 9 so that the 0 expected below must have been written by the call.
  ViUInt16 type = 0, num = 9;
  char cls[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN];
  ASSERT_EQ(viParseRsrcEx(rm, "vxi::24", &type, &num, cls, expanded, alias), VI_SUCCESS);
  EXPECT_EQ(type, VI_INTF_VXI);
  EXPECT_EQ(num, 0);
  EXPECT_STREQ(cls, "INSTR");
  EXPECT_STREQ(expanded, "VXI0::24::INSTR");
  ASSERT_EQ(viParseRsrcEx(rm, "VXI0::MEMACC", &type, &num, cls, expanded, alias), VI_SUCCESS);
  EXPECT_STREQ(cls, "MEMACC");
  // Parsing also looks the resource up: address 25 is well formed but has no device, so it fails
  // as viOpen would. An interface the simulator does not know fails on the name itself.
  EXPECT_EQ(viParseRsrc(rm, "VXI0::25::INSTR", &type, &num), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(viParseRsrc(rm, "TCPIP::host", &type, &num), VI_ERROR_INV_RSRC_NAME);
}

using SimAttributes = SimTest;

TEST_F(SimAttributes, EachInstrumentReportsItsOwnValues) {
  struct Expected {
    const char* name;
    ViInt16 slot, la;
    ViUInt16 manf, model;
    const char* modelName;
  };
  // The values repeat the built-in default system, so a change to that system has to be made here
  // as well. Slot and logical address differ for two of the devices, which shows up a mix-up of
  // the two attributes.
  const Expected devices[] = {
      {"VXI0::0::INSTR", 0, 0, 0x0F5, 0x001, "Slot-0 controller"},
      {"VXI0::16::INSTR", 3, 16, 0x0A1, 0x230, "Digital multimeter"},
      {"VXI0::24::INSTR", 5, 24, orvex::MANUFACTURER_ID, orvex::MODEL_CODE, "ORVEX-2"},
  };
  ViSession rm = openRm();
  for (const Expected& e : devices) {
    SCOPED_TRACE(e.name);
    ViSession s = openInstr(rm, e.name);
    // Neither start value is an expected one, so a call that reports success without writing its
    // output is noticed.
    ViInt16 i16 = -99;
    ViUInt16 u16 = 0xFFFF;
    char text[VI_FIND_BUFLEN];
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &i16), VI_SUCCESS);
    EXPECT_EQ(i16, e.slot);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_VXI_LA, &i16), VI_SUCCESS);
    EXPECT_EQ(i16, e.la);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_MAINFRAME_LA, &i16), VI_SUCCESS);
    EXPECT_EQ(i16, 0);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_MANF_ID, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, e.manf);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_MODEL_CODE, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, e.model);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_INTF_TYPE, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_INTF_VXI);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_INTF_NUM, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, 0);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_MODEL_NAME, text), VI_SUCCESS);
    EXPECT_STREQ(text, e.modelName);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_MANF_NAME, text), VI_SUCCESS);
    EXPECT_GT(strlen(text), 0u);
    ASSERT_EQ(viGetAttribute(s, VI_ATTR_RSRC_NAME, text), VI_SUCCESS);
    EXPECT_STREQ(text, e.name);
    // The identity attributes are the configuration registers' contents.
    ViUInt16 id = 0, type = 0;
    // Offset 0 holds the ID word and offset 2 the device type. For the ORVEX-2 the ID word is
    // 0xFE5A, as the trace test shows: the low 12 bits give manufacturer 0xE5A and the top two
    // bits give 3.
    ASSERT_EQ(viIn16(s, VI_A16_SPACE, 0, &id), VI_SUCCESS);
    ASSERT_EQ(viIn16(s, VI_A16_SPACE, 2, &type), VI_SUCCESS);
    EXPECT_EQ(id & 0xFFF, e.manf);
    EXPECT_EQ(type & 0xFFF, e.model);
    EXPECT_EQ(id >> 14, 3) << "register-based device class";
    EXPECT_EQ(viGetAttribute(s, 0x3FFF0999u, &u16), VI_ERROR_NSUP_ATTR);
    // The slot can be read but not set, and setting it gets the same status as an unknown
    // attribute.
    EXPECT_EQ(viSetAttribute(s, VI_ATTR_SLOT, 4), VI_ERROR_NSUP_ATTR);
  }
  // Interface-wide resources have the interface attributes only.
  ViSession memacc = openInstr(rm, "VXI0::MEMACC");
  // MEMACC belongs to no single module and so has no slot. The backplane does know its mainframe,
  // and the resource manager has no slot either.
  ViUInt16 u16 = 0;
  ViInt16 i16 = 0;
  EXPECT_EQ(viGetAttribute(memacc, VI_ATTR_INTF_TYPE, &u16), VI_SUCCESS);
  EXPECT_EQ(viGetAttribute(memacc, VI_ATTR_SLOT, &i16), VI_ERROR_NSUP_ATTR);
  ViSession backplane = openInstr(rm, "VXI0::0::BACKPLANE");
  EXPECT_EQ(viGetAttribute(backplane, VI_ATTR_MAINFRAME_LA, &i16), VI_SUCCESS);
  EXPECT_EQ(viGetAttribute(rm, VI_ATTR_SLOT, &i16), VI_ERROR_NSUP_ATTR);
}

using SimRegisters = SimTest;

TEST_F(SimRegisters, DevicesAnswerOnlyWhatTheyDecode) {
  ViSession rm = openRm();
  ViSession orvex2 = openInstr(rm, "VXI0::24::INSTR");
  ViSession meter = openInstr(rm, "VXI0::16::INSTR");
  ViUInt16 v = 0;
  ViUInt8 v8 = 0;
  ViUInt32 v32 = 0;
  EXPECT_EQ(viIn16(orvex2, VI_A16_SPACE, orvex::REG_FIRMWARE, &v), VI_SUCCESS);
  EXPECT_EQ(v, orvex::FIRMWARE_REVISION);
  EXPECT_EQ(viIn16(meter, VI_A16_SPACE, orvex::REG_STATUS, &v), VI_SUCCESS);
  EXPECT_EQ(v & orvex::STATUS_READY, orvex::STATUS_READY);

  struct Case {
    ViSession s;
    ViUInt16 space;
    ViBusAddress offset;
    ViStatus expected;
  };
  // A device has a block of 64 bytes (0x00 to 0x3F). Inside it, an odd offset or a register the
  // device lacks ends in a bus error; 0x40 is outside and is refused as an offset. Offset 0x08 is
  // the firmware register on the ORVEX-2, yet a bus error on the meter.
  const Case reads[] = {
      {orvex2, VI_A16_SPACE, 0x27, VI_ERROR_BERR},
      {orvex2, VI_A16_SPACE, 0x28, VI_ERROR_BERR},
      {orvex2, VI_A16_SPACE, 0x3E, VI_ERROR_BERR},
      {orvex2, VI_A16_SPACE, 0x40, VI_ERROR_NSUP_OFFSET},
      {orvex2, VI_A24_SPACE, 0x00, VI_ERROR_INV_SPACE},
      {orvex2, 9, 0x00, VI_ERROR_INV_SPACE},
      {meter, VI_A16_SPACE, 0x08, VI_ERROR_BERR},
      {meter, VI_A16_SPACE, 0x03, VI_ERROR_BERR},
  };
  for (const Case& c : reads) {
    // Reads and writes must fail alike; `offset` is printed because many cases share one status.
    EXPECT_EQ(viIn16(c.s, c.space, c.offset, &v), c.expected) << c.offset;
    EXPECT_EQ(viOut16(c.s, c.space, c.offset, 0), c.expected) << c.offset;
  }
  // 8- and 32-bit cycles are not decoded.
  EXPECT_EQ(viIn8(orvex2, VI_A16_SPACE, 0, &v8), VI_ERROR_BERR);
  EXPECT_EQ(viIn32(orvex2, VI_A16_SPACE, 0, &v32), VI_ERROR_BERR);
  // The channel register takes 16-bit writes, so it is the width of the cycle that fails here, not
  // the address.
  EXPECT_EQ(viOut8(orvex2, VI_A16_SPACE, orvex::REG_CHANNEL, 1), VI_ERROR_BERR);
  EXPECT_EQ(viOut32(orvex2, VI_A16_SPACE, orvex::REG_TIME_HIGH, 1), VI_ERROR_BERR);

  // MEMACC reaches the configuration blocks at their absolute A16 addresses.
  ViSession memacc = openInstr(rm, "VXI0::MEMACC");
  // Each logical address has 64 bytes from 0xC000 on. Address 24 starts at 0xC000 + 0x600 =
  // 0xC600, and the firmware register at offset 8 is thus at 0xC608.
  EXPECT_EQ(viIn16(memacc, VI_A16_SPACE, 0xC000 + 24 * 64 + orvex::REG_FIRMWARE, &v), VI_SUCCESS);
  EXPECT_EQ(v, orvex::FIRMWARE_REVISION);
  // Address 5 has no device, so its block at 0xC140 does not answer. 0x1000 lies below the
  // configuration area altogether.
  EXPECT_EQ(viIn16(memacc, VI_A16_SPACE, 0xC000 + 5 * 64, &v), VI_ERROR_BERR);
  EXPECT_EQ(viIn16(memacc, VI_A16_SPACE, 0x1000, &v), VI_ERROR_BERR);
}

using SimOrvexTiming = SimTest;

TEST_F(SimOrvexTiming, ManualClockThroughTheControlHelper) {
  VisasimControl control;
  ASSERT_EQ(visasimControlOpen(SIM_LIBRARY, &control), 0);
  // From here on simulated time moves just when the test advances it, so the limits below can be
  // checked to the millisecond.
  control.clock_manual(1);

  ViSession rm = openRm();
  ViSession s = openInstr(rm, "VXI0::24::INSTR");
  // A failed ASSERT returns from the lambda, not from the test, and is allowed here because the
  // lambda returns nothing. The reading lambda returns a value and therefore uses EXPECT.
  auto out = [&](uint16_t reg, uint16_t v) {
    ASSERT_EQ(viOut16(s, VI_A16_SPACE, reg, v), VI_SUCCESS);
  };
  auto in = [&](uint16_t reg) {
    ViUInt16 v = 0xFFFF;
    EXPECT_EQ(viIn16(s, VI_A16_SPACE, reg, &v), VI_SUCCESS);
    return v;
  };
  // Writes are counted as a difference, so earlier ones do not matter. The four are channel, both
  // halves of the time, and the command.
  const uint64_t writesBefore = control.register_write_count();
  out(orvex::REG_CHANNEL, 20);
  out(orvex::REG_TIME_HIGH, 0);
  out(orvex::REG_TIME_LOW, 2500);  // 2.5 s
  out(orvex::REG_COMMAND, orvex::CMD_TIMED);
  EXPECT_EQ(in(orvex::REG_CMD_STATUS), orvex::CMDST_OK);
  EXPECT_EQ(control.register_write_count() - writesBefore, 4u);
  EXPECT_EQ(control.command_count(), 1u);

  // Channels count from 1 and the low register holds the first 16, so channel 20 is bit 20 - 17 =
  // 3 of the high register.
  EXPECT_EQ(in(orvex::REG_OUTPUT_HIGH), 1u << 3);
  control.clock_advance_ms(2499);
  // After 2499 of the 2500 ms the output is still on; the next single millisecond must switch it
  // off.
  EXPECT_EQ(in(orvex::REG_OUTPUT_HIGH), 1u << 3);
  control.clock_advance_ms(1);
  EXPECT_EQ(in(orvex::REG_OUTPUT_HIGH), 0u);

  // Beyond the 24-bit counter the module refuses the time.
  out(orvex::REG_TIME_HIGH, 0x0100);
  // With 0x0100 in the high half the time is 0x01000000 = 16,777,216 ms, one more than 24 bits can
  // hold.
  out(orvex::REG_TIME_LOW, 0);
  out(orvex::REG_COMMAND, orvex::CMD_TIMED);
  EXPECT_EQ(in(orvex::REG_CMD_STATUS), orvex::CMDST_BAD_TIME);
  EXPECT_EQ(in(orvex::REG_OUTPUT_HIGH), 0u);

  // The real clock is put back before the control is closed, since the control is the means to do
  // it.
  control.clock_manual(0);
  visasimControlClose(&control);
}

using SimTrace = SimTest;

TEST_F(SimTrace, AppendsOneLinePerCallWithArgumentsAndStatus) {
  std::string path = tempPath(".trace");
  // The file has a line beforehand, so that opening it for the trace can be seen to append and not
  // to truncate.
  std::ofstream(path) << "earlier line\n";
  setenv("ORVEX_SIM_TRACE", path.c_str(), 1);
  visasim_reset_system();

  ViSession rm = openRm();
  ViSession s = openInstr(rm, "VXI0::24::INSTR");
  ViUInt16 v = 0;
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, orvex::REG_FIRMWARE, &v), VI_SUCCESS);
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, 0x28, &v), VI_ERROR_BERR);
  ViInt16 slot = 0;
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &slot), VI_SUCCESS);
  ViUInt16 block[2] = {};
  EXPECT_EQ(viMoveIn16(s, VI_A16_SPACE, orvex::REG_ID, 2, block), VI_SUCCESS);
  EXPECT_EQ(viClose(rm), VI_SUCCESS);
  visasim_reset_system();  // closes the file

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The earlier line plus seven calls. Closing the manager also closes its session, but leaves one
  // line, because the program made one call.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_NE(lines[1].find("viOpenDefaultRM(&0x"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("viOpen(0x"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("\"VXI0::24::INSTR\", 0, 0, &0x"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("= 0x00000000 VI_SUCCESS"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("viIn16("), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("A16, 0x0008, &0x0102"), std::string::npos) << lines[3];
  // A failed read shows "&?" where a good one shows the value, since there is no value to report.
  EXPECT_NE(lines[4].find("0x0028, &?) = 0xBFFF0038 VI_ERROR_BERR"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("VI_ATTR_SLOT, &5)"), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("viMoveIn16(0x"), std::string::npos) << lines[6];
  EXPECT_NE(lines[6].find(", A16, 0x0000, 2, &{0xFE5A, 0x0107}) = 0x00000000 VI_SUCCESS"),
            std::string::npos)
      << lines[6];
  EXPECT_NE(lines[7].find("viClose("), std::string::npos) << lines[7];
  // Each line begins with the process id and the call's number in the process.
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind(std::to_string(getpid()) + ":" + std::to_string(i) + " vi", 0), 0u)
        << lines[i];
}

// Two processes appending to one trace can be told apart.
TEST_F(SimTrace, LinesOfAnotherProcessCarryItsId) {
  const std::string path = tempPath(".trace");
  setenv("ORVEX_SIM_TRACE", path.c_str(), 1);
  visasim_reset_system();
  openRm();
  const ChildRun child = inChild([] {
    ViSession rm = 0;
    viOpenDefaultRM(&rm);
    // An exit status carries 8 bits, so the child hands back the low 7 bits of its process id. For
    // example, process 70000 (0x11170) exits with 0x70 = 112.
    return static_cast<int>(getpid() & 0x7F);
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  visasim_reset_system();
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 can match at the start alone, so a result of 0 means "begins with".
  EXPECT_EQ(lines[0].rfind(std::to_string(getpid()) + ":1 viOpenDefaultRM(", 0), 0u) << lines[0];
  // strtol stops at the colon after the process id, so the rest of the line does no harm.
  const long childPid = std::strtol(lines[1].c_str(), nullptr, 10);
  EXPECT_NE(childPid, static_cast<long>(getpid())) << lines[1];
  EXPECT_EQ(childPid & 0x7F, WEXITSTATUS(child.status)) << lines[1];
}

// The trace is appended to a regular file only; anything else is refused with
// one line, at once, and the calls go on untraced.
TEST_F(SimTrace, OnlyARegularFileIsAppendedTo) {
  const std::string folder = tempPath(".d");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Opening a FIFO for writing normally waits until someone reads it. With nobody there, a
  // blocking open would hang until the alarm in inChild ends the child.
  const std::string lonelyFifo = tempPath(".fifo");
  ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0600), 0);
  const std::string readFifo = tempPath(".fifo");
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  // With a reader a blocking open would succeed and the lines would go down the FIFO.
  const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {
      {lonelyFifo, "a FIFO"},
      {readFifo, "a FIFO"},
      {"/dev/full", "a character device"},
      {folder, "a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("ORVEX_SIM_TRACE", c.path.c_str(), 1);
    visasim_reset_system();
    // The child makes two calls, and the exact comparison of its stderr below proves that the
    // refusal is printed once, not per call.
    const ChildRun run = inChild([] {
      ViSession rm = 0;
      if (viOpenDefaultRM(&rm) != VI_SUCCESS) return 1;
      return viClose(rm) == VI_SUCCESS ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << "blocked or crashed: " << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.err,
              "visasim: " + c.path + ": no trace: is " + c.kind + ", not a regular file\n");
  }
  char buf[64];
  // With no data the non-blocking read gives 0 if there is no writer, or -1 if one has the FIFO
  // open. Either is fine; a positive count is a line that got through.
  EXPECT_LE(read(reader, buf, sizeof buf), 0) << "a line went down the FIFO";
  close(reader);
}

// A write that fails (a full disk, here a file size limit) is reported once;
// the calls answer as before.
TEST_F(SimTrace, AFailingWriteIsReportedOnce) {
  const std::string path = tempPath(".trace");
  setenv("ORVEX_SIM_TRACE", path.c_str(), 1);
  visasim_reset_system();
  const ChildRun run = inChild([] {
    // By default SIGXFSZ ends a process that writes past its size limit. Ignored, the write fails
    // with EFBIG, whose text is the "File too large" expected below. Limit and signal setting
    // apply to the child alone.
    std::signal(SIGXFSZ, SIG_IGN);
    // 150 bytes have room for the first line, which is checked at the end, but not for all 21
    // calls: one to open the manager and ten pairs of open and close.
    const rlimit small{150, 150};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
    ViSession rm = 0;
    if (viOpenDefaultRM(&rm) != VI_SUCCESS) return 1;
    for (int i = 0; i < 10; ++i) {
      ViSession s = 0;
      if (viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &s) != VI_SUCCESS) return 1;
      if (viClose(s) != VI_SUCCESS) return 1;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.err, "visasim: " + path +
                         ": cannot write the trace: File too large; lines are being lost\n");
  std::ifstream in(path);
  std::string first;
  ASSERT_TRUE(std::getline(in, first));
  EXPECT_NE(first.find(":1 viOpenDefaultRM("), std::string::npos) << first;
}

using SimStatusDesc = SimTest;

TEST_F(SimStatusDesc, EveryReturnedStatusHasAText) {
  ViSession rm = openRm();
  const ViStatus returned[] = {
      VI_SUCCESS,         VI_ERROR_SYSTEM_ERROR, VI_ERROR_INV_OBJECT,    VI_ERROR_RSRC_LOCKED,
      VI_ERROR_INV_EXPR,  VI_ERROR_RSRC_NFOUND,  VI_ERROR_INV_RSRC_NAME, VI_ERROR_INV_ACC_MODE,
      VI_ERROR_TMO,       VI_ERROR_NSUP_ATTR,    VI_ERROR_BERR,          VI_ERROR_IO,
      VI_ERROR_INV_SPACE, VI_ERROR_NSUP_OFFSET,  VI_ERROR_NSUP_OPER,     VI_ERROR_RSRC_BUSY};
  std::set<std::string> texts;
  for (ViStatus st : returned) {
    char text[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(viStatusDesc(rm, st, text), VI_SUCCESS);
    EXPECT_EQ(std::string(text).find("Unknown status code"), std::string::npos) << std::hex << st;
    texts.insert(text);
  }
  // Equal texts would merge in the set, so 16 statuses must give 16 texts.
  EXPECT_EQ(texts.size(), std::size(returned)) << "two statuses share a text";
  char text[VI_FIND_BUFLEN] = "";
  // An unknown code is no failure of viStatusDesc: it succeeds, and the text carries the code in
  // hex.
  EXPECT_EQ(viStatusDesc(rm, static_cast<ViStatus>(0xBFFF0999), text), VI_SUCCESS);
  EXPECT_STREQ(text, "Unknown status code 0xBFFF0999.");
}

using SimSystem = SimTest;

TEST_F(SimSystem, ThreeHundredInstrumentsAreListedAndOpened) {
  std::ostringstream yaml;
  yaml << "interfaces:\n";
  // Three interfaces with 100 devices each give the 300. The logical addresses 0 to 99 repeat on
  // every interface, and the slots repeat within one, as i % 13 runs from 0 to 12.
  for (int intf = 0; intf < 3; ++intf) {
    yaml << "  - type: VXI\n    number: " << intf << "\n    mainframes:\n      - la: 0\n"
         << "        devices:\n";
    for (int i = 0; i < 100; ++i) yaml << "          - {la: " << i << ", slot: " << i % 13 << "}\n";
  }
  useDescription(yaml.str());
  ViSession rm = openRm();
  std::vector<std::string> found = findAll(rm, kDiscovery);
  ASSERT_EQ(found.size(), 300u);
  // A logical address alone is not unique here, so a device is identified by interface number and
  // address together. 300 different pairs mean that each name opened its own device.
  std::set<std::pair<int, int>> seen;
  for (const std::string& name : found) {
    ViSession s = openInstr(rm, name.c_str());
    ViInt16 la = -1;
    ViUInt16 num = 99;
    EXPECT_EQ(viGetAttribute(s, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(s, VI_ATTR_INTF_NUM, &num), VI_SUCCESS);
    seen.insert({num, la});
    EXPECT_EQ(viClose(s), VI_SUCCESS);
  }
  EXPECT_EQ(seen.size(), 300u);
}

}  // namespace
