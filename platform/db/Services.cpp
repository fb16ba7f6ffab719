#include "platform/db/Services.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "platform/db/FbApi.h"

#include <ibase.h>

using namespace Firebird;

namespace platform::db {

namespace {

struct XpbGuard {
    IXpbBuilder *b;
    ~XpbGuard() { b->dispose(); }
};

Error asServiceError(const Error &e)
{
    return Error(ErrorKind::Service, e.message(), e.sqlCode(), e.gdsCode());
}

// Attaches to the services manager, starts the action that `fill` puts in
// the start block, and reads its output to the end (errors show there).
void runService(const ConnectionParams &params, const std::function<void(ThrowStatusWrapper *, IXpbBuilder *)> &fill,
                const ServiceProgress &progress)
{
    const QByteArray name =
        (params.server.isEmpty() ? QStringLiteral("service_mgr") : params.server + QStringLiteral(":service_mgr"))
            .toUtf8();
    IService *svc = nullptr;
    try {
        fb::call([&](ThrowStatusWrapper *st) {
            IXpbBuilder *attach = fb::util()->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
            XpbGuard ag{attach};
            attach->insertString(st, isc_spb_user_name, params.user.toUtf8().constData());
            if (!params.password.isEmpty())
                attach->insertString(st, isc_spb_password, params.password.toUtf8().constData());
            attach->insertTag(st, isc_spb_utf8_filename);  // file names travel as UTF-8
            svc = fb::provider()->attachServiceManager(st, name.constData(), attach->getBufferLength(st),
                                                       attach->getBuffer(st));

            IXpbBuilder *start = fb::util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
            XpbGuard sg{start};
            fill(st, start);
            svc->start(st, start->getBufferLength(st), start->getBuffer(st));

            const unsigned char request[] = {isc_info_svc_line};
            unsigned char buffer[16384];
            for (;;) {
                svc->query(st, 0, nullptr, sizeof request, request, sizeof buffer, buffer);
                const unsigned char *p = buffer;
                if (*p != isc_info_svc_line)
                    break;
                ++p;
                const unsigned len = unsigned(isc_portable_integer(p, 2));
                p += 2;
                if (len == 0)
                    break;  // the service has finished
                if (progress)
                    progress(QString::fromUtf8(reinterpret_cast<const char *>(p), int(len)));
            }
            // The output ends before the service has let go of the database
            // (a restore still brings it on line): until then a connection
            // finds it shut down.
            const unsigned char running[] = {isc_info_svc_running};
            QDeadlineTimer deadline(60000);
            for (;;) {
                svc->query(st, 0, nullptr, sizeof running, running, sizeof buffer, buffer);
                if (buffer[0] != isc_info_svc_running || isc_portable_integer(buffer + 1, 4) == 0
                    || deadline.hasExpired())
                    break;
                QThread::msleep(5);
            }
            svc->detach(st);
            svc = nullptr;
        });
    } catch (const Error &e) {
        if (svc)
            svc->release();
        throw asServiceError(e);
    }
}

} // namespace

void backupDatabase(const ConnectionParams &params, const QString &backupFile, const ServiceProgress &progress)
{
    runService(
        params,
        [&](ThrowStatusWrapper *st, IXpbBuilder *b) {
            b->insertTag(st, isc_action_svc_backup);
            b->insertString(st, isc_spb_dbname, params.database.toUtf8().constData());
            b->insertString(st, isc_spb_bkp_file, backupFile.toUtf8().constData());
            b->insertTag(st, isc_spb_verbose);
        },
        progress);
    keepToOwner(params, backupFile);
}

void restoreDatabase(const ConnectionParams &params, const QString &backupFile, bool replace,
                     const ServiceProgress &progress)
{
    runService(
        params,
        [&](ThrowStatusWrapper *st, IXpbBuilder *b) {
            b->insertTag(st, isc_action_svc_restore);
            b->insertString(st, isc_spb_bkp_file, backupFile.toUtf8().constData());
            b->insertString(st, isc_spb_dbname, params.database.toUtf8().constData());
            b->insertInt(st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
            b->insertTag(st, isc_spb_verbose);
        },
        progress);
    keepToOwner(params, params.database);
}

void keepToOwner(const ConnectionParams &params, const QString &file)
{
    // The engine makes its files group-readable whatever the umask; the
    // patients' data are for the owning account only. A server's files are
    // the server's to set.
    if (params.server.isEmpty())
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

} // namespace platform::db
