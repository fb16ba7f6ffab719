// Preloaded into a measured program: when the window whose objectName is in
// VELLOR_BENCH_WINDOW is first painted, the process's peak resident memory
// goes to stderr and the process ends at once, so that its parent times the
// start to that window.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

long peakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class Probe : public QObject
{
public:
    explicit Probe(QString window) : m_window(std::move(window)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched->objectName() == m_window) {
            std::fprintf(stderr, "startup-probe peak_kib=%ld\n", peakKib());
            std::fflush(stderr);
            _exit(0);
        }
        return false;
    }

private:
    QString m_window;
};

void installProbe()
{
    const QString window = qEnvironmentVariable("VELLOR_BENCH_WINDOW");
    if (!window.isEmpty() && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QCoreApplication::instance()->installEventFilter(new Probe(window));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
