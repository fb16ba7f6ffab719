// A clinic's database for the exchange tests: its own clinic, register
// patients and visits, the program folder set, the exchange commands
// registered; modal windows answered by watchers that end with the test.
#pragma once

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/testing/DatamodTest.h"
#include "exchange/RegisterExchange.h"
#include "exchange/TAGExportFM.h"
#include "platform/db/DataPacket.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/zip/ZipReader.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace exchange::testing {

// Runs `work` on every modal window of type T shown while it lives.
template <class T>
class ModalWatch
{
public:
    explicit ModalWatch(std::function<void(T *)> work) : m_work(std::move(work))
    {
        // An interval of 0 fires on each pass of the event loop, including the nested loop a modal
        // window runs. That is how the work gets done while the code that opened the window is
        // blocked.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The timer goes on firing while a window is open, so the window last handled is
            // skipped; otherwise the work would be repeated on it.
            if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w != m_last) {
                // Remembered before the work starts, as the work may run an event loop of its own
                // and bring the timer back here.
                m_last = w;
                ++seen;
                m_work(w);
            }
        });
        m_timer.start();
    }
    // Lets a test tell a window that was answered from one that never appeared.
    int seen = 0;

private:
    std::function<void(T *)> m_work;
    QTimer m_timer;
    T *m_last = nullptr;
};

class ExchangeTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // Points the program at the test's own folder, where the archives and their unpacked
        // members then go.
        SetProgramFolder(home.path());
        registry().Clear();
        RegisterExchange(registry());
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        registry().Clear();
        DatamodTest::TearDown();
    }

    // The workstation's own clinic.
    void ownClinic(int code)
    {
        // The code goes both into the selected table row and into the settings file. Call this
        // before start(), which takes the current clinic from what is stored.
        row(QStringLiteral("OUR_HOSPITALS"))
            .set(QStringLiteral("ID_OUR_HOSPITALS"), 1)
            .set(QStringLiteral("KOD_HOSPITAL"), code)
            .set(QStringLiteral("SHORT_NAME"), QStringLiteral("Поликлиника"))
            .set(QStringLiteral("FULL_NAME"), QStringLiteral("Поликлиника"))
            .set(QStringLiteral("CURRENT_SELECTED"), 1)
            .insert();
        stat().WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), QString::number(code));
    }
    // A hypertension register patient of a clinic.
    void agPatient(int idp, int clinic, const QString &last = QStringLiteral("Петров"))
    {
        core::testing::PatientRow(rows(), idp)
            .name(last, QStringLiteral("Иван"), QStringLiteral("Иванович"))
            .birthday(QDate(1950, 2, 1))
            .clinic(clinic)
            .set(QStringLiteral("IS_AG"), 1)
            .insert();
    }
    // The two dates are separate so that an old visit can be entered recently, such as one of 1995
    // entered in March 2024.
    void visit(int idv, int idp, int handle, const QDate &date, const QDate &input)
    {
        core::testing::VisitRow(rows(), idv, idp).handle(handle).date(date).set(QStringLiteral("DATE_INPUT"), input).insert();
    }

    // Runs an export command, the period dialog answered with the dates.
    void runExport(const QString &command, const QDate &lower, const QDate &upper)
    {
        // Has to be alive before Run, which does not return until the dialog has been answered.
        ModalWatch<TAGExportFM> period([&](TAGExportFM *d) {
            d->dteLowBound->setValue(lower);
            d->dteHighBound->setValue(upper);
            d->acBeginExport->trigger();
        });
        ASSERT_TRUE(registry().Run(command, nullptr));
        ASSERT_EQ(period.seen, 1);
    }

    // For AG and clinic 3 this is AG/AG3.ZIP in the test's folder.
    QString archive(const QString &kind, int code) const
    {
        return file(kind + QLatin1Char('/') + kind + QString::number(code) + QStringLiteral(".ZIP"));
    }
    // Throws where a test would use ASSERT, because it returns a value; the exception fails the
    // test that called it.
    static platform::db::DataPacket member(const QString &archivePath, const QString &name)
    {
        platform::zip::ZipReader zip(archivePath);
        if (!zip.open())
            throw std::runtime_error("archive");
        QByteArray data;
        if (!zip.read(name, &data))
            throw std::runtime_error("member");
        return platform::db::ReadDataPacket(data);
    }
    static QVariant cell(const platform::db::DataPacket &p, int row, const char *field)
    {
        return p.Rows.at(row).at(p.IndexOf(QString::fromLatin1(field)));
    }
};

} // namespace exchange::testing
