// The manual's window on the real ORVEX.chm: contents and index from the
// file, full-text search in Russian in any case with the hits highlighted,
// back / forward / home, and Escape.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include "tests/ui/ui_test_fixture.h"
#include "ui/help/chm_sitemap.h"
#include "ui/help/chm_viewer.h"
#include "ui/runtime/runtime.h"

namespace {

using orvexui::ChmViewer;

// Each test starts with the panels loaded and the manual open at its default page, and works on
// the viewer the run-time holds.
class ManualViewer : public UiPanelTest {
 protected:
  void SetUp() override {
    // The base fixture comes first: it prepares the run-time that ShowHtmlHelp and the next lines
    // use. An override replaces the base SetUp, so it has to be called by name.
    UiPanelTest::SetUp();
    const std::string chm = std::string(DATA_DIR) + "/ORVEX.chm";
    ASSERT_EQ(ShowHtmlHelp(chm.c_str(), HH_DISPLAY_TOPIC, 0), 0);
    viewer = static_cast<ChmViewer*>(orvexui::Runtime::instance()->htmlViewer.data());
    ASSERT_NE(viewer, nullptr);
  }
  // The path of the page's URL, such as "/states.html", without any "#" part.
  QString page() const { return viewer->browser()->source().path(); }
  void trigger(const char* button) {
    // Buttons are found by the text the operator sees. The first match is triggered and ends the
    // search; a missing button is recorded as a failure, but the test goes on.
    for (QAction* a : viewer->findChild<QToolBar*>()->actions())
      if (a->text() == QString::fromUtf8(button)) return a->trigger();
    ADD_FAILURE() << "no button " << button;
  }
  ChmViewer* viewer = nullptr;
};

TEST_F(ManualViewer, ContentsAndIndexComeFromTheFile) {
  QTreeWidget* contents = viewer->contents();
  ASSERT_GE(contents->topLevelItemCount(), 10);
  EXPECT_EQ(contents->topLevelItem(0)->text(0), QStringLiteral("Приборная панель ORVEX-2"));
  // Without the recursive flag this looks at the top level of the tree, so the chapter must be
  // there, and once.
  const auto states = contents->findItems(QStringLiteral("Состояния каналов"), Qt::MatchExactly);
  ASSERT_EQ(states.size(), 1);
  // Making an entry current is enough to open its page; no click is needed.
  contents->setCurrentItem(states[0]);
  EXPECT_EQ(page(), QStringLiteral("/states.html"));

  // The filter is typed in capitals while the entries are in small letters, so this also checks
  // that letter case does not matter.
  viewer->indexFilter()->setText(QStringLiteral("ЖУРНАЛ"));
  QListWidgetItem* journal = nullptr;
  int shown = 0;
  for (int row = 0; row < viewer->index()->count(); ++row) {
    QListWidgetItem* item = viewer->index()->item(row);
    if (item->isHidden()) continue;
    ++shown;
    EXPECT_TRUE(item->text().contains(QStringLiteral("журнал"), Qt::CaseInsensitive));
    if (item->text() == QStringLiteral("журнал команд")) journal = item;
  }
  // At least one row must be hidden. A filter that did nothing would show as many rows as the list
  // has.
  EXPECT_LT(shown, viewer->index()->count());
  ASSERT_NE(journal, nullptr);
  viewer->index()->setCurrentItem(journal);
  EXPECT_EQ(page(), QStringLiteral("/status.html"));
}

TEST_F(ManualViewer, SearchFindsRussianWordsInAnyCaseAndHighlightsThem) {
  // Capitals and two spaces between the words: neither may keep the phrase "пуск программы" from
  // being found.
  const QStringList found = viewer->search(QStringLiteral("ПУСК  ПРОГРАММЫ"));
  EXPECT_TRUE(found.contains(QStringLiteral("Команды управления каналами")))
      << found.join(", ").toStdString();
  EXPECT_TRUE(found.contains(QStringLiteral("Демо-режим")));
  EXPECT_FALSE(found.contains(QStringLiteral("Выбор модуля")));  // a page without the words
  QListWidget* results = viewer->searchResults();
  ASSERT_EQ(results->count(), found.size());
  // The row is found by its title, so the test does not depend on how the results are ordered.
  // Selecting it opens the page.
  for (int row = 0; row < results->count(); ++row)
    if (results->item(row)->text() == QStringLiteral("Команды управления каналами"))
      results->setCurrentRow(row);
  EXPECT_EQ(page(), QStringLiteral("/commands.html"));
  const auto hits = viewer->browser()->extraSelections();
  // With no highlights the loop below would check nothing and pass.
  ASSERT_FALSE(hits.isEmpty());
  for (const auto& hit : hits)
    EXPECT_EQ(
        hit.cursor.selectedText().compare(QStringLiteral("пуск программы"), Qt::CaseInsensitive), 0)
        << hit.cursor.selectedText().toStdString();

  EXPECT_TRUE(viewer->search(QStringLiteral("абракадабра")).isEmpty());
  // A search without hits also clears the highlights left on the open page by the one before.
  EXPECT_TRUE(viewer->browser()->extraSelections().isEmpty());
}

TEST_F(ManualViewer, BackForwardAndHome) {
  const QString front = page();
  ASSERT_TRUE(viewer->browser()->openPage(QStringLiteral("/states.html")));
  ASSERT_TRUE(viewer->browser()->openPage(QStringLiteral("/commands.html")));
  // A page that is not in the file is refused and must leave no step in the history: Back has to
  // lead from commands to states, not to commands again.
  EXPECT_FALSE(viewer->browser()->openPage(QStringLiteral("/absent.html")));
  trigger("Назад");
  EXPECT_EQ(page(), QStringLiteral("/states.html"));
  trigger("Вперёд");
  EXPECT_EQ(page(), QStringLiteral("/commands.html"));
  trigger("Начало");
  EXPECT_EQ(page(), front);
  EXPECT_EQ(front, QStringLiteral("/index.html"));
}

TEST_F(ManualViewer, EscapeClosesIt) {
  viewer->activateWindow();
  QApplication::setActiveWindow(viewer);
  // The key goes to the browser inside the window, where the focus of a reader would be, and must
  // still close the window around it.
  QTest::keyClick(viewer->browser(), Qt::Key_Escape);
  EXPECT_FALSE(viewer->isVisible());
}

// Entries in document order, nested by the lists around them, with entities
// decoded and page paths made absolute.
TEST(ChmSitemap, ReadsNamesPagesAndLevels) {
  // The markup is uneven on purpose: tags in both cases, attributes with double, single or no
  // quotes, and list items that are not closed.
  const QString html = QStringLiteral(
      "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Один &amp; два\">"
      "<param name=\"Local\" value=\"a.html\"></OBJECT>"
      "<UL><LI><object TYPE='text/sitemap'><PARAM NAME=Name VALUE=\"Вложенный\">"
      "<param name=\"Local\" value=\"/b.html#x\"></object></UL>"
      "<LI><OBJECT type=\"text/site properties\"><param name=\"Name\" value=\"не запись\"></OBJECT>"
      "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Раздел\"></OBJECT></UL>");
  const QList<orvexui::SitemapEntry> entries = orvexui::readSitemap(html);
  // Four objects but three entries: the one of type "text/site properties" is not an entry, though
  // it has a name.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].name, QStringLiteral("Один & два"));
  EXPECT_EQ(entries[0].page, QStringLiteral("/a.html"));
  EXPECT_EQ(entries[0].level, 0);
  EXPECT_EQ(entries[1].name, QStringLiteral("Вложенный"));
  EXPECT_EQ(entries[1].page, QStringLiteral("/b.html#x"));
  // The level is the number of lists around the entry less one: two open lists here give 1, the
  // outer list alone gives 0.
  EXPECT_EQ(entries[1].level, 1);
  // An entry without a "Local" parameter is a heading with no page of its own, and is kept with an
  // empty page.
  EXPECT_EQ(entries[2].page, QString());
  EXPECT_EQ(entries[2].level, 0);
  EXPECT_TRUE(orvexui::readSitemap(QStringLiteral("<p>no lists</p>")).isEmpty());
}

}  // namespace
