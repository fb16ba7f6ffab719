// The keyboard layouts code fields ask for, and the Latin letter of a key
// typed on the Russian layout.
#pragma once

#include <QChar>
#include <QString>

namespace platform::text {

// Defined once: as inline constants every file including this header
// had its own initialiser of them run at load.
extern const QString kLatinLayout; // "00000409"
extern const QString kCyrillicLayout; // "00000419"

// Linux has no per-window layout switch the program could drive soundly, so
// this only records and returns the layout it would activate: "00000409" for
// 409, "00000419" for anything else. Code fields pair it with
// LatinOfRussianKey, so a code typed on the Russian layout still comes out
// Latin.
QString SwitchKeyboardLayout(int code);
// The layout the last SwitchKeyboardLayout asked for (empty before the first).
QString RequestedKeyboardLayout();

// The character the same key gives on the Latin (US) layout for a letter of
// the Russian layout: "Ш" -> "I", "с" -> "c", "ю" -> ".", "Ж" -> ":". Any other
// character is returned unchanged.
QChar LatinOfRussianKey(QChar c);
QString LatinOfRussianKeys(const QString &text);

} // namespace platform::text
