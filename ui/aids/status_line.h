// The main panel's status line: which VISA library is in use (and plainly
// when it is the simulator), the module in use or demo mode, whether the
// channel states are being read, and the last error with its time. It only
// shows; it never asks the operator anything. A part that does not fit is cut
// with "…" and its tooltip gives the whole text; the × that clears the error
// keeps its room.
#ifndef ORVEX_UI_AIDS_STATUS_LINE_H
#define ORVEX_UI_AIDS_STATUS_LINE_H

#include <QDateTime>
#include <QString>
#include <QWidget>

class QToolButton;

namespace orvexaids {

class StatusPart;

class StatusLine : public QWidget {
 public:
  explicit StatusLine(QWidget* parent = nullptr);

  void setVisaLibrary(const QString& path, bool simulator);
  // No library in use: why (not found, refused, not loadable), one line.
  void setVisaProblem(const QString& why);
  void setModule(const QString& resource);  // empty: no module open
  void setDemoMode();
  enum class Reading { Stopped, Live, Failing };
  // Whether the channel states are being read; `since` matters when failing.
  void setStateReading(Reading reading, const QDateTime& since);
  void noteError(const QString& text, const QDateTime& at);
  void clearError();
  void noteJournalProblem(const QString& text);  // empty: none

  // The whole text of each part (what it shows when it fits), for tests and
  // the README's screenshots.
  QString visaText() const;
  QString moduleText() const;
  QString pollText() const;
  QString errorText() const;
  QString journalText() const;
  QToolButton* clearButton() const { return clear_; }

 private:
  StatusPart* visa_;
  StatusPart* module_;
  StatusPart* poll_;
  StatusPart* error_;
  StatusPart* journal_;
  QToolButton* clear_;
};

}  // namespace orvexaids

#endif
