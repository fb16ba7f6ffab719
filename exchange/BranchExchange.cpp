/*
 * Marks a workstation as a branch and exports the branch's rows for the centre. One table of
 * members drives the whole export: it gives each statement its table, key and date column, names
 * the XML files, and decides what is deleted and packed. The export command asks for dates and an
 * archive name, clears old files, lets BranchExport write one packet per member, zips those found
 * on disk and finally writes the schedule script. The member files are temporary, and a guard
 * removes them however the command ends.
 */
#include "exchange/BranchExchange.h"

#include "core/ExceptionText.h"
#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ClinicRoutines.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "exchange/ExchangePackages.h"
#include "exchange/TAGExportFM.h"
#include "patients/api/MainWindowLinks.h"
#include "platform/db/DataPacket.h"
#include "platform/db/Transaction.h"
#include "platform/text/WholeFile.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include <QCursor> // before the wait cursor, which uses it
#include "platform/ui/kit/WaitCursor.h"
#include "platform/zip/ZipWriter.h"
#include "core/routines/RightCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>

#include <optional>

namespace exchange {

namespace {

// One exported table. The name becomes the file name and may differ from the table: HOSPLIST holds
// the rows of HOSPITAL_LIST. The key and date columns feed the row filter in
// FilialMemberStatement.
struct Member
{
    const char *name, *table, *key, *date;
};

// The first 20 are required; the last three are left out when the database
// has no such table (an older one without MEDOSM, say).
const Member kMembers[] = {
    {"PATIENT", "PATIENT", "IDP", "DATE_INPUT"},
    {"CONST_PARAMS", "PATIENT_CONST_PARAMS", "IDP", "DATE_INPUT"},
    {"DISP", "DISPENSARY", "ID", "DATE_INPUT"},
    {"VISIT", "VISITS", "IDV", "DATE_CHANGE"},
    {"VISIT_AG", "VISITS_AG", "IDV", "DATE_INPUT"},
    {"VISIT_MI", "VISITS_MI", "IDV", "DATE_INPUT"},
    {"VISIT_PREG", "VISITS_PREG", "ID_VISITS_PREG", "DATE_INPUT"},
    {"VISIT_RKV", "VISITS_RKV", "IDV", "DATE_INPUT"},
    {"DISEASES", "DISEASES", "IDD", "DATE_INPUT"},
    {"REAB_MI", "REAB_MI", "ID", "DATE_INPUT"},
    {"AG_DIFFICULTIES", "AG_DIFFICULTIES", "ID", "DATE_INPUT"},
    {"AG_DRUGS", "AG_DRUGS", "ID_AG_DRUGS", "DATE_INPUT"},
    {"AG_HOSP", "AG_HOSP", "ID", "DATE_INPUT"},
    {"AG_INVALID", "AG_INVALID", "ID", "DATE_INPUT"},
    {"SERVICES", "SERVICES", "IDS", "DATE_CHANGE"},
    {"NOTICE", "NOTICE", "IDI", "DATE_INPUT"},
    {"ANALSELF", "ANALSELF", "ID", "INPUTDATE"},
    {"RECEPTS", "RECEPTS", "ID_RECEPTS", "INPUTDATE"},
    {"PAT_RREGNANCY", "PAT_RREGNANCY", "IDP", "DATE_INPUT"},
    {"ACTIONS_PAT", "ACTIONS_PAT", "ID", "DATE_INPUT"},
    {"HOSPLIST", "HOSPITAL_LIST", "ID_HOSPITAL_LIST", "DATE_INPUT"},
    {"DD", "PAT_KARTA_DD", "ID", "DATE_INPUT"},
    {"MO", "MEDOSM", "ID", "DATE_INPUT"},
};
// Position in kMembers decides what is optional: indexes 20 to 22 are HOSPLIST, DD and MO. A new
// required member must go before HOSPLIST, and this number must grow with it.
constexpr int kRequiredMembers = 20;

QString title() { return platform::ui::kit::applicationTitle(); }

// The result points into the static table, so it stays valid and must not be freed; an unknown
// name gives null.
const Member *memberNamed(const QString &name)
{
    for (const Member &m : kMembers)
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

// The member's file in the folder whatever the case of its name; empty
// when there is none.
QString existingMemberFile(const QString &folder, const QString &member)
{
    const QString path = MemberFile(folder, member);
    return QFile::exists(path) ? path : QString();
}

} // namespace

QString FilialFolder(const QString &programFolder)
{
    // The trailing slash is needed because ExportFilialData joins folder and file name by plain
    // concatenation.
    return QDir(programFolder).filePath(QStringLiteral("FILIAL")) + QLatin1Char('/');
}

QString FilialArchiveName(int clinicCode, const QDate &day)
{
    // Clinic 12 on 5 March 2024 gives FILIAL_12_05032024.ZIP. The day and month are padded to two
    // digits, the clinic code is not padded.
    return QStringLiteral("FILIAL_") + QString::number(clinicCode) + QLatin1Char('_')
           + day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".ZIP");
}

QStringList FilialMemberNames()
{
    QStringList out;
    for (const Member &m : kMembers)
        out << QString::fromLatin1(m.name);
    return out;
}

QString FilialMemberStatement(const QString &member)
{
    const Member *m = memberNamed(member);
    // An unknown member gives a null string instead of a statement.
    if (!m)
        return {};
    const QString key = QString::fromLatin1(m->key);
    // For VISIT this yields SELECT * FROM VISITS WHERE (IDV > 1500000000) or ((IDV < 1500000000)
    // and (DATE_CHANGE >= :P_LOWER_DATE)). A row made in the branch goes out whatever its date; an
    // older row whose date column is null does not, since the comparison is not true for null.
    return QStringLiteral("SELECT * FROM %1 WHERE (%2 > %4) or ((%2 < %4) and (%3 >= :P_LOWER_DATE))")
        .arg(QString::fromLatin1(m->table), key, QString::fromLatin1(m->date), QString::number(kBranchKeyThreshold));
}

void DeleteFilialMemberFiles(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList members = FilialMemberNames();
    // The folder is listed and compared without regard to case because the export writes ".XML"
    // while the pattern here is ".xml", which a case-sensitive file system keeps apart. Archives
    // and other files in the folder do not match and stay.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        for (const QString &member : members)
            if (name.compare(member + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0)
                QFile::remove(dir.filePath(name));
}

bool BranchExport::ExportFilialData(const QDate &lower, const QDate &)
{
    // Held in an optional so that the wait cursor can be ended early, before an error box appears.
    std::optional<platform::ui::kit::WaitCursor> wait;
    wait.emplace();
    platform::db::Connection &c = m_dm.SQLConnection1;
    const auto write = [&](const Member &m) {
        const platform::db::QueryResult r =
            c.query(FilialMemberStatement(QString::fromLatin1(m.name)), platform::db::Params{lower});
        platform::db::DataPacket packet;
        for (const auto &column : r.columns)
            packet.Fields << platform::db::PacketFieldOf(column);
        packet.Rows = r.rows;
        platform::db::WriteDataPacketFile(m_folder + QString::fromLatin1(m.name) + QStringLiteral(".XML"), packet);
        platform::db::LongWrite::repaint();
    };
    const auto hasTable = [&](const Member &m) {
        // RDB$RELATIONS is Firebird's system list of tables. It stores unquoted names in upper
        // case, and the comparison is exact, so the table names in kMembers have to be upper case
        // too.
        return c.scalar(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
                        platform::db::Params{QString::fromLatin1(m.table)})
                   .toInt()
               > 0;
    };
    try {
        for (int i = 0; i < int(std::size(kMembers)); ++i) {
            // Only a table the database lacks leaves its member out; any
            // other failure (a full disk) fails the export.
            if (i >= kRequiredMembers && !hasTable(kMembers[i]))
                continue;
            write(kMembers[i]);
        }
    } catch (const std::exception &e) {
        // Members written before the failure are still on disk here; deleting them is left to the
        // caller.
        wait.reset();
        platform::ui::error(ErrorReport(QStringLiteral("Ошибка при формировании данных :"), e), title());
        return false;
    }
    return true;
}

void RunSetFilialCommand(QWidget *parent)
{
    if (!Datamod)
        return;
    platform::ui::Message question;
    question.caption = platform::ui::kConfirmCaption;
    question.text = QStringLiteral("Вы действительно хотите установить признак ФИЛИАЛа ?");
    question.icon = platform::ui::MessageIcon::Question;
    question.buttons = platform::ui::MessageButton::Yes | platform::ui::MessageButton::No;
    // No is the default button, so pressing Enter by habit changes nothing.
    question.defaultButton = platform::ui::MessageButton::No;
    question.parent = parent;
    if (platform::ui::messages().show(question) != platform::ui::MessageButton::Yes)
        return;
    // The generators come first: if setting them fails, the command stops and the workstation does
    // not get the branch flag in its settings file.
    if (!routines::ShowWriteError(ClinicRoutines(*Datamod).SetFilialGenerators()))
        return;
    platform::text::IniFile &ini = Datamod->StatIni();
    ini.WriteString(QStringLiteral("FILIAL"), QStringLiteral("IS_FILIAL"), QStringLiteral("1"));
    // The link is called only when some module has registered it; the flag in the settings file is
    // written either way.
    if (const auto mark = registry().Link(links::MarkFilialWorkstation))
        mark();
    // Pending repaints are handled before the next box opens, while clicks and keys stay queued so
    // that no other command can start in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    platform::ui::information(QStringLiteral("В файле ") + QDir::toNativeSeparators(QFileInfo(ini.fileName()).absoluteFilePath())
                                  + QStringLiteral(" установлен признак ФИЛИАЛа."),
                              QStringLiteral("Сообщение"));
}

void RunExportFilialCommand(QWidget *parent)
{
    if (!Datamod)
        return;
    // The code becomes part of the archive name, so a default clinic (code 1 or below) is turned
    // away before anything is created.
    if (CurrentLpuCode <= 1) {
        platform::ui::information(QStringLiteral("В качестве текущего ЛПУ выбрано используемое по умолчанию,\n"
                                                 "требуется установленное в Вашем ЛПУ"),
                                  title());
        return;
    }
    const QDate today = QDate::currentDate();
    const QString folder = FilialFolder(ProgramFolder());
    const QString proposed = FilialArchiveName(CurrentLpuCode, today);
    // Owner-only whichever export made it first: it holds the schedule's
    // and the members' patients.
    if (QString why; !platform::text::MakeOwnerOnlyFolder(folder, &why)) {
        platform::ui::information(why, title());
        return;
    }
    // The member files go in every case, also after a cancel or a failure.
    auto cleanup = qScopeGuard([&] { DeleteFilialMemberFiles(folder); });

    QString archive;
    QDate lower, upper;
    {
        TAGExportFM dialog(parent);
        AGExportFM = &dialog;
        // Declared after the dialog, so it runs first when the block ends: the global pointer is
        // cleared before the dialog it points to is destroyed.
        auto forget = qScopeGuard([] { AGExportFM = nullptr; });
        dialog.setWindowTitle(QStringLiteral("Экспорт данных из филиала"));
        dialog.lbInfo->setText(QStringLiteral("Задайте интервал дат экспортируемых данных"));
        // Proposes the last thirty days: on 15 June 2024 the lower bound is 16 May.
        dialog.dteLowBound->setValue(today.addDays(-30));
        dialog.dteHighBound->setValue(today);
        if (dialog.exec() != QDialog::Accepted)
            return;
        lower = dialog.dteLowBound->date();
        upper = dialog.dteHighBound->date();
    }

    platform::ui::FileRequest request;
    request.kind = platform::ui::FileChooser::Save;
    request.caption = QStringLiteral("Название файла данных для ЦЕНТРа");
    request.directory = folder;
    request.fileName = proposed;
    request.filter = QStringLiteral("Файл архива ZIP|*.zip");
    request.defaultSuffix = QStringLiteral("zip");
    request.parent = parent;
    const std::optional<QString> chosen = platform::ui::messages().chooseFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    archive = *chosen;

    // Done only after both dialogs are accepted, so cancelling leaves an earlier archive
    // untouched.
    QFile::remove(archive);
    // Packing goes by which files exist. A leftover MO.XML from an earlier run would otherwise
    // enter the archive even if this database has no MEDOSM table.
    DeleteFilialMemberFiles(folder);
    if (!BranchExport(*Datamod, folder).ExportFilialData(lower, upper))
        return;

    // A member of a table the database lacks is left out of the archive.
    platform::zip::ZipWriter zip(archive);
    zip.setLevel(9);
    for (const QString &member : FilialMemberNames())
        if (const QString path = existingMemberFile(folder, member); !path.isEmpty())
            zip.addFile(path);
    // The archive must be written before the function returns, because the cleanup guard then
    // deletes the files it is made from.
    const platform::zip::ZipResult packed = zip.write();
    if (packed)
        platform::ui::information(QStringLiteral("Успешное завершение экспорта данных, файл :\n\n") + archive, title());
    else
        platform::ui::information(QStringLiteral("Ошибка при создании файла \n") + archive + QStringLiteral("\n\n")
                                      + packed.kindName() + QLatin1Char('\n') + packed.message(),
                                  title());

    // The schedule goes beside the archive, not in it.
    try {
        // Runs even when packing has failed. An exception is shown here and does not leave the
        // command.
        ScheduleScriptRoutines(Datamod->SQLConnection1).ExportScheduleScript();
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
}

} // namespace exchange
