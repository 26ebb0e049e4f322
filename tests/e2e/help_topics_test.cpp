// Context help as the operator meets it: a help click on any control shows
// the topic of ORVEX.hlp about that control, or says there is none, and every
// topic of the file belongs to some control.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>
#include <map>
#include <set>
#include <string>

#include "app/orvex.h"
#include "program_fixture.h"
#include "ui/help/help_file.h"
#include "ui/runtime/panel_runtime.h"

using uitest::PopupKind;

namespace {

const char* kNoTopic = "Раздел справки не найден";

QRect placeInWindow(const QWidget* w) {
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// What the operator reads on a control or, for a field or an indicator, on
// the label just left of it on its row.
std::set<std::string> captionsOf(const QWidget* w) {
  std::set<std::string> captions;
  if (auto* label = qobject_cast<const QLabel*>(w)) captions.insert(label->text().toStdString());
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    QString text = button->text();
    text.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));  // a mnemonic's marker
    captions.insert(text.toStdString());
  }
  const QRect place = placeInWindow(w);
  const QLabel* nearest = nullptr;
  int nearestGap = 0;
  for (const QLabel* label : w->window()->findChildren<QLabel*>()) {
    const QRect at = placeInWindow(label);
    const int gap = place.left() - at.right();
    if (!label->isVisible() || gap <= 0 ||
        std::abs(at.center().y() - place.center().y()) > place.height() / 2)
      continue;
    if (!nearest || gap < nearestGap) nearest = label, nearestGap = gap;
  }
  if (nearest) captions.insert(nearest->text().toStdString());
  return captions;
}

// The name a topic title gives in «», or "".
std::string quotedName(const std::string& title) {
  const size_t open = title.find("«");
  const size_t close = title.find("»");
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return title.substr(open + std::string("«").size(), close - open - std::string("«").size());
}

}  // namespace

TEST_F(ProgramTest, EachControlsHelpClickShowsItsTopic) {
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  ASSERT_TRUE(readHelpFile(ORVEX_HELP_FILE, topics, error)) << error;
  std::map<std::string, const HelpTopic*> byTitle;
  for (const auto& [context, topic] : topics) byTitle[topic.title] = &topic;

  // The title each control's help click showed, by panel and control.
  std::map<std::pair<int, int>, std::string> shown;
  runProgram([&] {
    confirmAnswer = 0;  // a click that escaped help mode must not end the run
    ASSERT_EQ(DisplayPanel(kSelect), 0);
    ASSERT_EQ(DisplayPanel(kAbout), 0);
    for (int panel : {kMain, kSelect, kAbout}) {
      for (int control = 0; control <= 200; ++control) {
        QWidget* w = uitest::controlWidget(panel, control);
        if (!w || !w->isVisible() || !w->isEnabled()) continue;
        SCOPED_TRACE("panel " + std::to_string(panel) + ", control " + std::to_string(control));
        clearPopups();
        ASSERT_EQ(uitest::triggerMenuItem(kMain, "W_HELP3"), 0);
        ASSERT_EQ(uitest::click(panel, control), 0);
        QCoreApplication::processEvents();  // the deferred write-back of the settings
        if (popups.empty()) continue;       // a control without a callback: no event, no help
        ASSERT_EQ(popups.size(), 1u) << popups[0].title << " / " << popups.back().title;
        ASSERT_EQ(popups[0].kind, PopupKind::HelpTopic) << popups[0].title;
        const std::string& title = popups[0].title;
        shown[{panel, control}] = title;
        if (title == kNoTopic) continue;
        auto topic = byTitle.find(title);
        ASSERT_NE(topic, byTitle.end()) << title;
        EXPECT_EQ(popups[0].text, topic->second->body) << title;
        // A topic about a named control names what the operator reads there.
        const std::string name = quotedName(title);
        if (!name.empty()) {
          const std::set<std::string> captions = captionsOf(w);
          std::string read;
          for (const std::string& c : captions) read += " [" + c + "]";
          EXPECT_TRUE(captions.count(name)) << title << " on a control that reads" << read;
        }
      }
    }
    ASSERT_EQ(uitest::click(kSelect, SELECT_CLOSE), 0);
    ASSERT_EQ(uitest::click(kAbout, ABOUT_CLOSE), 0);
  });

  // The rows of the channel table: one topic per column, one apiece.
  std::set<std::string> rowTopics;
  for (const int* column : {selCtrl, timeCtrl, stateCtrl}) {
    const std::string first = shown[std::make_pair(kMain, column[0])];
    EXPECT_NE(first, kNoTopic);
    EXPECT_TRUE(rowTopics.insert(first).second) << first;
    for (int i = 1; i < kChannels; ++i)
      EXPECT_EQ(shown[std::make_pair(kMain, column[i])], first) << "channel " << i + 1;
  }
  // No topic that no control leads to.
  std::set<std::string> reached;
  for (const auto& [where, title] : shown) reached.insert(title);
  // The main panel's general topic is F1's where a control has none; the
  // channel timeline's is F1's in its own window (channel_timeline_test.cpp).
  for (const auto& [context, topic] : topics) {
    if (context != 100 && context != 190) {
      EXPECT_TRUE(reached.count(topic.title)) << "topic " << context << " " << topic.title;
    }
  }
}
