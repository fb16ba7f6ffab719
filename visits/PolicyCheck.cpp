/*
 * Finds the current patient in the full list of the insured and brings the policy on the card into
 * line with it. RunPolicyCheck drives the work: checkAsked decides whether to look at all,
 * personRecords collects the matching rows of the DBF table, ChoosePolicyCandidate reduces them to
 * one and ComparePolicy turns that one into a verdict. Choosing and comparing work on plain values
 * and touch neither the table nor a dataset. Reading and editing both go through the
 * current-patient context, so the patient must be current before the call. Only a Differs verdict
 * puts a question to the user.
 */
#include "visits/PolicyCheck.h"

#include "core/CurrentPatient.h"
#include "core/FullListFile.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"

#include <QFileInfo>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;

namespace visits {

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");

PolicyCandidate candidateOf(const FullListRecord &r)
{
    // Positions count after trimming: "1234567890" gives "345678", and a number shorter than three
    // characters gives an empty string.
    return {r.series, r.number.trimmed().mid(2, 6), r.insurer, r.end, r.outCode, r.attachment};
}

// Outer blanks and leading zeros do not matter, so " 007" gives 7. Empty text, letters or a value
// beyond int give nullopt instead of the 0 that a bare toInt would return.
std::optional<int> integer(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<PolicyCandidate> ChoosePolicyCandidate(const QVector<FullListRecord> &matches)
{
    if (matches.isEmpty())
        return std::nullopt;
    // The first record is taken even if it has left the register, so a person whose records all
    // carry a CODOUT still gets a candidate.
    PolicyCandidate candidate = candidateOf(matches.first());
    for (qsizetype i = 1; i < matches.size(); ++i) {
        const FullListRecord &r = matches[i];
        if (!r.outCode.trimmed().isEmpty())
            continue;
        // Say the first record ends in 2023 but has left, the second ends in 2021 and the third in
        // 2022, both with an empty CODOUT. The second wins because the first has left, then the
        // third wins by its later date. On equal dates the earlier record stays.
        if (r.end > candidate.end || !candidate.outCode.trimmed().isEmpty())
            candidate = candidateOf(r);
    }
    return candidate;
}

PolicyVerdict ComparePolicy(const QString &patientSeries, const QString &patientNumber, int patientClinic,
                            const PolicyCandidate &candidate)
{
    // Series are compared as numbers, so "01" equals "1"; the policy number is compared as exact
    // text, where leading zeros count.
    const std::optional<int> ours = integer(patientSeries);
    const std::optional<int> theirs = integer(candidate.series);
    if (!ours || !theirs)
        return PolicyVerdict::Unreadable;
    if (*ours != *theirs || patientNumber != candidate.number)
        return PolicyVerdict::Differs;
    // The clinic is read only once series and number agree, so a Differs verdict does not promise
    // a readable attachment.
    const std::optional<int> clinic = integer(candidate.attachment);
    if (!clinic)
        return PolicyVerdict::Unreadable;
    return *clinic == patientClinic ? PolicyVerdict::Same : PolicyVerdict::AttachmentOnly;
}

QString PolicyQuestion(const PolicyCandidate &candidate)
{
    return QStringLiteral("Серия и номер полиса не совпадают!\rЗаменить на: серия ") + candidate.series
           + QStringLiteral(" номер ") + candidate.number + QStringLiteral(" ?");
}

namespace {

// The person's records of the open table, in file order.
QVector<FullListRecord> personRecords(DbfTable &table, const QStringList &key)
{
    // The order of these fields must match the order of the values in the key that RunPolicyCheck
    // builds.
    const QString fields = QStringLiteral("FIRSTNAME;NAME;SECNAME;DATEBDAY");
    const auto options = DbfTable::CaseInsensitive | DbfTable::PartialKey;
    QVector<FullListRecord> found;
    for (bool at = table.locate(fields, key, options); at; at = table.locateNext(fields, key, options)) {
        FullListRecord r;
        r.series = table.asString(QStringLiteral("SPOLICY"));
        r.number = table.asString(QStringLiteral("NPOLICY"));
        r.insurer = table.asString(QStringLiteral("CMOCOD"));
        r.end = table.asDate(QStringLiteral("ENDPOLICY"));
        r.outCode = table.asString(QStringLiteral("CODOUT"));
        r.attachment = table.asString(QStringLiteral("SPOLREF"));
        found << r;
    }
    return found;
}

// The replaced policy as the card shows it: the insurer's name and the
// policy's dates, through the current-patient context.
void showOnCard(TDatamod &dm)
{
    const ShownPatientRow patient = currentPatient().RowOf(dm);
    const int kod = patient.FieldByName(QStringLiteral("COMPANY_KOD")).AsInteger();
    QString name;
    // The name stays empty, and is shown so, when the insurers' dataset is closed or has no such
    // code.
    if (dm.cdsInsur && dm.cdsInsur->Active() && dm.cdsInsur->Locate(QStringLiteral("F_KOD"), kod))
        name = dm.cdsInsur->FieldByName(QStringLiteral("F_NAME")).AsString();
    currentPatient().SetPolicy(name, patient.FieldByName(QStringLiteral("POLICE_DATE_BEGIN")).Value(),
                               patient.FieldByName(QStringLiteral("POLICE_DATE_END")).Value());
}

bool checkAsked(TDatamod &dm)
{
    ClientDataSet *initial = dm.dataSet(QStringLiteral("cdsInitialValues"));
    // This dataset is not opened here: if it is closed or empty, the check counts as not asked
    // for.
    if (!initial || !initial->Active() || initial->IsEmpty()
        || initial->FieldByName(QStringLiteral("CHFULL")).AsInteger() != 1)
        return false;
    const ShownPatientRow patient = currentPatient().RowOf(dm);
    if (patient.FieldByName(QStringLiteral("COMPANY_KOD")).AsInteger() > 99)
        return false;
    ClientDataSet *options = dm.dataSet(QStringLiteral("cdsSystemOptions"));
    if (options && !options->Active())
        options->Open();
    const QDate last = options && !options->IsEmpty()
                           ? options->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).AsDate()
                           : QDate();
    const QDate updated = patient.FieldByName(QStringLiteral("UPDATE_DATE")).AsDate();
    // A patient updated on the very day held in LAST_UPDATE_DATE is skipped; any other date, or
    // none, leads to a check. Without an options row the last date is invalid, so every patient
    // with a valid date is checked too.
    return !updated.isValid() || updated != last;
}

} // namespace

PolicyCheckResult RunPolicyCheck(TDatamod &dm, const platform::ui::ShowBox &ask)
{
    const ShownPatientRow patient = currentPatient().RowOf(dm);
    if (!patient.Has() || !checkAsked(dm))
        return {PolicyCheckOutcome::Skipped, std::nullopt};

    QString tried;
    const QString path = FindFullListFile(dm.BackupPathTab, &tried);
    if (path.isEmpty()) {
        return {PolicyCheckOutcome::FileMissing, platform::ui::informationBox(FullListMissingMessage(tried), kMessageCaption)};
    }
    DbfTable table;
    try {
        table.open(path, DbfTable::Access::ReadOnly, DbfTable::Share::Shared);
    } catch (const std::exception &) {
        return {PolicyCheckOutcome::FileUnreadable,
                platform::ui::Message{platform::ui::kErrorCaption, QStringLiteral("Ошибка открытия файла DBF"),
                                      platform::ui::MessageIcon::Error}};
    }

    const auto text = [patient](const char *field) {
        return patient.FieldByName(QString::fromLatin1(field)).AsString();
    };
    // Names are cut to four letters, so differences in spelling after the fourth do not prevent a
    // match; the birthday goes in as text such as 05.03.1980.
    const QStringList key = {text("LAST_NAME").left(4), text("FIRST_NAME").left(4), text("MIDDLE_NAME").left(4),
                             patient.FieldByName(QStringLiteral("BIRTHDAY")).AsDate().toString(QStringLiteral("dd.MM.yyyy"))};
    try {
        const std::optional<PolicyCandidate> candidate = ChoosePolicyCandidate(personRecords(table, key));
        if (!candidate) {
            // This return leaves before the common close at the end of the function, so the table
            // is closed here.
            table.close();
            return {PolicyCheckOutcome::PatientMissing,
                    platform::ui::informationBox(QStringLiteral("Пациент в полной базе ТФОМС отсутствует!"),
                                                 kMessageCaption)};
        }
        const PolicyVerdict verdict =
            ComparePolicy(text("POLICY_SERIA"), text("POLICY_NUM"),
                          patient.FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger(), *candidate);
        switch (verdict) {
        case PolicyVerdict::Same:
        // A series or clinic that is no number changes nothing and raises no box; the outcome is
        // still Compared.
        case PolicyVerdict::Unreadable:
            break;
        case PolicyVerdict::AttachmentOnly: {
            ShownPatientEdit edit(dm);
            // The conversion cannot fail here: AttachmentOnly is returned only after ComparePolicy
            // has read the same text as a number.
            edit.FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).SetAsInteger(candidate->attachment.trimmed().toInt());
            edit.Post();
            edit.ApplyUpdates(-1);
            break;
        }
        case PolicyVerdict::Differs: {
            platform::ui::Message question{platform::ui::kConfirmCaption, PolicyQuestion(*candidate),
                                           platform::ui::MessageIcon::Question,
                                           platform::ui::MessageButton::Yes | platform::ui::MessageButton::No,
                                           platform::ui::MessageButton::No};
            if (ask(question) != platform::ui::MessageButton::Yes)
                break;
            // Both codes are tested before the edit starts, because toInt would turn unreadable
            // text into 0 and store it. ComparePolicy has not looked at the attachment on this
            // path.
            if (!integer(candidate->insurer) || !integer(candidate->attachment))
                break;
            ShownPatientEdit edit(dm);
            edit.FieldByName(QStringLiteral("POLICY_SERIA")).SetAsString(candidate->series);
            edit.FieldByName(QStringLiteral("POLICY_NUM")).SetAsString(candidate->number);
            edit.FieldByName(QStringLiteral("COMPANY_KOD")).SetAsInteger(candidate->insurer.trimmed().toInt());
            // An invalid end date is stored as null.
            edit.FieldByName(QStringLiteral("POLICE_DATE_END")).SetValue(
                candidate->end.isValid() ? QVariant(candidate->end) : QVariant());
            edit.FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).SetAsInteger(candidate->attachment.trimmed().toInt());
            showOnCard(dm);
            edit.Post();
            edit.ApplyUpdates(-1);
            break;
        }
        }
    } catch (const std::exception &) {
        // A record or value the comparison cannot read ends the check; what
        // was applied stays.
    }
    if (table.isOpen())
        table.close();
    return {PolicyCheckOutcome::Compared, std::nullopt};
}

} // namespace visits
