// Description files: broken ones refuse every resource manager with one clear
// line; the example files give the systems the program expects.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim_test_support.h"

namespace {

using SimDescription = SimTest;

// Each text is written to its own description and the manager is opened twice while stderr is
// captured. Both opens must fail, yet only one line may appear, so the second open has to remember
// the failure without printing it again.
TEST_F(SimDescription, BrokenFilesNameFileLineAndFault) {
  struct Case {
    const char* yaml;
    int line;
    // Only a part of the printed line, looked up with find(), so a row may quote just the words
    // that tell its fault from others, such as "must be an error".
    const char* message;
  };
  const Case cases[] = {
      {"", 1, "the file is empty"},
      {"interfaces: [\n", 2, "did not find expected node content"},
      {"interfaces:\n  - type: VXI\n\tnumber: 0\n", 3, "a tab cannot indent YAML"},
      {"systems: []\n", 1, "unknown key 'systems' in the system"},
      {"faults: []\n", 1, "the system needs 'interfaces'"},
      {"interfaces: 3\n", 1, "'interfaces' must be a list"},
      {"interfaces:\n  - type: PXI\n", 2, "'type' must be VXI or GPIB-VXI, not 'PXI'"},
      {"interfaces:\n  - {}\n  - {number: 0}\n", 3, "interface VXI0 is described twice"},
      {"interfaces:\n  - mainframes:\n      - devices: []\n", 3, "a mainframe needs 'la'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n          - {slot: 1}\n", 5,
       "a device needs 'la'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n          - {la: 256, slot: "
       "1}\n",
       5, "'la' is 256, outside 0..255"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n          - {la: 1, slot: "
       "13}\n",
       5, "'slot' is 13, outside -1..12"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n          - {la: 1, slot: "
       "x}\n",
       5, "'slot' must be a number, not 'x'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1}\n          - {la: 1, slot: 2}\n",
       6, "logical address 1 is used twice on VXI0"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, kind: orvex3}\n",
       5, "'kind' must be controller, instrument or orvex2, not 'orvex3'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, kind: orvex2, faulty_channels: [0]}\n",
       5, "'channel' is 0, outside 1..24"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, kind: orvex2, model_code: 0x108}\n",
       5, "an orvex2 has its own 'model_code'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faulty_channels: [2]}\n",
       5, "only an orvex2 has 'faulty_channels'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, model_code: 0x1000}\n",
       5, "'model_code' is 0x1000, outside 0..4095"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: reboot}]}\n",
       5, "'on' must be open, close, attribute or register, not 'reboot'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: open, status: VI_ERROR_NOPE}]}\n",
       5, "'status' must be a number, not 'VI_ERROR_NOPE'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: open, status: 0}]}\n",
       5, "'status' of a fault must be an error (negative) or a warning (positive) status"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: close, status: VI_SUCCESS}]}\n",
       5, "'status' of a fault must be an error (negative) or a warning (positive) status"},
      // Repeated keys: the mapping would answer with the first and drop the second.
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 24, la: 32, slot: 1}\n",
       5, "'la' is given twice in a device"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n          - la: 24\n"
       "            slot: 5\n            faults: [{on: open}]\n"
       "            faults: [{on: register, offset: 0x1A}]\n",
       8, "'faults' is given twice in a device"},
      {"interfaces: []\nfaults: [{on: find_next, match: 2}]\nfaults: []\n", 3,
       "'faults' is given twice in the system"},
      {"interfaces: []\ninterfaces: []\n", 2, "'interfaces' is given twice in the system"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: open, on: close}]}\n",
       5, "'on' is given twice in a fault"},
      // Further documents would be dropped whole.
      {"interfaces: []\n---\ninterfaces: [{number: 1}]\n", 2,
       "a second YAML document; a description is one document"},
      {"interfaces: []\n---\n", 2, "a second YAML document"},
      // Raw control bytes are refused where they stand; escaped ones reach
      // the error line escaped.
      {"interfaces: []\n\x1b[2J\x1b]0;owned\x07: 1\n", 2, "control characters are not allowed"},
      {"interfaces: []\nfaults: []\n\n\x1b: 1\n", 4, "control characters are not allowed"},
      {"interfaces: []\n\"split\\nline\\u009b\": 1\n", 2,
       "unknown key 'split\\x0Aline\\xC2\\x9B' in the system"},
      {"interfaces: []\nмодель: 1\n", 2, "unknown key 'модель' in the system"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: attribute, attribute: VI_ATTR_COLOUR}]}\n",
       5, "unknown attribute 'VI_ATTR_COLOUR'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: open, offset: 2}]}\n",
       5, "'offset' belongs to a register fault"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: register, error: fire}]}\n",
       5, "'error' must be timeout or bus_error, not 'fire'"},
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 1, slot: 1, faults: [{on: register, from: 0}]}\n",
       5, "'from' is 0, outside 1.."},
      {"interfaces: []\nfaults:\n  - {on: find_next, match: 1}\n", 3, "'match' is 1, outside 2.."},
      {"interfaces: []\nfaults:\n  - {on: open}\n", 3, "a system fault needs 'on: find_next'"},
      {"interfaces: []\nfaults:\n  - {on: close_manager, match: 2}\n", 3,
       "a close_manager fault takes no 'match'"},
      {"interfaces: []\nfaults:\n  - {on: find_next, match: 2, times: 1}\n", 3,
       "a find_next fault takes no 'times'"},
      {"interfaces: []\nfaults:\n  - {on: close_manager, status: 0}\n", 3,
       "must be an error"},
      // An alias would make one written value stand for many.
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - &meter {la: 1, slot: 1}\n          - *meter\n",
       6, "an alias (*meter); a description writes every value out"},
      // An interface's name is its own wherever its keys stand.
      {"interfaces:\n  - mainframes:\n      - la: 0\n        devices:\n"
       "          - {la: 3, slot: 1}\n          - {la: 3, slot: 2}\n    number: 7\n"
       "    type: GPIB-VXI\n",
       6, "logical address 3 is used twice on GPIB-VXI7"},
      {"interfaces:\n  - mainframes: []\n  - number: 0\n", 3, "interface VXI0 is described twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    // The path is kept because the error line has to begin with it.
    std::string path = useDescription(c.yaml);
    ::testing::internal::CaptureStderr();
    // Any value but 0 would do: the check for 0 below then proves that the failing call cleared
    // the handle, and not that it was left alone.
    ViSession rm = 55;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(rm, 0u);
    // The capture is still running here, so a second message from this call would break the
    // one-line check below.
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR) << "a later try reads a half system";
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string prefix = "visasim: " + path + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test and not a search through the whole text.
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The first newline must also be the last character. With nothing printed, find() gives npos
    // and size() - 1 wraps round to the same value, so silence passes here and is caught by the
    // prefix check above.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

// Opening a FIFO or reading an endless device could hang the test program itself, so each open
// runs in a child process and the parent judges its exit status and its stderr.
TEST_F(SimDescription, OnlyARegularFileOfBoundedSizeIsRead) {
  const std::string folder = tempPath(".d");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = tempPath(".fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = tempPath(".yaml");
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before truncate() stretches it.
    std::ofstream(huge) << "interfaces: []\n";
    // 16 << 20 is 16777216 bytes, so the file is a single byte over the limit. It starts with a
    // valid description, which leaves the size as the reason to refuse it.
    ASSERT_EQ(truncate(huge.c_str(), (16 << 20) + 1), 0);  // sparse: costs no disk
  }
  const struct {
    std::string path;
    // The full wording after the line number, since the comparison below is for equality and not
    // for a part as in the test above.
    const char* message;
  } cases[] = {
      {folder, "is a directory, not a regular file"},
      {fifo, "is a FIFO, not a regular file"},
      {"/dev/zero", "is a character device, not a regular file"},
      {huge, "is larger than 16 MiB"},
      // A regular file that says it is empty and reads on for terabytes.
      {"/proc/self/pagemap", "is larger than 16 MiB"},
      {tempPath(".absent"), "cannot open: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Chosen before the child starts, because the child's code only opens the manager and does not
    // select a file itself.
    useDescriptionFile(c.path);
    const ChildRun run = inChild([] {
      ViSession rm = 55;
      // A child can hand back only its exit status, so both conditions are folded into it: 0 when
      // the open failed and cleared the handle, 1 when either did not happen.
      return viOpenDefaultRM(&rm) == VI_ERROR_SYSTEM_ERROR && rm == VI_NULL ? 0 : 1;
    });
    // This has to come before WEXITSTATUS, which means something only for a process that exited by
    // itself. Being an ASSERT, it also ends the test, so the cases after a failing one are not
    // run.
    ASSERT_TRUE(WIFEXITED(run.status)) << "blocked or crashed: " << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.err, "visasim: " + c.path + ":0: " + c.message + "\n");
  }
}

// Text on which a YAML library once reported empty documents without end
// (found by fuzzing): reading ends, with one line.
TEST_F(SimDescription, DamagedTextThatSeemsEndlessIsRefused) {
  const struct {
    const char* yaml;
    const char* line;
  } cases[] = {
      {",\n", ":1: did not find expected node content while parsing a block node\n"},
      {",\n---\ninterfaces: []\n", ":1: did not find expected node content while parsing a block node\n"},
      {"#\n, a}\n...\n", ":2: did not find expected node content while parsing a block node\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string path = useDescription(c.yaml);
    // In a child for the same reason as above: if reading went on without end, the fault would
    // show in the exit status and the other cases would not be lost in this process.
    const ChildRun run = inChild([] {
      ViSession rm = 0;
      return viOpenDefaultRM(&rm) == VI_ERROR_SYSTEM_ERROR ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << "reading did not end: " << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // The whole of stderr is compared, so a message repeated for each supposed document would fail
    // here as well.
    EXPECT_EQ(run.err, "visasim: " + path + c.line);
  }
}

// Keys may stand in any order: a mainframe's address given after its devices
// is still theirs.
TEST_F(SimDescription, KeysAfterTheListsStillApplyToThem) {
  // The device comes first, then its mainframe's address, then the interface's type and number. A
  // reader that settled these on meeting the device would put it on VXI0, the name an interface
  // gets by default, and the open below would find no GPIB-VXI2.
  useDescription(
      "interfaces:\n  - mainframes:\n      - devices:\n          - {slot: 4, la: 40}\n"
      "        la: 8\n    type: GPIB-VXI\n    number: 2\n");
  const ViSession rm = openRm();
  const ViSession s = openInstr(rm, "GPIB-VXI2::40::INSTR");
  // Both start at 0, which differs from the expected 8 and 4, so an attribute that was not written
  // cannot pass.
  ViInt16 mainframe = 0, slot = 0;
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_MAINFRAME_LA, &mainframe), VI_SUCCESS);
  EXPECT_EQ(mainframe, 8);
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &slot), VI_SUCCESS);
  EXPECT_EQ(slot, 4);
  viClose(rm);
}

TEST_F(SimDescription, MissingFileIsReported) {
  std::string path = tempPath(".absent");
  useDescriptionFile(path);
  ::testing::internal::CaptureStderr();
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path + ":0: cannot open"), std::string::npos) << err;
}

// What the program's discovery sees in each example: the matches of its
// expression and, of those in slots 1..12, the ORVEX-2 modules.
struct Discovered {
  // In the order in which the library reports them, which the tests compare too.
  std::vector<std::string> matches;
  std::vector<std::string> kept;  // slots 1..12
  // A subset of kept: a module with the right model code but outside slots 1..12 is not listed.
  std::vector<std::string> orvex;
};

// Walks the find list, opening each match just long enough to read its slot and model code. The
// status handed back is that of viFindRsrc alone; when it is an error the result stays empty.
// Failures on single matches are reported as test failures instead.
Discovered discover(ViSession rm, ViStatus* status) {
  Discovered d;
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN];
  *status = viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc);
  // The status is tested before count, so after a failed search the loop body does not run.
  // viFindRsrc has already put the first match in desc, so three matches take two calls of
  // viFindNext.
  for (ViUInt32 i = 0; *status >= VI_SUCCESS && i < count; ++i) {
    if (i > 0) {
      EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
    }
    d.matches.push_back(desc);
    ViSession s = 0;
    EXPECT_EQ(viOpen(rm, desc, VI_NO_LOCK, 0, &s), VI_SUCCESS) << desc;
    ViInt16 slot = 0;
    ViUInt16 model = 0;
    EXPECT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(s, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
    // Both ends count. Slot 0 drops out, and so does -1, which VISA uses for an unknown slot and
    // which a description may give.
    if (slot >= 1 && slot <= 12) {
      d.kept.push_back(desc);
      // Only the low 12 bits are compared, so a value of 0x4107 counts just as 0x107 does.
      if ((model & 0xFFF) == 0x107) d.orvex.push_back(desc);
    }
    viClose(s);
  }
  return d;
}

// Each row is a whole system and what discover() must make of it. A system without instruments
// still opens; it is the search that answers VI_ERROR_RSRC_NFOUND.
TEST_F(SimDescription, ExamplesGiveTheSystemsTheProgramExpects) {
  using V = std::vector<std::string>;
  struct Case {
    const char* file;  // nullptr: the built-in default
    ViStatus status;
    V matches, orvex;
    // A count is enough here, since the names are already pinned by matches and orvex. In
    // faulty-system.yaml five match and three are kept, the same three that are ORVEX-2 modules,
    // so VXI0::16 must lie outside slots 1..12.
    size_t kept;
  };
  const Case cases[] = {
      {"no-instruments.yaml", VI_ERROR_RSRC_NFOUND, {}, {}, 0},
      {"controller-only.yaml", VI_SUCCESS, {"VXI0::0::INSTR"}, {}, 0},
      {nullptr,
       VI_SUCCESS,
       {"VXI0::0::INSTR", "VXI0::16::INSTR", "VXI0::24::INSTR"},
       {"VXI0::24::INSTR"},
       2},
      {"one-orvex2.yaml",
       VI_SUCCESS,
       {"VXI0::0::INSTR", "VXI0::24::INSTR"},
       {"VXI0::24::INSTR"},
       1},
      {"three-orvex2-two-mainframes.yaml",
       VI_SUCCESS,
       {"VXI0::0::INSTR", "VXI0::24::INSTR", "VXI0::32::INSTR", "VXI0::40::INSTR",
        "GPIB-VXI0::0::INSTR", "GPIB-VXI0::24::INSTR"},
       {"VXI0::24::INSTR", "VXI0::32::INSTR", "GPIB-VXI0::24::INSTR"},
       4},
      {"instruments-no-orvex2.yaml",
       VI_SUCCESS,
       {"VXI0::0::INSTR", "VXI0::16::INSTR", "VXI0::17::INSTR", "VXI0::18::INSTR"},
       {},
       3},
      {"faulty-system.yaml",
       VI_SUCCESS,
       {"VXI0::0::INSTR", "VXI0::16::INSTR", "VXI0::24::INSTR", "VXI0::32::INSTR",
        "VXI0::40::INSTR"},
       {"VXI0::24::INSTR", "VXI0::32::INSTR", "VXI0::40::INSTR"},
       3},
  };
  for (const Case& c : cases) {
    // The null check is needed because a std::string cannot be built from a null pointer.
    SCOPED_TRACE(c.file ? c.file : "default system");
    if (c.file) {
      useDescriptionFile(std::string(SIM_EXAMPLES_DIR) + "/" + c.file);
    } else {
      useDefaultSystem();
    }
    ViSession rm = openRm();
    ViStatus status = 0;
    Discovered d = discover(rm, &status);
    EXPECT_EQ(status, c.status);
    // Vectors compare element by element, so order matters: in the two-mainframe system the VXI0
    // names come before the GPIB-VXI0 ones.
    EXPECT_EQ(d.matches, c.matches);
    EXPECT_EQ(d.orvex, c.orvex);
    EXPECT_EQ(d.kept.size(), c.kept);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
  }
}

// This example has a module at address 24 on both VXI0 and GPIB-VXI0, so the interface type shows
// whether the name led to the right one of the two.
TEST_F(SimDescription, GpibVxiModulesReportTheirInterface) {
  useDescriptionFile(std::string(SIM_EXAMPLES_DIR) + "/three-orvex2-two-mainframes.yaml");
  ViSession s = openInstr(openRm(), "GPIB-VXI0::24::INSTR");
  ViUInt16 type = 0;
  ViInt16 slot = 0;
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
  EXPECT_EQ(type, VI_INTF_GPIB_VXI);
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_SLOT, &slot), VI_SUCCESS);
  EXPECT_EQ(slot, 2);
}

}  // namespace
