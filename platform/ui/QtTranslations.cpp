#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtDebug>

namespace platform::ui {

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installRussianQtTranslations()
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "qt_ru" names the catalogues of every Qt module (qtbase_ru and the rest).
    if (!translator->load(QStringLiteral("qt_ru"), qtTranslationsFolder())) {
        qWarning() << "Qt's Russian translations are not installed in" << qtTranslationsFolder();
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void useRussianUiLocale()
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    // Numbers shown are read back by the same windows: no group separators.
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(russian);
    installRussianQtTranslations();
}

} // namespace platform::ui
