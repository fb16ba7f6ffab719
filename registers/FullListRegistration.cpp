/*
 * Turns a row found in one of two full lists, the insured or the privileged, into the fields of a
 * new patient card. RegistrationPolicy takes the policy's series and number from the row, or
 * nothing if they are unusable, and PolicyHolder looks for a patient already stored with them. The
 * two text functions word the refusal and the question for those outcomes. FillNewPatient then
 * copies the row with the filler for its list, and the small converters translate coded values.
 * The fillers only set fields; opening and posting the record is left to the caller.
 */
#include "registers/FullListRegistration.h"

#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <stdexcept>

using platform::db::ClientDataSet;

namespace registers {

namespace {

// The integer of a text, as the card's integer columns take it; throws on
// anything else, which ends the block it is read in.
int integerOf(const QString &text)
{
    bool ok = false;
    // Blanks around the number are accepted, but an empty text is not: toInt reports failure for
    // it and the function throws.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("not an integer");
    return value;
}

QDate dateOf(const FoundRow &row, const char *name)
{
    // A value that cannot be read as a date comes out as a null QDate.
    return row.value(QString::fromLatin1(name)).toDate();
}

void setText(ClientDataSet &p, const char *column, const QString &value)
{
    p.FieldByName(QString::fromLatin1(column)).SetAsString(value);
}

void setDate(ClientDataSet &p, const char *column, const QDate &value, const ShowCardDate &show, const char *editor)
{
    p.FieldByName(QString::fromLatin1(column)).SetAsDate(value);
    // The callback may be empty; then only the column is written.
    if (show)
        show(QString::fromLatin1(editor), value);
}

void fillInsured(const FoundRow &row, ClientDataSet &p, const ShowCardDate &show)
{
    // Mind the names: the list's FIRSTNAME goes to LAST_NAME and its NAME to FIRST_NAME.
    setText(p, "LAST_NAME", FoundText(row, "FIRSTNAME"));
    setText(p, "FIRST_NAME", FoundText(row, "NAME"));
    setText(p, "MIDDLE_NAME", FoundText(row, "SECNAME"));
    setDate(p, "BIRTHDAY", dateOf(row, "DATEBDAY"), show, "dteBirthDay");
    // An unreadable code ends only this block. With CMOCOD "12a" the series and number already set
    // remain, both codes and the policy kind are skipped, and the dates below are still written.
    try {
        setText(p, "POLICY_SERIA", FoundText(row, "SPOLICY"));
        setText(p, "POLICY_NUM", FoundText(row, "NPOLICY"));
        p.FieldByName(QStringLiteral("COMPANY_KOD")).SetAsInteger(integerOf(FoundText(row, "CMOCOD")));
        p.FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).SetAsInteger(integerOf(FoundText(row, "SPOLREF")));
        if (const QString kind = PolicyKindText(row.value(QStringLiteral("VPOLIC"))); !kind.isEmpty())
            setText(p, "VPOLICY", kind);
    } catch (const std::exception &) {
    }
    setDate(p, "POLICE_DATE_END", dateOf(row, "ENDPOLICY"), show, "dtePoliceEndDate");
    setDate(p, "POLICE_DATE_BEGIN", dateOf(row, "DPOLICY"), show, "dtePoliceBegin");
}

void fillPrivileged(const FoundRow &row, ClientDataSet &p, const ShowCardDate &show)
{
    setText(p, "LAST_NAME", FoundText(row, "FM"));
    setText(p, "FIRST_NAME", FoundText(row, "IM"));
    setText(p, "MIDDLE_NAME", FoundText(row, "OT"));
    setDate(p, "BIRTHDAY", dateOf(row, "DTR"), show, "dteBirthDay");
    try {
        setText(p, "POLICY_SERIA", FoundText(row, "SER_SP"));
        // Trimmed just as in RegistrationPolicy, so a later search by that key can match the
        // stored number.
        setText(p, "POLICY_NUM", FoundText(row, "NUM_SP").trimmed());
    } catch (const std::exception &) {
    }
    // With any other letter GENDER is left as it was.
    const QString sex = FoundText(row, "SEX");
    if (sex == QStringLiteral("М"))
        setText(p, "GENDER", QStringLiteral("Мужской"));
    else if (sex == QStringLiteral("Ж"))
        setText(p, "GENDER", QStringLiteral("Женский"));
    if (const QString snils = SnilsFromNpsu(FoundText(row, "NPSU")); !snils.isEmpty())
        setText(p, "SNILS_KOD", snils);
    // A blank text leaves the column untouched, while a text without a readable code sets it to
    // null.
    if (const QString lgota = FoundText(row, "LGOTA"); !lgota.trimmed().isEmpty())
        p.FieldByName(QStringLiteral("PRIVILEGE_KOD")).SetValue(PrivilegeFromLgota(lgota));
    setText(p, "DOCUMENT_NAME", DocumentNameFromType(FoundText(row, "TYPE_DOC")));
    setText(p, "DOCUMENT_SERIA_NAME", FoundText(row, "SER_DOC").left(10));
    if (const QString number = FoundText(row, "NUM_DOC").trimmed(); !number.isEmpty()) {
        bool ok = false;
        const int value = number.toInt(&ok);
        // Text that is no int is stored as null: "12 34" because of the blank, "9999999999"
        // because it overflows.
        p.FieldByName(QStringLiteral("DOCUMENT_NUMBER")).SetValue(ok ? QVariant(value) : QVariant());
    }
}

} // namespace

QString UnusablePolicyMessage()
{
    return QStringLiteral("Некорректные данные о страховом полисе\nРегистрация невозможна");
}

std::optional<PolicyKey> RegistrationPolicy(FullListKind kind, const FoundRow &row)
{
    // For the insured a number is enough and the series may be blank. For the privileged both are
    // required.
    if (kind == FullListKind::Insured) {
        const QString number = FoundText(row, "NPOLICY");
        if (number.trimmed().isEmpty())
            return std::nullopt;
        return PolicyKey{FoundText(row, "SPOLICY"), number};
    }
    const QString series = FoundText(row, "SER_SP");
    const QString number = FoundText(row, "NUM_SP").trimmed();
    if (series.trimmed().isEmpty() || number.isEmpty())
        return std::nullopt;
    return PolicyKey{series, number};
}

std::optional<QString> PolicyHolder(platform::db::Connection &connection, const PolicyKey &policy)
{
    const platform::db::QueryResult found = connection.query(
        QStringLiteral("select LAST_NAME, FIRST_NAME, MIDDLE_NAME from PATIENT where POLICY_SERIA=:P_S and POLICY_NUM=:P_N"),
        {{QStringLiteral("P_S"), policy.series}, {QStringLiteral("P_N"), policy.number}});
    // No patient gives nullopt rather than an empty text, so the caller can tell it from a holder
    // whose names are blank. With several matches only the first row is used.
    if (found.rows.isEmpty())
        return std::nullopt;
    QString holder;
    // Each part is followed by a blank, so the text ends in one.
    for (const char *column : {"LAST_NAME", "FIRST_NAME", "MIDDLE_NAME"})
        holder += found.value(0, QString::fromLatin1(column)).toString() + QLatin1Char(' ');
    return holder;
}

QString PolicyHolderQuestion(const QString &holder)
{
    return QStringLiteral("Найден страховой полис с реквизитами регистрируемого:\n") + holder
           + QStringLiteral("\n\nВы действительно хотите зарегистрировать данного пациента ?");
}

QString PolicyKindText(const QVariant &vpolic)
{
    if (vpolic.isNull())
        return {};
    static const QStringList kinds = {QStringLiteral("Старый"),    QStringLiteral("Временный"),
                                      QStringLiteral("Новый ОМС"), QStringLiteral("Электронн"),
                                      QStringLiteral("В сост УЭК"), QStringLiteral("Цифровой")};
    bool ok = false;
    const int kind = vpolic.toInt(&ok);
    // Kinds count from 1 and the list from 0: 3 gives kinds[2], "Новый ОМС". For 0, 7 or a
    // non-number the result is empty, and fillInsured then leaves VPOLICY alone.
    return ok && kind >= 1 && kind <= kinds.size() ? kinds[kind - 1] : QString();
}

QString SnilsFromNpsu(const QString &npsu)
{
    if (npsu.trimmed().isEmpty())
        return {};
    // Keeps the first 11 characters, replaces the twelfth with a dash and adds the next two:
    // "123-456-789 01" becomes "123-456-789-01".
    return npsu.left(11) + QLatin1Char('-') + npsu.mid(12, 2);
}

QVariant PrivilegeFromLgota(const QString &lgota)
{
    // Only the first three characters carry the code: "081 x" gives 81. toInt would also accept
    // "+12", which the digit check below turns into null.
    const QString head = lgota.left(3);
    bool ok = false;
    const int code = head.trimmed().toInt(&ok);
    // Only digits count: a sign or blank inside the three is no code.
    for (QChar c : head.trimmed())
        if (!c.isDigit())
            ok = false;
    return ok ? QVariant(code) : QVariant();
}

QString DocumentNameFromType(const QString &typeDoc)
{
    // Upper case makes the comparison independent of how the list was typed. A passport is known
    // by its first seven letters, so "Паспорт РФ" counts, whereas the birth certificate must match
    // in full.
    const QString upper = typeDoc.toUpper();
    if (upper.left(7) == QStringLiteral("ПАСПОРТ"))
        return QStringLiteral("паспорт");
    if (upper == QStringLiteral("СВИД О РОЖД"))
        return QStringLiteral("св-во о рожд.");
    return QStringLiteral("другой");
}

void FillNewPatient(FullListKind kind, const FoundRow &row, ClientDataSet &patient, const ShowCardDate &showDate)
{
    // Whatever stops a filler midway, the columns set before it keep their values and the caller
    // gets no exception.
    try {
        if (kind == FullListKind::Insured)
            fillInsured(row, patient, showDate);
        else
            fillPrivileged(row, patient, showDate);
    } catch (const std::exception &) {
        // The registrar sees the partly filled card.
    }
}

} // namespace registers
