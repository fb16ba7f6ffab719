/*
 * Works out the next state of a doctor filter and writes home calls into the cells of a printed
 * journal, using only the arguments it is given. For the print, the template itself tells where
 * its head ends; old rows below the first body row are removed, and then each call gets one row.
 * Names of performers come through a lookup supplied by the caller. The filter steps share nothing
 * with the print.
 */
#include "outpatient/CallsHomeRules.h"

#include "platform/sheet/Workbook.h"

#include <QTime>

namespace sheet = platform::sheet;

namespace outpatient {

// Since these texts are themselves the stored values, changing the wording of one would leave
// calls saved earlier with a text no longer in the list.
const QStringList kCallResults = {
    QStringLiteral("Помощь на месте"),      QStringLiteral("Смерть в присутств."), QStringLiteral("Больной не найден"),
    QStringLiteral("Отказ от помощи"),      QStringLiteral("Адрес не найден"),     QStringLiteral("Ложный вызов"),
    QStringLiteral("Увезен до приб. СМП"), QStringLiteral("Обслужен врачом пол."), QStringLiteral("Вызов отменен"),
    QStringLiteral("Пациент здоров")};

// There are two separate cycles, told apart by the text. With the filter off, doctor 12 gives
// "DOCTOR=12", and the next step returns to the open-calls text switched off. With "SERVED=NULL"
// on, the doctor condition is added and then taken away again, the filter staying on.
CallsFilter NextDoctorFilter(const CallsFilter &now, const QString &doctorCode)
{
    if (!now.on)
        return {QStringLiteral("DOCTOR=") + doctorCode, true};
    // Depends on kOpenCallsFilter beginning with SERV; a new wording there must be carried over to
    // this test.
    if (!now.text.startsWith(QLatin1String("SERV")))
        return {kOpenCallsFilter, false};
    if (now.text.contains(QLatin1String("DOC")))
        return {kOpenCallsFilter, true};
    return {kOpenCallsFilter + QStringLiteral(" and DOCTOR=") + doctorCode, true};
}

QString JournalPerformer(const JournalCall &call, const std::function<QString(int code)> &nameOf)
{
    if (call.served.isNull())
        return {};
    const int served = call.served.toInt();
    // The null test matters because a null doctor converts to 0 and would match a served code of
    // 0.
    if (!call.doctor.isNull() && served == call.doctor.toInt())
        return call.doctorName;
    const QString name = nameOf ? nameOf(served) : QString();
    return name.isEmpty() ? QString::number(served) : name;
}

int TemplateHeadLastRow(const sheet::Workbook &book)
{
    bool ok = false;
    // Head rows are counted from row 100, so a count of 3 gives 102. A missing, unreadable or
    // non-positive count is taken as a single head row, 100.
    const int headRows = book.TextSRC(1, 1, 1).mid(6, 5).trimmed().toInt(&ok);
    return ok && headRows > 0 ? 100 + headRows - 1 : 100;
}

namespace {

QString dateText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toTime().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

void FillCallsJournal(sheet::Workbook &b, const QDate &today, const QString &currentDoctorName,
                      const QVector<JournalCall> &calls, const std::function<QString(int code)> &nameOf)
{
    const int headLast = TemplateHeadLastRow(b);
    const int body1 = headLast + 1;
    b.ClearRange(21, 5, 70, 5, sheet::kClearValues);
    // The first body row is kept as the pattern for the others; only the rows under it go.
    if (b.LastRow() > body1)
        b.DeleteRange(body1 + 1, 1, b.LastRow(), 1, sheet::kShiftRows);
    b.SetSelection(body1 + 1, 2, body1 + 1, 2);
    b.SetTextRC(22, 3, today.toString(QStringLiteral("dd.MM.yyyy")));
    b.SetTextRC(23, 3, currentDoctorName);

    const int lastCol = b.LastColForRow(headLast);
    for (int i = 1; i <= calls.size(); ++i) {
        const JournalCall &c = calls.at(i - 1);
        const int row = headLast + i;
        // The first call is written into the pattern row itself, so copying starts with the
        // second.
        if (i > 1 && lastCol >= 2)
            b.CopyRange(row, 2, row, lastCol, nullptr, 0, body1, 2, body1, lastCol);
        b.SetTextRC(row, 2, QString::number(i));
        b.SetTextRC(row, 3, dateText(c.callDate) + QLatin1Char(' ') + timeText(c.callTime));
        b.SetTextRC(row, 4, QStringList{c.lastName, c.firstName, c.middleName}.join(QLatin1Char(' ')));
        b.SetTextRC(row, 5, dateText(c.birthday));
        b.SetTextRC(row, 6, c.address);
        b.SetTextRC(row, 7, c.district.isNull() ? QString() : QString::number(c.district.toInt()));
        b.SetTextRC(row, 8, c.reason);
        if (!c.served.isNull() && c.served.toInt() > 0) {
            b.SetTextRC(row, 11, JournalPerformer(c, nameOf));
            b.SetTextRC(row, 13, c.result);
        }
    }
}

} // namespace outpatient
