#pragma once
// A piece of the program built apart as a module, put beside the programs
// and loaded at its first use: the Qt libraries it needs (charts, printing,
// serial ports, the network) then cost no start of the program.

#include <QLibrary>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace platform::module {

class Module
{
public:
    // what: the module in the message ("печати"); fileName: its file beside
    // the program; buildPath: the build's own copy, which serves the tests
    // (they run from other folders).
    Module(const char *what, const char *fileName, const char *buildPath);
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    // The C entry `symbol`, the module loaded at the first call; nullptr
    // when it cannot be, error() then says why. Any thread may call it.
    QFunctionPointer entry(const char *symbol);
    template <typename F>
    F entry(const char *symbol) { return reinterpret_cast<F>(entry(symbol)); }

    // "не загружен модуль печати (…)" after a failure, else empty.
    QString error() const;
    // The same as a sentence for a message box.
    QString message() const;

    // Tests: look only at `paths` from now on, as if nothing was loaded.
    void setPathsForTesting(const QStringList &paths);

private:
    mutable QMutex m_mutex;
    QString m_what;
    QStringList m_paths;
    QLibrary m_library;
    bool m_tried = false;
    bool m_loaded = false;
    QString m_error;
};

} // namespace platform::module
