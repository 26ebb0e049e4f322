#include "app/setup_aid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/orvex.h"
#include "app/setup_file.h"
#include "ui/platform/cp1251_text.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"

namespace orvexaids {

namespace {

const char kTitle[] = "Настройка панели";
const QString kFilter = QStringLiteral("Настройки ORVEX-2 (*.setup.json);;Все файлы (*)");

// Filled by setUpSetupMenu. A QPointer turns null when Qt destroys its object, so a rebuild after
// the menu is gone returns early instead of touching freed memory.
struct SetupMenu {
  int mainPanel = 0;
  QPointer<QMenu> menu;
  QPointer<QAction> before;  // the recent setups go above it (Выход)
  QList<QPointer<QAction>> recent;
};

SetupMenu& setupMenu() {
  static SetupMenu m;
  return m;
}

void tell(const QString& text) {
  MessagePopup(orvexui::toCp1251(QString::fromUtf8(kTitle)).c_str(),
               orvexui::toCp1251(text).c_str());
}

// The list of setups opened last, beside the program's other settings.
QString recentListPath() {
  QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!folder.startsWith(QLatin1Char('/'))) folder = QDir::homePath() + QStringLiteral("/.config");
  return folder + QStringLiteral("/orvex/recent-setups");
}

QStringList recentList() {
  const QString listPath = recentListPath();
  QStringList paths;
  // Most runs have no list yet: a failed open would have Qt word its reason
  // (in Russian, reading its translations) for nobody.
  if (!QFileInfo::exists(listPath)) return paths;
  QFile file(listPath);
  if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return paths;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QString path = QString::fromUtf8(line).trimmed();
    if (path.startsWith(QLatin1Char('/')) && !paths.contains(path)) paths << path;
    if (paths.size() == kRecentSetups) break;
  }
  return paths;
}

// QSaveFile writes to a temporary and replaces the list on commit, so a failed write leaves the
// previous list in place.
void writeRecent(const QStringList& paths) {
  const QString path = recentListPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(paths.join(QLatin1Char('\n')).toUtf8() + '\n');
  file.commit();  // a list that cannot be kept costs only the menu's memory
}

void rebuildRecentMenu();

// Removing the path before prepending it moves a known setup instead of repeating it: with a, b, c
// stored, opening c gives c, a, b. The path is made absolute because recentList drops relative
// ones.
void remember(const QString& path) {
  QStringList paths = recentList();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  paths.removeAll(absolute);
  paths.prepend(absolute);
  while (paths.size() > kRecentSetups) paths.removeLast();
  writeRecent(paths);
  rebuildRecentMenu();
}

void rebuildRecentMenu() {
  SetupMenu& m = setupMenu();
  if (!m.menu || !m.before) return;
  // Deleting a QAction also takes it out of the menu. Entries that Qt has already destroyed are
  // null here, and deleting null does nothing.
  for (const QPointer<QAction>& a : m.recent) delete a.data();
  m.recent.clear();
  const QStringList paths = recentList();
  for (int i = 0; i < paths.size(); ++i) {
    // The first ampersand makes the number a keyboard mnemonic. Ampersands in the file name are
    // doubled so that the menu shows them literally: R&D.setup.json in first place becomes "&1
    // R&&D.setup.json".
    auto* action = new QAction(
        QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(paths[i]).fileName().replace(
            QLatin1Char('&'), QStringLiteral("&&"))),
        m.menu);
    action->setToolTip(paths[i]);
    action->setStatusTip(paths[i]);
    // Captured by value, because the list read above no longer exists when the item is clicked.
    const QString path = paths[i];
    QObject::connect(action, &QAction::triggered, action,
                     [path] { openSetup(QFile::encodeName(path).toStdString()); });
    m.menu->insertAction(m.before, action);
    m.recent << action;
  }
  // The separator is kept in the recent list too, so the next rebuild deletes it together with the
  // items.
  auto* separator = new QAction(m.menu);
  separator->setSeparator(true);
  m.menu->insertAction(m.before, separator);
  m.recent << separator;
}

// Null when there is no runtime, no such control, or its widget is not a QDoubleSpinBox; callers
// test for this before reading a value.
QDoubleSpinBox* timeField(int control) {
  orvexui::Runtime* rt = orvexui::Runtime::instance();
  int status = 0;
  orvexui::PanelControl* c = rt ? rt->control(setupMenu().mainPanel, control, &status) : nullptr;
  return c ? qobject_cast<QDoubleSpinBox*>(c->widget.data()) : nullptr;
}

QString defaultFolder() {
  return QString::fromStdString(orvexsetup::defaultSetupFolder());
}

}  // namespace

std::vector<std::string> recentSetups() {
  std::vector<std::string> paths;
  for (const QString& p : recentList()) paths.push_back(QFile::encodeName(p).toStdString());
  return paths;
}

// The menu is found through the item bound to MnuProgExit, whose associated objects include the
// QMenu showing it. Without such an item nothing is added and later rebuilds return early, while
// opening and saving still have the panel handle.
void setUpSetupMenu(orvexui::Panel& mainPanel) {
  SetupMenu& m = setupMenu();
  m.mainPanel = mainPanel.handle;
  for (const orvexui::PanelMenuItem& item : mainPanel.menuItems) {
    if (item.callbackName != QLatin1String("MnuProgExit") || !item.action) continue;
    m.before = item.action;
    const auto widgets = item.action->associatedObjects();
    for (QObject* o : widgets)
      if (auto* menu = qobject_cast<QMenu*>(o)) m.menu = menu;
  }
  if (!m.menu || !m.before) return;
  auto* separator = new QAction(m.menu);  // between the setup items and the recent ones
  separator->setSeparator(true);
  QAction* firstRecent = m.before;
  m.menu->insertAction(firstRecent, separator);
  rebuildRecentMenu();
}

bool openSetup(const std::string& file) {
  const QString path = QFile::decodeName(QByteArray::fromStdString(file));
  orvexsetup::PanelSetup setup;
  orvexsetup::Refusal refusal;
  // The whole file is read and checked before the first SetCtrlVal, so a fault near its end cannot
  // leave the panel half filled.
  if (!orvexsetup::readSetupFile(file, &setup, &refusal)) {
    const QString where = refusal.line > 0 ? QStringLiteral(", строка %1").arg(refusal.line)
                                           : QString();
    tell(QStringLiteral("Настройка не открыта: %1%2: %3")
             .arg(path, where, QString::fromStdString(refusal.reason)));
    return false;
  }
  const int panel = setupMenu().mainPanel;
  for (int i = 0; i < kChannels; ++i) {
    SetCtrlVal(panel, selCtrl[i], setup.ticked[static_cast<size_t>(i)] ? 1 : 0);
    SetCtrlVal(panel, timeCtrl[i], setup.times[static_cast<size_t>(i)]);
  }
  SetCtrlVal(panel, MAIN_COMMON_TIME, setup.commonTime);
  SetCtrlVal(panel, MAIN_MANUAL_SWITCH, setup.manualOn ? 0 : 1);  // 0: ВКЛ, 1: ВЫКЛ
  remember(path);
  return true;
}

bool saveSetup(const std::string& file) {
  const QString path = QFile::decodeName(QByteArray::fromStdString(file));
  const int panel = setupMenu().mainPanel;
  orvexsetup::PanelSetup setup;
  for (int i = 0; i < kChannels; ++i) {
    int ticked = 0;
    GetCtrlVal(panel, selCtrl[i], &ticked);
    setup.ticked[static_cast<size_t>(i)] = ticked != 0;
    // The field's own value, not the 32-bit float a command would carry.
    if (QDoubleSpinBox* field = timeField(timeCtrl[i]))
      setup.times[static_cast<size_t>(i)] = field->value();
  }
  if (QDoubleSpinBox* field = timeField(MAIN_COMMON_TIME)) setup.commonTime = field->value();
  int position = 1;
  GetCtrlVal(panel, MAIN_MANUAL_SWITCH, &position);
  // The inverse of the mapping in openSetup: position 0 is on, any other value is saved as off.
  setup.manualOn = position == 0;
  std::string reason;
  if (!orvexsetup::writeSetupFile(file, setup, &reason)) {
    tell(QStringLiteral("Настройка не сохранена: %1: %2")
             .arg(path, QString::fromStdString(reason)));
    return false;
  }
  remember(path);
  return true;
}

}  // namespace orvexaids

using namespace orvexaids;

void W_SaveSetup(int, int, void*, int) {
  const QString folder = defaultFolder();
  // Created before the dialog opens, so that the dialog can start there.
  if (!folder.isEmpty()) QDir().mkpath(folder);
  const QString start = folder.isEmpty() ? QStringLiteral("bench.setup.json")
                                         : folder + QStringLiteral("/bench.setup.json");
  QString path = QFileDialog::getSaveFileName(
      QApplication::activeWindow(), QStringLiteral("Сохранить настройку"), start, kFilter);
  if (path.isEmpty()) return;
  // A bare name gets the full suffix, so that the dialog's filter shows the file later: "bench"
  // becomes "bench.setup.json", while "bench.json" stays as typed.
  if (!path.endsWith(QLatin1String(".json"))) path += QStringLiteral(".setup.json");
  saveSetup(QFile::encodeName(path).toStdString());
}

void W_OpenSetup(int, int, void*, int) {
  const QStringList recent = recentList();
  const QString start = !recent.isEmpty() ? QFileInfo(recent.first()).absolutePath() : defaultFolder();
  const QString path = QFileDialog::getOpenFileName(
      QApplication::activeWindow(), QStringLiteral("Открыть настройку"), start, kFilter);
  if (!path.isEmpty()) openSetup(QFile::encodeName(path).toStdString());
}
