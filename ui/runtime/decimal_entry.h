// Entry of a floating value in a number field. The operator may type ',' or
// '.' as the decimal separator whatever the locale; the field shows its value
// with the comma, the one form the program's texts and manual use. An entry
// that is no number, lies outside the field's range, has more decimals than
// the field keeps or (for a field carried as a 32-bit float) cannot be carried
// to its last decimal is refused on the field itself (marked, with the reason
// and the range) and the field keeps its previous value: nothing is cut,
// rounded away or sign-flipped in silence. The rule is the one orvexctl
// judges its times with (driver/command_time.h).
#ifndef ORVEX_UI_DECIMAL_ENTRY_H
#define ORVEX_UI_DECIMAL_ENTRY_H

#include <QString>

class QDoubleSpinBox;
class QWidget;

namespace orvexui {

// The field writes its value with the comma from its first text on: called
// when the field is made, before its decimals and value are set, so that its
// text is formed once and not again when its entry is prepared.
void useDecimalComma(QDoubleSpinBox* field);

// Takes over the field's text entry; called once when the field is wired.
void prepareDecimalEntry(QDoubleSpinBox* field, bool carriedAsFloat);

// An entry still being typed is judged now, as Enter would judge it.
void commitTypedEntry(QDoubleSpinBox* field);

// What the field says about the last refused entry; empty when it says nothing.
QString decimalEntryRefusal(const QWidget* field);
// The refused entry as typed (spaces around it dropped); empty when the field
// holds none.
QString decimalEntryRefusedText(const QWidget* field);

// The value as a field and the program's texts write it: "16777,215".
QString decimalText(double value, int decimals);

}  // namespace orvexui

#endif
