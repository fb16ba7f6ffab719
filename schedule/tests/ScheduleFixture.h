// A main database with two doctors' elements, this week's Monday, a loop of
// three weeks of which two are open for booking, and a patient; the schedule's
// data layer over the data module's main connection; Vellor.ini in the
// test's program folder.
#pragma once

#include "schedule/ScheduleData.h"
#include "platform/db/testing/ByHand.h"

#include "core/ProgramFolder.h"
#include "core/testing/DatamodTest.h"

#include <QTime>

#include <memory>

class ScheduleFixture : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        SetProgramFolder(home.path());
        startOnConnections();
        data = std::make_unique<ScheduleData>(*dm);
        monday = scalar(QStringLiteral("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY")).toDate();
        core::testing::PatientRow(rows(), 7).name(QStringLiteral("Петров"), QStringLiteral("Иван")).insert();
        setLoop(3, 2);
        first = element(1);
        second = element(2);
    }

    void TearDown() override
    {
        data.reset();
        DatamodTest::TearDown();
    }

    // A doctor and his element; the element's key.
    int element(int doctor)
    {
        core::testing::DoctorRow(rows(), doctor).name(QStringLiteral("Врачев%1").arg(doctor)).insert();
        data->InsertElement(doctor, QStringLiteral("0"), QStringLiteral("1"));
        return scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = ? AND SUBJ_KIND = '0'"),
                      {doctor})
            .toInt();
    }

    void setLoop(int weeks, const QVariant &open)
    {
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = ?, ACC2 = ?"), {weeks, open});
    }

    static QTime at(const char *hhmm) { return QTime::fromString(QString::fromLatin1(hhmm), QStringLiteral("hh:mm")); }

    void addSlots(int elem, const QDate &day, const char *from, const char *to, const QTime &interval = {})
    {
        data->InsertPeriod(elem, day, at(from), at(to), interval, QStringLiteral("0"), QStringLiteral("1"),
                           QStringLiteral("0"));
    }

    // "hh:mm-hh:mm" of the element's slots that day, by start.
    QStringList daySlots(int elem, const QDate &day)
    {
        QStringList out;
        for (const auto &r : rows().query(QStringLiteral("SELECT START_TIME, END_TIME FROM SCHEDULE_DETAIL "
                                                         "WHERE ID_ELEMENT = ? AND WORK_DATE = ? ORDER BY START_TIME"),
                                          {elem, day})
                                 .rows)
            out << r[0].toTime().toString(QStringLiteral("hh:mm")) + QLatin1Char('-')
                    + r[1].toTime().toString(QStringLiteral("hh:mm"));
        return out;
    }

    // The slot as the day's list shows it now.
    ScheduleSlotShown shownSlot(int elem, const QDate &day, const QTime &start)
    {
        const auto r = rows().query(QStringLiteral("SELECT ID_PATIENT, END_TIME, RESERVED, INTERNET, SPECIALZ "
                                                   "FROM SPS_SCHEDULE_DOCTOR (?, ?) WHERE START_TIME = ?"),
                                    {elem, day, start});
        if (r.rows.isEmpty())
            return {};
        const auto &row = r.rows.first();
        return {row[0], row[1], {row[2], row[3], row[4]}};
    }

    // The message of the data layer's refusal, "" when the work succeeds.
    template <class Work>
    QString refusal(Work &&work)
    {
        try {
            work();
        } catch (const platform::db::Error &e) {
            return e.message();
        }
        return {};
    }

    std::unique_ptr<ScheduleData> data;
    QDate monday;
    int first = 0;
    int second = 0;
};
