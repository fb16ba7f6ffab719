#include "core/InitialFieldChecks.h"

#include "platform/db/dataset/ClientDataSet.h"

using platform::db::ClientDataSet;

namespace InitialFieldChecks {

IcdCode normalizeIcd(const QString &text)
{
    IcdCode r{text.trimmed(), false};
    if (r.code.size() > 1 && r.code.endsWith(QLatin1Char('.'))) {
        r.code.chop(1);
        r.pointDropped = true;
    }
    return r;
}

std::optional<QString> lookupName(const ClientDataSet &ref, const QString &codeField,
                                  const QString &nameField, const QVariant &code)
{
    if (!ref.Active())
        return std::nullopt;
    // Asking for the code too tells a missing row from a NULL name.
    const QVariant v = ref.Lookup(codeField, code, codeField + QLatin1Char(';') + nameField);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList().value(1).toString();
}

namespace {
QString text(const ClientDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}
} // namespace

QString doctorLongName(const ClientDataSet &d)
{
    QString s = text(d, "F_NAME_PROFESSION") + QStringLiteral(" (") + text(d, "F_KOD_PROFESSION")
                + QStringLiteral(") ") + text(d, "F_LAST_NAME");
    const QString first = text(d, "F_FIRST_NAME"), middle = text(d, "F_MIDDLE_NAME");
    if (!first.isEmpty()) {
        s += QLatin1Char(' ') + first;
        if (!middle.isEmpty())
            s += QLatin1Char(' ') + middle;
    }
    return s;
}

QString doctorShortName(const ClientDataSet &d)
{
    QString s = text(d, "F_LAST_NAME");
    const QString first = text(d, "F_FIRST_NAME"), middle = text(d, "F_MIDDLE_NAME");
    if (!first.isEmpty())
        s += QLatin1Char(' ') + first.left(1);
    if (!middle.isEmpty())
        s += QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
    return s;
}

DoctorMatch matchDoctorCode(ClientDataSet &doctors, const QString &typed, const std::function<bool()> &choose)
{
    DoctorMatch m;
    bool ok = false;
    const int code = typed.trimmed().toInt(&ok);
    if (!ok) {
        m.kind = DoctorMatch::NotNumber;
        return m;
    }
    if (!doctors.Active())
        doctors.Open();
    // Built from the parsed number, never from the typed text.
    doctors.SetFilter(QStringLiteral("F_KOD = ") + QString::number(code));
    doctors.SetFiltered(true);
    struct Unfilter {
        ClientDataSet &ds;
        ~Unfilter()
        {
            ds.SetFiltered(false);
            ds.SetFilter(QString());
        }
    } unfilter{doctors};
    doctors.First();
    const int count = doctors.RecordCount();
    if (count == 0) {
        m.kind = DoctorMatch::NotFound;
        return m;
    }
    if (count > 1 && !(choose && choose())) {
        m.kind = DoctorMatch::Cancelled;
        return m;
    }
    m.kind = DoctorMatch::Taken;
    m.key = doctors.FieldByName(QStringLiteral("F_ID")).AsLargeInt();
    m.code = doctors.FieldByName(QStringLiteral("F_KOD")).AsInteger();
    m.longName = doctorLongName(doctors);
    m.shortName = doctorShortName(doctors);
    return m;
}

std::optional<QString> dateError(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    QDateTime dt;
    if (value.typeId() == QMetaType::QDate)
        dt = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.typeId() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else {
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return std::nullopt;
        dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy H:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
    }
    if (!dt.isValid() || !dt.date().isValid())
        return kBadDate;
    if (dt.date() < kFirstDate) {
        // The value as date-and-time text: the time only when it is not midnight.
        QString shown = dt.toString(QStringLiteral("dd.MM.yyyy"));
        if (dt.time() != QTime(0, 0))
            shown += dt.toString(QStringLiteral(" H:mm:ss"));
        return kBadDate + QLatin1Char('\r') + shown;
    }
    return std::nullopt;
}

} // namespace InitialFieldChecks
