// VXI discovery against the scripted VISA library.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

using fake_visa::addResource;
using fake_visa::vxiInstrument;

// Builds the descriptor for a logical address: instrDesc(3) is "VXI0::3::INSTR".
std::string instrDesc(int la) {
  return "VXI0::" + std::to_string(la) + "::INSTR";
}

// Resources in these slots, logical addresses 1, 2, 3, ...
void addSlots(std::initializer_list<int> slots) {
  // The address rises for each resource, whatever its slot, so a descriptor tells which one was
  // kept: {0, 3, 0, 7} puts addresses 2 and 4 in slots 3 and 7.
  int la = 1;
  for (int slot : slots) {
    addResource(vxiInstrument(instrDesc(la), static_cast<ViInt16>(slot), la, kOrvexModelCode));
    la++;
  }
}

// Lists the descriptors in table order. A logical address of 0 marks an unused record, so test
// resources must have a nonzero address to be counted.
std::vector<std::string> keptNames() {
  std::vector<std::string> names;
  for (const InstrRecord& r : instrTable)
    if (r.la != 0) names.push_back(r.rsrcName);
  return names;
}

// Compares whole records byte by byte, so stray bytes behind a name's terminator count too. An
// abandoned search must leave nothing at all in the table, not merely records that look unused.
bool tableAllZero() {
  static const InstrRecord zero = {};
  for (const InstrRecord& r : instrTable)
    if (memcmp(&r, &zero, sizeof r) != 0) return false;
  return true;
}

// One scripted bus and the outcome expected of it. script is a plain function pointer, so its
// lambdas cannot capture and have to set up the fakes through global functions.
struct DiscoveryCase {
  const char* name;
  void (*script)();
  // The number of records kept when the search succeeds, otherwise the negative VISA status that
  // ended it.
  ViInt32 result;
  std::vector<std::string> kept;    // rsrcName of instrTable entries 0, 1, ...
  bool managerOpen;                 // rmSession still holds the resource manager
  std::vector<std::string> closed;  // what viClose closed besides instrument sessions
  int opens, findNexts;
};

// The test binary is linked with calloc wrapped, so that discovery's working
// array can be refused once.
bool failWorkingArrayAllocation = false;

class AppDiscoveryTable : public ModuleTest, public ::testing::WithParamInterface<DiscoveryCase> {};
class AppDiscovery : public ModuleTest {};

TEST_P(AppDiscoveryTable, ResultTableAndCleanUp) {
  const DiscoveryCase& c = GetParam();
  c.script();

  EXPECT_EQ(FindVISAinstruments(), c.result);
  EXPECT_EQ(keptNames(), c.kept);
  if (c.kept.empty()) {
    EXPECT_TRUE(tableAllZero());
  }
  // A failed search must put the session back to 0, because CloseAllInstruments would otherwise
  // close a manager that is already closed. A search that succeeds keeps it open, even with no
  // records.
  EXPECT_EQ(rmSession, c.managerOpen ? fake_visa::kRmSession : 0u);

  // Collected in call order, so the comparison also fixes the order: the find list is closed
  // before the manager it came from.
  std::vector<std::string> closed;
  for (const fake_visa::Call& call : fake_visa::callsOf("viClose")) {
    if (call.object == fake_visa::kRmSession) closed.push_back("manager");
    if (call.object == fake_visa::kFindList) closed.push_back("find list");
  }
  EXPECT_EQ(closed, c.closed);
  EXPECT_EQ(fake_visa::countOf("viOpen"), c.opens);
  EXPECT_EQ(fake_visa::countOf("viFindNext"), c.findNexts);
  // Every instrument session that opened is closed again.
  int opened = 0, instrumentsClosed = 0;
  // Only successful opens are counted; the third resource of OpenFailsOnThirdOfFive, whose open
  // fails, has no session to close.
  for (const fake_visa::Call& call : fake_visa::callsOf("viOpen")) opened += call.result >= 0;
  for (const fake_visa::Call& call : fake_visa::callsOf("viClose"))
    instrumentsClosed += call.object >= fake_visa::kFirstInstrSession;
  EXPECT_EQ(instrumentsClosed, opened);
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    AppDiscovery, AppDiscoveryTable,
    ::testing::Values(
        DiscoveryCase{"NoLibrary",
                      [] { fake_visa::setOpenDefaultRMStatus(VI_ERROR_LIBRARY_NFOUND); },
                      VI_ERROR_LIBRARY_NFOUND,
                      kNone,
                      false,
                      {},
                      0,
                      0},
        DiscoveryCase{"LibraryLacksEntryPoint",
                      [] { fake_visa::setOpenDefaultRMStatus(VI_ERROR_SYSTEM_ERROR); },
                      VI_ERROR_SYSTEM_ERROR,
                      kNone,
                      false,
                      {},
                      0,
                      0},
        DiscoveryCase{"OpenDefaultRMFails",
                      [] { fake_visa::setOpenDefaultRMStatus(VI_ERROR_ALLOC); },
                      VI_ERROR_ALLOC,
                      kNone,
                      false,
                      {},
                      0,
                      0},
        DiscoveryCase{
            "NothingMatches", [] {}, VI_ERROR_RSRC_NFOUND, kNone, false, {"manager"}, 0, 0},
        DiscoveryCase{"SearchFails",
                      [] {
                        // A resource is present, so the empty result comes from the failed search
                        // and not from an empty bus.
                        addSlots({1});
                        fake_visa::setFindRsrcStatus(VI_ERROR_INV_EXPR);
                      },
                      VI_ERROR_INV_EXPR,
                      kNone,
                      false,
                      {"manager"},
                      0,
                      0},
        DiscoveryCase{"WorkingArrayCannotBeAllocated",
                      [] {
                        addSlots({1, 2});
                        // Acts on the next allocation of the working array. By then the search has
                        // already succeeded, so both the find list and the manager have to be
                        // closed, and no resource is opened.
                        failWorkingArrayAllocation = true;
                      },
                      VI_ERROR_ALLOC,
                      kNone,
                      false,
                      {"find list", "manager"},
                      0,
                      0},
        DiscoveryCase{"OneMatch", [] { addSlots({5}); }, 1, {instrDesc(1)}, true, {}, 1, 0},
        DiscoveryCase{"ThreeMatches",
                      [] {
                        addSlots({1, 2, 3});
                      },
                      3,
                      {instrDesc(1), instrDesc(2), instrDesc(3)},
                      true,
                      {},
                      3,
                      2},
        DiscoveryCase{"OpenFailsOnThirdOfFive",
                      [] {
                        // Two resources open and are read before the third refuses. Neither may be
                        // kept: the table is filled only when the whole walk has succeeded.
                        // Resources 4 and 5 are not reached, which gives 3 opens and 2 steps.
                        addSlots({1, 2});
                        fake_visa::Resource third = vxiInstrument(instrDesc(3), 3, 3, 0x107);
                        third.openStatus = VI_ERROR_RSRC_BUSY;
                        addResource(third);
                        addResource(vxiInstrument(instrDesc(4), 4, 4, 0x107));
                        addResource(vxiInstrument(instrDesc(5), 5, 5, 0x107));
                      },
                      VI_ERROR_RSRC_BUSY,
                      kNone,
                      false,
                      {"find list", "manager"},
                      3,
                      2},
        DiscoveryCase{"FindNextFails",
                      [] {
                        addSlots({1, 2, 3});
                        // Index 1 is the second step. The first resource comes from viFindRsrc and
                        // the second from step 0, so two are opened before the failure, and both
                        // are dropped.
                        fake_visa::setFindNextStatus(1, VI_ERROR_TMO);
                      },
                      VI_ERROR_TMO,
                      kNone,
                      false,
                      {"find list", "manager"},
                      2,
                      2},
        DiscoveryCase{"SlotZeroCollectedButNotKept",
                      [] {
                        // Slot 0 is the controller's. All four resources are opened, because the
                        // slot is known only after reading it from an open session, but the result
                        // counts just the two that were kept.
                        addSlots({0, 3, 0, 7});
                      },
                      2,
                      {instrDesc(2), instrDesc(4)},
                      true,
                      {},
                      4,
                      3},
        DiscoveryCase{"OnlyTheController", [] { addSlots({0}); }, 0, kNone, true, {}, 1, 0},
        DiscoveryCase{"UnknownSlotAndSlot13NotRecorded",
                      [] {
                        // -1 is VISA's value for an unknown slot, and 13 lies just past the slots
                        // 1 to 12 that are recorded. Neither ends the walk: the third resource is
                        // still found and becomes the first record.
                        addSlots({-1, 13, 4});
                      },
                      1,
                      {instrDesc(3)},
                      true,
                      {},
                      3,
                      2},
        DiscoveryCase{"UnreadableSlotNotRecorded",
                      [] {
                        // Slot 2 would be kept, but with the attribute removed it cannot be read.
                        // That costs only this resource: the search still succeeds, returns 0 and
                        // leaves the manager open.
                        fake_visa::Resource r = vxiInstrument(instrDesc(1), 2, 1, 0x107);
                        r.attributes.erase(VI_ATTR_SLOT);
                        addResource(r);
                      },
                      0,
                      kNone,
                      true,
                      {},
                      1,
                      0}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& p) { return p.param.name; });

TEST_F(AppDiscovery, CallsInOrderWithTheirArguments) {
  // The model code has bits above the low 12 set, so the record shows whether they were cut off:
  // 0xF107 becomes 0x107.
  addResource(vxiInstrument("VXI0::24::INSTR", 5, 24, 0xF107, 0));
  ASSERT_EQ(FindVISAinstruments(), 1);

  const std::vector<fake_visa::Call>& calls = fake_visa::calls();
  std::vector<std::string> ops;
  std::vector<ViAttr> attributes;
  for (const fake_visa::Call& c : calls) {
    ops.push_back(c.op);
    if (c.op == "viGetAttribute") {
      attributes.push_back(c.attribute);
      // All four attributes are read from the instrument's own session, not from the manager's.
      EXPECT_EQ(c.object, fake_visa::kFirstInstrSession);
    }
  }
  EXPECT_EQ(ops, (std::vector<std::string>{"viOpenDefaultRM", "viFindRsrc", "viOpen",
                                           "viGetAttribute", "viGetAttribute", "viGetAttribute",
                                           "viGetAttribute", "viClose"}));
  EXPECT_EQ(attributes, (std::vector<ViAttr>{VI_ATTR_SLOT, VI_ATTR_MAINFRAME_LA, VI_ATTR_VXI_LA,
                                             VI_ATTR_MODEL_CODE}));
  EXPECT_EQ(calls[1].object, fake_visa::kRmSession);
  EXPECT_EQ(calls[1].text, "?*VXI[0-9]*::?*INSTR");
  EXPECT_EQ(calls[2].object, fake_visa::kRmSession);
  EXPECT_EQ(calls[2].text, "VXI0::24::INSTR");
  EXPECT_EQ(calls[2].mode, 0u);
  EXPECT_EQ(calls[2].timeout, 0u);
  // The session is closed as soon as the attributes have been read, which is why the record holds
  // session 0: discovery describes instruments but does not keep them open.
  EXPECT_EQ(calls[7].object, fake_visa::kFirstInstrSession);

  const InstrRecord& r = instrTable[0];
  EXPECT_STREQ(r.rsrcName, "VXI0::24::INSTR");
  EXPECT_EQ(r.modelCode, 0x107);  // cut to its low 12 bits
  EXPECT_EQ(r.session, 0u);
  EXPECT_EQ(r.slot, 5);
  EXPECT_EQ(r.la, 24);
  EXPECT_STREQ(r.intfType, "VXI");
  EXPECT_EQ(instrCount, 1u);
}

TEST_F(AppDiscovery, InterfaceTypeAndNumberFromTheDescriptor) {
  struct Row {
    const char* descriptor;
    const char* intfType;
    ViUInt16 intfNum;
  };
  // The type is the text before the first '-', digit or ':', and the number is the run of digits
  // directly before the first ':'. "GPIB-VXI31::7::INSTR" thus gives "GPIB" and 31, and the 7
  // behind the colons is not taken for it. 65535 is the largest value a ViUInt16 holds.
  const Row rows[] = {
      {"VXI0::24::INSTR", "VXI", 0},
      {"GPIB-VXI0::24::INSTR", "GPIB", 0},
      {"VXI12::5::INSTR", "VXI", 12},  // every digit before the ':'
      {"GPIB-VXI31::7::INSTR", "GPIB", 31},
      {"VXI3::7::INSTR", "VXI", 3},
      {"VXI65535::3::INSTR", "VXI", 65535},
      {"VXI65536::3::INSTR", "VXI", 0},  // too large for the field: left alone
      {":VXI::9::INSTR", "", 0},         // nothing before the ':': the number is left alone
      {"VXI::9::INSTR", "VXI", 0},       // no digit before the ':'
  };
  // Slot and address are the same for all the rows, and each row still gets its own record:
  // discovery does not merge duplicates.
  for (const Row& row : rows) addResource(vxiInstrument(row.descriptor, 1, 10, 0x107));
  ASSERT_EQ(FindVISAinstruments(), static_cast<ViInt32>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(rows[i].descriptor);
    EXPECT_STREQ(instrTable[i].intfType, rows[i].intfType);
    EXPECT_EQ(instrTable[i].intfNum, rows[i].intfNum);
  }
}

TEST_F(AppDiscovery, LongDescriptorAndPrefixStayInTheirFields) {
  const std::string longName = "VXI0::24::INSTR" + std::string(25, 'x');  // 40 characters
  // 45 characters, with 30 before the first digit group's "VXI". The type field keeps 11 of them
  // and the name field 31, that is the 30 Q's and the V, each followed by a terminating zero.
  const std::string longPrefix = std::string(30, 'Q') + "VXI0::25::INSTR";
  addResource(vxiInstrument(longName, 1, 24, 0x107));
  addResource(vxiInstrument(longPrefix, 2, 25, 0x107));
  addResource(vxiInstrument("VXI0::26::INSTR", 3, 26, 0x107));
  ASSERT_EQ(FindVISAinstruments(), 3);

  EXPECT_EQ(std::string(instrTable[0].rsrcName), longName.substr(0, 31));
  EXPECT_EQ(std::string(instrTable[1].intfType), std::string(11, 'Q'));
  EXPECT_EQ(std::string(instrTable[1].rsrcName), longPrefix.substr(0, 31));
  // The neighbours are whole.
  EXPECT_STREQ(instrTable[2].rsrcName, "VXI0::26::INSTR");
  // Numbers next to the cut strings are checked too, since an overlong copy would run into the
  // following fields or the next record.
  EXPECT_EQ(instrTable[1].la, 25);
  EXPECT_EQ(instrTable[2].slot, 3);
}

TEST_F(AppDiscovery, MoreMatchesThanTheTableHoldsAreWalkedButNotKept) {
  // Slots cycle through 1 to 12 and addresses start at 1, so none of the 300 is dropped for its
  // slot or looks like an unused record. Only the table's size limits what is kept.
  for (int i = 0; i < 300; i++)
    addResource(vxiInstrument("VXI0::" + std::to_string(i) + "::INSTR", 1 + i % 12, i + 1, 0x107));
  ASSERT_EQ(FindVISAinstruments(), kMaxInstruments);
  EXPECT_EQ(instrCount, static_cast<ViUInt32>(kMaxInstruments));
  // The first 256 found are kept, so the last record is number 255 counting from 0.
  EXPECT_STREQ(instrTable[kMaxInstruments - 1].rsrcName, "VXI0::255::INSTR");
  EXPECT_EQ(fake_visa::countOf("viOpen"), 300);
  // One less than the 300 opens, because viFindRsrc itself delivers the first match.
  EXPECT_EQ(fake_visa::countOf("viFindNext"), 299);
  EXPECT_EQ(rmSession, fake_visa::kRmSession);
}

TEST_F(AppDiscovery, ASecondSearchCountsAfresh) {
  for (int i = 0; i < 200; i++)
    addResource(vxiInstrument("VXI0::" + std::to_string(i) + "::INSTR", 1 + i % 12, i + 1, 0x107));
  ASSERT_EQ(FindVISAinstruments(), 200);
  // Clears the first search's records, so that the last name checked below must have been written
  // by the second.
  memset(instrTable, 0, sizeof instrTable);
  // The same 200 again: a count carried over from the first search would
  // leave room for only 56 of them.
  EXPECT_EQ(FindVISAinstruments(), 200);
  EXPECT_EQ(instrCount, 200u);
  EXPECT_STREQ(instrTable[199].rsrcName, "VXI0::199::INSTR");
}

TEST_F(AppDiscovery, CloseAllInstrumentsClosesOpenSessionsAndTheManager) {
  // Sessions are put in by hand, since discovery leaves them at 0. The gap between records 0 and 7
  // shows that the sweep does not stop at the first record without a session.
  instrTable[0].session = 0x11;
  instrTable[7].session = 0x22;
  rmSession = fake_visa::kRmSession;
  CloseAllInstruments();
  std::vector<ViObject> closed;
  for (const fake_visa::Call& c : fake_visa::callsOf("viClose")) closed.push_back(c.object);
  // The manager goes last: closing a VISA resource manager also closes the sessions opened through
  // it, which would make the instrument handles invalid before their turn.
  EXPECT_EQ(closed, (std::vector<ViObject>{0x11, 0x22, fake_visa::kRmSession}));
  EXPECT_EQ(rmSession, 0u);

  CloseAllInstruments();  // nothing open: the manager is not closed twice
  EXPECT_EQ(fake_visa::countOf("viClose"), 5);
}

}  // namespace
}  // namespace orvex_test

// Discovery's one allocation: 256 zero-filled records. Refused once when the
// test asks; every other allocation goes through.
extern "C" void* __real_calloc(size_t count, size_t size);
// The linker's wrap option sends calls of calloc here and binds __real_calloc to the library's
// own. Both need C linkage, because the linker matches the plain names.
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  // Count and element size together pick out the working array. If discovery allocated it in
  // another shape, the refusal would not take effect and WorkingArrayCannotBeAllocated would fail.
  if (orvex_test::failWorkingArrayAllocation && count == kMaxInstruments &&
      size == sizeof(InstrRecord)) {
    // Cleared before returning, so a single request refuses a single allocation and the searches
    // of later tests get their array.
    orvex_test::failWorkingArrayAllocation = false;
    return nullptr;
  }
  return __real_calloc(count, size);
}
