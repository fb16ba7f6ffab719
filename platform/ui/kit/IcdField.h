// An ICD-10 code field: a coded field (picker on F3 and a double click, the
// look-up on Enter and on leaving, a refused code keeps the focus) whose
// code is typed in Latin letters on any keyboard layout.
//
// - A key of the Russian layout gives the Latin character of the same key
//   ("ш" is "I"); pasted text is turned the same way.
// - The mask ">n00.00; " (a letter or digit, two digits, the point, two
//   digits, upper case), unless the window shapes the code itself.
// - The Latin layout is asked for while the field has the focus; the layout
//   it found is given back when the code is accepted and the field left. A
//   box, a picker or a refused code coming back to the field keeps the
//   layout noted on first entering.
#pragma once

#include "platform/ui/kit/CodedField.h"

#include <QString>

class QWidget;

namespace platform::ui::kit {

class IcdField : public CodedField
{
public:
    static inline const QString kMask = QStringLiteral(">n00.00; ");

    // Owned by the code box. `masked` false: the window's validator shapes
    // the code (Latin keys and the layout still come from here).
    IcdField(QLineEdit *code, QLabel *name = nullptr, bool masked = true);

    // The code as stored and looked up: trimmed, without the mask's point
    // when nothing follows it ("A00." -> "A00", "." -> "").
    static QString StoredCode(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void accepted() override;

private:
    void entering();

    QString m_noted;     // the layout found on entering
    bool m_inside = false;
};

// For other boxes typed on the Latin layout (prices, numbers): the Latin
// layout while the box has the focus, the one found on entering once the
// focus goes to another field (a box or a picker coming up is no leaving).
void latinLayoutWhileFocused(QLineEdit *box);

// For boxes that ask for one layout each time the focus comes in (names
// typed in Cyrillic, a service code in Latin) and give nothing back when
// left: 409 the Latin layout, anything else the Cyrillic one.
void layoutOnEntering(QWidget *box, int layout);

// What the keys of `typed` give on the Latin layout ("ш10" -> "I10"), for
// the validator of a code box that shapes its code itself.
QString latinOfKeys(const QString &typed);

// A layout a window asks for at a moment of its own (the Cyrillic one given
// back as it closes): 409 the Latin layout, anything else the Cyrillic one.
void askLayout(int layout);

} // namespace platform::ui::kit
