// A disk that fills up under a registry run: a progress that makes the
// run's file refuse writes (they go to /dev/full, ENOSPC) from the first
// row on, until the first row whose record is not counted, or for the whole
// run. The database's files are untouched.
#pragma once

#include "core/qelCommon.h"
#include "registries/RegistryRun.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace registry_testing {

struct FailingWrites : registries::RunProgress
{
    explicit FailingWrites(const QString &folder, const registries::RunContext &context) : folder(folder), context(context) {}
    ~FailingWrites() override { restore(); }
    void Start(int) override
    {
        // The run writes its file aside, under a hidden name beside the final one.
        const QString dir = QFileInfo(folder).canonicalFilePath();
        const QString aside = QLatin1Char('.') + context.fileName + QLatin1Char('.');
        for (const QFileInfo &link : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            const QFileInfo target(link.symLinkTarget());
            if (target.absolutePath() == dir && target.fileName().startsWith(aside) && writable(link.fileName()))
                fd = link.fileName().toInt();
        }
        ASSERT_GE(fd, 0) << "the run's file is not open";
        saved = ::dup(fd);
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        ::dup2(full, fd);
        ::close(full);
        counted = RecordCounter;
    }
    // The writer's descriptor, not the read-only one that holds the file's lock.
    static bool writable(const QString &fd)
    {
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                return (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY;
        return false;
    }
    void Step() override
    {
        ++row;
        if (saved >= 0 && untilOneFails && RecordCounter == counted) {
            failedRow = row;
            restore();
        }
        counted = RecordCounter;
    }
    void Finish() override {}
    void Reset() override { restore(); }
    void restore()
    {
        if (saved < 0)
            return;
        ::dup2(saved, fd);
        ::close(saved);
        saved = -1;
    }

    QString folder;
    const registries::RunContext &context;
    bool untilOneFails = true;
    int fd = -1, saved = -1, row = 0, counted = 0, failedRow = 0;
};

} // namespace registry_testing
