// Insured-population refresh: brings cdsPatient in line with the insurer's
// DBF, lists new patients and duplicate policies, then lets PRIKEND detach
// the clinic's patients the file no longer holds. PRIKEND detaches every
// patient the run did not touch, so the file is read to its end before
// anything changes, and a file that holds nobody of this clinic, or whose
// records of it all failed, detaches nobody.
#include "registers/InsuredRefresh.h"

#include <limits>

#include "core/CurrentPatient.h"
#include "core/ExceptionText.h"
#include "core/TDatamod.h"
#include "core/routines/FundSocialStatus.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/PatientRoutines.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/MessageTypes.h"

#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <functional>
#include <utility>

using platform::db::ClientDataSet;
using platform::db::Field;
using platform::dbf::DbfTable;

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");
const QString kNotRefreshed = QStringLiteral("Данные не актуализированы");
const QString kPolicyIndex = QStringLiteral("INSUR_POLICY_IND");
const QString kPatientIndex = QStringLiteral("PATIENT_IND");
constexpr int kBatchSize = 1000;

QString L(const char *s) { return QString::fromUtf8(s); }

bool isAttachmentClinic(int code) { return code == 33 || code == 34 || code == 270; }

// The five patient events the refresh switches off for its whole run.
struct DetachedEvents
{
    ClientDataSet::Handler afterScroll, afterPost, beforeInsert, beforeScroll, beforeEdit;

    bool detached = false;

    void detach(ClientDataSet &ds)
    {
        detached = true;
        afterScroll = std::exchange(ds.AfterScroll, nullptr);
        afterPost = std::exchange(ds.AfterPost, nullptr);
        beforeInsert = std::exchange(ds.BeforeInsert, nullptr);
        beforeScroll = std::exchange(ds.BeforeScroll, nullptr);
        beforeEdit = std::exchange(ds.BeforeEdit, nullptr);
    }
    void attach(ClientDataSet &ds)
    {
        if (!std::exchange(detached, false))
            return;
        ds.AfterScroll = afterScroll;
        ds.AfterPost = afterPost;
        ds.BeforeInsert = beforeInsert;
        ds.BeforeScroll = beforeScroll;
        ds.BeforeEdit = beforeEdit;
    }
};

class InsuredRefresh
{
public:
    InsuredRefresh(TDatamod &dm, InsuredRefreshHost *host, const platform::ui::ShowBox &showBox,
                   InsuredRefreshOutcome &out)
        : dm(dm), host(host), showBox(showBox), out(out), patients(PatientList(dm)), table(dm.tblDateFromInsur)
    {
    }
    bool run(const QString &fileName);

private:
    bool findTemplate();
    void closeReport();
    void restore();
    void processRecord();
    void writeAddress(bool isNew);
    void writeDistrict(bool isNew);
    void writeSocialStatus();
    void listDuplicates(const QString &series, const QString &number);
    void protocolLine(const QString &lead, const QString &tail);
    void applyPatients();
    void recordFailed();
    bool ofThisClinic() const { return text("SPOLREF") == clinicText || text("SWCONREF") == clinicText; }
    QString checkFile();

    QString text(const char *field) const { return table.asString(QString::fromLatin1(field)).trimmed(); }
    Field &field(const char *name) const { return patients.FieldByName(QString::fromLatin1(name)); }
    QString fileNames() const
    {
        return text("FIRSTNAME") + QLatin1Char(' ') + text("NAME") + QLatin1Char(' ') + text("SECNAME");
    }
    // Runs a step whose failure only leaves its field as it was (the
    // refresh goes on without a word); false when it failed.
    static bool tolerant(const std::function<void()> &step)
    {
        try {
            step();
        } catch (const platform::db::Error &) {
            return false;
        } catch (const platform::dbf::DbfError &) {
            return false;
        }
        return true;
    }

    TDatamod &dm;
    InsuredRefreshHost *host;
    const platform::ui::ShowBox &showBox;
    InsuredRefreshOutcome &out;
    ClientDataSet &patients;
    ClientDataSet *report = nullptr;
    DbfTable &table;
    DetachedEvents events;
    QString clinicText;
    // The list's own statement while the walk runs on the whole register.
    QString partialListStatement;
    bool updateAddresses = false;
    bool applyFailed = false;
    bool isNew = false;
    bool found = false;
    int confirmed = 0; // records of this clinic that found or added their patient
};

// "Данные не актуализированы: …, прежние данные сохранены." when the file
// cannot be read to its end or holds no record of this clinic; empty when
// the refresh may run.
QString InsuredRefresh::checkFile()
{
    LoadRefusals refusals;
    try {
        for (table.first(); !table.eof(); table.next())
            if (ofThisClinic())
                refusals.tried();
    } catch (const std::exception &e) {
        refusals.unreadable(ExceptionMessage(e));
    }
    return refusals.keepOld() ? refusals.message(kNotRefreshed) : QString();
}

bool InsuredRefresh::findTemplate()
{
    ClientDataSet *source = dm.dataSet(QStringLiteral("sdsReport"));
    report = dm.dataSet(QStringLiteral("cdsF1Tables"));
    dm.SetProviderName(report, QStringLiteral("dspReports"));
    source->Params()[0].SetAsString(QStringLiteral("Temp"));
    report->Close();
    for (int i = 0; i < report->Params().Count(); ++i)
        report->Params()[i].Clear();
    report->Open();
    if (report->IsEmpty()) {
        showBox(platform::ui::informationBox(L("Не найден бланк для отчета (таблица с кодом \"Temp\")"), kMessageCaption));
        closeReport();
        return false;
    }
    ReportCode = report->FieldByName(QStringLiteral("KODELMT")).AsInteger();
    return true;
}

void InsuredRefresh::closeReport()
{
    report->Close();
    dm.dataSet(QStringLiteral("sdsReport"))->Close();
}

// What the end of every run puts back, the unreadable file's included.
void InsuredRefresh::restore()
{
    events.attach(patients);
    if (patients.IndexExists(kPatientIndex))
        patients.SetIndexName(kPatientIndex);
    if (host)
        host->HideProgress();
    patients.EnableControls();
    if (!partialListStatement.isNull()) {
        dm.sdsPatient->SetCommandText(std::exchange(partialListStatement, QString()));
        try {
            patients.Close();
            patients.Open();
        } catch (const platform::db::Error &e) {
            showBox(platform::ui::errorBox(e.kindName() + QLatin1Char('\n') + e.message()));
        }
    }
    closeReport();
    dm.BulkRefreshActive = false;
    QGuiApplication::restoreOverrideCursor();
}

void InsuredRefresh::protocolLine(const QString &lead, const QString &tail)
{
    out.protocolText += lead + fileNames() + QLatin1Char(' ') + field("IDP").AsString() + QStringLiteral("  ")
        + field("POLICY_SERIA").AsString() + QStringLiteral("  ") + field("POLICY_NUM").AsString() + tail;
    ++out.protocolEvents;
}

// The row keeps what was set before the failure.
void InsuredRefresh::recordFailed()
{
    protocolLine(QStringLiteral("\n") + L("Ошибка в данных:  "), QStringLiteral("\n\n"));
    try {
        patients.CheckBrowseMode();
    } catch (const platform::db::Error &) {
        patients.Cancel();
    }
}

void InsuredRefresh::applyPatients()
{
    patients.CheckBrowseMode();
    patients.ApplyUpdates(-1);
    if (patients.ChangeCount() > 0)
        applyFailed = true;
}

bool InsuredRefresh::run(const QString &fileName)
{
    // Preparation.
    if (!findTemplate())
        return false;
    out.reportTitle = L("Новые пациенты");
    out.reportHeadings = QStringList{L("Фамилия"), L("Имя"), L("Отчество"), L("Дата рожд."), L("Серия полиса"),
                                     L("Номер")};
    dm.BulkRefreshActive = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Every person is looked up in the list: a partial list (one-patient
    // mode, a hospital workstation) would add the rest of the register again.
    const QString wholeRegister = QStringLiteral("select * from PATIENT");
    if (dm.sdsPatient->CommandText().trimmed().compare(wholeRegister, Qt::CaseInsensitive) != 0) {
        partialListStatement = dm.sdsPatient->CommandText();
        dm.sdsPatient->SetCommandText(wholeRegister);
        try {
            patients.Close();
            patients.Open();
        } catch (const platform::db::Error &e) {
            showBox(platform::ui::errorBox(e.kindName() + QLatin1Char('\n') + e.message()));
            restore();
            return true;
        }
    }
    patients.DisableControls();
    patients.SetFiltered(false);
    if (host) {
        host->ShowFilterOff();
        host->ShowPatientCount(patients.RecordCount());
    }
    try {
        if (table.isOpen())
            table.close();
        const QFileInfo info(fileName);
        table.setDatabaseName(info.path());
        table.setTableName(info.fileName());
        table.open(DbfTable::Access::ReadOnly);
    } catch (const platform::dbf::DbfError &) {
        showBox(platform::ui::errorBox(L("Не удалось открыть файл DBF")));
        restore();
        return true;
    }
    clinicText = QString::number(CurrentLpuCode).rightJustified(4, QLatin1Char('0'));
    if (const QString refused = checkFile(); !refused.isEmpty()) {
        table.close();
        showBox(platform::ui::errorBox(refused));
        restore();
        return true;
    }
    out.protocolCaption = L("Обнаруженные дубликаты записей");
    out.protocolText = out.protocolCaption + QStringLiteral("\"     ")
        + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("\n\n");
    if (!patients.IndexExists(kPolicyIndex))
        patients.AddIndex(kPolicyIndex, QStringLiteral("POLICY_SERIA;POLICY_NUM;KOD_PATIENT"));
    patients.SetIndexName(kPolicyIndex);
    updateAddresses = showBox(platform::ui::questionBox(L("Изменять адреса пациентов по данным страховой компании?"),
                                                        platform::ui::kConfirmCaption, platform::ui::MessageButton::No))
        == platform::ui::MessageButton::Yes;
    if (host)
        host->ShowProgress(table.recordCount());
    events.detach(patients);

    int batch = 0;
    try {
        for (table.first(); !table.eof(); table.next()) {
            if (text("SPOLREF") != clinicText && text("SWCONREF") != clinicText) {
                ++out.protocolEvents;
            } else {
                ++batch;
                try {
                    processRecord();
                    ++confirmed;
                    if (batch > kBatchSize - 1) {
                        applyPatients();
                        batch = 0;
                        if (host)
                            host->ShowRecordNumber(table.recNo());
                    }
                } catch (const platform::db::Error &) {
                    recordFailed();
                } catch (const platform::dbf::DbfError &) {
                    recordFailed();
                }
            }
            if (host)
                host->StepProgress();
        }

        // Closing.
        table.close();
        if (host)
            host->FinishProgress();
        applyPatients();
    } catch (const platform::db::Error &e) {
        applyFailed = true;
        showBox(platform::ui::errorBox(e.kindName() + QLatin1Char('\n') + e.message()));
    } catch (const platform::dbf::DbfError &e) {
        applyFailed = true;
        showBox(platform::ui::errorBox(e.kindName() + QLatin1Char('\n') + e.message()));
    }
    if (table.isOpen())
        table.close();
    events.attach(patients);
    if (patients.IndexExists(kPatientIndex))
        patients.SetIndexName(kPatientIndex);
    if (host)
        host->HideProgress();
    patients.First();

    // Patients whose changes did not reach the database would lose their
    // attachment to PRIKEND: stop before it.
    if (applyFailed) {
        showBox(platform::ui::errorBox(L("Не все изменения сохранены в БД; прикрепление не снято. Изменения, не сохраненные в "
                              "БД, остались в списке пациентов.")));
        restore();
        return true;
    }
    // Every record of this clinic failed: the file confirms nobody, and
    // PRIKEND would detach everyone.
    if (confirmed == 0) {
        showBox(platform::ui::errorBox(kNotRefreshed + L(": ни одна запись файла не принята, прикрепление не снято.")));
        restore();
        return true;
    }
    showBox(platform::ui::informationBox(L("Успешное завершение актуализации данных:") + QLatin1Char('\n') + L("Изменений - ")
                                  + QString::number(out.changes) + QLatin1Char('\n') + L("Новых     - ")
                                  + QString::number(out.added),
                              kMessageCaption));
    try {
        ClientDataSet *options = dm.dataSet(QStringLiteral("cdsSystemOptions"));
        if (!options->Active())
            options->Open();
        options->First();
        options->Edit();
        options->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).SetAsDate(QDate::currentDate());
        options->Post();
        if (options->ApplyUpdates(0) > 0)
            throw platform::db::Error(platform::db::ErrorKind::Database,
                                      L("Дата актуализации не записана в БД"));
        if (out.protocolEvents > 0)
            out.protocolText += QStringLiteral("\n") + L("Итого дубликатов записей: ")
                + QString::number(out.protocolEvents) + QStringLiteral("\n");
        StoredProc *prikend = dm.storedProc(QStringLiteral("spPrikend"));
        prikend->Params(0).Value = CurrentLpuCode;
        prikend->ExecProc();
        out.completed = true;
    } catch (const platform::db::Error &e) {
        showBox(platform::ui::errorBox(e.kindName() + QLatin1Char('\n') + e.message()));
    }
    restore();
    return true;
}

void InsuredRefresh::processRecord()
{
    // Names, birth date, policy: what finds the patient.
    const QString surname = text("FIRSTNAME");
    const QString firstName = text("NAME");
    const QString patronymic = text("SECNAME");
    const QDate birthday = table.asDate(QStringLiteral("DATEBDAY"));
    QString series = table.asString(QStringLiteral("SPOLICY"));
    if (series.trimmed().isEmpty())
        series = QStringLiteral("000000");
    const QString number
        = insured::PolicyNumber(table.asString(QStringLiteral("NPOLICY")), table.asDate(QStringLiteral("DPOLICY")));

    // By policy first, else by name and birth date; a new patient otherwise.
    found = patients.Locate(QStringLiteral("POLICY_SERIA;POLICY_NUM"), QVariantList{series, number});
    if (!found)
        found = patients.Locate(QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME;BIRTHDAY"),
                                QVariantList{surname, firstName, patronymic,
                                             birthday.isValid() ? QVariant(birthday) : QVariant()},
                                platform::db::LoCaseInsensitive);
    isNew = !found;
    if (found) {
        patients.Edit();
        ++out.changes;
    } else {
        patients.Append();
        ++out.added;
        tolerant([&] {
            out.newPatients.push_back({surname, firstName, patronymic,
                                       birthday.isValid() ? birthday.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                                       table.asString(QStringLiteral("SPOLICY")),
                                       table.asString(QStringLiteral("NPOLICY"))});
        });
        // A new patient gets its key and code from the generator and no marks.
        StoredProc *gen = dm.storedProc(QStringLiteral("spIDPatient"));
        gen->ExecProc();
        const int id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        field("IDP").SetAsInteger(id);
        field("KOD_PATIENT").SetAsString(QString::number(id));
        for (const char *flag : {"IS_DEAD", "IS_IMMUN", "IS_AG", "IS_MI", "IS_PREG", "DISTRICT_KOD"})
            field(flag).SetAsInteger(0);
        field("IS_UPDATE").SetAsInteger(1);
    }

    // Identity and policy: the file is the newer source.
    if (!surname.isEmpty())
        field("LAST_NAME").SetAsString(surname);
    if (!firstName.isEmpty())
        field("FIRST_NAME").SetAsString(firstName);
    if (!patronymic.isEmpty())
        field("MIDDLE_NAME").SetAsString(patronymic);
    field("POLICY_SERIA").SetAsString(series);
    field("POLICY_NUM").SetAsString(number);
    field("POLICE_DATE_BEGIN").SetAsDate(table.asDate(QStringLiteral("DPOLICY")));
    field("POLICE_DATE_END").SetAsDate(table.asDate(QStringLiteral("ENDPOLICY")));
    const QDate attached = table.asDate(QStringLiteral("DATEPRIK"));
    field("DATEPRIK").SetAsDate(attached);
    tolerant([&] {
        if (isAttachmentClinic(CurrentLpuCode) && table.asInteger(QStringLiteral("PP_TYPE_MO")) == 2)
            field("DATE_PRIK").SetAsDate(attached);
    });

    // Policy kind by the file's code; other codes leave it.
    static const char *const kPolicyKinds[]
        = {"Старый", "Временный", "Новый ОМС", "Электронн", "В сост УЭК", "Цифровой"};
    const qint64 kind = table.asInteger(QStringLiteral("VPOLIC"));
    if (kind >= 1 && kind <= 6)
        field("VPOLICY").SetAsString(L(kPolicyKinds[kind - 1]));
    field("BIRTHDAY").SetAsDate(birthday);

    // Insurance number (kept when it has its full form) and single policy.
    tolerant([&] {
        if (field("SNILS_KOD").AsString().size() != 14) {
            field("SNILS_KOD").Clear();
            const QString snils = text("SNILS");
            if (snils.size() == 14)
                field("SNILS_KOD").SetAsString(snils.left(11) + QLatin1Char('-') + snils.mid(12, 2));
        }
    });
    tolerant([&] { field("ENP").SetAsString(table.asString(QStringLiteral("ENP"))); });

    // The address only when asked for, or for a new patient.
    if (updateAddresses || isNew)
        writeAddress(isNew);
    // The district follows the address.
    tolerant([&] { writeDistrict(isNew); });

    // Sex, insurer and attachment codes as the file gives them.
    const QString sex = text("POL").toUpper();
    if (sex == L("М"))
        field("GENDER").SetAsString(L("Мужской"));
    else if (sex == L("Ж"))
        field("GENDER").SetAsString(L("Женский"));
    field("COMPANY_KOD").SetAsString(text("CMOCOD"));
    if (!text("SPOLREF").isEmpty())
        field("MY_HOSPITAL_KOD").SetAsString(text("SPOLREF"));
    if (!text("SWCONREF").isEmpty())
        field("GIN_HOSP_KOD").SetAsString(text("SWCONREF"));

    // The social status only for a new patient or a recent policy.
    const QDate issued = table.asDate(QStringLiteral("DPOLICY"));
    if (isNew || (issued.isValid() && issued > QDate::currentDate().addDays(-30)))
        writeSocialStatus();

    // Dated and posted; the changes are applied a thousand rows at a time.
    field("UPDATE_DATE").SetAsDate(QDate::currentDate());
    patients.Post();

    // Other patients with the same policy go to the protocol.
    listDuplicates(table.asString(QStringLiteral("SPOLICY")), number);
}

void InsuredRefresh::writeAddress(bool)
{
    tolerant([&] {
        const QString region = text("COATODIST");
        if (region.isEmpty())
            return;
        bool ok = false;
        const qint64 code = region.startsWith(QStringLiteral("9999")) ? region.mid(1, 9).toLongLong(&ok)
                                                                       : region.toLongLong(&ok);
        // A value beyond the integer range is a conversion error, which the
        // refresh ignores: the field keeps what it held.
        if (ok && code >= std::numeric_limits<int>::min() && code <= std::numeric_limits<int>::max())
            field("REGION_KOD").SetAsInteger(int(code));
    });
    const QString settlement = text("NPREF");
    if (!settlement.isEmpty()) {
        field("NAS_PUNKT_KOD").SetAsString(settlement);
        ClientDataSet *places = dm.dataSet(QStringLiteral("cdsNPunkt"));
        if (!places->Active())
            places->Open();
        const QVariant name = places->Lookup(QStringLiteral("F_KOD"), field("NAS_PUNKT_KOD").Value(),
                                             QStringLiteral("F_NAME"));
        if (name.isValid())
            field("LOCALITY_NAME").SetAsString(name.toString().toUpper().startsWith(L("Г.")) ? L("Городская")
                                                                                            : L("Сельская"));
    }
    const QString street = text("STRETREF");
    field("STREET_KOD").SetAsString(street.isEmpty() ? QStringLiteral("0") : street);
    const qint64 house = table.asInteger(QStringLiteral("HOUSE"));
    field("HOUSE_NUMBER").SetAsInteger(house < 1 ? 0 : int(house));
    const QString korpus = text("KORPUS");
    if (korpus.isEmpty())
        field("KORPUS_NAME").Clear();
    else
        field("KORPUS_NAME").SetAsString(korpus);
    const QString flat = text("FLAT");
    field("FLAT_NUMBER").SetAsString(flat.isEmpty() ? QStringLiteral("0") : flat);
    const QString registered = text("NPNAME");
    const QString actual = text("ADRESS_F");
    field("FULL_ADDRESS").SetAsString(registered.isEmpty() ? actual : registered);
    field("FAKT_ADRES").SetAsString(actual.isEmpty() ? registered : actual);
    if (!text("KLADR").isEmpty())
        field("KLADR").SetAsString(text("KLADR"));
    if (!text("KLADRS").isEmpty())
        field("KLADRS").SetAsString(text("KLADRS"));
}

void InsuredRefresh::writeDistrict(bool isNew)
{
    const auto attachmentDistrict = [&] {
        if (!isAttachmentClinic(CurrentLpuCode))
            return;
        const QString district = text("PP_UCH");
        field("DISTRICT_KOD").SetAsString(district.isEmpty() ? QStringLiteral("0") : district);
    };
    attachmentDistrict();
    if (CurrentLpuCode == 66 && text("PP_PODR") == QLatin1String("0066") && !text("PP_UCH").isEmpty())
        field("DISTRICT_KOD").SetAsString(text("PP_UCH"));
    if (field("DISTRICT_KOD").IsNull())
        field("DISTRICT_KOD").SetAsInteger(0);
    if (!isNew)
        return;
    const qint64 house = table.asInteger(QStringLiteral("HOUSE"));
    const int district = PatientRoutines(dm)
                             .FindHouseDistrict(int(table.asInteger(QStringLiteral("STRETREF"))), int(house),
                                                text("KORPUS"))
                             .toInt();
    if (district > 0
        && !(field("DISTRICT_KOD").AsInteger() != 0 && field("HOUSE_NUMBER").AsInteger() == house))
        field("DISTRICT_KOD").SetAsInteger(district);
    attachmentDistrict();
}

void InsuredRefresh::writeSocialStatus()
{
    Field &kod = field("SOCIAL_STATUS_KOD");
    const std::optional<int> current = kod.IsNull() ? std::nullopt : std::optional<int>(kod.AsInteger());
    if (const std::optional<int> status = FundSocialStatus(text("STATUS"), current))
        kod.SetAsInteger(*status);
    else
        kod.Clear();
}

void InsuredRefresh::listDuplicates(const QString &series, const QString &number)
{
    for (patients.Next(); !patients.Eof(); patients.Next()) {
        if (field("POLICY_SERIA").AsString() != series || field("POLICY_NUM").AsString() != number)
            break;
        protocolLine(QString(), QStringLiteral("\n"));
    }
}

} // namespace

namespace insured {

QString PolicyNumber(const QString &number, const QDate &issued)
{
    // A missing issue date is not "before": the number stays whole.
    if (number.size() == 8 && issued.isValid() && issued < QDate(2011, 5, 1))
        return number.mid(2, 6);
    return number;
}

} // namespace insured

bool RefreshInsuredFromFile(TDatamod &datamod, const QString &fileName, InsuredRefreshHost *host,
                            const platform::ui::ShowBox &showBox, InsuredRefreshOutcome *outcome)
{
    InsuredRefreshOutcome local;
    InsuredRefreshOutcome &out = outcome ? *outcome : local;
    out = InsuredRefreshOutcome();
    return InsuredRefresh(datamod, host, showBox, out).run(fileName);
}
