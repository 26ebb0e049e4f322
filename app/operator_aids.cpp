#include "app/operator_aids.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QGridLayout>
#include <QBoxLayout>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <map>
#include <optional>

#ifdef ORVEX_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "app/module_view.h"
#include "app/setup_aid.h"
#include "app/timeline_aid.h"
#include "app/state_reading.h"
#include "driver/tlorvex_journal.h"
#include "ui/aids/accessible_names.h"
#include "ui/aids/first_event.h"
#include "ui/aids/journal_window.h"
#include "ui/aids/keyboard.h"
#include "ui/aids/panel_settings.h"
#include "ui/aids/status_line.h"
#include "ui/aids/tooltips.h"
#include "ui/platform/cp1251_text.h"
#include "ui/platform/data_file_path.h"
#include "ui/help/help_file.h"
#include "ui/runtime/panel_loaded_hook.h"
#include "ui/runtime/runtime.h"
#include "visa/visa_binding.h"
#include "visa/visa_choice.h"

namespace orvexaids {
namespace {

constexpr int kRefreshMs = 500;

struct Aids {
  std::unique_ptr<PanelSettings> settings;
  QPointer<StatusLine> status;
  QPointer<JournalWindow> window;
  std::deque<JournalEntry> session;  // this run's entries, for a window without a journal file
  QPointer<QTimer> refresh;
  QPointer<QWidget> main;  // the main panel's window
  bool viewerPlaced = false;
  int lastReadOutcome = -1;  // the last state read: 1 succeeded, 0 failed, -1 none yet
};

Aids& aids() {
  static Aids a;
  return a;
}

QString fromModule(const char* text) {
  return orvexui::fromCp1251(text);
}

// Where the entries of the journal window come from.
QString journalNote() {
  char text[512];
  switch (tlorvex_journal_status(text, sizeof text)) {
    case TLORVEX_JOURNAL_WRITING:
      return QStringLiteral("Журнал: %1").arg(QString::fromUtf8(text));
    case TLORVEX_JOURNAL_FAILING:
      return QStringLiteral("Журнал не пишется: %1. Показаны команды этого сеанса.")
          .arg(QString::fromUtf8(text));
    default:
      return QStringLiteral("Журнал выключен в настройках. Показаны команды этого сеанса.");
  }
}

void updateStatusLine();

void hearJournal(int event, const TlorvexJournalRecord* record, void*) {
  Aids& a = aids();
  switch (event) {
    case TLORVEX_JOURNAL_WRITE_FAILED:
      if (a.status) a.status->noteJournalProblem(QString::fromUtf8(record->text));
      return;
    case TLORVEX_JOURNAL_WRITING_AGAIN:
      if (a.status) a.status->noteJournalProblem(QString());
      return;
    case TLORVEX_JOURNAL_STATE_READ: {
      timelineHeardRead(record->states);  // null when the read failed
      // The module records how the read went after this call returns, so
      // the status line follows once the tick is done, and only when the
      // outcome changed: the half-second refresh shows the rest.
      const int outcome = record->status >= VI_SUCCESS ? 1 : 0;
      if (outcome != a.lastReadOutcome && a.status) {
        a.lastReadOutcome = outcome;
        QTimer::singleShot(0, a.status, updateStatusLine);
      }
      break;
    }
    case TLORVEX_JOURNAL_ENTRY: {
      timelineHeardEntry(*record);
      JournalEntry entry = journalEntryOf(*record);
      // A window that follows the journal file reads the entry from it.
      if (a.window && a.window->followsFile())
        a.window->readAppended();
      else if (a.window)
        a.window->addEntry(entry);
      a.session.push_back(std::move(entry));
      while (a.session.size() > JournalWindow::kMaxRows) a.session.pop_front();
      // Written only when it changes: a safe write waits for the disk, and the
      // module opened at start is most often the one opened last time.
      if (std::strcmp(record->kind, "init") == 0 && record->status >= 0 && a.settings &&
          a.settings->lastModule() != QString::fromUtf8(record->resource))
        a.settings->setLastModule(QString::fromUtf8(record->resource));
      updateStatusLine();
      break;
    }
    default:
      return;
  }
  if (record->status != 0 && a.status)
    a.status->noteError(QString::fromUtf8(record->text), QDateTime::currentDateTime());
}

void updateStatusLine() {
  Aids& a = aids();
  if (!a.status) return;
  // Refreshed twice a second: a part given the text it shows does nothing,
  // and the time (a look at the zone) is made only when the line shows it.
  if (InDemoMode()) {
    a.status->setDemoMode();
  } else {
    const InstrRecord* inUse = InstrumentInUse();
    a.status->setModule(inUse ? fromModule(inUse->rsrcName) : QString());
  }
  const StateReading* now = stateReading();
  const auto reading = now->mode == STATES_LIVE      ? StatusLine::Reading::Live
                       : now->mode == STATES_FAILING ? StatusLine::Reading::Failing
                                                     : StatusLine::Reading::Stopped;
  a.status->setStateReading(reading, reading == StatusLine::Reading::Failing
                                         ? QDateTime::fromSecsSinceEpoch(now->since)
                                         : QDateTime());
}

// The VISA library the binding uses; the simulator is said plainly, and so is
// why there is none.
void showVisaLibrary(StatusLine* line) {
  if (const orvexvisa::VisaChoice* choice = orvexvisa::currentVisaChoice()) {
    if (choice->verdict == orvexvisa::VisaVerdict::Usable)
      line->setVisaLibrary(QString::fromStdString(choice->path), choice->simulator);
    else
      line->setVisaProblem(QString::fromStdString(choice->problemRu));
    return;
  }
  // No choice made at start-up (a test running WinMain): the binding's own.
  const char* problem = visaBindingProblem();
  if (problem[0] != '\0') {
    line->setVisaProblem(QString::fromUtf8(problem));
    return;
  }
  line->setVisaLibrary(QString::fromLocal8Bit(visaBindingLibraryPath()),
                       visaBindingUsesSimulator() != 0);
}

// The window manager's frame around a window; none until it is framed.
QMargins frameAround(const QWidget* window) {
  const QRect inside = window->geometry();
  const QRect outside = window->frameGeometry();
  return {inside.left() - outside.left(), inside.top() - outside.top(),
          outside.right() - inside.right(), outside.bottom() - inside.bottom()};
}

// Puts a window fully on the screen the main panel is on, its frame included
// once the window manager has framed it.
void keepOnMainScreen(QWidget* window, QWidget* main) {
  QScreen* screen = main ? main->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect outside = window->frameGeometry();
  const QMargins frame = frameAround(window);
  const int widest = area.width() - frame.left() - frame.right();
  const int tallest = area.height() - frame.top() - frame.bottom();
  if (window->width() > widest || window->height() > tallest)
    window->resize(std::min(window->width(), widest), std::min(window->height(), tallest));
  const int width = window->width() + frame.left() + frame.right();
  const int height = window->height() + frame.top() + frame.bottom();
  QPoint at = outside.topLeft();
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width + 1)));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height + 1)));
  window->move(at);
}

QWidget* mainWindow() {
  return aids().main;
}

// Remembers where the main panel was when it goes, and the manual viewer's
// size and place; opens the viewer where it was, on the main panel's screen.
class WindowWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event of the program passes here (ten timer ticks a second):
    // only a window's showing or going is looked at further.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close) return false;
    Aids& a = aids();
    orvexui::Runtime* rt = orvexui::Runtime::instance();
    if (!rt || !a.settings) return false;
    if (watched == rt->htmlViewer.data() && watched->isWidgetType()) {
      auto* viewer = static_cast<QWidget*>(watched);
      if (event->type() == QEvent::Show && !a.viewerPlaced) {
        a.viewerPlaced = true;
        const QByteArray geometry = a.settings->viewerGeometry();
        if (!geometry.isEmpty()) viewer->restoreGeometry(geometry);
        keepOnMainScreen(viewer, mainWindow());
      } else if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
        a.settings->setViewerGeometry(viewer->saveGeometry());
      }
    }
    return false;
  }
};

// Where a window's inside is on the screen. On X11 it is asked of the X
// server: the place Qt keeps is only what the window manager told it, and a
// window manager that places a new window itself (openbox) may not tell.
QPoint placeOnTheScreen(QWidget* window) {
#ifdef ORVEX_HAVE_XCB
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection =
      x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
  if (connection != nullptr) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto cookie = xcb_translate_coordinates(
        connection, static_cast<xcb_window_t>(window->winId()), screen->root, 0, 0);
    if (xcb_translate_coordinates_reply_t* reply =
            xcb_translate_coordinates_reply(connection, cookie, nullptr)) {
      const qreal ratio = window->devicePixelRatioF();
      const QPoint place(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
      std::free(reply);
      return place;
    }
  }
#endif
  return window->geometry().topLeft();
}

// Each time the window is shown it is put fully on its screen, shrunk to it
// if need be. The window manager frames it only after it is shown, so until
// the frame is known room is kept for a usual one; once it is known the
// window is fitted again, as large as it wants within the screen.
class ScreenFit : public QObject {
 public:
  // The size the window wants: the one it has now, or the one it has when it
  // first shows (a panel sized only then).
  enum class Wanted { Now, AtFirstShow };
  explicit ScreenFit(QWidget* window, Wanted wanted = Wanted::Now)
      : QObject(window), wanted_(wanted == Wanted::Now ? window->size() : QSize()) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    QPointer<QWidget> window = static_cast<QWidget*>(watched);
    if (!wanted_.isValid()) wanted_ = window->size();
    const int title = window->fontMetrics().height() * 2;
    fit(window, QMargins(4, title, 4, 4));
    fitWhileBeingPlaced(window, 15);
    return false;
  }

 private:
  void fit(QWidget* window, const QMargins& assumed) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect inside = window->geometry();
    const QRect outside = window->frameGeometry();
    QMargins frame = frameAround(window);
    if (frame.isNull()) frame = assumed;
    // Below the window, room for one more title bar: a window manager may put
    // the frame lower than asked by about that much (openbox does at a
    // fractional scale), and the status line must stay on the screen.
    frame.setBottom(frame.bottom() + frame.top());
    QPoint at = frame == assumed && outside == inside
                    ? inside.topLeft() - QPoint(frame.left(), frame.top())
                    : outside.topLeft();
    const QPoint wasAt = at;
    // A window the screen has room for is moved whole, never cut: one placed
    // low (by the window manager, or a remembered place) goes up rather than
    // opening with its foot or its right column behind scroll bars. One
    // larger than the screen is shrunk, from where it is when at least half
    // the screen shows from there (a remembered place), else from the corner.
    const QSize whole(area.width() - frame.left() - frame.right(),
                      area.height() - frame.top() - frame.bottom());
    const QSize fromHere(area.right() + 1 - at.x() - frame.left() - frame.right(),
                         area.bottom() + 1 - at.y() - frame.top() - frame.bottom());
    const QSize want(std::max(wanted_.width(), window->width()),
                     std::max(wanted_.height(), window->height()));
    const bool here = area.contains(at);
    const QSize room(
        want.width() <= whole.width() || !here || fromHere.width() < area.width() / 2
            ? whole.width()
            : fromHere.width(),
        want.height() <= whole.height() || !here || fromHere.height() < area.height() / 2
            ? whole.height()
            : fromHere.height());
    window->resize(std::min(std::max(wanted_.width(), window->width()), room.width()),
                   std::min(std::max(wanted_.height(), window->height()), room.height()));
    const int width = window->width() + frame.left() + frame.right();
    const int height = window->height() + frame.top() + frame.bottom();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width + 1)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height + 1)));
    // A window that fits where it is stays there: a move here would place it
    // by a frame that is only assumed (or, under some window managers,
    // misreported) and shift a remembered place on every start.
    if (at != wasAt) window->move(at);
  }

  // The window manager frames and places the window in the moments after it
  // is shown: fitted again every 100 ms for a while (a window that fits is
  // left where it is).
  void fitWhileBeingPlaced(QPointer<QWidget> window, int times) {
    QTimer::singleShot(100, window, [this, window, times] {
      if (!window || !window->isVisible()) return;
      if (window->frameGeometry() != window->geometry()) fit(window, {});
      if (times > 1) fitWhileBeingPlaced(window, times - 1);
    });
  }

  QSize wanted_;
};

// Whether a window of `size` whose frame starts at `frame` lies wholly on
// one screen.
bool whollyOnAScreen(QPoint frame, QSize size) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(QRect(frame, size))) return true;
  return false;
}

// Moves a window that is partly off its screen onto it, as far as it fits
// (its size is the panel's own), its frame's top left corner first.
void placeOnItsScreen(QWidget* window) {
  const QRect frame = window->frameGeometry();
  if (whollyOnAScreen(frame.topLeft(), frame.size())) return;
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const int x = std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1));
  window->move(x, y);
}

// Remembers where the main panel is once it has settled: half a second after
// it was shown or last moved (a window reports odd places while it goes).
// The place is that of its inside, restored as such: the frame's offsets Qt
// reports under some window managers (openbox: twice the title bar) are not
// to be trusted, and a place taken with the frame but restored without it
// moves the panel by its title bar on every start.
class MainPanelWatcher : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit MainPanelWatcher(QWidget* window) : QObject(window), window_(window) {
    settle_.setSingleShot(true);
    settle_.setInterval(500);
    connect(&settle_, &QTimer::timeout, this, [this] { settled(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~MainPanelWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  // The window manager's word that it moved the panel's frame reaches Qt
  // without a move event under some window managers (openbox).
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#ifdef ORVEX_HAVE_XCB
    if (type != "xcb_generic_event_t" || !window_ || !window_->isVisible()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
        reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window ==
            static_cast<xcb_window_t>(window_->winId()))
      settle_.start();
#else
    (void)type;
    (void)message;
#endif
    return false;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        // Never partly off its screen, whatever was remembered: checked
        // once the window manager has framed it.
        QTimer::singleShot(0, this, [this] {
          if (window_ && window_->isVisible()) placeOnItsScreen(window_);
        });
        settle_.start();
        break;
      case QEvent::Move:
        if (window_ && window_->isVisible()) settle_.start();
        break;
      case QEvent::Hide:
      case QEvent::Close:
        settle_.stop();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void settled() {
    if (!window_ || !window_->isVisible() || !aids().settings) return;
    const QPoint place = placeOnTheScreen(window_);
    if (saved_ == place) return;
    aids().settings->setMainPanelPlace(place);
    saved_ = place;
  }

  QPointer<QWidget> window_;
  QTimer settle_;
  std::optional<QPoint> saved_;
};

std::map<unsigned, HelpTopic>& helpTopics() {
  static std::map<unsigned, HelpTopic> topics;
  static bool read = false;
  if (!read) {
    read = true;
    std::string error;
    if (!readHelpFile(orvexui::resolveDataFile("ORVEX.hlp"), topics, error))
      std::fprintf(stderr, "orvex: no tooltips: %s\n", error.c_str());
  }
  return topics;
}

// The main panel fits the screen it opens on, at any scale: its body sits in
// a scroll area, so the window can be smaller than the panel, and it opens at
// the panel's own size or the screen's, whichever is smaller. The menus and
// the status line stay in view.
void fitToScreen(QMainWindow* window) {
  QWidget* body = window->centralWidget();
  if (!body) return;
  const QSize natural = window->sizeHint();
  window->takeCentralWidget();
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName(QStringLiteral("mainPanelScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);
  window->setCentralWidget(scroll);
  window->resize(natural);
  window->installEventFilter(new ScreenFit(window));
}

void setUpMainPanel(orvexui::Panel& panel) {
  Aids& a = aids();
  auto* window = qobject_cast<QMainWindow*>(panel.window.data());
  if (!window) return;
  a.main = window;
  a.status = new StatusLine(window);
  showVisaLibrary(a.status);
  char text[512];
  if (tlorvex_journal_status(text, sizeof text) == TLORVEX_JOURNAL_FAILING)
    a.status->noteJournalProblem(QString::fromUtf8(text));
  // Only wholly on a screen: a screen may have gone since, or changed size.
  // setGeometry places a window's inside, as it was remembered.
  if (const std::optional<QPoint> place = a.settings->mainPanelPlace())
    if (whollyOnAScreen(*place, window->size())) window->setGeometry(QRect(*place, window->size()));
  window->installEventFilter(new MainPanelWatcher(window));
  a.refresh = new QTimer(window);
  QObject::connect(a.refresh, &QTimer::timeout, window, updateStatusLine);
  a.refresh->start(kRefreshMs);
  updateStatusLine();
  // Into the status bar once its texts are set: the bar lays its parts out
  // once, for what they show.
  window->statusBar()->setSizeGripEnabled(false);
  window->statusBar()->addWidget(a.status, 1);
  fitToScreen(window);  // its own size known, the status line's included
}

// Each row of the module list says its resource name and interface type, and
// the module opened last time is the one chosen (not opened) when it is listed.
void setUpModuleList(orvexui::Panel& panel) {
  auto it = panel.controls.find(SELECT_LIST);
  if (it == panel.controls.end()) return;
  auto* list = qobject_cast<QListWidget*>(it->second.widget.data());
  if (!list) return;
  QObject::connect(
      list->model(), &QAbstractItemModel::rowsInserted, list,
      [list](const QModelIndex&, int first, int last) {
        const QString remembered = aids().settings ? aids().settings->lastModule() : QString();
        for (int row = first; row <= last; ++row) {
          QListWidgetItem* item = list->item(row);
          const InstrRecord* r =
              item ? ListedInstrument(item->data(Qt::UserRole).toInt()) : nullptr;
          if (!r) continue;
          const QString name = fromModule(r->rsrcName);
          item->setToolTip(QStringLiteral("%1 — интерфейс %2").arg(name, fromModule(r->intfType)));
          // A screen reader says what the row's columns of numbers mean.
          item->setData(Qt::AccessibleTextRole,
                        QStringLiteral("%1: интерфейс %2, ЛА крейта %3, слот %4, ЛА %5")
                            .arg(name, fromModule(r->intfType))
                            .arg(r->mainframeLA)
                            .arg(r->slot)
                            .arg(r->la));
          if (!remembered.isEmpty() && name == remembered) {
            QSignalBlocker block(list);
            list->setCurrentRow(row);
          }
        }
      });
}

// A child panel that shows over the middle of the main panel.
class CentredOnMainPanel : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (QWidget* main = aids().main; main && main->isVisible() && main != window) {
      const QRect over = main->frameGeometry();
      window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    return false;
  }
};

// The About panel ends with its close button, below the lines added to it
// (the VISA library's), and opens fully on its screen.
void setUpAboutPanel(orvexui::Panel& panel) {
  QWidget* window = panel.window;
  auto close = panel.controls.find(ABOUT_CLOSE);
  if (!window || close == panel.controls.end() || !close->second.widget) return;
  QWidget* button = close->second.widget;
  QWidget* body = button->parentWidget();
  auto* grid = body ? qobject_cast<QGridLayout*>(body->layout()) : nullptr;
  auto* box = body ? qobject_cast<QBoxLayout*>(body->layout()) : nullptr;
  if (grid) {
    int row = 0, column = 0, rows = 0, columns = 0;
    const int at = grid->indexOf(button);
    if (at >= 0) {
      grid->getItemPosition(at, &row, &column, &rows, &columns);
      const Qt::Alignment align = grid->itemAt(at)->alignment();
      grid->removeWidget(button);
      grid->addWidget(button, grid->rowCount(), column, 1, columns, align);
    }
  } else if (box && box->indexOf(button) >= 0) {
    const Qt::Alignment align = box->itemAt(box->indexOf(button))->alignment();
    box->removeWidget(button);
    box->addWidget(button, 0, align);
  }
  window->installEventFilter(new ScreenFit(window, ScreenFit::Wanted::AtFirstShow));
  // Over the main panel, where the operator looks (filters run last-installed
  // first: sized, placed, then fitted to the screen).
  window->installEventFilter(new CentredOnMainPanel(window));
  // As large as its lines need, not as large as the form was drawn (no rows
  // spread over empty space), worked out when it first shows: a panel that
  // is never opened costs nothing at start-up.
  onFirstEvent(window, QEvent::Show, [window] { window->adjustSize(); });
}

// What a screen reader says for each control: the form's captions, the
// channel rows by the program's channel tables.
void nameForScreenReaders(orvexui::Panel& panel) {
  if (panel.resourceId == PANEL_MAIN) {
    const ChannelColumn rows[] = {{selCtrl, QStringLiteral("Канал %1")},
                                  {timeCtrl, QStringLiteral("Время канала %1, с")},
                                  {stateCtrl, QStringLiteral("Состояние канала %1")}};
    nameChannelRows(panel, rows, 3, kChannels);
  }
  const int handle = panel.handle;
  nameControlsByCaption(panel, [handle](int control) {
    const auto topic = helpTopics().find(static_cast<unsigned>(HelpContextOf(handle, control)));
    return topic == helpTopics().end() ? QString() : QString::fromStdString(topic->second.title);
  });
}

void onPanelLoaded(orvexui::Panel& panel) {
  KeyboardActions actions;
  actions.showHelp = [](int p, int control) { ShowTopicOf(p, control); };
  actions.helpModeArmed = [] { return HelpModeArmed() != 0; };
  actions.cancelHelpMode = [] { CancelHelpMode(); };
  // Laid out first: moving a widget into the scroll area would take its focus.
  if (panel.resourceId == PANEL_MAIN) {
    setUpMainPanel(panel);
    setUpSetupMenu(panel);
  }
  if (panel.resourceId == PANEL_ABOUT) setUpAboutPanel(panel);
  installKeyboard(panel, actions);
  if (panel.resourceId == PANEL_SELECT) setUpModuleList(panel);
  // Before anything asks the labels what they are: an alert is a role.
  if (panel.resourceId == PANEL_MAIN) {
    auto note = panel.controls.find(MAIN_STATE_NOTE);
    if (note != panel.controls.end()) markAsAlert(note->second.widget);
    if (panel.window)
      if (auto* error = panel.window->findChild<QWidget*>(QStringLiteral("statusError")))
        markAsAlert(error);
  }

  // The module knows its panels by handle once LoadPanel has returned.
  const int handle = panel.handle;
  whenFirstPainted(panel.window, [handle] {
    orvexui::Runtime* rt = orvexui::Runtime::instance();
    orvexui::Panel* p = rt ? rt->panel(handle) : nullptr;
    if (!p) return;
    applyTooltips(
        *p, [handle](int control) { return HelpContextOf(handle, control); }, helpTopics());
    nameForScreenReaders(*p);
  });
}

// Qt's Russian texts (the pop-ups' buttons, the fields' menus, the file
// dialog), read from Qt's translations file when Qt first asks for one: a run
// asks none before the operator opens a pop-up or a menu of a field, and the
// file is not mapped until then. The one question Qt asks at once, the
// layout direction, has the file's answer: left to right.
class QtRussianTexts : public QTranslator {
 public:
  QtRussianTexts(QObject* parent, QString file) : QTranslator(parent), file_(std::move(file)) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    if (context != nullptr && source != nullptr && std::strcmp(context, "QGuiApplication") == 0 &&
        std::strcmp(source, "QT_LAYOUT_DIRECTION") == 0)
      return QString();
    // Qt may ask from any thread; the file is read once.
    std::call_once(read_, [this] {
      if (!texts_.load(file_))
        std::fprintf(stderr, "orvex: Qt's Russian texts cannot be read from %s\n",
                     file_.toLocal8Bit().constData());
    });
    return texts_.translate(context, source, disambiguation, n);
  }

 private:
  QString file_;
  mutable std::once_flag read_;
  mutable QTranslator texts_;
};

void loadQtTranslations() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The names QTranslator would try for Russian, most specific first.
  for (const QString& name : {QStringLiteral("qtbase_ru_RU.qm"), QStringLiteral("qtbase_ru.qm")}) {
    const QString file = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(file)) continue;
    QCoreApplication::installTranslator(new QtRussianTexts(qApp, file));
    return;
  }
  std::fprintf(stderr, "orvex: Qt's Russian texts not found in %s\n",
               folder.toLocal8Bit().constData());
}

}  // namespace

void installOperatorAids() {
  Aids& a = aids();
  a.settings = std::make_unique<PanelSettings>();
  loadQtTranslations();
  tlorvex_journal_listen(hearJournal, nullptr);
  if (a.settings->journalEnabled())
    tlorvex_journal_open(nullptr);
  else
    tlorvex_journal_close();
  installTimeline();
  orvexui::setPanelLoadedHook(onPanelLoaded);
  qApp->installEventFilter(new WindowWatcher(qApp));
}

StatusLine* statusLine() {
  return aids().status;
}

JournalWindow* journalWindow() {
  return aids().window;
}

void refreshStatusLine() {
  updateStatusLine();
}

void noteChannelsLeftOn(const char* line) {
  const QByteArray text = fromModule(line).toUtf8();
  std::fprintf(stderr, "orvex: %s\n", text.constData());
  std::fflush(stderr);
  const InstrRecord* inUse = InstrumentInUse();
  const QByteArray resource = inUse ? fromModule(inUse->rsrcName).toUtf8() : QByteArray();
  tlorvex_journal_note(resource.constData(), text.constData());
}

void placeOnMainScreen(QWidget* window) {
  keepOnMainScreen(window, mainWindow());
}

}  // namespace orvexaids

using namespace orvexaids;

void W_Journal(int, int, void*, int) {
  Aids& a = aids();
  if (!a.window) {
    a.window = new JournalWindow(mainWindow());
    a.window->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  char path[512];
  if (tlorvex_journal_status(path, sizeof path) == TLORVEX_JOURNAL_WRITING) {
    a.window->followFile(QString::fromUtf8(path));
  } else {
    a.window->followFile(QString());
    a.window->showEntries({a.session.begin(), a.session.end()});
  }
  a.window->setNote(journalNote());
  a.window->show();
  keepOnMainScreen(a.window, mainWindow());
  a.window->raise();
  a.window->activateWindow();
}
