// Loading the panels of orvex.uir, and refusing faulty resources.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"
#include "tests/ui/ui_test_fixture.h"
#include "ui/panels/panel_file.h"

namespace {

// How expectKind tests a control. Int and Button are both read as an int; a Button must also read
// 0.
enum class Kind { Int, Float, Text, List, Button };

// Probes a control's declared type through the typed accessors.
void expectKind(int panel, int id, Kind kind) {
  SCOPED_TRACE("control " + std::to_string(id));
  int i = 0;
  float f = 0;
  char text[64];
  int operable = -1;
  // Reading an attribute that does not depend on the value type shows first that the ID exists. A
  // failed ASSERT leaves this helper alone, so the caller goes on to its next control.
  ASSERT_EQ(GetCtrlAttribute(panel, id, ATTR_CTRL_OPERABLE, &operable), 0) << "missing";
  EXPECT_EQ(operable, 1);
  switch (kind) {
    // The matching read must succeed and one of another type must be refused. The success alone
    // would not prove the type, as a value could have been converted.
    case Kind::Int:
      EXPECT_EQ(GetCtrlVal(panel, id, &i), 0);
      EXPECT_EQ(GetCtrlVal(panel, id, &f), UIE_BAD_TYPE);
      break;
    case Kind::Float:
      EXPECT_EQ(GetCtrlVal(panel, id, &f), 0);
      EXPECT_EQ(GetCtrlVal(panel, id, &i), UIE_BAD_TYPE);
      break;
    case Kind::Text:
      EXPECT_EQ(GetCtrlVal(panel, id, text, sizeof text), 0);
      EXPECT_EQ(GetCtrlVal(panel, id, &i), UIE_BAD_TYPE);
      break;
    // A list is told by its item count, which is 0 because nothing has been added to it yet.
    case Kind::List:
      EXPECT_EQ(GetNumListItems(panel, id, &i), 0);
      EXPECT_EQ(i, 0);
      break;
    // A button holds an int, and 0 means that it is not pressed.
    case Kind::Button:
      EXPECT_EQ(GetCtrlVal(panel, id, &i), 0);
      EXPECT_EQ(i, 0);
      break;
  }
}

}  // namespace

TEST_F(UiPanelTest, MainPanelHasEveryControlAtItsIdWithItsType) {
  // Each channel has three controls at IDs taken from the tables the program itself uses; the
  // other IDs are written out below.
  for (int i = 0; i < kChannels; ++i) {
    expectKind(mainPanel, selCtrl[i], Kind::Int);
    expectKind(mainPanel, timeCtrl[i], Kind::Float);
    expectKind(mainPanel, stateCtrl[i], Kind::Int);
  }
  for (int id : {4, 7, 12, 19, 15, 42, 129}) expectKind(mainPanel, id, Kind::Int);
  expectKind(mainPanel, 128, Kind::Float);
  for (int id : {2, 3, 5, 120, 121, 123, 124, 125, 126, 127})
    expectKind(mainPanel, id, Kind::Button);
  for (int id = 67; id <= 74; ++id) expectKind(mainPanel, id, Kind::Text);
  // Every second ID: 76, 78 and so on to 106 are 16 labels, which with the 8 from 67 to 74 make 24
  // channel numbers.
  for (int id = 76; id <= 106; id += 2) expectKind(mainPanel, id, Kind::Text);
  for (int id : {8, 22, 24, 26, 27, 30, 39, 41, 108, 110, 112, 114, 116, 118})
    expectKind(mainPanel, id, Kind::Text);
}

TEST_F(UiPanelTest, ChildPanelsHaveTheirControls) {
  expectKind(selectPanel, SELECT_LIST, Kind::List);
  expectKind(selectPanel, SELECT_OK, Kind::Button);
  expectKind(selectPanel, SELECT_CLOSE, Kind::Button);
  expectKind(aboutPanel, ABOUT_VERSION, Kind::Text);
  expectKind(aboutPanel, ABOUT_DRIVER, Kind::Text);
  expectKind(aboutPanel, ABOUT_CLOSE, Kind::Button);
  // Child panels stay hidden until displayed.
  EXPECT_FALSE(uitest::panelVisible(selectPanel));
  EXPECT_FALSE(uitest::panelVisible(aboutPanel));
  EXPECT_TRUE(uitest::panelVisible(mainPanel));
}

TEST_F(UiPanelTest, ChannelRowsShowNumbersAndResourceDefaults) {
  // A set, because the test does not say which label carries which number. A number shown twice
  // leaves the set one short, so repeats are caught as well as gaps.
  std::set<std::string> numbers;
  for (int id = 67; id <= 74; ++id) numbers.insert(uitest::displayedText(mainPanel, id));
  for (int id = 76; id <= 106; id += 2) numbers.insert(uitest::displayedText(mainPanel, id));
  std::set<std::string> expected;
  for (int ch = 1; ch <= kChannels; ++ch) expected.insert(std::to_string(ch));
  EXPECT_EQ(numbers, expected);

  for (int i = 0; i < kChannels; ++i) {
    float t = 0;
    int v = -1;
    ASSERT_EQ(GetCtrlVal(mainPanel, timeCtrl[i], &t), 0);
    // These are the values stored in the panel file; nothing has written to the controls before
    // this point.
    EXPECT_FLOAT_EQ(t, 1.0f);
    ASSERT_EQ(GetCtrlVal(mainPanel, selCtrl[i], &v), 0);
    EXPECT_EQ(v, 0);
  }
  int sw = -1;
  ASSERT_EQ(GetCtrlVal(mainPanel, MAIN_MANUAL_SWITCH, &sw), 0);
  EXPECT_EQ(sw, 1);
  // The switch reads 1 while its face says "ВЫКЛ": the value and the text shown are checked
  // separately.
  EXPECT_EQ(uitest::displayedText(mainPanel, MAIN_MANUAL_SWITCH), "ВЫКЛ");
}

TEST_F(UiPanelTest, TimeFieldsKeepToTheDriversRange) {
  // Values below 0.001 are raised to it and those above 16777.215 are lowered to it. Thus 0.0004
  // reads back as 0.001, not as 0, and 2.5 passes unchanged.
  struct Case {
    double written;
    float read;
  } cases[] = {{0.0, 0.001f},           {-5.0, 0.001f},    {2.5, 2.5f},
               {16777.215, 16777.215f}, {1e9, 16777.215f}, {0.0004, 0.001f}};
  // The first and the last channel stand for the row fields. The cast gives the list a single
  // element type, which the braces need.
  for (int id : {timeCtrl[0], timeCtrl[23], static_cast<int>(MAIN_COMMON_TIME)}) {
    for (const Case& c : cases) {
      // Writing a value out of range is not an error: the call returns 0 and the limit is stored.
      ASSERT_EQ(SetCtrlVal(mainPanel, id, c.written), 0);
      float t = 0;
      ASSERT_EQ(GetCtrlVal(mainPanel, id, &t), 0);
      EXPECT_FLOAT_EQ(t, c.read) << "control " << id << " written " << c.written;
    }
  }
}

TEST_F(UiPanelTest, FaultyResourcesFailWithOneLineOnStderr) {
  ScratchFolder scratch("orvex-garbage");
  const std::string garbage = (scratch.path() / "garbage.uir").string();
  {
    // The block around the stream closes the file, so its bytes are on disk before a load reads
    // it.
    std::ofstream out(garbage, std::ios::binary);
    // A fixed pattern, 11, 48, 85 and so on modulo 256, so each run gets the same garbage and a
    // failure can be repeated.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 37 + 11) & 0xFF));
  }
  const std::string faulty = std::string(FIXTURE_DIR) + "/faulty_panels.uir";
  // The status tells the faults apart. A panel that decodes but has a bad control gives
  // UIE_BAD_RESOURCE (2 and 3) or UIE_BAD_CALLBACK (1); one that cannot be decoded, by an unknown
  // class or a cut, gives UIE_BAD_FILE (4 and 5).
  struct Case {
    std::string file;
    int resource;
    int status;
  } cases[] = {
      {std::string(FIXTURE_DIR) + "/no-such-file.uir", 2, UIE_FILE_NOT_FOUND},
      {"no-such-file.uir", 2, UIE_FILE_NOT_FOUND},
      {garbage, 2, UIE_BAD_FILE},
      {"orvex.uir", 9, UIE_BAD_RESOURCE},
      {faulty, 1, UIE_BAD_CALLBACK},
      {faulty, 2, UIE_BAD_RESOURCE},
      {faulty, 3, UIE_BAD_RESOURCE},
      {faulty, 4, UIE_BAD_FILE},
      {faulty, 5, UIE_BAD_FILE},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int rc = LoadPanel(0, c.file.c_str(), c.resource);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.status) << c.file << " #" << c.resource;
    // One line break means one message: neither silence nor a second report of the same fault from
    // another layer.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(err.empty()) << c.file;
  }
  // The run-time is still usable after the failures.
  EXPECT_GT(LoadPanel(0, "orvex.uir", PANEL_ABOUT), 0);
}

// Damaged resource files: those that once crashed Qt's resource reader
// (refused now as files of another kind) and damaged panel files of every
// panel: each is refused, none is opened.
TEST_F(UiPanelTest, DamagedResourceFilesFoundByFuzzingAreRefused) {
  const std::filesystem::path dir = FUZZ_REGRESSION_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    // Every file is tried with each panel's ID, so the damage is met whichever panel it lies in.
    for (int resource : {PANEL_ABOUT, PANEL_MAIN, PANEL_SELECT}) {
      testing::internal::CaptureStderr();
      const int rc = LoadPanel(0, entry.path().c_str(), resource);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(rc, UIE_BAD_FILE) << "resource " << resource;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    ++seen;
  }
  // An empty folder would otherwise pass without a single file having been tried.
  EXPECT_GT(seen, 0);
  EXPECT_GT(LoadPanel(0, "orvex.uir", PANEL_ABOUT), 0);
}

TEST_F(UiPanelTest, BareNameIgnoresTheWorkingDirectory) {
  // A decoy orvex.uir in the working directory must not be opened.
  ScratchFolder scratch("orvex-decoy");
  const std::filesystem::path& decoyDir = scratch.path();
  { std::ofstream(decoyDir / "orvex.uir") << "not a resource"; }
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back right after the load,
  // before any check, and the tests that follow are not affected.
  std::filesystem::current_path(decoyDir);
  int panel = LoadPanel(0, "orvex.uir", PANEL_SELECT);
  std::filesystem::current_path(previous);
  // The decoy holds no panel, so a load that succeeds must have read another file.
  EXPECT_GT(panel, 0);
}

TEST_F(UiPanelTest, DiscardedPanelIsGoneWithItsChildren) {
  // Only the main panel is discarded. The handles of the selection and about panels must stop
  // working with it, as they are its children.
  EXPECT_EQ(DiscardPanel(mainPanel), 0);
  int v = 0;
  EXPECT_EQ(GetCtrlVal(mainPanel, MAIN_ERROR_LED, &v), UIE_BAD_PANEL);
  EXPECT_EQ(GetCtrlVal(selectPanel, SELECT_LIST, &v), UIE_BAD_PANEL);
  EXPECT_EQ(DisplayPanel(aboutPanel), UIE_BAD_PANEL);
  // A second discard is refused by the handle, so the same panel is not taken down twice.
  EXPECT_EQ(DiscardPanel(mainPanel), UIE_BAD_PANEL);
  uitest::settle();  // the deferred deletion of the windows
}

namespace {

// A one-panel file whose timer element or one button binds `callback`.
std::string panelFileBinding(const std::string& callback, bool asTimer) {
  using namespace orvexpanels;
  PanelForm form;
  form.top.name = "BindingPanel";
  form.top.layout = std::make_unique<Layout>();
  Widget w;
  // A timer element is a plain widget with an interval and no value type; a button has a value
  // type and no interval. This difference decides which kind of callback the name has to be.
  w.widgetClass = asTimer ? WidgetClass::Widget : WidgetClass::PushButton;
  w.name = "binder";
  // The control attributes are optional and start out absent, so they are created before the
  // fields are set.
  w.control.emplace();
  w.control->id = 2;
  w.control->callback = callback;
  if (asTimer)
    w.control->timerInterval = 10;
  else
    w.control->type = ValueKind::Int;
  LayoutItem item;
  item.content = std::move(w);
  form.top.layout->items.push_back(std::move(item));
  std::vector<std::pair<uint32_t, PanelForm>> panels;
  // The panel gets resource ID 1, the number the tests below pass to loadQuietly.
  panels.emplace_back(1, std::move(form));
  return encodePanelFile(panels);
}

// Loads a panel with stderr captured and returns LoadPanel's result: a positive handle or an error
// status. `err` is replaced on each call, so it holds the messages of the last load.
int loadQuietly(const std::string& file, int resource, std::string& err) {
  testing::internal::CaptureStderr();
  const int rc = LoadPanel(0, file.c_str(), resource);
  err = testing::internal::GetCapturedStderr();
  return rc;
}

}  // namespace

// A panel file binds only the program's own callbacks, each by its kind: a
// libc function, a run-time function or a callback of another kind is
// refused with one line, and nothing of it ever runs. A name with control
// characters in it is shown escaped, still on one line.
TEST_F(UiPanelTest, PanelsBindOnlyTheProgramsCallbacks) {
  ScratchFolder scratch("orvex-panels");
  struct Case {
    const char* callback;
    bool asTimer;
    int status;
    const char* shown = nullptr;  // how the refusal names it, when not as it is
  } cases[] = {
      {"abort", true, UIE_BAD_CALLBACK},
      {"exit", false, UIE_BAD_CALLBACK},
      {"LoadPanel", false, UIE_BAD_CALLBACK},
      {"MnuProgExit", false, UIE_BAD_CALLBACK},
      {"CloseCallback", true, UIE_BAD_CALLBACK},
      {"Sel\nList\x1b[2J", false, UIE_BAD_CALLBACK, "Sel\\x0AList\\x1B[2J"},
      {"teimer", true, 0},
      {"W1", false, 0},
  };
  int fileNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callback);
    const std::string file =
        (scratch.path() / ("binding-" + std::to_string(++fileNumber) + ".uir")).string();
    {
      std::ofstream out(file, std::ios::binary);
      out << panelFileBinding(c.callback, c.asTimer);
    }
    std::string err;
    const int rc = loadQuietly(file, 1, err);
    if (c.status == 0) {
      EXPECT_GT(rc, 0) << err;
      continue;
    }
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.shown ? c.shown : c.callback), std::string::npos) << err;
  }
  uitest::settle();  // anything a refused panel left posted would run now
}

// The file's size and header are checked before it is read: a huge sparse
// file, or one whose header states another size, is refused without its
// contents being read into memory.
TEST_F(UiPanelTest, PanelFileSizeAndHeaderAreCheckedBeforeReading) {
  ScratchFolder scratch("orvex-panels");
  const std::string good = panelFileBinding("W1", false);
  // `head` is what is written, `size` the length the file is then given. In "longer.uir" and
  // "shorter.uir" the two lengths, real and stated in the header, differ by a single byte.
  struct Case {
    const char* name;
    std::string head;
    off_t size;
  } cases[] = {
      {"sparse-3g.uir", std::string(), off_t{3} << 30},
      {"header-3g.uir", good, off_t{3} << 30},
      {"longer.uir", good, static_cast<off_t>(good.size() + 1)},
      {"shorter.uir", good.substr(0, good.size() - 1), static_cast<off_t>(good.size() - 1)},
      {"header-only.uir", good.substr(0, 12), 12},
  };
  // ru_maxrss is the peak of the whole process and does not fall again, so the growth between the
  // two readings shows memory that was used even if it has since been freed.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (scratch.path() / c.name).string();
    {
      std::ofstream out(file, std::ios::binary);
      out << c.head;
    }
    // Lengthening a file this way leaves a hole that reads as zeros and takes no disk blocks, so 3
    // GiB cost the test almost nothing. Where the size already fits, nothing changes.
    ASSERT_EQ(truncate(file.c_str(), c.size), 0);
    std::string err;
    EXPECT_EQ(loadQuietly(file, 1, err), UIE_BAD_FILE);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // On Linux the figure is in KiB, so the limit is 64 MiB, far below the 3 GiB that reading one of
  // the large files would need.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB of peak memory spent";
}

// Panels loaded one after another share one read of their file, but a file
// rewritten in place under the same name (same size) is read again.
TEST_F(UiPanelTest, APanelFileChangedUnderTheSameNameIsReadAgain) {
  ScratchFolder scratch("orvex-panels");
  const std::string file = (scratch.path() / "panels.uir").string();
  const std::string good = panelFileBinding("W1", false);
  // Overwrites the file in place: opening for both reading and writing neither empties nor
  // replaces it, so name and size stay as they were and the size cannot give the change away.
  const auto write = [&](const std::string& bytes) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    // That mode fails when the file does not exist yet, as on the first call; opening for writing
    // alone creates it.
    if (!out) out.open(file, std::ios::binary | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  std::string err;
  write(good);
  EXPECT_GT(loadQuietly(file, 1, err), 0) << err;
  std::string damaged = good;
  // Flipping one bit damages the header and leaves the length unchanged.
  damaged[0] = static_cast<char>(damaged[0] ^ 0x20);  // the header's first byte
  write(damaged);
  // Pending events are run between the rewrite and the load, so this checks a load after the event
  // loop has turned, not one made directly after the rewrite.
  QCoreApplication::processEvents();
  EXPECT_EQ(loadQuietly(file, 1, err), UIE_BAD_FILE) << "the old bytes were used";
  // The way back is checked too: once the good bytes are restored, the earlier refusal must not
  // stick to the name.
  write(good);
  QCoreApplication::processEvents();
  EXPECT_GT(loadQuietly(file, 1, err), 0) << err;
}
