// Time fields typed with real key presses on the loaded main panel, under the
// C locale and under Russian conventions (set in-process with
// QLocale::setDefault, so no system locale has to be installed).
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "tests/ui/ui_test_fixture.h"
#include "ui/runtime/decimal_entry.h"

namespace {

class UiTimeEntry : public UiPanelTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    UiPanelTest::SetUp();
  }
  void TearDown() override {
    UiPanelTest::TearDown();
    QLocale::setDefault(QLocale::c());
  }

  // Selects the field's text and types over it, then Enter, as the operator does.
  QDoubleSpinBox* type(int control, const char* keys) {
    auto* field = qobject_cast<QDoubleSpinBox*>(uitest::controlWidget(mainPanel, control));
    if (!field) return nullptr;
    field->setFocus();
    field->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(field, QString::fromUtf8(keys));
    QTest::keyClick(field, Qt::Key_Return);
    return field;
  }
  float value(int control) {
    float v = -1;
    EXPECT_EQ(GetCtrlVal(mainPanel, control, &v), 0);
    return v;
  }
};

TEST_P(UiTimeEntry, CommaOrPointIsTheDecimalSeparatorAndTheFieldShowsTheComma) {
  struct Row {
    const char* keys;
    float value;
    const char* shown;
  };
  // Each value differs from the one before, so each entry is one commit.
  const Row rows[] = {
      {"1,5", 1.5f, "1,500"},     {"0.001", 0.001f, "0,001"},
      {"1.5", 1.5f, "1,500"},     {"0,5", 0.5f, "0,500"},
      {"16777,215", 16777.215f, "16777,215"}, {" 2.25 ", 2.25f, "2,250"},
      {"7", 7.0f, "7,000"},       {",75", 0.75f, "0,750"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    const size_t commits = callsOf("W1", EVENT_COMMIT).size();
    ASSERT_NE(type(MAIN_COMMON_TIME, row.keys), nullptr);
    EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), row.value);
    EXPECT_EQ(uitest::displayedText(mainPanel, MAIN_COMMON_TIME), row.shown);
    EXPECT_EQ(callsOf("W1", EVENT_COMMIT).size(), commits + 1);
    EXPECT_TRUE(
        orvexui::decimalEntryRefusal(uitest::controlWidget(mainPanel, MAIN_COMMON_TIME)).isEmpty());
  }
  // The channels' own time fields take the same entry.
  ASSERT_NE(type(timeCtrl[23], "3,25"), nullptr);
  EXPECT_FLOAT_EQ(value(timeCtrl[23]), 3.25f);
}

TEST_P(UiTimeEntry, AnEntryThatIsNoTimeIsRefusedOnTheFieldAndTheValueStays) {
  struct Row {
    const char* keys;
    const char* why;  // in the refusal, before the range
  };
  const Row rows[] = {
      {"20000", "Ввод «20000» отклонён: допустимо"},
      {"-5", "Ввод «-5» отклонён: допустимо"},
      {"0", "Ввод «0» отклонён: допустимо"},
      {"0,0004", "Ввод «0,0004» отклонён: допустимо"},
      {"1,2345", "не более 3 знаков после запятой"},
      {"1,0005", "не более 3 знаков после запятой"},
      {"0,0005", "Ввод «0,0005» отклонён: допустимо"},
      {"1 000", "это не число"},
      {"16500,001", "так точно значение не передаётся, ближайшие точные — 16500,000 и 16500,002"},
      {"abc", "это не число"},
      {"1,2,3", "это не число"},
      {"1e3", "это не число"},
      {"", "это не число"},
  };
  ASSERT_NE(type(MAIN_COMMON_TIME, "2,5"), nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    const size_t commits = callsOf("W1", EVENT_COMMIT).size();
    QDoubleSpinBox* field = type(MAIN_COMMON_TIME, row.keys);
    ASSERT_NE(field, nullptr);
    EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 2.5f);
    EXPECT_EQ(uitest::displayedText(mainPanel, MAIN_COMMON_TIME), "2,500");
    EXPECT_EQ(callsOf("W1", EVENT_COMMIT).size(), commits);  // nothing committed
    const std::string refusal = orvexui::decimalEntryRefusal(field).toStdString();
    EXPECT_NE(refusal.find(row.why), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("допустимо от 0,001 до 16777,215"), std::string::npos) << refusal;
    EXPECT_EQ(field->toolTip().toStdString(), refusal);
  }
  // The next good entry takes the mark away.
  QDoubleSpinBox* field = type(MAIN_COMMON_TIME, "4");
  EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 4.0f);
  EXPECT_TRUE(orvexui::decimalEntryRefusal(field).isEmpty());
}

TEST_P(UiTimeEntry, LeavingTheFieldJudgesTheEntryAsEnterDoes) {
  auto* field = qobject_cast<QDoubleSpinBox*>(uitest::controlWidget(mainPanel, MAIN_COMMON_TIME));
  ASSERT_NE(field, nullptr);
  field->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
  field->setFocus();
  field->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(field, QStringLiteral("20000"));
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 1.0f);
  EXPECT_FALSE(orvexui::decimalEntryRefusal(field).isEmpty());

  field->setFocus();
  field->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(field, QStringLiteral("0,25"));
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 0.25f);
}

// What a command reads is what the operator sees: an entry still being typed
// is judged first, as Enter would judge it, and a refused one is told apart.
TEST_P(UiTimeEntry, AReadJudgesAnEntryStillBeingTypedAndTellsARefusedOne) {
  auto* field = qobject_cast<QDoubleSpinBox*>(uitest::controlWidget(mainPanel, MAIN_COMMON_TIME));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(field, QStringLiteral("2,5"));  // no Enter
  EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 2.5f);
  char typed[32] = "x";
  EXPECT_EQ(GetRefusedEntry(mainPanel, MAIN_COMMON_TIME, typed, sizeof typed), 0);
  EXPECT_STREQ(typed, "");

  field->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(field, QStringLiteral("16500,001"));  // no Enter
  EXPECT_EQ(GetRefusedEntry(mainPanel, MAIN_COMMON_TIME, typed, sizeof typed), 1);
  EXPECT_STREQ(typed, "16500,001");
  EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 2.5f);  // the value before it stays
  EXPECT_EQ(GetRefusedEntry(mainPanel, MAIN_COMMON_TIME, typed, sizeof typed), 1);

  // A new entry replaces it.
  field->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(field, QStringLiteral("16500,002"));
  EXPECT_EQ(GetRefusedEntry(mainPanel, MAIN_COMMON_TIME, typed, sizeof typed), 0);
  EXPECT_FLOAT_EQ(value(MAIN_COMMON_TIME), 16500.002f);
}

INSTANTIATE_TEST_SUITE_P(Locales, UiTimeEntry, ::testing::Values("C", "ru_RU"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

}  // namespace
