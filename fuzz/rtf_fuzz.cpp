// The protocol window's rich-text reader: any bytes load into a document,
// and what loaded is written and read again.
#include "fuzz/FuzzSupport.h"
#include "platform/rtf/Rtf.h"

#include <QGuiApplication>
#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTextDocument doc;
    platform::rtf::read(fuzz::bytes(data, size), doc);
    const QByteArray again = platform::rtf::write(doc);
    QTextDocument back;
    platform::rtf::read(again, back);
    return 0;
}
