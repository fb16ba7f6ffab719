/*
 * Loads a shared library at the first request for one of its symbols and keeps the outcome, good
 * or bad. The first call walks the candidate paths until one loads; later calls go straight to the
 * lookup, or to nullptr. One mutex guards the paths, flags and error text, and is held while
 * loading, so a second thread waits for the first.
 */
#include "platform/module/Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>

namespace platform::module {

Module::Module(const char *what, const char *fileName, const char *buildPath)
    : m_what(QString::fromUtf8(what))
{
    // Beside the program first (the application may not exist yet in a
    // static's constructor: the folder is taken at the first load).
    m_paths << QString::fromUtf8(fileName) << QString::fromUtf8(buildPath);
}

QFunctionPointer Module::entry(const char *symbol)
{
    QMutexLocker lock(&m_mutex);
    if (!m_tried) {
        // Set before the attempt, so a failed load is remembered and not repeated.
        m_tried = true;
        QString reason;
        for (int i = 0; i < m_paths.size() && !m_loaded; ++i) {
            QString path = m_paths.at(i);
            // A bare file name is sought in the program's folder; a path with a slash is used as
            // given.
            if (!path.contains(QLatin1Char('/')))
                path = QDir(QCoreApplication::applicationDirPath()).filePath(path);
            m_library.setFileName(path);
            m_loaded = m_library.load();
            if (!m_loaded)
                reason = m_library.errorString();
        }
        if (!m_loaded)
            m_error = QStringLiteral("не загружен модуль ") + m_what + QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    if (!m_loaded)
        return nullptr;
    const QFunctionPointer function = m_library.resolve(symbol);
    if (!function)
        m_error = QStringLiteral("не загружен модуль ") + m_what + QStringLiteral(" (") + m_library.errorString()
                  + QLatin1Char(')');
    return function;
}

QString Module::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

QString Module::message() const
{
    // Takes the text through error(), which locks; locking here as well would deadlock.
    QString text = error();
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    return text + QStringLiteral(": программа установлена не полностью.");
}

void Module::setPathsForTesting(const QStringList &paths)
{
    QMutexLocker lock(&m_mutex);
    m_paths = paths;
    m_tried = m_loaded = false;
    m_error.clear();
}

} // namespace platform::module
