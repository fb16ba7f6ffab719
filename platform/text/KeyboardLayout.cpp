/*
 * Remembers which of two keyboard layouts was last asked for, and maps Russian letters to the
 * characters on the same keys of the US layout.
 */
#include "platform/text/KeyboardLayout.h"

namespace platform::text {

const QString kLatinLayout = QStringLiteral("00000409");
const QString kCyrillicLayout = QStringLiteral("00000419");

namespace {
// Empty until the first SwitchKeyboardLayout call.
QString g_requestedLayout;
}

QString SwitchKeyboardLayout(int code)
{
    // The code is compared as decimal 409; any other number selects the Cyrillic layout.
    g_requestedLayout = code == 409 ? kLatinLayout : kCyrillicLayout;
    return g_requestedLayout;
}

QString RequestedKeyboardLayout()
{
    return g_requestedLayout;
}

QChar LatinOfRussianKey(QChar c)
{
    // Keys of the Russian layout in the order of the Latin (US) keys.
    static const QString russianLower = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё");
    static const QString latinLower = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`");
    static const QString russianUpper = QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    static const QString latinUpper = QStringLiteral("QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~");
    // The paired strings must stay equal in length and order, since the index found in one is used
    // in the other: 'й' at 0 gives 'q'.
    if (int i = russianLower.indexOf(c); i >= 0)
        return latinLower[i];
    if (int i = russianUpper.indexOf(c); i >= 0)
        return latinUpper[i];
    return c;
}

QString LatinOfRussianKeys(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = LatinOfRussianKey(c);
    return out;
}

} // namespace platform::text
