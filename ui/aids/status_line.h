// The main panel's status line: which VISA library is in use (and plainly
// when it is the simulator), the module in use or demo mode, whether the
// channel states are being read, and the last error with its time. It only
// shows; it never asks the operator anything.
#ifndef ORVEX_UI_AIDS_STATUS_LINE_H
#define ORVEX_UI_AIDS_STATUS_LINE_H

#include <QDateTime>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace orvexaids {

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

  // What each part shows, for tests and the README's screenshots.
  QString visaText() const;
  QString moduleText() const;
  QString pollText() const;
  QString errorText() const;
  QString journalText() const;
  QToolButton* clearButton() const { return clear_; }

 private:
  QLabel* visa_;
  QLabel* module_;
  QLabel* poll_;
  QLabel* error_;
  QLabel* journal_;
  QToolButton* clear_;
};

}  // namespace orvexaids

#endif
