#include "registries/RegistryRun.h"

#include "core/ExceptionText.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/WholeFile.h"
#include "registries/RegistryNaming.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>
#include <stdexcept>

using platform::db::ClientDataSet;

bool RegistryServiceJoin = false;

namespace registries {

namespace {

bool numbered(int mode) { return mode != 4 && mode != 6; }

ClientDataSet &systemOptions(TDatamod &dm)
{
    ClientDataSet *options = dm.dataSet(QStringLiteral("cdsSystemOptions"));
    if (!options)
        throw std::runtime_error("cdsSystemOptions is missing");
    if (!options->Active())
        options->Open();
    if (options->IsEmpty())
        throw std::runtime_error(QStringLiteral("В базе данных нет строки настроек SYSTEM_OPTIONS")
                                     .toStdString());
    return *options;
}

// Reads ACC4 and stores the run's number at once: every run that gets this
// far consumes its number.
int consumeNumber(TDatamod &dm, int month)
{
    // The row as stored now: another workstation may have numbered a
    // registry since it was read.
    if (ClientDataSet *cached = dm.dataSet(QStringLiteral("cdsSystemOptions")); cached && cached->Active())
        cached->Close();
    ClientDataSet &options = systemOptions(dm);
    const auto &acc4 = options.FieldByName(QStringLiteral("ACC4"));
    const std::optional<qint64> stored = acc4.IsNull() ? std::nullopt : std::optional<qint64>(acc4.AsLargeInt());
    const RegistryNumber next = NextRegistryNumber(stored, month);
    options.Edit();
    options.FieldByName(QStringLiteral("ACC4")).SetAsInteger(next.acc4);
    options.Post();
    if (options.ApplyUpdates(-1) > 0) {
        options.CancelUpdates();
        throw std::runtime_error(
            QStringLiteral("Не удалось сохранить номер реестра в настройках системы").toStdString());
    }
    return next.number;
}

bool childrenClinic(TDatamod &dm)
{
    ClientDataSet *clinics = dm.cdsOurHospitals;
    return clinics && clinics->Active() && !clinics->IsEmpty()
           && clinics->FieldByName(QStringLiteral("F_VID")).AsString() == QStringLiteral("Детская п-ка");
}

} // namespace

platform::ui::MessageButton Tell(const RunContext &run, const platform::ui::Message &box)
{
    if (run.showBox)
        return run.showBox(box);
    qWarning().noquote() << box.caption << ':' << box.text;
    return platform::ui::MessageButton::NoButton;
}

RunOutcome RunRegistry(TDatamod &dm, platform::dbf::DbfTable &hdsFull, platform::dbf::DbfCreator &hCreateDBF,
                       const RegistrySettings &settings, const RegistryBody &body, RunProgress &progress,
                       RunContext *context)
{
    RunContext local;
    RunContext &run = context ? *context : local;
    run = RunContext();
    // The window repaints while the run writes; no command starts inside it.
    const platform::db::LongWrite longWrite;
    run.mode = settings.mode;
    run.periodStart = settings.periodStart;
    run.periodFinish = settings.periodFinish;
    run.showBox = settings.showBox;
    run.showProtocol = settings.showProtocol;

    // Flags, before the mode is looked at.
    run.childrenClinic = childrenClinic(dm);
    run.highCostRun = settings.mode == 3
                      && (HospitalLpuCode == 327 || HospitalLpuCode == 173 || HospitalLpuCode == 452
                          || HospitalLpuCode == 432)
                      && settings.highCostTicked;
    SecondAccountSum = 0;
    // An append made in the viewer belongs to the registry it was made to.
    ViewerRunningSum = 0;

    run.folder = RegistryOutputFolder(dm.BackupPathTab);

    // The insurer code becomes part of a file that is deleted and made
    // again: only digits may name it (every mode but 4 reads it as a number
    // later anyway).
    run.insurer = settings.insurer.trimmed();
    if (settings.mode != 4 && !InsurerCodeUsable(run.insurer)) {
        Tell(run, platform::ui::errorBox(QStringLiteral("Такой код отсутствует в справочнике")));
        return RunOutcome::InsurerRefused;
    }
    run.clinic4 = ClinicCode4(HospitalLpuCode, CurrentLpuCode);
    run.insurer2 = InsurerCode2(run.insurer);

    if (numbered(settings.mode) && !body.ownFileName) {
        // The emergency calls number by today's month, the others by the period's.
        const QDate monthOf = settings.mode == 9 ? settings.today : settings.periodFinish;
        run.number = consumeNumber(dm, monthOf.month());
        run.fileName = RegistryDbfName(body.kindCode, run.clinic4, run.insurer2, settings.periodFinish, run.number);
    } else {
        run.fileName = body.ownFileName ? body.ownFileName(run) : QString();
    }

    // From here the table is the run's: whatever happens, it is posted and
    // closed, the selection closed and the progress reset.
    bool selectionOpen = false;
    auto cleanUp = qScopeGuard([&] {
        progress.Reset();
        // A write that fails here has been reported by the run (its file
        // removed); a guard must not throw.
        try {
            if (hdsFull.isOpen()) {
                if (hdsFull.state() == platform::dbf::DbfTable::State::Edit
                    || hdsFull.state() == platform::dbf::DbfTable::State::Insert)
                    hdsFull.post();
                hdsFull.close();
            }
        } catch (const std::exception &) {
        }
        if (selectionOpen && body.closeSelection)
            body.closeSelection();
    });

    if (hdsFull.isOpen())
        hdsFull.close();
    hdsFull.setDatabaseName(run.folder);
    hdsFull.setTableName(run.fileName);
    const QString path = JoinPath(run.folder, run.fileName);
    // An old registry of the name stays until the new one replaces it whole
    // (a re-run stopped or killed half way leaves it); only what no file can
    // replace is refused here.
    if (const QFileInfo old(path); old.exists() && !old.isFile()) {
        Tell(run, platform::ui::informationBox(QStringLiteral("Невозможно удалить файл DBF!")));
        return RunOutcome::DeleteFailed;
    }

    // The file is written aside and takes the registry's name only whole: a
    // run killed half way leaves no partial file that could be sent.
    platform::text::WholeFile whole(path);
    hCreateDBF.clearFields();
    hCreateDBF.addFields(body.layout);
    const bool created = whole.open() && hCreateDBF.create(whole.file(), path);
    if (!created) {
        // One box naming the file, not a fault blamed on every patient.
        Tell(run, platform::ui::errorBox(
                      QStringLiteral("Не удалось создать файл реестра %1\r%2")
                          .arg(QDir::toNativeSeparators(path),
                               whole.error().isEmpty() ? hCreateDBF.lastError().message() : whole.error())));
        return RunOutcome::CreateFailed;
    }
    whole.closeFile();
    hdsFull.open(whole.asidePath());

    selectionOpen = true;
    // A run that fails or stops after the file was made leaves no file that
    // could pass for a whole registry.
    const auto dropFile = [&] {
        if (hdsFull.isOpen()) {
            if (hdsFull.state() == platform::dbf::DbfTable::State::Edit
                || hdsFull.state() == platform::dbf::DbfTable::State::Insert)
                hdsFull.cancel();
            // Closed even when its last writes fail: the file goes anyway.
            try {
                hdsFull.close();
            } catch (const std::exception &) {
            }
        }
        // The new file goes; the old one under its name went only when the
        // new one took it.
        const bool replaced = whole.committed();
        whole.discard();
        return !replaced || !QFileInfo::exists(path) || QFile::remove(path);
    };
    const int rows = body.openSelection ? body.openSelection(run) : 0;
    // An empty or stopped run leaves no empty file behind that could pass
    // for a registry.
    if (rows <= 0 && !body.goOnWhenEmpty) {
        dropFile();
        Tell(run, platform::ui::informationBox(body.emptyMessage));
        return RunOutcome::EmptySelection;
    }
    if (body.beforeRows && !body.beforeRows(run)) {
        dropFile();
        return RunOutcome::Stopped;
    }

    try {
        progress.Start(rows);
        for (int i = 0; i < rows; ++i) {
            if (body.writeRow)
                body.writeRow(hdsFull, run);
            progress.Step();
        }
        if (body.afterRows)
            body.afterRows(hdsFull, run, progress);
        // Every record on disk before the file takes its name.
        hdsFull.close();
        if (!whole.commit())
            throw std::runtime_error(whole.error().toStdString());
        // The run's database writes stand or fall with the file: a commit
        // that fails takes the file away again.
        if (body.commitWork)
            body.commitWork();
    } catch (...) {
        QString why;
        try {
            throw;
        } catch (const std::exception &e) {
            why = ExceptionMessage(e);
        } catch (...) {
        }
        // Said of the registry's file, not of its hidden working name.
        if (!whole.asidePath().isEmpty())
            why.replace(QDir::toNativeSeparators(whole.asidePath()), QDir::toNativeSeparators(path));
        const bool replaced = whole.committed();
        const bool removed = dropFile();
        const QString shown = QDir::toNativeSeparators(path);
        QString text = !removed ? QStringLiteral("Реестр не сформирован: файл %1 неполон и удалить его не удалось.").arg(shown)
                       : !replaced && QFileInfo::exists(path)
                           ? QStringLiteral("Реестр не сформирован: прежний файл %1 сохранён.").arg(shown)
                           : QStringLiteral("Реестр не сформирован: файл %1 удалён.").arg(shown);
        // One box says it all: what went wrong and what became of the file.
        if (!why.isEmpty())
            text += QLatin1Char('\r') + why;
        Tell(run, platform::ui::errorBox(text));
        run.failureReported = true;
        throw;
    }
    progress.Finish();
    Tell(run, platform::ui::informationBox(body.endMessage ? body.endMessage(run)
                                                           : QStringLiteral("Реестр сформирован!")));
    RegistryFolder = run.folder;
    RegistryFileName = run.fileName;
    if (body.afterEnd)
        body.afterEnd(run);
    return RunOutcome::Finished;
}

} // namespace registries
