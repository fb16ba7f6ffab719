/*
 * Supports writing a condition over the patient list: it gives columns their captions, samples the
 * values a column holds, and reports a text comparison that matches no patient. Column names are
 * pasted into SQL, because a name cannot be bound as a parameter, so both statements first pass
 * the name through storedColumn. UnstoredComparison ties the rest together: it picks comparisons
 * out of the condition, probes PATIENT for each, and on the first miss builds its message from the
 * caption and StoredPatientValues. The caption table and the patterns are static and do not change
 * after they are built.
 */
#include "patients/PatientFilterFields.h"

#include "platform/db/Connection.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/Field.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

using platform::db::ClientDataSet;
using platform::db::Field;
using platform::db::FieldKind;

namespace {

// The card's own captions where it has them; the others say what the
// column holds.
const QHash<QString, QString> &captions()
{
    // Built on the first call and kept, so the returned reference stays valid. The keys are upper
    // case and the lookup is case-sensitive: a lower-case name finds no caption.
    static const QHash<QString, QString> c = {
        {"IDP", "Ключ пациента"},
        {"KOD_PATIENT", "Код пациента"},
        {"MEDCARD_KOD", "Медкарта"},
        {"SNILS_KOD", "СНИЛС"},
        {"LAST_NAME", "Фамилия"},
        {"FIRST_NAME", "Имя"},
        {"MIDDLE_NAME", "Отчество"},
        {"BIRTHDAY", "Дата рождения"},
        {"GENDER", "Пол"},
        {"DOCUMENT_NAME", "Документ"},
        {"DOCUMENT_SERIA_NAME", "Серия документа"},
        {"DOCUMENT_NUMBER", "Номер документа"},
        {"REGION_KOD", "Территория (код)"},
        {"NAS_PUNKT_KOD", "Нас. пункт (код)"},
        {"DISTRICT_KOD", "Участок"},
        {"STREET_KOD", "Улица (код)"},
        {"HOUSE_NUMBER", "Дом"},
        {"FLAT_NUMBER", "Квартира"},
        {"LOCALITY_NAME", "Местность"},
        {"POLICY_NUM", "Номер полиса"},
        {"COMPANY_KOD", "СМО (код)"},
        {"SOCIAL_STATUS_KOD", "Соц. статус (код)"},
        {"PRIVILEGE_KOD", "Льгота ДЛО (код)"},
        {"INVALID_KOD", "Инвалидность (код)"},
        {"DATE_DELETE", "Дата снятия с учета"},
        {"MILITARY_KOD", "Льгота ВС (код)"},
        {"KORPUS_NAME", "Корпус"},
        {"WORKING_PLACE_KOD", "Место работы (код)"},
        {"MY_HOSPITAL_KOD", "ЛПУ прикрепления (код)"},
        {"POLICE_DATE_BEGIN", "Полис действует с"},
        {"POLICE_DATE_END", "Полис действует по"},
        {"DATE_FLUO", "Флюорография"},
        {"GROUP_RISK_KOD", "Группа риска (код)"},
        {"UPDATE_DATE", "Дата сверки с реестром застрахованных"},
        {"POLICY_SERIA", "Серия полиса"},
        {"STOM_HOSP_KOD", "Страна (код)"},
        {"GIN_HOSP_KOD", "Женская консультация прикрепления (код)"},
        {"FAKULT", "Факультет"},
        {"GRP", "Учебная группа"},
        {"IS_AG", "Регистр АГ"},
        {"IS_DEAD", "Умер"},
        {"FULL_ADDRESS", "Адрес рег."},
        {"WORK_KIND", "Вид работы (код)"},
        {"EXAMINATION_DATE", "Дата осмотра"},
        {"WORK_CONDITION1", "Начало предыдущего осмотра"},
        {"WORK_CONDITION2", "Конец предыдущего осмотра"},
        {"WORK_CONDITION3", "Результат осмотра"},
        {"WORK_CONDITION4", "Месяц осмотра"},
        {"WORK_CONDITION5", "Кв.план осмотра"},
        {"WORK_CONDITION6", "Год осмотра"},
        {"HEAVY_METALS", "Причина непрохождения осмотра"},
        {"INVALID_DATE_SET", "Дата установления инвалидности"},
        {"HEALTH_GROUP_KOD", "Группа здоровья (код)"},
        {"SNILS_BAD", "Отказ от ДЛО"},
        {"IS_PREG", "Тип ДД"},
        {"DATE_PREG", "Дата кон. осмотра"},
        {"REZ_FLUO", "Результат флюорографии"},
        {"IS_MI", "Схема осмотра"},
        {"IS_RKV", "Гр.УДД"},
        {"INVAL_MKB_KOD", "Код МКБ инвалидности"},
        {"TEL", "Тел."},
        {"IDPF", "Категория"},
        {"DATE_INPUT", "Дата ввода"},
        {"DATE_PRIK", "Дата прикрепления по заявлению"},
        {"USER_ID", "Пользователь, внесший пациента"},
        {"DATE_MD", "Дата нач. осмотра"},
        {"IS_STAC", "Состояние в стационаре"},
        {"KLADR", "КЛАДР нас. пункта"},
        {"KLADRS", "КЛАДР улицы"},
        {"SOGLASEN", "Дата согласия пациента"},
        {"VPOLICY", "Вид полиса"},
        {"VUZ", "Место учебы (код)"},
        {"FAKT_ADRES", "Адрес факт."},
        {"ANY_TEXT", "Примечание"},
        {"MR", "Место рождения"},
        {"INVALID_OLD", "Ранее гр. инвалидности"},
        {"IS_IMMUN", "Иммунизация"},
        {"GODPOST", "Год поступления"},
        {"DOLGN", "Должность"},
        {"ENP", "ЕНП"},
        {"DATEPRIK", "Дата прикрепления"},
        {"DATE_DOK", "Дата док."},
        {"VORGAN", "Орган, выдавший документ"},
        {"FIO", "ФИО"},
    };
    return c;
}

// A column of PATIENT the list reads as it is stored (no calculated field):
// only such a name goes into a statement.
const Field *storedColumn(const ClientDataSet &patients, const QString &field)
{
    // LAST_NAME passes; last_name, a name with a space and an empty name do not. The check comes
    // before the dataset lookup because the name ends up inside SQL text.
    static const QRegularExpression identifier(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!identifier.match(field).hasMatch())
        return nullptr;
    const Field *f = patients.FindField(field);
    // A calculated field exists in the dataset but not as a column of PATIENT, so a statement
    // naming it would fail.
    return f && f->Kind() == FieldKind::Data ? f : nullptr;
}

// Writes a value as a condition literal: dates and text in quotes, the rest as their plain text.
QString asConditionValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('\'');
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        QString text = value.toString();
        // A quote inside the text is doubled so that it does not end the literal: O'Neil becomes
        // 'O''Neil'.
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    return value.toString();
}

} // namespace

QString PatientFieldCaption(const QString &field)
{
    return captions().value(field);
}

QString PatientFieldItemText(const QString &field)
{
    const QString caption = PatientFieldCaption(field);
    // The field name follows the caption, since the name is what a condition has to contain.
    return caption.isEmpty() ? field : caption + QStringLiteral(" — ") + field;
}

QStringList StoredPatientValues(platform::db::Connection &db, const ClientDataSet &patients, const QString &field,
                                int limit)
{
    if (!storedColumn(patients, field))
        return {};
    // The ordinals refer to the select list: one row per distinct value, ordered by its count
    // downwards, ties by the value itself. Both %2 places take the field name. A limit of 0 or
    // less is raised to 1, so FIRST gets a positive number.
    const platform::db::QueryResult rows = db.query(
        QStringLiteral("SELECT FIRST %1 %2, COUNT(*) FROM PATIENT WHERE %2 IS NOT NULL GROUP BY 1 ORDER BY 2 DESC, 1")
            .arg(qMax(limit, 1))
            .arg(field));
    QStringList values;
    // The count in the second column serves the ordering and is not returned.
    for (const auto &row : rows.rows)
        values << asConditionValue(row.at(0));
    return values;
}

std::optional<QString> UnstoredComparison(platform::db::Connection &db, const ClientDataSet &patients,
                                          const QString &condition)
{
    // FIELD = 'text', the text with its quotes doubled.
    static const QRegularExpression comparison(
        QStringLiteral("\\b([A-Za-z][A-Za-z0-9_]*)\\s*=\\s*'((?:[^']|'')*)'"));
    // Comparisons are tested from left to right and the first miss ends the search. The pattern
    // takes equality with a quoted literal; <>, >=, LIKE and unquoted numbers do not match it and
    // go unchecked.
    for (auto it = comparison.globalMatch(condition); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A condition may be typed as gender = 'Ж', while storedColumn and the captions know
        // upper-case names.
        const QString field = m.captured(1).toUpper();
        const Field *column = storedColumn(patients, field);
        // Unknown names, calculated fields and columns that are not text, such as dates, are
        // passed over without a message.
        if (!column || !Field::isTextType(column->DataType()))
            continue;
        // The text is bound as a parameter below, so the doubled quotes of the literal must become
        // single again.
        const QString text = m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"));
        // The query yields 1 as soon as one patient holds the text, and a null result means none
        // does. The name is pasted after the storedColumn check; the value is bound.
        if (!db.scalar(QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE %1 = ?").arg(field), {text}).isNull())
            continue;
        const QStringList stored = StoredPatientValues(db, patients, field, 10);
        const QString caption = PatientFieldCaption(field);
        // The two-argument arg fills both places in one pass, so a %1 or %2 inside the user's text
        // is left as it is.
        QString message = QStringLiteral("Ни у одного пациента поле «%1» не равно '%2'.")
                              .arg(caption.isEmpty() ? field : caption, text);
        // StoredPatientValues leaves out NULLs, so an empty list means the column is NULL for all
        // patients.
        message += stored.isEmpty() ? QStringLiteral("\rПоле у всех пациентов пусто.")
                                    : QStringLiteral("\rХранимые значения: %1.").arg(stored.join(QStringLiteral(", ")));
        return message;
    }
    // Also the result for a condition that holds no comparison of this form.
    return std::nullopt;
}
