/*
 * Turns one panel of a panel file into a live Panel: the file is located and read, its directory
 * searched for the resource ID, the entry decoded to a form, and the form built into widgets. Each
 * control is then checked, bound to its callback and given its default, after which the menu
 * actions are bound. The first problem ends the load with a null result, a status and a reason.
 * Until the last step the half-built window belongs to a local unique_ptr, so an early return
 * destroys it with its children. File bytes are held in a static between loads that follow each
 * other closely.
 */
#include "ui/runtime/panel_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "ui/runtime/callback_registry.h"
#include "ui/platform/data_file_path.h"
#include "ui/runtime/panel_builder.h"
#include "ui/panels/one_line_text.h"
#include "ui/panels/panel_file.h"

namespace orvexui {
namespace {

using orvexpanels::ControlAttributes;
using orvexpanels::ValueKind;

// Reads the panel file: its size and header are checked first, so a huge or
// foreign file costs no more than its first bytes.
int readPanelFile(const std::string& path, std::string& bytes, std::string& error) {
  // O_NONBLOCK keeps the open from hanging if the path names a FIFO with no writer; the
  // regular-file check that follows then rejects it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": cannot be read";
    return UIE_FILE_NOT_FOUND;
  }
  struct stat info {};
  std::string why;
  int status = UIE_NO_ERROR;
  char header[orvexpanels::kPanelFileHeaderSize];
  // The check is made on the open descriptor, so the type and size belong to the very file that is
  // read, even if the path is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    status = UIE_FILE_NOT_FOUND;
  } else if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
             !orvexpanels::checkPanelFileHeader(std::string_view(header, sizeof header),
                                                static_cast<uint64_t>(info.st_size), why)) {
    // A short header read skips checkPanelFileHeader and leaves why empty, which is how "too
    // short" gets chosen.
    error = path + ": not a panel file of this program (" + (why.empty() ? "too short" : why) + ")";
    status = UIE_BAD_FILE;
  } else {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // pread may return fewer bytes than asked, so it is repeated from the offset reached. An error
    // or an early end of file stops the loop, and the count check after it reports the file as
    // incomplete.
    while (done < bytes.size()) {
      const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) {
      error = path + ": cannot be read whole";
      status = UIE_BAD_FILE;
    }
  }
  close(fd);
  return status;
}

bool supportsType(QWidget* w, ValueKind kind) {
  switch (kind) {
    case ValueKind::Int:
      return widgetSupportsType(w, ValueType::Int);
    case ValueKind::Float:
      return widgetSupportsType(w, ValueType::Float);
    case ValueKind::Double:
      return widgetSupportsType(w, ValueType::Double);
    case ValueKind::Text:
      return widgetSupportsType(w, ValueType::Text);
    case ValueKind::List:
      return widgetSupportsType(w, ValueType::List);
  }
  return false;
}

ValueType valueType(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int:
      return ValueType::Int;
    case ValueKind::Float:
      return ValueType::Float;
    case ValueKind::Double:
      return ValueType::Double;
    case ValueKind::Text:
      return ValueType::Text;
    case ValueKind::List:
      return ValueType::List;
  }
  return ValueType::Int;
}

// An invalid QVariant stands for "no default declared", which the caller tests with isValid.
QVariant declaredDefault(const ControlAttributes& a) {
  if (auto* i = std::get_if<int32_t>(&a.defaultValue)) return QVariant(*i);
  if (auto* d = std::get_if<double>(&a.defaultValue)) return QVariant(*d);
  if (auto* s = std::get_if<std::string>(&a.defaultValue)) return QVariant(QString::fromStdString(*s));
  return QVariant();
}

// Carries the place name and the caller's status and error through the checks. It keeps references
// to both, so it must not outlive them.
class Assembly {
 public:
  Assembly(std::string where, int& status, std::string& error)
      : where_(std::move(where)), status_(status), error_(error) {}

  // One line, whatever the file holds: names read from it are shown escaped.
  std::nullptr_t fail(int code, const std::string& why) {
    status_ = code;
    error_ = orvexpanels::oneLineText(where_ + ": " + why);
    return nullptr;
  }

  // The registered callback of that name and kind, or a refusal.
  template <class Pointer>
  bool resolve(const std::string& name, Pointer CallbackEntry::*kind, const char* kindName,
               Pointer& out) {
    const CallbackEntry* entry = findCallback(name);
    if (!entry) {
      fail(UIE_BAD_CALLBACK, "callback " + name + " is not one of the program's callbacks");
      return false;
    }
    // kind is a pointer to member that picks one slot of the entry. A null slot means the name is
    // registered, but not as this kind, so a menu callback named on a control is refused.
    out = entry->*kind;
    if (!out) {
      fail(UIE_BAD_CALLBACK, "callback " + name + " is not a " + kindName + " callback");
      return false;
    }
    return true;
  }

 private:
  std::string where_;
  int& status_;
  std::string& error_;
};

}  // namespace

std::unique_ptr<Panel> loadPanelFromResource(const std::string& fileName, int resourceId,
                                             QWidget* parentWindow, int& status,
                                             std::string& error) {
  const std::string path = resolveDataFile(fileName);
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    status = UIE_FILE_NOT_FOUND;
    error = "panel resource file not found: " + (path.empty() ? fileName : path);
    return nullptr;
  }
  // The program loads its panels one after another: the file is read once
  // for loads that follow each other with no event handled between them (a
  // file's times are too coarse to tell a rewrite a moment later), and read
  // again after that.
  struct ReadFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::string bytes;
  };
  static ReadFile last;
  // Path, device, inode and size must all agree, so a file swapped in under the same name is read
  // again. The empty ReadFile never matches, as path is not empty here.
  const bool same = last.path == path && last.device == info.st_dev &&
                    last.inode == info.st_ino && last.size == info.st_size;
  if (!same) {
    // The old contents are dropped before reading, so a failed read leaves nothing behind for the
    // next load to match.
    last = ReadFile{};
    std::string read;
    status = readPanelFile(path, read, error);
    if (status != UIE_NO_ERROR) return nullptr;
    if (QCoreApplication::instance() != nullptr) {
      last = {path, info.st_dev, info.st_ino, info.st_size, std::move(read)};
      // A zero timer fires when control next returns to the event loop, which ends the reuse.
      QTimer::singleShot(0, QCoreApplication::instance(), [] { last = ReadFile{}; });
    } else {
      // With no application object there is no timer to clear the entry, so only the bytes are
      // stored; the path stays empty and the next load reads the file again.
      last.bytes = std::move(read);
    }
  }
  // This refers into the static, so the event loop must not run while the bytes are in use: the
  // timer would empty them.
  const std::string& bytes = last.bytes;

  std::vector<orvexpanels::PanelEntry> entries;
  std::string why;
  if (!orvexpanels::readPanelDirectory(bytes, entries, why)) {
    status = UIE_BAD_FILE;
    error = path + ": not a panel file of this program (" + why + ")";
    return nullptr;
  }
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
    // The sign is tested before the cast; otherwise -1 would become 4294967295 and could match an
    // entry.
    return resourceId > 0 && e.resourceId == static_cast<uint32_t>(resourceId);
  });
  if (entry == entries.end()) {
    status = UIE_BAD_RESOURCE;
    error = path + ": no panel with resource ID " + std::to_string(resourceId);
    return nullptr;
  }
  Assembly panelError(path + ": panel " + std::to_string(resourceId), status, error);
  orvexpanels::PanelForm form;
  if (!orvexpanels::decodePanel(std::string_view(bytes).substr(entry->offset, entry->length), form, why))
    return panelError.fail(UIE_BAD_FILE, "damaged (" + why + ")");

  // Every name is checked before a widget is built.
  auto panel = std::make_unique<Panel>();
  panel->resourceId = resourceId;
  // A panel callback is optional, but one that is named has to resolve.
  if (!form.panelCallback.empty() &&
      !panelError.resolve(form.panelCallback, &CallbackEntry::panel, "panel", panel->callback))
    return nullptr;

  // The built controls and actions point into form, so form has to stay alive and unchanged
  // through both loops.
  BuiltPanel built = buildPanel(form);
  QWidget* window = built.window.get();
  for (const BuiltControl& b : built.controls) {
    const ControlAttributes& a = *b.form->control;
    const int id = a.id;
    if (id <= 0) return panelError.fail(UIE_BAD_RESOURCE, "control " + b.form->name + " has no valid ID");
    // Timers and controls share one ID space but are stored apart, so both are searched.
    if (panel->controls.count(id) ||
        std::any_of(panel->timers.begin(), panel->timers.end(),
                    [id](const auto& t) { return t->controlId == id; }))
      return panelError.fail(UIE_BAD_RESOURCE, "control ID " + std::to_string(id) + " appears twice");
    CtrlCallbackPtr callback = nullptr;
    if (!a.callback.empty() && !panelError.resolve(a.callback, &CallbackEntry::control, "control", callback))
      return nullptr;

    if (a.timerInterval <= 0 && !a.type)
      return panelError.fail(UIE_BAD_RESOURCE, "control " + std::to_string(id) + " has no valid value type");
    // A timer control becomes a QTimer instead of a PanelControl. The timer is a child of the
    // window and dies with it; it is given its interval here but not started. The widget that
    // stood for it is hidden.
    if (a.timerInterval > 0) {
      if (a.timerInterval <= 0 || !callback)
        return panelError.fail(UIE_BAD_RESOURCE, "timer " + std::to_string(id) +
                                                     " needs a positive interval and a callback");
      auto timer = std::make_unique<PanelTimer>();
      timer->controlId = id;
      timer->callback = callback;
      timer->timer = new QTimer(window);
      timer->timer->setInterval(a.timerInterval);
      b.widget->hide();
      panel->timers.push_back(std::move(timer));
      continue;
    }

    PanelControl control;
    control.id = id;
    control.widget = b.widget;
    control.callbackName = QString::fromStdString(a.callback);
    control.callback = callback;
    control.focusPolicy = b.widget->focusPolicy();
    control.type = valueType(*a.type);
    control.indicator = a.indicator;
    control.ledColour = a.ledColour;
    if (!supportsType(b.widget, *a.type))
      return panelError.fail(UIE_BAD_RESOURCE, "control " + std::to_string(id) + " (" +
                                                   b.widget->metaObject()->className() +
                                                   ") cannot hold its value type");
    // Limits go in before the default, because a spin box cuts values to its current range: with
    // Qt's initial 0 to 99, a default of 250 would end as 99 even if the form allows 500. Both
    // limits must be present to take effect.
    if (a.minValue && a.maxValue) {
      if (auto* spin = qobject_cast<QDoubleSpinBox*>(b.widget))
        spin->setRange(*a.minValue, *a.maxValue);
      else if (auto* whole = qobject_cast<QSpinBox*>(b.widget))
        whole->setRange(static_cast<int>(*a.minValue), static_cast<int>(*a.maxValue));
    }
    const QVariant declared = declaredDefault(a);
    if (declared.isValid() && restoreValue(control, declared) != UIE_NO_ERROR)
      return panelError.fail(UIE_BAD_RESOURCE, "control " + std::to_string(id) + " has a bad default value");
    // An int label without a default draws 0, so a state lamp starts in its off colour and
    // drawnIndicator is set from the start.
    if (!declared.isValid() && control.type == ValueType::Int && qobject_cast<QLabel*>(b.widget))
      showIndicatorValue(control, 0);
    // The default is read back from the widget rather than copied from the form, so it is the
    // value actually accepted: 250 declared with a maximum of 200 is kept as 200. Without a
    // declared default, the widget's initial value is kept.
    control.defaultValue = currentValue(control);
    panel->controls.emplace(id, std::move(control));
  }

  for (const BuiltAction& b : built.actions) {
    // An action without a callback stays in the menu but gets no PanelMenuItem.
    if (b.form->callback.empty()) continue;
    PanelMenuItem item;
    item.itemId = b.form->itemId;
    item.callbackName = QString::fromStdString(b.form->callback);
    item.action = b.action;
    if (!panelError.resolve(b.form->callback, &CallbackEntry::menu, "menu", item.callback)) return nullptr;
    panel->menuItems.push_back(item);
  }

  // Qt::Window keeps the panel a separate window; setParent without it would embed the panel in
  // the parent's area.
  if (parentWindow) window->setParent(parentWindow, Qt::Window);
  // Ownership leaves the unique_ptr only now, when nothing further can fail.
  panel->window = built.window.release();
  status = UIE_NO_ERROR;
  return panel;
}

}  // namespace orvexui
