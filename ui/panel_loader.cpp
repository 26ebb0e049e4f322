/*
 * Makes a live panel out of a form stored in a compiled Qt resource file. loadPanelFromResource
 * goes through fixed stages: register the file, build the widget tree with BuiltinUiLoader, then
 * read the dynamic properties of widgets and actions into a Panel. A stage that fails sets status
 * and error and returns null. Registered files are remembered between loads, so a second panel
 * from the same file skips the check and the registration until unregisterPanelResources empties
 * the list. A unique_ptr owns the window up to the last stage, so a refusal destroys the whole
 * tree.
 */
#include "ui/panel_loader.h"

#include <dlfcn.h>

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QResource>
#include <QSet>
#include <QSpinBox>
#include <QUiLoader>
#include <filesystem>
#include <map>
#include <set>

#include "ui/data_file_path.h"
#include "ui/resource_file_check.h"

namespace orvexui {
namespace {

// Resource files registered with Qt, by path, each under its own root.
std::map<std::string, QString>& registeredFiles() {
  static std::map<std::string, QString> files;
  return files;
}

void* findSymbol(const QString& name) {
  QByteArray symbol = name.toUtf8();
  // Searches the symbols that the program and its loaded libraries export, so a callback must be
  // in the dynamic symbol table under exactly the name the form gives. Null means not found, and
  // the callers turn that into UIE_BAD_CALLBACK.
  return dlsym(RTLD_DEFAULT, symbol.constData());
}

// QUiLoader loads every Designer plugin on the library paths the moment it is
// built (one of them pulls in Qt Quick and QML). The paths are hidden for
// that moment; BuiltinUiLoader's constructor puts them back.
struct LibraryPathsHidden {
  LibraryPathsHidden() : saved(QCoreApplication::libraryPaths()) {
    QCoreApplication::setLibraryPaths({});
  }
  QStringList saved;
};

// Loads forms with Qt's own widget classes only: no designer plugins.
class BuiltinUiLoader : private LibraryPathsHidden, public QUiLoader {
 public:
  BuiltinUiLoader() {
    // Base classes are constructed in the order they are listed, so the paths were already hidden
    // when QUiLoader's constructor ran. This body comes after both, which makes it the first point
    // where they can be put back.
    QCoreApplication::setLibraryPaths(saved);
    clearPluginPaths();
    const QStringList known = availableWidgets();
    builtin_ = QSet<QString>(known.begin(), known.end());
    builtin_.insert(QStringLiteral("Line"));  // Designer's name for a QFrame line
  }
  // The first class the form asked for that Qt does not provide; empty when none.
  const QString& refusedClass() const { return refused_; }

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (!builtin_.contains(className)) {
      // Custom widget classes would fall back to a base class, or to code.
      if (refused_.isEmpty()) refused_ = className;
      // QUiLoader may still finish the form without this widget, so a null here is not enough to
      // stop the load. The remembered class name is what loadPanelFromResource tests.
      return nullptr;
    }
    return QUiLoader::createWidget(className, parent, name);
  }

 private:
  QSet<QString> builtin_;
  QString refused_;
};

std::string describe(const QObject* object) {
  return object->objectName().isEmpty() ? std::string(object->metaObject()->className())
                                        : object->objectName().toStdString();
}

}  // namespace

void unregisterPanelResources() {
  // Qt identifies a registration by file and root together, so the root stored at registration has
  // to be passed back unchanged.
  for (const auto& [path, root] : registeredFiles())
    QResource::unregisterResource(QString::fromStdString(path), root);
  registeredFiles().clear();
}

std::unique_ptr<Panel> loadPanelFromResource(const std::string& fileName, int resourceId,
                                             QWidget* parentWindow, int& status,
                                             std::string& error) {
  const std::string path = resolveDataFile(fileName);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    status = UIE_FILE_NOT_FOUND;
    error = "panel resource file not found: " + (path.empty() ? fileName : path);
    return nullptr;
  }

  auto& files = registeredFiles();
  auto known = files.find(path);
  if (known == files.end()) {
    QFile file(QString::fromStdString(path));
    std::string damage;
    if (!file.open(QIODevice::ReadOnly)) {
      status = UIE_FILE_NOT_FOUND;
      error = path + ": cannot be read";
      return nullptr;
    }
    // Comes before registerResource, so a file that does not pass is not handed to Qt, and the
    // reason found goes into the message.
    if (!checkResourceFile(file.readAll(), damage)) {
      status = UIE_BAD_FILE;
      error = path + ": not a panel resource file (" + damage + ")";
      return nullptr;
    }
    // The first file gets /orvexuir1 and the second /orvexuir2, which keeps panels with the same
    // ID in two files apart. Entries are dropped all together, so the size plus one is not in use
    // by a registered file.
    QString root = QStringLiteral("/orvexuir%1").arg(files.size() + 1);
    if (!QResource::registerResource(QString::fromStdString(path), root)) {
      status = UIE_BAD_FILE;
      error = path + ": not a panel resource file";
      return nullptr;
    }
    known = files.emplace(path, root).first;
  }

  // Resource ID 1001 in the first file is read from :/orvexuir1/panels/1001.ui.
  QFile form(QStringLiteral(":%1/panels/%2.ui").arg(known->second).arg(resourceId));
  if (!form.open(QIODevice::ReadOnly)) {
    status = UIE_BAD_RESOURCE;
    error = path + ": no panel with resource ID " + std::to_string(resourceId);
    return nullptr;
  }

  BuiltinUiLoader loader;
  // Qt's own complaints about a faulty form are folded into the one line
  // LoadPanel reports.
  static QString firstQtMessage;
  // The message handler must be a plain function pointer, so its lambda cannot capture anything. A
  // static string carries the text out and has to be emptied for each load, or an earlier form's
  // complaint would be reported.
  firstQtMessage.clear();
  QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (firstQtMessage.isEmpty()) firstQtMessage = message;
      });
  std::unique_ptr<QWidget> window(loader.load(&form, nullptr));
  // The handler applies to the whole process, so the previous one goes back as soon as the form is
  // built.
  qInstallMessageHandler(previous);
  // Tested before the window, because the loader can return a window that merely lacks the refused
  // widget.
  if (!loader.refusedClass().isEmpty()) {
    status = UIE_BAD_FILE;
    error = path + ": panel " + std::to_string(resourceId) + " uses the widget class " +
            loader.refusedClass().toStdString() + ", which is not one of Qt's own";
    return nullptr;
  }
  if (!window) {
    status = UIE_BAD_FILE;
    error = path + ": panel " + std::to_string(resourceId) +
            " cannot be built: " + loader.errorString().toStdString() +
            (firstQtMessage.isEmpty() ? std::string() : " (" + firstQtMessage.toStdString() + ")");
    return nullptr;
  }

  auto panel = std::make_unique<Panel>();
  panel->resourceId = resourceId;
  // The null it returns becomes the function's result, and leaving the function destroys the
  // window with its widgets and the timers made so far.
  auto fail = [&](int code, const std::string& why) {
    status = code;
    error = path + ": panel " + std::to_string(resourceId) + ": " + why;
    return nullptr;
  };

  const QString panelCallback = window->property("panelCallback").toString();
  if (!panelCallback.isEmpty()) {
    panel->callback = reinterpret_cast<PanelCallbackPtr>(findSymbol(panelCallback));
    if (!panel->callback)
      return fail(UIE_BAD_CALLBACK, "callback " + panelCallback.toStdString() + " not found");
  }

  // Takes in descendants at all depths but not the window itself, so control properties on the top
  // widget are not read here.
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QVariant idProperty = w->property("ctrlId");
    const QVariant typeProperty = w->property("valueType");
    const QVariant callbackProperty = w->property("callback");
    const QVariant intervalProperty = w->property("timerInterval");
    // One of the four properties is enough to make a widget count as a control. A value type
    // without an ID is therefore reported below instead of being passed over.
    if (!idProperty.isValid() && !typeProperty.isValid() && !callbackProperty.isValid() &&
        !intervalProperty.isValid())
      continue;  // decoration: frames, captions, layouts' helpers
    bool idOk = false;
    const int id = idProperty.toInt(&idOk);
    if (!idProperty.isValid() || !idOk || id <= 0)
      return fail(UIE_BAD_RESOURCE, "control " + describe(w) + " has no valid ID");
    // Controls and timers are stored apart but share one range of IDs, so both lists are searched.
    if (panel->controls.count(id) ||
        std::any_of(panel->timers.begin(), panel->timers.end(),
                    [id](const auto& t) { return t->controlId == id; }))
      return fail(UIE_BAD_RESOURCE, "control ID " + std::to_string(id) + " appears twice");

    CtrlCallbackPtr callback = nullptr;
    const QString callbackName = callbackProperty.toString();
    if (!callbackName.isEmpty()) {
      callback = reinterpret_cast<CtrlCallbackPtr>(findSymbol(callbackName));
      if (!callback)
        return fail(UIE_BAD_CALLBACK, "callback " + callbackName.toStdString() + " not found");
    }

    if (intervalProperty.isValid()) {
      bool intervalOk = false;
      const int interval = intervalProperty.toInt(&intervalOk);
      // An interval of 0 is refused too: Qt would fire such a timer on every pass of the event
      // loop.
      if (!intervalOk || interval <= 0 || !callback)
        return fail(UIE_BAD_RESOURCE,
                    "timer " + std::to_string(id) + " needs a positive interval and a callback");
      auto timer = std::make_unique<PanelTimer>();
      timer->controlId = id;
      timer->callback = callback;
      // The window is the parent, so the timer is deleted along with it. It is set up here but not
      // started.
      timer->timer = new QTimer(window.get());
      timer->timer->setInterval(interval);
      // The widget only carries the timer's properties in the form. It is hidden and does not
      // enter the panel's controls.
      w->hide();
      panel->timers.push_back(std::move(timer));
      continue;
    }

    PanelControl control;
    control.id = id;
    control.widget = w;
    control.callbackName = callbackName;
    control.callback = callback;
    control.focusPolicy = w->focusPolicy();
    if (!typeProperty.isValid() || !parseValueType(typeProperty.toString(), control.type))
      return fail(UIE_BAD_RESOURCE, "control " + std::to_string(id) + " has no valid value type");
    if (!widgetSupportsType(w, control.type))
      return fail(UIE_BAD_RESOURCE, "control " + std::to_string(id) + " (" +
                                        w->metaObject()->className() +
                                        ") cannot hold its value type");

    // The range goes in before the default value. A QSpinBox starts with 0 to 99 and clamps what
    // it is given, so a default of 500 would end as 99 if it came first. One limit without the
    // other leaves the range alone.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
      const QVariant lo = w->property("minValue"), hi = w->property("maxValue");
      if (lo.isValid() && hi.isValid()) spin->setRange(lo.toDouble(), hi.toDouble());
    } else if (auto* ispin = qobject_cast<QSpinBox*>(w)) {
      const QVariant lo = w->property("minValue"), hi = w->property("maxValue");
      if (lo.isValid() && hi.isValid()) ispin->setRange(lo.toInt(), hi.toInt());
    }
    const QVariant declaredDefault = w->property("defaultValue");
    if (declaredDefault.isValid() && restoreValue(control, declaredDefault) != UIE_NO_ERROR)
      return fail(UIE_BAD_RESOURCE, "control " + std::to_string(id) + " has a bad default value");
    if (!declaredDefault.isValid() && control.type == ValueType::Int && qobject_cast<QLabel*>(w))
      showIndicatorValue(w, 0);
    // Read back from the widget after the range and the default are applied, so it is the value
    // the control really shows.
    control.defaultValue = currentValue(control);
    panel->controls.emplace(id, std::move(control));
  }

  for (QAction* action : window->findChildren<QAction*>()) {
    const QString name = action->property("callback").toString();
    // An action without a callback stays in the menu but gets no entry in menuItems.
    if (name.isEmpty()) continue;
    PanelMenuItem item;
    item.itemId = action->property("itemId").toInt();
    item.callbackName = name;
    item.callback = reinterpret_cast<MenuCallbackPtr>(findSymbol(name));
    item.action = action;
    if (!item.callback)
      return fail(UIE_BAD_CALLBACK, "menu callback " + name.toStdString() + " not found");
    panel->menuItems.push_back(item);
  }

  // The Qt::Window flag keeps the panel a window of its own; setParent with the parent alone would
  // embed it as a child widget. The parent also deletes it when it is itself deleted.
  if (parentWindow) window->setParent(parentWindow, Qt::Window);
  // Ownership is given up only here, after the last check that can fail.
  panel->window = window.release();
  status = UIE_NO_ERROR;
  return panel;
}

}  // namespace orvexui
