/*
 * Turns journal records and JSON lines into rows of text cells and keeps the newest of them in a
 * table that can be copied or exported. Both converters give the cells in the order of headings().
 * While a file is followed, the watcher's signals start a single-shot timer, whose timeout calls
 * readAppended(); the new entries go from the reader through addEntry(), which also trims the
 * table. followFile() changes the watched paths, the followed path and the reader together, since
 * readAppended() relies on all three.
 */
#include "ui/aids/journal_window.h"

#include "ui/aids/journal_reader.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

namespace orvexaids {
namespace {

// The table takes its column count from this list, so a new heading needs a cell at the same place
// in both journalEntryOf() and journalEntryOfLine().
const QStringList& headings() {
  static const QStringList h = {QStringLiteral("Время"),    QStringLiteral("Ресурс"),
                                QStringLiteral("Команда"),  QStringLiteral("Каналы"),
                                QStringLiteral("Время, с"), QStringLiteral("Вкл/выкл"),
                                QStringLiteral("Код"),      QStringLiteral("Текст")};
  return h;
}

// Uses the same nine significant digits as journalEntryOf(), so times look alike from either
// source: [0.5, 2] gives "0.5 2". A missing value, or one that is no array, gives an empty cell.
QString joined(const QJsonValue& value) {
  QStringList parts;
  for (const QJsonValue& v : value.toArray()) parts << QString::number(v.toDouble(), 'g', 9);
  return parts.join(QLatin1Char(' '));
}

// The cast shows a negative status by its bit pattern: -1 becomes 0xFFFFFFFF.
QString codeOf(int status) {
  return status == 0 ? QStringLiteral("0")
                     : QString::asprintf("0x%08X", static_cast<unsigned>(status));
}

// "2026-12-18T18:40:01.123+03:00", as the file has it.
QString localTimeOf(qint64 realtimeNs) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(realtimeNs / 1000000);
  const int offset = at.offsetFromUtc();
  // The sign is taken from `offset` itself, as the hours alone would lose it: -1800 s gives 30
  // minutes and "-00:30", 10800 s gives "+03:00".
  const int minutes = std::abs(offset) / 60;
  return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
         QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace

// The state cell stays empty when the record has no state, which keeps that apart from a state of
// 0. The two counts must not exceed what the arrays hold.
JournalEntry journalEntryOf(const TlorvexJournalRecord& r) {
  QStringList channels;
  for (int i = 0; i < r.channelCount; ++i) channels << QString::number(r.channels[i]);
  QStringList times;
  for (int i = 0; i < r.timeCount; ++i) times << QString::number(r.times[i], 'g', 9);
  return {{localTimeOf(r.realtimeNs), QString::fromUtf8(r.resource), QString::fromUtf8(r.kind),
           channels.join(QLatin1Char(' ')), times.join(QLatin1Char(' ')),
           r.hasState ? QString::number(r.state) : QString(), codeOf(r.status),
           QString::fromUtf8(r.text)}};
}

// A string "kind" is all that makes a line an entry; other absent fields give empty cells, and an
// absent status gives "0". A line that is no entry goes whole into the last cell, and `isEntry`
// tells the caller which case it was.
JournalEntry journalEntryOfLine(const QString& line, bool* isEntry) {
  const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
  const bool entry = doc.isObject() && doc.object().value(QStringLiteral("kind")).isString();
  if (isEntry) *isEntry = entry;
  if (!entry)
    return {{QString(), QString(), QString(), QString(), QString(), QString(), QString(), line}};
  const QJsonObject e = doc.object();
  QString state;
  // toInt() gives 0 for an absent key too, which would show as a real state.
  if (e.contains(QStringLiteral("state")))
    state = QString::number(e.value(QStringLiteral("state")).toInt());
  return {{e.value(QStringLiteral("time")).toString(),
           e.value(QStringLiteral("resource")).toString(),
           e.value(QStringLiteral("kind")).toString(),
           joined(e.value(QStringLiteral("channels"))),
           joined(e.value(QStringLiteral("times"))),
           state,
           codeOf(e.value(QStringLiteral("status")).toInt()),
           e.value(QStringLiteral("text")).toString()}};
}

namespace {

// Quotes a field only when it needs it, doubling the quotes inside: a"b,c becomes "a""b,c".
QString csvField(const QString& field) {
  if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
      !field.contains(QLatin1Char('\n')))
    return field;
  QString quoted = field;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList rowCells(const QTableWidget* table, int row) {
  QStringList cells;
  for (int c = 0; c < table->columnCount(); ++c) {
    // A cell that was never set has no item; the empty text in its place keeps the later columns
    // aligned.
    const QTableWidgetItem* item = table->item(row, c);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

}  // namespace

// Qt::Window makes this a window of its own even with a parent. Nothing is followed until
// followFile() is called.
JournalWindow::JournalWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Журнал команд"));
  resize(900, 420);
  auto* column = new QVBoxLayout(this);
  note_ = new QLabel(this);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(note_);
  table_ = new QTableWidget(0, static_cast<int>(headings().size()), this);
  table_->setHorizontalHeaderLabels(headings());
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  table_->setWordWrap(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setAccessibleName(windowTitle());  // what a screen reader calls the table
  column->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout;
  auto* copy = new QPushButton(QStringLiteral("&Копировать"), this);
  auto* save = new QPushButton(QStringLiteral("&Сохранить как CSV…"), this);
  auto* close = new QPushButton(QStringLiteral("&Закрыть"), this);
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, [this] { copyRows(); });
  connect(save, &QPushButton::clicked, this, [this] { saveAs(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* copyKeys = new QShortcut(QKeySequence::Copy, table_);
  connect(copyKeys, &QShortcut::activated, this, [this] { copyRows(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  // A burst of appends costs one re-read.
  watcher_ = new QFileSystemWatcher(this);
  reload_ = new QTimer(watcher_);
  reload_->setSingleShot(true);
  // Each signal restarts the timer, so the read comes 200 ms after the last one: changes at 0, 50
  // and 120 ms give a single read at 320 ms.
  reload_->setInterval(200);
  connect(reload_, &QTimer::timeout, this, [this] { readAppended(); });
  // start() is overloaded, and the empty qOverload picks the form without arguments; the path the
  // signal carries is dropped.
  connect(watcher_, &QFileSystemWatcher::fileChanged, reload_, qOverload<>(&QTimer::start));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, reload_, qOverload<>(&QTimer::start));
}

// Defined here, where JournalReader is complete, because the unique_ptr has to delete it and the
// header only declares the class.
JournalWindow::~JournalWindow() = default;

void JournalWindow::followFile(const QString& path) {
  // removePaths() warns when it is given an empty list.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  followed_ = path;
  reader_.reset();
  if (path.isEmpty()) return;
  reader_ = std::make_unique<JournalReader>(path);
  showEntries(reader_->read(kMaxRows));
  // The folder too: a rotation renames the file away, and a new one appears.
  watcher_->addPath(QFileInfo(path).absolutePath());
  // A file that does not exist yet cannot be watched; the folder's signal tells of its creation,
  // and readAppended() then adds it.
  if (QFileInfo::exists(path)) watcher_->addPath(path);
  showNote();
}

void JournalWindow::readAppended() {
  // A timeout already pending when following was stopped still arrives here.
  if (!reader_) return;
  // The watcher drops a file that is renamed or removed, so after a rotation the new file at this
  // path has to be added again.
  if (!watcher_->files().contains(followed_) && QFileInfo::exists(followed_))
    watcher_->addPath(followed_);
  for (const JournalEntry& entry : reader_->read(kMaxRows)) addEntry(entry);
  showNote();
}

void JournalWindow::setNote(const QString& note) {
  // Kept without the count of skipped lines, so that showNote() can build the label afresh each
  // time.
  note_text_ = note;
  showNote();
}

// Where the entries come from, and how many lines of the file were skipped.
void JournalWindow::showNote() {
  const int skipped = reader_ ? reader_->skipped() : 0;
  note_->setText(skipped == 0 ? note_text_
                              : QStringLiteral("%1 Пропущено повреждённых строк: %2.")
                                    .arg(note_text_)
                                    .arg(skipped));
}

void JournalWindow::showEntries(const std::vector<JournalEntry>& entries) {
  table_->setRowCount(0);
  // Skips the entries addEntry() would only drop again: of 1200, the first 200.
  const size_t first = entries.size() > kMaxRows ? entries.size() - kMaxRows : 0;
  for (size_t i = first; i < entries.size(); ++i) addEntry(entries[i]);
  // Done here and not in addEntry(), so the columns keep their widths while entries arrive.
  table_->resizeColumnsToContents();
}

void JournalWindow::addEntry(const JournalEntry& entry) {
  // Decided before the rows change. An operator whose current row is an older one is not pulled
  // away from it by new entries.
  const bool atBottom = table_->rowCount() == 0 || table_->currentRow() < 0 ||
                        table_->currentRow() == table_->rowCount() - 1;
  while (table_->rowCount() >= kMaxRows) table_->removeRow(0);
  // Taken after the trimming above, which shifts the row numbers.
  const int row = table_->rowCount();
  table_->insertRow(row);
  const QStringList& cells = entry.cells;
  for (int c = 0; c < cells.size(); ++c) table_->setItem(row, c, new QTableWidgetItem(cells[c]));
  if (atBottom) table_->scrollToBottom();
}

void JournalWindow::copyRows() {
  QList<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows << index.row();
  // The selection model need not give the rows in table order.
  std::sort(rows.begin(), rows.end());
  if (rows.isEmpty())
    for (int r = 0; r < table_->rowCount(); ++r) rows << r;
  QStringList out = {headings().join(QLatin1Char('\t'))};
  for (int r : rows) out << rowCells(table_, r).join(QLatin1Char('\t'));
  QApplication::clipboard()->setText(out.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Headings and cells pass through the same quoting, and the last line is ended too; an empty table
// gives the heading line alone.
QString JournalWindow::csvText() const {
  QStringList out;
  QStringList head;
  for (const QString& h : headings()) head << csvField(h);
  out << head.join(QLatin1Char(','));
  for (int r = 0; r < table_->rowCount(); ++r) {
    QStringList fields;
    for (const QString& cell : rowCells(table_, r)) fields << csvField(cell);
    out << fields.join(QLatin1Char(','));
  }
  return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// QSaveFile writes to a temporary file and puts it in place at commit(), so a failure at any of
// the three steps leaves an existing file as it was. `error` must not be null and is set only on
// failure.
bool JournalWindow::saveCsv(const QString& path, QString* error) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(csvText().toUtf8()) < 0 || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

void JournalWindow::saveAs() {
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить журнал команд"),
                                   QStringLiteral("journal.csv"), QStringLiteral("CSV (*.csv)"));
  // The dialog was cancelled.
  if (path.isEmpty()) return;
  QString error;
  if (!saveCsv(path, &error))
    QMessageBox::warning(this, QStringLiteral("Журнал команд"),
                         QStringLiteral("Не удалось сохранить %1: %2").arg(path, error));
}

}  // namespace orvexaids
