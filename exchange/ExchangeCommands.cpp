/*
 * Runs the export, clearing and import commands for the register packages, with PackageKind
 * choosing folder, member files, texts and routine. An export goes from dialog to member files to
 * ZIP archive; an import unpacks such an archive beside itself and hands the folder to
 * RegisterImport. Clearing empties the database for one kind, switches to that kind's collecting
 * clinic and reconnects. The main window is reached only through registered links, so each use has
 * to allow for its absence. Guards delete the temporary member files on the way out of export and
 * import.
 */
#include "exchange/ExchangeCommands.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "exchange/RegisterExport.h"
#include "exchange/RegisterImport.h"
#include "exchange/TAGExportFM.h"
#include "exchange/TListFM.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include <QCursor> // before the wait cursor, which uses it
#include "platform/ui/kit/WaitCursor.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace exchange {

namespace {

QString title() { return platform::ui::kit::applicationTitle(); }

void inform(const QString &text) { platform::ui::information(text, title()); }

// Empty in two cases: no link is registered, or the registered function itself has no window to
// offer. Callers also test the single callbacks, since a window may come without them.
std::optional<links::ExchangeMainWindow> mainWindow()
{
    const auto parts = registry().Link(links::ExchangeMainWindowParts);
    return parts ? parts() : std::nullopt;
}

void activateMainWindow()
{
    if (const auto w = mainWindow(); w && w->activate)
        w->activate();
}

struct ExportTexts
{
    QString success, packing;
};

// SkinVenereal has no texts and gets empty strings; RunExportCommand returns before asking for
// them.
ExportTexts exportTexts(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Hypertension:
        return {QStringLiteral("Успешное завершение экспорта АГ-данных, файл :"),
                QStringLiteral("Ошибка при создании файла AG.zip :")};
    case PackageKind::Stroke:
        return {QStringLiteral("Успешное завершение экспорта данных, файл :"),
                QStringLiteral("Ошибка при создании файла MI.zip :")};
    case PackageKind::Pregnancy:
        return {QStringLiteral("Успешное завершение экспорта данных БЖ, файл :"),
                QStringLiteral("Ошибка при создании файла PREG.zip :")};
    case PackageKind::SkinVenereal: break;
    }
    return {};
}

// The list window, made for one export and freed at its end.
struct ListWindow
{
    // The address is published once the window member is fully built. The destructor body clears
    // it before that member is destroyed, so ListFM does not outlive its window.
    explicit ListWindow(QWidget *parent) : window(parent) { ListFM = &window; }
    ~ListWindow() { ListFM = nullptr; }
    TListFM window;
};

} // namespace

void RunExportCommand(PackageKind kind, QWidget *parent)
{
    if (CurrentLpuCode <= 1) {
        inform(QStringLiteral("В качестве текущего ЛПУ выбрано используемое по умолчанию,\n"
                              "требуется установленное в Вашем ЛПУ"));
        return;
    }
    const QString program = ProgramFolder();
    const QString folder = KindFolder(program, kind);
    QDir().mkpath(folder);
    const QString archive = ArchivePath(program, kind, CurrentLpuCode);

    TAGExportFM dialog(parent);
    AGExportFM = &dialog;
    // Set before the dialog is shown, so a cancel, a failed export and a finished one all end with
    // the member files deleted.
    auto cleanup = qScopeGuard([&] { DeleteMemberFiles(folder, kind); });
    dialog.dteLowBound->setValue(QDate::currentDate().addDays(-30));
    dialog.dteHighBound->setValue(QDate::currentDate());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QDate lower = dialog.dteLowBound->date();
    const QDate upper = dialog.dteHighBound->date();
    // Reached only after the dialog is accepted; a cancel keeps the previous archive.
    QFile::remove(archive);
    DeleteMemberFiles(folder, kind);
    if (kind == PackageKind::SkinVenereal)
        return;

    // Each export has its own list window.
    std::unique_ptr<ListWindow> list = std::make_unique<ListWindow>(parent);
    // The hooks let the export routine ask and show things without knowing the windows. They
    // capture the list window's pointer by reference, so they must not be called once it has been
    // reset.
    ExportHooks hooks;
    hooks.showBox = platform::ui::showBox;
    hooks.confirmWithoutCode = [&](const QStringList &lines) {
        list->window.SetLines(lines);
        // Closing the list without accepting returns false to the export routine.
        return list->window.exec() == QDialog::Accepted;
    };
    hooks.showSummary = [&](const QStringList &lines, const QDate &lo, const QDate &hi) {
        TListFM &w = list->window;
        w.SetLines(lines);
        w.ShowAsSummary(QStringLiteral("Список БЖ-пациентов"),
                        QStringLiteral("БЖ-пациенты (") + lo.toString(QStringLiteral("dd.MM.yyyy"))
                            + QStringLiteral(" - ") + hi.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')'));
        w.exec();
    };
    RegisterExport routine(*Datamod, folder);
    // Pregnancy has its own export routine, which takes no kind; the others share one that does.
    const bool written = kind == PackageKind::Pregnancy ? routine.ExportPregnancyData(lower, upper, hooks)
                                                        : routine.ExportRegisterData(kind, lower, upper, hooks);
    // The list window goes before the packing messages appear. The hooks are unusable from here
    // on.
    list.reset();
    if (!written)
        return;

    platform::zip::ZipWriter zip(archive);
    zip.setLevel(9);
    // Every member of the kind is added without looking whether its file exists, unlike the branch
    // export with its optional tables. This relies on the export having reported success.
    for (const QString &member : MemberNames(kind))
        zip.addFile(MemberFile(folder, member));
    const platform::zip::ZipResult packed = zip.write();
    const ExportTexts texts = exportTexts(kind);
    if (packed)
        inform(texts.success + QStringLiteral("\n\n") + archive);
    else
        inform(texts.packing + QStringLiteral("\n\n") + packed.kindName() + QLatin1Char('\n') + packed.message());
}

void RunClearingCommand(PackageKind kind, QWidget *parent)
{
    platform::ui::Message question;
    question.caption = platform::ui::kConfirmCaption;
    question.text = QStringLiteral("Вы действительно хотите удалить ВСЕ данные пациентов ?");
    question.icon = platform::ui::MessageIcon::Question;
    question.buttons = platform::ui::MessageButton::Yes | platform::ui::MessageButton::No;
    question.defaultButton = platform::ui::MessageButton::No;
    question.parent = parent;
    if (platform::ui::messages().show(question) != platform::ui::MessageButton::Yes)
        return;
    // Failures are shown inside the call and not passed on, so the main window is activated in
    // either case.
    ClearRegisterDB(*Datamod, kind);
    activateMainWindow();
}

void ClearRegisterDB(TDatamod &dm, PackageKind kind)
{
    // Indexed by the numeric value of PackageKind, so the order here must follow the enum. A new
    // kind needs its procedure at the matching place.
    static const char *const procedures[] = {"execute procedure DELETE_FOR_JOINED_DB",
                                             "execute procedure DELETE_FOR_MI_DB",
                                             "execute procedure DELETE_FOR_PREG_DB",
                                             "execute procedure DELETE_FOR_RKV_DB"};
    // Counters set back to 0 after the rows are gone; a following GEN_ID with step 1 gives 1. The
    // list is the same for every kind.
    static const char *const generators[] = {
        "GEN_OUR_HOSPITALS_ID", "GEN_AG_DIFFICULTIES_ID", "GEN_AG_DRUGS_ID", "GEN_AG_HOSP_ID",
        "GEN_AG_INVALID_ID",    "GEN_IDP",                "GEN_DISPENSARY_ID", "GEN_VISIT_ID",
        "gen_dis_id",           "GEN_STREETS_ID",         "GEN_DOCT_ID"};
    const QString failure = kind == PackageKind::Hypertension ? QStringLiteral("Ошибка при удалении АГ-данных :")
                                                              : QStringLiteral("Ошибка при удалении данных :");
    platform::db::Connection &c = dm.SQLConnection1;
    std::optional<platform::ui::kit::WaitCursor> wait;
    wait.emplace();
    QCoreApplication::processEvents();
    // Ends the wait cursor on any exit. The paths below that show a box have already reset it, and
    // resetting an empty optional does nothing.
    auto done = qScopeGuard([&] {
        wait.reset();
        QCoreApplication::processEvents();
    });
    try {
        // Refused, not joined, while another routine's write is open.
        platform::db::OwnTransaction tx(c);
        c.execute(QString::fromLatin1(procedures[int(kind)]));
        // SET GENERATOR takes no bound parameter for the name, so it is put into the text; the
        // names come only from the fixed list above.
        for (const char *generator : generators)
            c.execute(QStringLiteral("set generator %1 TO 0").arg(QString::fromLatin1(generator)));
        // The clinic settings below change only after this commit. If the procedure or a generator
        // fails, the current clinic and the settings file stay as they were.
        tx.commit();
        wait.reset();
        inform(QStringLiteral("Успешное завершение удаления данных"));

        // The cleared database now serves to collect data of this kind, so the collecting name and
        // code replace the current clinic, both in memory and in the settings file read later.
        CurrentLpuFullName = CollectingName(kind);
        CurrentLpuCode = CollectingCode(kind);
        dm.StatIni().WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("NAME_HOSPITAL"), CurrentLpuFullName);
        dm.StatIni().WriteString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"),
                                 QString::number(CurrentLpuCode));
        // Reconnects with the same server, password and paths. A refusal comes back as false with
        // a reason, not as an exception, and is shown separately.
        dm.DisconnectDatabases();
        QString reason;
        if (!dm.ConnectDatabases(dm.BackupPathMain, dm.BackupPathTab, dm.ServerName, QStringLiteral("TCP"),
                                 dm.AdminPassword, dm.MainDatabasePath, dm.TabDatabasePath, reason, false))
            inform(QStringLiteral("Ошибка при обновлении данных :\n\n") + reason);
    } catch (const std::exception &e) {
        wait.reset();
        inform(ErrorReport(failure, e));
    }
}

void ImportArchive(TDatamod &dm, PackageKind kind, const QString &archivePath)
{
    // The archive's own folder is the unpacking place, and the trailing slash completes it as a
    // prefix for file names.
    const QString folder = QFileInfo(archivePath).absolutePath() + QLatin1Char('/');
    // Leftover member files would otherwise lie beside the freshly unpacked ones and could be
    // taken for them.
    DeleteMemberFiles(folder, kind);
    const std::optional<links::ExchangeMainWindow> host = mainWindow();
    if (host && host->quietPatientList)
        host->quietPatientList(true);
    // Turns the patient list's quiet mode off again on every return, including the early ones
    // below. The host is declared before this guard and so is still alive when it runs.
    auto cleanup = qScopeGuard([&] {
        if (host && host->quietPatientList)
            host->quietPatientList(false);
        DeleteMemberFiles(folder, kind);
    });

    // Only members with a plain file name are taken, and only into the
    // archive's folder: a name with a folder part or ".." is left packed.
    platform::zip::ZipReader zip(archivePath);
    // One result serves both steps: the check after the loop catches an archive that cannot be
    // opened as well as a member that cannot be extracted.
    platform::zip::ZipResult result = zip.open();
    int unpacked = 0;
    if (result) {
        for (int i = 0; i < zip.members().size(); ++i) {
            const platform::zip::ZipMember &member = zip.members().at(i);
            if (member.isDirectory || !member.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                continue;
            QString relative;
            if (!platform::zip::ZipReader::safeRelativePath(member.name, &relative) || relative.contains(QLatin1Char('/'))
                || member.name.contains(QLatin1Char('\\')))
                continue;
            result = zip.extractAt(i, folder);
            if (!result)
                break;
            ++unpacked;
        }
    }
    if (!result) {
        inform(QStringLiteral("Ошибка при разархивировании файла ") + archivePath + QStringLiteral(" :\n\n")
               + result.kindName() + QLatin1Char('\n') + result.message());
        return;
    }
    // Compares the number of unpacked files, not their names, with the member count. For a kind
    // with ten members, nine or eleven files end the import here.
    if (kind == PackageKind::SkinVenereal || unpacked != MemberNames(kind).size())
        return;
    // The routine gets a plain pointer into the local host, or null without a main window. The
    // host outlives the routine, so the pointer stays valid throughout the import.
    RegisterImport routine(dm, host ? &*host : nullptr);
    routine.ShowBox = platform::ui::showBox;
    routine.ShowProtocol = registry().Link(links::ShowProtocol);
    if (kind == PackageKind::Pregnancy)
        routine.ImportPregnancyData(folder);
    else
        routine.ImportRegisterData(folder, kind);
    activateMainWindow();
}

void RunImportCommand(PackageKind kind, QWidget *parent)
{
    const QString program = ProgramFolder();
    const QString kindFolder = KindFolder(program, kind);
    // Starts in the kind's folder if it exists, otherwise in the program folder, so the chooser
    // opens at an existing place on a workstation that has never exported this kind.
    const QString first = QDir(kindFolder).exists() ? kindFolder : program;
    const std::optional<links::ExchangeMainWindow> host = mainWindow();
    std::optional<QString> archive;
    const QString filter = QStringLiteral("Файлы *.ZIP|*.zip");
    // The main window's own file chooser is preferred; the common one is used when there is no
    // window or it offers none.
    if (host && host->openFile) {
        archive = host->openFile(first, filter);
    } else {
        platform::ui::FileRequest request;
        request.directory = first;
        request.filter = filter;
        request.parent = parent;
        archive = platform::ui::messages().chooseFile(request);
    }
    if (!archive || archive->isEmpty())
        return;
    // A repaint draws at once instead of waiting for the event loop, so the area the chooser
    // covered is restored before the long import begins.
    if ((kind == PackageKind::Stroke || kind == PackageKind::SkinVenereal) && host && host->window)
        host->window->repaint();
    ImportArchive(*Datamod, kind, *archive);
}

} // namespace exchange
