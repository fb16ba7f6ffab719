// Preloaded into a measured program: when the window whose objectName is in
// VELLOR_BENCH_WINDOW is first painted, the process's peak resident memory
// goes to stderr and the process ends at once, so that its parent times the
// start to that window. With VELLOR_BENCH_SMAPS set it first lists the
// process's memory by mapping (resident KiB, biggest first) and the heap's
// own account, to find where the peak goes.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>
#include <vector>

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

// Resident memory per mapping, summed by what is mapped (anonymous ones by
// their address range), biggest first.
void printMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    std::vector<std::pair<long, QByteArray>> maps;
    QByteArray name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0].contains('-') && !f[0].endsWith(':')) {
            name = f.size() >= 6 ? f[5] + ' ' + f[1] : "[anon] " + f[0] + ' ' + f[1];
        } else if (f.size() >= 2 && f[0] == "Rss:") {
            const long kib = f[1].toLong();
            auto it = std::find_if(maps.begin(), maps.end(), [&](const auto &m) { return m.second == name; });
            if (it == maps.end())
                maps.emplace_back(kib, name);
            else
                it->first += kib;
        }
    }
    std::sort(maps.begin(), maps.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    long total = 0;
    for (const auto &m : maps)
        total += m.first;
    std::fprintf(stderr, "startup-probe rss_kib=%ld by mapping:\n", total);
    for (size_t i = 0; i < maps.size(); ++i)
        std::fprintf(stderr, "%8ld %s\n", maps[i].first, maps[i].second.constData());
    const struct mallinfo2 mi = mallinfo2();
    std::fprintf(stderr, "startup-probe heap: arena %zu KiB, in use %zu KiB, free %zu KiB, mmapped %zu KiB\n",
                 mi.arena / 1024, mi.uordblks / 1024, mi.fordblks / 1024, mi.hblkhd / 1024);
    malloc_info(0, stderr);
}

class Probe : public QObject
{
public:
    explicit Probe(QString window) : m_window(std::move(window)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched->objectName() == m_window) {
            if (qEnvironmentVariableIsSet("VELLOR_BENCH_SMAPS"))
                printMappings();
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
