// The help file reader, the context-help pop-up and the HTML help viewer.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"
#include "tests/ui/ui_test_fixture.h"
#include "ui/platform/cp1251_text.h"
#include "ui/help/chm_viewer.h"
#include "ui/help/help_file.h"
#include "ui/help/page_charset.h"

namespace {

// Files a test writes go to a scratch folder of the test program's own,
// removed when it exits.
std::string writeFixture(const std::string& name, const std::string& content) {
  // A function-local static: the folder is made on the first call and shared by later ones, so a
  // name used twice overwrites the earlier file, as the loop over "bad.hlp" relies on.
  static const ScratchFolder folder("orvex-help-files");
  const std::string path = (folder.path() / name).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is handed out. Binary mode keeps the bytes as given, which the damaged
  // files need.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Three topics: 119 has a blank line inside its body, a manual page and trailing blank lines; 7
// has a title after extra spaces and nothing else; 4294967295 is the largest 32-bit number.
const char kHelp[] =
    "# comment line\n"
    "# another\n"
    "\n"
    "[119] Кнопка «Сброс»\n"
    "Сбрасывает модуль.\n"
    "Вторая строка.\n"
    "\n"
    "Второй абзац.\n"
    "Руководство: selftest.html\n"
    "\n"
    "\n"
    "[7]   Пустая тема\n"
    "[4294967295] Наибольший номер\n"
    "текст\n";

}  // namespace

TEST(UiHelpFile, ReadsTopicsByContextNumber) {
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  ASSERT_TRUE(readHelpFile(writeFixture("good.hlp", kHelp), topics, error)) << error;
  // Checked before the lookups because operator[] adds an empty topic for a missing number: the
  // empty body and page expected of topic 7 would otherwise hold even if it had not been read.
  ASSERT_EQ(topics.size(), 3u);
  EXPECT_EQ(topics[119].title, "Кнопка «Сброс»");
  // The blank line between the paragraphs stays, while the line naming the page, the blank lines
  // after it and the last line break are left out of the body.
  EXPECT_EQ(topics[119].body, "Сбрасывает модуль.\nВторая строка.\n\nВторой абзац.");
  EXPECT_EQ(topics[119].page, "selftest.html");
  EXPECT_EQ(topics[7].title, "Пустая тема");
  EXPECT_EQ(topics[7].body, "");
  EXPECT_EQ(topics[7].page, "");
  EXPECT_EQ(topics[4294967295u].body, "текст");
}

TEST(UiHelpFile, RejectsMalformedFiles) {
  struct Case {
    const char* content;
    // A fragment the error must contain. The numbers are lines counted from 1: in "[1] A\nx\n[x]
    // B\n" the bad heading is on the third line, hence ":3:".
    const char* reasonPart;
  } cases[] = {
      {"stray text\n[1] A\n", ":1:"},
      {"[1] A\nx\n[x] B\n", ":3:"},
      {"[1] A\n[1] B\n", "twice"},
      {"[4294967296] too big\n", ":1:"},
      {"[] none\n", ":1:"},
      // A manual page is a plain name of the manual's pages, named once.
      {"[1] A\nРуководство: ../etc/passwd.html\n", ":2: the manual's page"},
      {"[1] A\nРуководство: http://host/x.html\n", ":2: the manual's page"},
      {"[1] A\nРуководство: page.htm\n", ":2: the manual's page"},
      {"[1] A\nРуководство:\n", ":2: the manual's page"},
      {"[1] A\nРуководство: a.html\nРуководство: b.html\n", ":3: the topic names a second"},
  };
  for (const Case& c : cases) {
    // A new map for each case, so its emptiness afterwards shows that a failed read hands over
    // nothing, even when a good topic came before the fault, as topic 1 does in the second case.
    std::map<unsigned, HelpTopic> topics;
    std::string error;
    EXPECT_FALSE(readHelpFile(writeFixture("bad.hlp", c.content), topics, error)) << c.content;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    EXPECT_TRUE(topics.empty());
  }
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  // A file that cannot be opened is reported the same way as a malformed one: false, with a
  // reason.
  EXPECT_FALSE(readHelpFile(std::string(FIXTURE_DIR) + "/absent.hlp", topics, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(UiPanelTest, SystemHelpShowsTheTopicOrSaysItIsMissing) {
  const std::string file = writeFixture("panel.hlp", kHelp);
  std::vector<uitest::PopupRequest> seen;
  // The responder records each request, so the test can compare kind, title and text without
  // looking for a window.
  uitest::setPopupResponder([&](const uitest::PopupRequest& request) {
    seen.push_back(request);
    return 0;
  });
  EXPECT_EQ(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 119, nullptr), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, uitest::PopupKind::HelpTopic);
  EXPECT_EQ(seen[0].title, "Кнопка «Сброс»");
  EXPECT_NE(seen[0].text.find("Второй абзац."), std::string::npos);

  // The captured text is dropped: this test is about the negative result and the pop-up, and the
  // capture keeps the expected message out of the test's output.
  testing::internal::CaptureStderr();
  const std::string absent = std::string(FIXTURE_DIR) + "/absent.hlp";
  EXPECT_LT(SystemHelp(absent.c_str(), HELP_CONTEXTPOPUP, 119, nullptr), 0);
  testing::internal::GetCapturedStderr();
  // Neither 0 nor 555 is a topic of kHelp. The caller gets a negative result, and the operator
  // still gets a pop-up saying so.
  EXPECT_LT(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 0, nullptr), 0);
  EXPECT_LT(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 555, nullptr), 0);
  // One request for the topic found and three for the failures: absent file, number 0, number 555.
  // The loop starts at 1 to pass over the good one.
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, uitest::PopupKind::HelpTopic);
    EXPECT_EQ(seen[i].title, "Раздел справки не найден");
  }
  // Another command is refused by its value, although the file and topic 119 are both good.
  EXPECT_EQ(SystemHelp(file.c_str(), 1, 119, nullptr), UIE_BAD_VALUE);
}

TEST_F(UiPanelTest, HelpPopupClosesOnEscapeAndOnClick) {
  const std::string file = writeFixture("popup.hlp", kHelp);
  for (bool byKey : {true, false}) {
    ASSERT_EQ(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 119, nullptr), 0);
    // SystemHelp may return before the pop-up is on the screen, so the event loop is run until one
    // is active.
    ASSERT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    if (byKey) {
      // sendEvent handles the event before it returns and does not take ownership, so an event on
      // the stack will do here; postEvent would need one from the heap.
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(popup, &esc);
    } else {
      // The event carries the same point twice, in the pop-up's own coordinates and in the
      // screen's. No release follows: the press alone must close the pop-up.
      QPointF at(popup->rect().center());
      QMouseEvent press(QEvent::MouseButtonPress, at, popup->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(popup, &press);
    }
    // Waiting for the close also keeps the two rounds apart: the second would otherwise find the
    // first pop-up still active and take it for its own.
    EXPECT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() == nullptr; }))
        << (byKey ? "Esc" : "click");
  }
}

// What a label puts on the screen, read as the label itself reads its text.
QString shownText(const QLabel* label) {
  // In AutoText mode a QLabel guesses from the text itself whether it is rich, so the same guess
  // is made here with the same Qt function.
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  if (!rich) return label->text();
  // The document drops tags and decodes entities as the screen would: a rich "A &amp; B" becomes
  // "A & B". A plain text was returned above with its marks untouched.
  QTextDocument document;
  document.setHtml(label->text());
  return document.toPlainText();
}

TEST_F(UiPanelTest, HelpPopupShowsTitleAndTextAsWritten) {
  const std::string file = writeFixture("marks.hlp",
                                        "[8] Время & дата\nA & B, 1 < 2\n"
                                        "[9] Кнопка <b>жирно</b> &amp;\nтекст\n");
  struct Case {
    // Topic 8 has bare "&" and "<", which a rich label could lose; topic 9 has a whole tag and an
    // entity, which must appear as typed and not turn into bold text and "&".
    unsigned long context;
    const char* title;
    const char* body;
  } cases[] = {{8, "Время & дата", "A & B, 1 < 2"}, {9, "Кнопка <b>жирно</b> &amp;", "текст"}};
  for (const Case& c : cases) {
    ASSERT_EQ(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, c.context, nullptr), 0);
    ASSERT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    const QList<QLabel*> labels = popup->findChildren<QLabel*>();
    // The title and the body, in that order. Neither topic names a manual page, so there is no
    // link label to count.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(shownText(labels[0]).toStdString(), c.title);
    EXPECT_EQ(shownText(labels[1]).trimmed().toStdString(), c.body);
    // The pop-up has to be gone before the next topic is asked for, or the next round would read
    // the labels of this one.
    popup->close();
    ASSERT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  }
}

TEST(UiHtmlPages, DecodedInTheCharsetTheyDeclare) {
  const std::string cp1251 = orvexui::toCp1251(QStringLiteral("Текст"));
  QString koi8;
  // Confirms that these five bytes are the word in KOI8-R before the same bytes serve in the table
  // below, so a failure there points at finding the declaration and not at the bytes.
  ASSERT_TRUE(orvexui::decodeCharset(QByteArray("\xf4\xc5\xcb\xd3\xd4"), "koi8-r", &koi8));
  ASSERT_EQ(koi8, QStringLiteral("Текст"));
  struct Case {
    std::string page;
    const char* text;  // UTF-8: what the decoded page holds
  } cases[] = {
      {"<meta charset=\"windows-1251\"><p>" + cp1251, "Текст"},
      {"<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=Windows-1251'>" + cp1251,
       "Текст"},
      {"<meta charset=koi8-r>\xf4\xc5\xcb\xd3\xd4", "Текст"},
      {"<meta charset=\"utf-8\"><p>Кодовая страница 1251 Текст", "Текст"},
      {"<p>Без объявления, про cp1251: Текст", "Текст"},          // UTF-8 when nothing is declared
      {"<meta charset=\"no-such-set\">Текст, не 1251", "Текст"},  // an unknown set: UTF-8
      {"\xEF\xBB\xBF<meta charset=windows-1251>Текст", "Текст"},  // the mark wins
      {"@charset \"windows-1251\";\np:before { content: \"" + cp1251 + "\" }", "Текст"},
      {"<meta charset=\"windows-1251//TRANSLIT\">" + cp1251, "Текст"},
  };
  // The declarations differ in quotes, letter case, place (meta or a style sheet's @charset) and
  // suffix; each row must still give the same word.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const QString text = orvexui::decodePage(QByteArray::fromStdString(c.page));
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
    // U+FFFD stands where bytes could not be decoded. Finding the word is not enough, since the
    // rest of the page could still be damaged.
    EXPECT_FALSE(text.contains(QChar(0xFFFD))) << text.toStdString();
  }
  // The name comes back in lower case, and spaces around the equals sign do not hide it.
  EXPECT_EQ(orvexui::declaredCharset("<meta content=\"text/html; charset = KOI8-R\">"), "koi8-r");
  // Here the declaration starts 1100 bytes into the page, beyond where it is looked for, so the
  // result is empty.
  EXPECT_EQ(orvexui::declaredCharset(QByteArray(1100, ' ') + "<meta charset=koi8-r>"), "");
  // The same words in the page's text, outside a meta tag, declare nothing.
  EXPECT_EQ(orvexui::declaredCharset("<p>charset=koi8-r</p>"), "");
}

TEST_F(UiPanelTest, HtmlViewerOpensTheDefaultTopicAndFollowsLinks) {
  const std::string chm = std::string(FIXTURE_DIR) + "/chm/fixture.chm";
  EXPECT_EQ(ShowHtmlHelp(chm.c_str(), HH_DISPLAY_TOPIC, 0), 0);
  EXPECT_TRUE(uitest::htmlViewerVisible());
  EXPECT_NE(uitest::htmlViewerText().find("Тестовая справка"), std::string::npos)
      << uitest::htmlViewerText();
  ASSERT_EQ(uitest::htmlViewerFollowNextLink(), 0);
  // The result of the wait is not used: the check after it fails on a timeout as well, and prints
  // what the viewer shows instead.
  uitest::runUntil([] { return uitest::htmlViewerText().find("Текст второй страницы.") != std::string::npos; });
  EXPECT_NE(uitest::htmlViewerText().find("Текст второй страницы."), std::string::npos)
      << uitest::htmlViewerText();
}

TEST_F(UiPanelTest, HtmlViewerShowsAnErrorPageForMissingOrDamagedFiles) {
  const std::string absent = std::string(FIXTURE_DIR) + "/absent.chm";
  // The file exists and can be read but is one byte repeated 3000 times, so it fails by its
  // contents, unlike the absent one.
  const std::string damaged = writeFixture("damaged.chm", std::string(3000, '\x5A'));
  struct Case {
    std::string file;
    const char* page;
  } cases[] = {{absent, "не найден"}, {damaged, "повреждён"}};
  // Both failures give a negative result to the caller and a page with its own wording in a
  // visible viewer.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_LT(ShowHtmlHelp(c.file.c_str(), HH_DISPLAY_TOPIC, 0), 0) << c.file;
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(uitest::htmlViewerVisible());
    EXPECT_NE(uitest::htmlViewerText().find(c.page), std::string::npos) << uitest::htmlViewerText();
  }
  // A good file afterwards replaces the error page.
  const std::string chm = std::string(FIXTURE_DIR) + "/chm/fixture.chm";
  EXPECT_EQ(ShowHtmlHelp(chm.c_str(), HH_DISPLAY_TOPIC, 0), 0);
  EXPECT_NE(uitest::htmlViewerText().find("Тестовая справка"), std::string::npos);
}

TEST_F(UiPanelTest, HelpPopupAskedForByAPressWaitsForTheRelease) {
  // Through the window system, as a real mouse: the button state is tracked.
  const std::string file = writeFixture("press.hlp", kHelp);
  // The callback asks for help on the press, while the button is still down. It holds the file
  // name by reference, which lasts as long as the test body.
  callbackActions()["W1"] = [&](const CallbackCall& call) {
    if (call.event == EVENT_LEFT_CLICK) SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 119, nullptr);
  };
  QWidget* box = uitest::controlWidget(mainPanel, selCtrl[0]);
  ASSERT_NE(box, nullptr);
  // windowHandle() is null until the widget has a native window, hence the check before events are
  // sent to it.
  QWindow* window = box->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  // Events sent to a QWindow take a position within that window, so the middle of the box is
  // mapped from the box's own coordinates.
  const QPoint at = box->mapTo(box->window(), box->rect().center());
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_EQ(callsOf("W1", EVENT_LEFT_CLICK).size(), 1u);
  // Gives a pop-up that did not wait the time to appear, so that the next check can catch it.
  uitest::settle();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "opened under the held button";
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
  // The release itself opens it: posted calls only, no timer (a poll of the mouse) runs.
  QCoreApplication::sendPostedEvents();
  EXPECT_NE(QApplication::activePopupWidget(), nullptr);
  // The box changes state on the release. A tick of 1 shows that the pop-up did not take the
  // release away from it.
  int ticked = 0;
  GetCtrlVal(mainPanel, selCtrl[0], &ticked);
  EXPECT_EQ(ticked, 1) << "the box did not get its release";
}

// A topic that names a page of the manual offers it: one click closes the
// topic and opens the manual (the CHM file beside the help file) at that page.
TEST_F(UiPanelTest, HelpTopicOpensTheManualAtThePageItNames) {
  // The topics differ in the line naming a page, so the link can be checked both absent and
  // present.
  const std::string file = writeFixture("withpage.hlp",
                                        "[5] Тема\nКоротко.\nРуководство: page2.html\n"
                                        "[6] Без страницы\nКоротко.\n");
  // The manual is looked for beside the help file under the same name: withpage.hlp needs
  // withpage.chm. Overwriting lets the copy succeed if one is already there.
  std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/chm/fixture.chm",
                             std::filesystem::path(file).replace_extension(".chm"),
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 6, nullptr), 0);
  ASSERT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("manualLink")), nullptr);
  popup->close();
  ASSERT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() == nullptr; }));

  ASSERT_EQ(SystemHelp(file.c_str(), HELP_CONTEXTPOPUP, 5, nullptr), 0);
  ASSERT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  auto* link = popup->findChild<QLabel*>(QStringLiteral("manualLink"));
  ASSERT_NE(link, nullptr);
  // Emits the label's own signal, as a click on its link does, so the test need not know where the
  // link is drawn.
  emit link->linkActivated(QStringLiteral("more"));
  EXPECT_TRUE(uitest::runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_TRUE(uitest::htmlViewerVisible());
  EXPECT_NE(uitest::htmlViewerText().find("Текст второй страницы."), std::string::npos)
      << uitest::htmlViewerText();
}

// Every page the shipped help file names is a page of the shipped manual.
TEST_F(UiPanelTest, EveryManualPageTheHelpFileNamesOpens) {
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  ASSERT_TRUE(readHelpFile(std::string(DATA_DIR) + "/ORVEX.hlp", topics, error)) << error;
  // Counts the topics that name a page. Without it the test would pass on a help file that names
  // none, having opened nothing.
  int named = 0;
  for (const auto& [context, topic] : topics) {
    if (topic.page.empty()) continue;
    ++named;
    // EXPECT and not ASSERT, so one run lists each topic whose page fails to open.
    EXPECT_EQ(
        orvexui::openManualAt(QString(DATA_DIR) + "/ORVEX.chm", QString::fromStdString(topic.page)),
        UIE_NO_ERROR)
        << "topic " << context << ": " << topic.page;
  }
  EXPECT_GT(named, 0);
}
