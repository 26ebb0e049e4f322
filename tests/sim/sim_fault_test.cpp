// Every fault a description can inject, seen through the VISA entry points.
#include <string>
#include <vector>

#include "driver/protocol.h"
#include "sim_test_support.h"

namespace {

// One ORVEX-2 at LA 24 (slot 5) whose device entry carries `extra` lines.
std::string systemWith(const std::string& extra, const std::string& systemFaults = "") {
  // Both arguments are spliced in as raw YAML, so their indentation decides where they land:
  // `extra` needs twelve spaces to become keys of the LA 24 device, while `systemFaults` starts in
  // column 0 to sit beside `interfaces`. Each must end with its own newline, or the text after it
  // joins its last line.
  return "interfaces:\n"
         "  - type: VXI\n"
         "    mainframes:\n"
         "      - la: 0\n"
         "        devices:\n"
         "          - {la: 0, slot: 0, kind: controller}\n"
         "          - {la: 16, slot: 3}\n"
         "          - la: 24\n"
         "            slot: 5\n"
         "            kind: orvex2\n" +
         extra + systemFaults;
}

using SimFaults = SimTest;

// A failed open must leave nothing behind. The object count of 2 at the end is the resource
// manager plus the session on LA 16, so the refused open of LA 24 added none.
TEST_F(SimFaults, OpenFailsForTheChosenResourceOnly) {
  useDescription(systemWith("            faults: [{on: open, status: VI_ERROR_TMO}]\n"));
  ViSession rm = openRm();
  // Starts non-zero so that the check for 0 below proves viOpen cleared the handle when it failed.
  ViSession s = 123;
  EXPECT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &s), VI_ERROR_TMO);
  EXPECT_EQ(s, 0u);
  openInstr(rm, "VXI0::16::INSTR");
  EXPECT_EQ(visasim_open_object_count(), 2u);
}

// Both spellings, the word `unknown` and a literal -1, must give the same attribute value. `slot`
// starts at 0, so -1 can only come from the call.
TEST_F(SimFaults, UnknownSlotReadsMinusOne) {
  useDescription(
      "interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
      "          - {la: 16, slot: unknown}\n          - {la: 17, slot: -1}\n");
  ViSession rm = openRm();
  for (const char* name : {"VXI0::16::INSTR", "VXI0::17::INSTR"}) {
    ViInt16 slot = 0;
    EXPECT_EQ(viGetAttribute(openInstr(rm, name), VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(slot, -1) << name;
  }
}

// The first fault names no status and so answers VI_ERROR_NSUP_ATTR, the second gives its own. The
// second also spells the attribute in lower case, which the description has to accept.
TEST_F(SimFaults, AttributeReadFailsAndLeavesTheValueAlone) {
  useDescription(systemWith(
      "            faults:\n"
      "              - {on: attribute, attribute: VI_ATTR_MODEL_CODE}\n"
      "              - {on: attribute, attribute: vi_attr_slot, status: VI_ERROR_IO}\n"));
  ViSession s = openInstr(openRm(), "VXI0::24::INSTR");
  ViUInt16 model = 0xABCD;
  ViInt16 slot = 99, la = 0;
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_MODEL_CODE, &model), VI_ERROR_NSUP_ATTR);
  EXPECT_EQ(model, 0xABCD);
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &slot), VI_ERROR_IO);
  EXPECT_EQ(slot, 99);
  // An attribute without a fault still reads normally on the same session, so the faults are tied
  // to their attribute and not to the device.
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
  EXPECT_EQ(la, 24);
}

// Matches are counted from 1, and viFindRsrc itself delivers the first. With devices at LA 0, 16
// and 24, match 3 is therefore reached by the second viFindNext. The total of 3 is still reported
// up front, since the fault strikes only when its match is fetched.
TEST_F(SimFaults, FindNextFailsAtTheChosenMatch) {
  useDescription(systemWith("", "faults: [{on: find_next, match: 3, status: VI_ERROR_IO}]\n"));
  ViSession rm = openRm();
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN];
  ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(desc, "VXI0::0::INSTR");
  EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
  EXPECT_STREQ(desc, "VXI0::16::INSTR");
  EXPECT_EQ(viFindNext(list, desc), VI_ERROR_IO);
}

// A fault with a warning status does the work and answers with the warning.
TEST_F(SimFaults, WarningFaultsDoTheWorkAndAnswerTheWarning) {
  constexpr ViStatus kWarn = 0x3FFC0800;  // instrument-specific warnings start here
  // Each fault has its own code, kWarn + 0 to kWarn + 4, so a wrong answer shows which fault it
  // came from. The YAML repeats these codes as literals, so they must change together with kWarn.
  useDescription(systemWith(
      "            faults:\n"
      "              - {on: open, status: 0x3FFC0800}\n"
      "              - {on: attribute, attribute: VI_ATTR_SLOT, status: 0x3FFC0801}\n"
      "              - {on: register, offset: 0x08, access: read, status: 0x3FFC0802}\n"
      "              - {on: close, status: 0x3FFC0803}\n",
      "faults: [{on: find_next, match: 2, status: 0x3FFC0804}]\n"));
  ViSession rm = openRm();
  ViSession s = 0;
  EXPECT_EQ(viOpen(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &s), kWarn);
  ASSERT_NE(s, VI_NULL);
  ViInt16 slot = -7;
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &slot), kWarn + 1);
  EXPECT_EQ(slot, 5);
  ViUInt16 firmware = 0;
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, orvex::REG_FIRMWARE, &firmware), kWarn + 2);
  EXPECT_EQ(firmware, orvex::FIRMWARE_REVISION);
  ViUInt16 id = 0;
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, orvex::REG_ID, &id), VI_SUCCESS) << "another register";
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, 0x28, &id), VI_ERROR_BERR) << "a warning hides no bus error";
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN] = "";
  ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
  // Match 2 is the first viFindNext. The warning must not cost a match: the descriptor is filled
  // in, and the next call goes on to LA 24.
  EXPECT_EQ(viFindNext(list, desc), kWarn + 4);
  EXPECT_STREQ(desc, "VXI0::16::INSTR");
  EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
  EXPECT_STREQ(desc, "VXI0::24::INSTR");
  EXPECT_EQ(viClose(s), kWarn + 3);
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, orvex::REG_ID, &id), VI_ERROR_INV_OBJECT) << "still open";
}

// A close fault without a status answers VI_ERROR_SYSTEM_ERROR and keeps the session usable, as
// the register read after it shows. Closing the resource manager still takes the session with it,
// which brings the object count to 0.
TEST_F(SimFaults, CloseFailsAndTheSessionStaysUntilItsManagerCloses) {
  useDescription(systemWith("            faults: [{on: close}]\n"));
  ViSession rm = openRm();
  ViSession s = openInstr(rm, "VXI0::24::INSTR");
  EXPECT_EQ(viClose(s), VI_ERROR_SYSTEM_ERROR);
  ViUInt16 v = 0;
  EXPECT_EQ(viIn16(s, VI_A16_SPACE, orvex::REG_ID, &v), VI_SUCCESS);
  EXPECT_EQ(viClose(rm), VI_SUCCESS);
  EXPECT_EQ(visasim_open_object_count(), 0u);
}

TEST_F(SimFaults, RegisterFaultsByCountOffsetAndDirection) {
  struct Access {
    bool write;
    uint16_t offset;
    ViStatus expected;
  };
  // One fault and the accesses made under it, in order. The order matters because `from` and
  // `times` count only accesses that match the fault's offset and direction.
  struct Case {
    const char* fault;
    std::vector<Access> accesses;
  };
  using namespace orvex;
  // `from` is 1-based. With `from: 3` and no offset or direction, the read of REG_ID and the write
  // of REG_CHANNEL use up counts 1 and 2, and every later access fails, whichever register it
  // touches. Without a status or an error, the answer is VI_ERROR_TMO.
  const Case cases[] = {
      {"{on: register}",  // always times out
       {{false, REG_ID, VI_ERROR_TMO}, {true, REG_CHANNEL, VI_ERROR_TMO}}},
      {"{on: register, error: bus_error, from: 3}",
       {{false, REG_ID, VI_SUCCESS},
        {true, REG_CHANNEL, VI_SUCCESS},
        {false, REG_ID, VI_ERROR_BERR},
        {false, REG_FIRMWARE, VI_ERROR_BERR}}},
      // Only reads of the outputs fail, from the second on: init still works.
      {"{on: register, offset: 0x1A, access: read, from: 2}",
       {{false, REG_OUTPUT_LOW, VI_SUCCESS},
        {false, REG_ID, VI_SUCCESS},
        {true, REG_COMMAND, VI_SUCCESS},
        {false, REG_OUTPUT_LOW, VI_ERROR_TMO},
        {false, REG_OUTPUT_HIGH, VI_SUCCESS},
        {false, REG_OUTPUT_LOW, VI_ERROR_TMO}}},
      // A read fault leaves writes alone and counts reads only.
      {"{on: register, access: read, from: 2}",
       {{true, REG_CHANNEL, VI_SUCCESS},
        {false, REG_ID, VI_SUCCESS},
        {true, REG_LEVEL, VI_SUCCESS},
        {false, REG_ID, VI_ERROR_TMO},
        {true, REG_CHANNEL, VI_SUCCESS},
        {false, REG_FIRMWARE, VI_ERROR_TMO}}},
      // A passing fault: two failures, then the module answers again.
      {"{on: register, access: write, from: 1, times: 2, status: VI_ERROR_IO}",
       {{true, REG_CHANNEL, VI_ERROR_IO},
        {false, REG_ID, VI_SUCCESS},
        {true, REG_CHANNEL, VI_ERROR_IO},
        {true, REG_CHANNEL, VI_SUCCESS}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The description is set anew for each case, because the expected results rely on the fault
    // counts starting from nothing.
    useDescription(systemWith(std::string("            faults: [") + c.fault + "]\n"));
    ViSession rm = openRm();
    ViSession s = openInstr(rm, "VXI0::24::INSTR");
    ViSession meter = openInstr(rm, "VXI0::16::INSTR");
    int n = 0;
    for (const Access& a : c.accesses) {
      ViUInt16 v = 0;
      ViStatus got =
          a.write ? viOut16(s, VI_A16_SPACE, a.offset, 1) : viIn16(s, VI_A16_SPACE, a.offset, &v);
      EXPECT_EQ(got, a.expected) << "access " << ++n;
    }
    ViUInt16 v = 0;
    EXPECT_EQ(viIn16(meter, VI_A16_SPACE, 0, &v), VI_SUCCESS) << "another device is affected";
  }
}

// A block read (viMoveIn16) is the reads of its registers one after the
// other: the same values, each register's faults counted and applied, the
// first error ending it.
TEST_F(SimFaults, ABlockReadIsItsRegistersReadOneAfterTheOther) {
  using namespace orvex;
  // In the four-word block from 0x1A, the registers at 0x1C and 0x1E are the second and third
  // words. Each block read adds one to both counts, so block 1 is clean, block 2 fails at 0x1E,
  // block 3 warns at 0x1C and block 4 is clean again. An extra read of either register in between
  // would shift this sequence.
  useDescription(systemWith(
      "            faulty_channels: [1, 17]\n"
      "            faults:\n"
      "              - {on: register, offset: 0x1E, access: read, from: 2, times: 1}\n"
      "              - {on: register, offset: 0x1C, access: read, from: 3, times: 1,"
      " status: 0x3FFC0801}\n"));
  ViSession rm = openRm();
  ViSession s = openInstr(rm, "VXI0::24::INSTR");
  // Channel and level are set first, since the command written last acts on them.
  ASSERT_EQ(viOut16(s, VI_A16_SPACE, REG_CHANNEL, 3), VI_SUCCESS);
  ASSERT_EQ(viOut16(s, VI_A16_SPACE, REG_LEVEL, 1), VI_SUCCESS);
  ASSERT_EQ(viOut16(s, VI_A16_SPACE, REG_COMMAND, CMD_MANUAL), VI_SUCCESS);
  // Channel 3 on is bit 2 of the low outputs, 0x0004. Faulty channels 1 and 17 are bit 0 of the
  // low and of the high fault register.
  const std::vector<ViUInt16> sound = {0x0004, 0x0000, 0x0001, 0x0001};
  // The buffer is filled with 0xEEEE beforehand, so an untouched buffer can be told from one
  // filled with zeros.
  auto block = [&](ViSession vi, ViBusAddress at, ViStatus expected) {
    std::vector<ViUInt16> v(4, 0xEEEE);
    EXPECT_EQ(viMoveIn16(vi, VI_A16_SPACE, at, v.size(), v.data()), expected);
    return v;
  };
  EXPECT_EQ(block(s, REG_OUTPUT_LOW, VI_SUCCESS), sound);
  // The second read of the fault register fails: after three reads, and the
  // caller's buffer is left as it was.
  const auto reads = visasim_register_read_count();
  EXPECT_EQ(block(s, REG_OUTPUT_LOW, VI_ERROR_TMO), std::vector<ViUInt16>(4, 0xEEEE));
  // The failing read is counted too: 0x1A, 0x1C, then 0x1E, and the fourth register is not
  // reached.
  EXPECT_EQ(visasim_register_read_count(), reads + 3);
  // The third of the high outputs warns: every register is read, the warning comes back.
  EXPECT_EQ(block(s, REG_OUTPUT_LOW, 0x3FFC0801), sound);
  EXPECT_EQ(block(s, REG_OUTPUT_LOW, VI_SUCCESS), sound);
  // MEMACC reaches the same registers at their absolute addresses.
  ViSession memacc = openInstr(rm, "VXI0::MEMACC");
  // Each logical address has 64 bytes from 0xC000 up, so LA 24 starts at 0xC600 and this block at
  // 0xC61A.
  EXPECT_EQ(block(memacc, 0xC000 + 24 * 64 + REG_OUTPUT_LOW, VI_SUCCESS), sound);
  // As single reads do: past the last register a bus error, past the block
  // no offset, an odd one a bus error, no A24.
  block(s, REG_TEST_LOW, VI_ERROR_BERR);
  // Four words from 0x3A would end at 0x41, beyond the device's last byte at 0x3F.
  block(s, 0x3A, VI_ERROR_NSUP_OFFSET);
  block(s, REG_OUTPUT_LOW + 1, VI_ERROR_BERR);
  // Eight bytes from 0xFFFA would run past 0xFFFF, the end of A16.
  block(memacc, 0xFFFA, VI_ERROR_NSUP_OFFSET);
  std::vector<ViUInt16> v(4);
  EXPECT_EQ(viMoveIn16(s, VI_A24_SPACE, REG_OUTPUT_LOW, v.size(), v.data()), VI_ERROR_INV_SPACE);
  // The largest possible count must be refused by the range check even though its size in bytes
  // overflows; `v` has room for only four words.
  EXPECT_EQ(viMoveIn16(s, VI_A16_SPACE, REG_OUTPUT_LOW, ~ViBusSize{0}, v.data()),
            VI_ERROR_NSUP_OFFSET);
  EXPECT_EQ(viMoveIn16(s, VI_A16_SPACE, REG_OUTPUT_LOW, 0, v.data()), VI_SUCCESS);
}

TEST_F(SimFaults, FaultyChannelsShowInFaultRegistersAndSelfTest) {
  useDescription(systemWith("            faulty_channels: [1, 16, 24]\n"));
  ViSession s = openInstr(openRm(), "VXI0::24::INSTR");
  auto in = [&](uint16_t reg) {
    ViUInt16 v = 0;
    EXPECT_EQ(viIn16(s, VI_A16_SPACE, reg, &v), VI_SUCCESS);
    return v;
  };
  // Channels 1 and 16 are bits 0 and 15 of the low register, 0x8001. Channel 24 is the eighth of
  // the high register, bit 7, 0x0080.
  EXPECT_EQ(in(orvex::REG_FAULT_LOW), 0x8001);
  EXPECT_EQ(in(orvex::REG_FAULT_HIGH), 0x0080);
  EXPECT_EQ(in(orvex::REG_STATUS)&orvex::STATUS_PASSED, 0);
  // The fault registers show the faulty channels without any command, while the test registers are
  // read only after a self-test has been started and reported done. Both pairs must then hold the
  // same masks.
  ASSERT_EQ(viOut16(s, VI_A16_SPACE, orvex::REG_COMMAND, orvex::CMD_SELF_TEST), VI_SUCCESS);
  EXPECT_EQ(in(orvex::REG_TEST_DONE), 1);
  EXPECT_EQ(in(orvex::REG_TEST_LOW), 0x8001);
  EXPECT_EQ(in(orvex::REG_TEST_HIGH), 0x0080);
}

}  // namespace
