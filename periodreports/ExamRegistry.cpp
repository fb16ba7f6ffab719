// The examination registry run: checks and its own number, the selection of
// the cards, the head, the records per card and stage, totals and the save.
#include "periodreports/ExamRegistry.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistryText.h"
#include "periodreports/PeriodRun.h"
#include "platform/db/dataset/KeepFreedHeap.h"
#include "platform/text/CodePage.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <vector>

namespace periodreports {

using platform::db::Params;
namespace text = examtext;

namespace {

// The map is a function-local static, so it is built on first use and a writer may be registered
// from another unit's static initialiser. It is shared by the whole process, so a registration
// holds for every later run, not for one ExamRegistryRun.
QHash<int, ExamRegistryRun::CaseWriter> &caseWriters()
{
    static QHash<int, ExamRegistryRun::CaseWriter> writers;
    return writers;
}

// The text must end inside an open WHERE clause, because Execute appends " AND (T1.SMO …)" to it.
// That is why the period conditions joined by "or" stand in brackets of their own: without them
// the insurer condition would bind to the last half only. Kinds 3, 4 and 8 share one statement and
// differ just in the PTYP value.
QString selectionText(int kind, bool weekly)
{
    switch (kind) {
    case 3:
    case 4:
    case 8:
        return QStringLiteral(
            "select * from PAT_KARTA_DD T1 inner join patient T2 on (t1.idp=t2.idp) where ((T1.PERIOD_R between "
            ":P_DATESTART AND :P_DATEFINISH) or (T1.RPERIOD between :P_DATESTART AND :P_DATEFINISH)) AND "
            "(T1.DD_TYPE=:PTYP)");
    case 5:
        return QStringLiteral(
            "select * from MEDOSM T1 inner join patient T2 on (t1.idp=t2.idp) where (T1.PERIOD_R between :P_DATESTART "
            "AND :P_DATEFINISH) AND (T1.DD_TYPE=:PTYP)");
    case 6:
        // The weekly selection compares DATE_INPUT with real dates, while the other selections
        // compare period texts. Execute binds P_DATESTART and P_DATEFINISH accordingly, so the two
        // places have to change together.
        if (weekly)
            return QStringLiteral(
                "select * from PAT_KARTA_UDD T1 inner join patient T2 on (t1.idp=t2.idp) where ((T1.DATE_INPUT "
                "between :P_DATESTART AND :P_DATEFINISH))");
        return QStringLiteral(
            "select * from PAT_KARTA_UDD T1 inner join patient T2 on (t1.idp=t2.idp) where ((PERIOD_R between "
            ":P_DATESTART AND :P_DATEFINISH) or (RPERIOD between :P_DATESTART AND :P_DATEFINISH))");
    case 7:
        return QStringLiteral(
            "select * from PAT_KARTA_DRZ T1 inner join patient T2 on (t1.idp=t2.idp) where ((PERIOD_R between "
            ":P_DATESTART AND :P_DATEFINISH) or (RPERIOD between :P_DATESTART AND :P_DATEFINISH))");
    default: return {};
    }
}

// The head's lines, the records (pieces of whole lines, each line ended by
// CR LF) and the closing lines as one whole file.
bool saveRegistry(const QStringList &head, const std::vector<QByteArray> &records, const QStringList &tail,
                  const QString &path, QString *error)
{
    // The first failed step turns `ok` false and every later write is skipped, so Commit is
    // reached only when all lines and pieces went through.
    platform::xml::XmlLineWriter writer(path);
    bool ok = writer.Open();
    for (const QString &line : head)
        ok = ok && writer.WriteLine(line);
    // Each piece ends in CR LF and WriteBytes adds its own line end, so the last two bytes are
    // left off; otherwise a blank line would follow every piece. fromRawData does not copy, so the
    // piece has to stay alive during the call. An empty piece, such as a last one without records,
    // is passed over.
    for (const QByteArray &piece : records)
        // The writer ends the piece's last line itself.
        if (ok && piece.size() >= 2)
            ok = writer.WriteBytes(QByteArray::fromRawData(piece.constData(), piece.size() - 2));
    for (const QString &line : tail)
        ok = ok && writer.WriteLine(line);
    ok = ok && writer.Commit();
    if (!ok && error)
        *error = writer.Error();
    return ok;
}

} // namespace

ExamRegistryRun::ExamRegistryRun(TDatamod &dm, PeriodRunState &state, const ExamRegistryOptions &options)
    : State(state), Options(options), m_dm(dm)
{
}

ExamRegistryRun::~ExamRegistryRun() = default;

void ExamRegistryRun::SetCaseWriter(int kind, CaseWriter writer)
{
    // An empty function unregisters the kind, after which HasCaseWriter answers false for 6 or 7
    // and Execute refuses them.
    if (writer)
        caseWriters().insert(kind, std::move(writer));
    else
        caseWriters().remove(kind);
}

bool ExamRegistryRun::HasCaseWriter(int kind)
{
    // Kinds 3, 4, 5 and 8 go through WriteExamCase in the loop of Execute and need no
    // registration; any other kind depends on the map.
    return (kind >= 3 && kind <= 5) || kind == 8 || caseWriters().contains(kind);
}

// Reads the name from the current card, so m_row must already point at the card being reported.
// The lines gather in ProtocolText and are shown together after the save.
void ExamRegistryRun::protocolLine()
{
    ProtocolText += Text(QStringLiteral("LAST_NAME")) + QLatin1Char(' ') + Text(QStringLiteral("FIRST_NAME"))
                    + QLatin1Char(' ') + Text(QStringLiteral("MIDDLE_NAME")) + QStringLiteral(" \r\n");
}

// The checks come before AdvanceRegistryNumber, so a refused input uses up no number; a new check
// belongs there too. From the selection on the number is already taken, even when the run ends as
// Empty. The head is built with placeholder totals, the records are collected in memory, and the
// totals are put in just before the file is saved.
ExamRegistryOutcome ExamRegistryRun::Execute(QString &fileName)
{
    const ExamRegistryOptions &o = Options;
    if (!HasCaseWriter(o.kind))
        return ExamRegistryOutcome::Refused;
    for (const char *name : {"cdsTemp", "sdsTemp"})
        if (platform::db::ClientDataSet *ds = m_dm.dataSet(QString::fromLatin1(name)))
            ds->Close();
    if (m_dm.sdsTemp)
        m_dm.sdsTemp->SetCommandText(QString());
    State.PrintRows.Reset(ExamPrintColumns());
    RegistryFolder = RegistryOutputFolder(m_dm.BackupPathTab);

    // The dialog's checks and numbering once more: the file carries this
    // second number.
    if (o.start.year() != o.finish.year()) {
        State.Tell(platform::ui::informationBox(QStringLiteral("Год должен быть один и тот же!")));
        return ExamRegistryOutcome::Refused;
    }
    const QString insurer = o.insurer.trimmed();
    if (insurer.isEmpty() && !o.otherTerritory) {
        State.Tell(platform::ui::informationBox(QStringLiteral("Не задан код СМО")));
        return ExamRegistryOutcome::Refused;
    }
    // The code becomes part of the file's path.
    if (!InsurerCodeUsable(insurer)) {
        State.Tell(platform::ui::errorBox(QStringLiteral("Такой код отсутствует в справочнике")));
        return ExamRegistryOutcome::Refused;
    }
    // Digits too many for a number would select insurer 0.
    bool isNumber = false;
    insurer.toInt(&isNumber);
    if (!insurer.isEmpty() && !isNumber) {
        State.Tell(platform::ui::errorBox(QStringLiteral("Неверный код СМО «%1»").arg(insurer)));
        return ExamRegistryOutcome::Refused;
    }
    // The day is read once, so the numbering, DATA and a defaulted DSCHET agree even if midnight
    // passes during the run.
    const QDate today = State.Today();
    const AdvancedNumber advanced = AdvanceRegistryNumber(m_dm, today);
    // An empty error text means there is nothing to show, and the run is refused without a
    // message.
    if (!advanced.number) {
        if (!advanced.error.isEmpty())
            State.Tell(platform::ui::errorBox(advanced.error, QGuiApplication::applicationDisplayName()));
        return ExamRegistryOutcome::Refused;
    }
    const std::optional<int> number = advanced.number;
    State.OwnMoCode = ClinicCode4(HospitalLpuCode, CurrentLpuCode);
    QString name = MakeRegistryName(o.kind, RegistryPrefix(o.kind, o.otherTerritory, o.orphanItem, o.weekly),
                                    RegistryStem(State.OwnMoCode, insurer, o.finish, *number));
    State.RegistryTotal = 0;
    CaseAmount = 0;
    ServicesSum = 0;

    // Selection.
    QString sql = selectionText(o.kind, o.weekly);
    // Both forms name the same two parameters, so the binding below works for either. For another
    // territory both are 100 and the condition is simply SMO above 100.
    sql += o.otherTerritory ? QStringLiteral(" AND (T1.SMO > :P_SMO1 and T1.SMO >:P_SMO2)")
                            : QStringLiteral(" AND ((T1.SMO = :P_SMO1) or (T1.SMO = :P_SMO2))");
    Params params;
    if (o.otherTerritory) {
        params.set(QStringLiteral("P_SMO1"), 100);
        params.set(QStringLiteral("P_SMO2"), 100);
    } else {
        const int code = insurer.toInt();
        params.set(QStringLiteral("P_SMO1"), code);
        // Insurer "12" also takes in the cards stored under 7: SMO = 12 or SMO = 7. For any other
        // code, say 5, both parameters are 5 and the second half changes nothing.
        params.set(QStringLiteral("P_SMO2"), insurer == QStringLiteral("12") ? 7 : code);
    }
    if (o.weekly && o.kind == 6) {
        params.set(QStringLiteral("P_DATESTART"), o.start);
        params.set(QStringLiteral("P_DATEFINISH"), o.finish);
    } else {
        params.set(QStringLiteral("P_DATESTART"), text::periodText(o.start));
        params.set(QStringLiteral("P_DATEFINISH"), text::periodText(o.finish));
    }
    // The card type bound here matches DD_TYPE, which the loop below tests again as cardKind. Kind
    // 4 covers two types: orphanItem 0 selects type 1, any other value type 2. The statements of
    // kinds 6 and 7 have no PTYP, so nothing is bound for them.
    switch (o.kind) {
    case 3: params.set(QStringLiteral("PTYP"), 3); break;
    case 4: params.set(QStringLiteral("PTYP"), o.orphanItem == 0 ? 1 : 2); break;
    case 5: params.set(QStringLiteral("PTYP"), 5); break;
    case 8: params.set(QStringLiteral("PTYP"), 4); break;
    default: break;
    }

    platform::ui::WaitCursor wait;
    State.RecordNumber = 0;
    // The kinds written here read few of the card's and the patient's
    // columns; the others' writers get every column.
    QSet<QString> unselected;
    if (o.kind == 3 || o.kind == 4 || o.kind == 5 || o.kind == 8)
        sql = narrowedSelection(sql, o.kind, unselected);
    ReadCards(sql, params);
    // The set of left-out columns belongs to the rows just read. Column numbers remembered from
    // earlier rows, including the "left out" mark, would be wrong for them, so they are forgotten
    // before the first value is read.
    m_unselected = std::move(unselected);
    forgetColumnNumbers();
    if (CardRows() == 0) {
        State.Tell(platform::ui::informationBox(
            QStringLiteral("Карт диспансеризации/MO с заданными условиями отбора нет!\r      Реестр не сформирован!")));
        return ExamRegistryOutcome::Empty;
    }
    const bool weekly = o.weekly && o.kind == 6;
    const QString lower = text::periodText(o.start);
    // A weekly run works with the period of its start date alone, so both bounds are the same
    // text. The bounds are compared with PERIOD_R as strings further down.
    const QString upper = weekly ? lower : text::periodText(o.finish);

    // Head.
    CardCount = 0;
    QStringList &out = State.FileLines;
    out.clear();
    Record.clear();
    out << QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") << QStringLiteral("<ZL_LIST>")
        << QStringLiteral("<ZGLV>") << QStringLiteral("<VERSION>4.24</VERSION>")
        << XmlElementLine(QStringLiteral("DATA"), text::isoDate(today))
        << XmlElementLine(QStringLiteral("FILENAME"), name);
    // Version and user name are added together: without a user name CONTACT holds the support text
    // alone.
    QString contact = RegistryContactText;
    if (!CurrentUser.FIO.isEmpty())
        contact += QLatin1Char(';') + ProgramVersion + QLatin1Char(';') + CurrentUser.FIO;
    out << XmlElementLine(QStringLiteral("CONTACT"), contact) << QStringLiteral("</ZGLV>") << QStringLiteral("<SCHET>");
    State.AddXmlElement(QStringLiteral("CODE_MO"), State.OwnMoCode);
    // The department is named only when a hospital code is set and differs from the current one; a
    // current code of 57 then gives "0057".
    State.AddXmlElement(QStringLiteral("MO_PODR"), HospitalLpuCode > 0 && HospitalLpuCode != CurrentLpuCode
                                                       ? QString::number(CurrentLpuCode).rightJustified(4, QLatin1Char('0'))
                                                       : QStringLiteral("0000"));
    State.AddXmlElement(QStringLiteral("SMO_PLAT"), o.insurer);
    State.AddXmlElement(QStringLiteral("YEAR"), QString::number(o.finish.year()));
    State.AddXmlElement(QStringLiteral("MONTH"), QString::number(o.finish.month()));
    out << QStringLiteral("<SCHET_BUHG>");
    State.AddXmlElement(QStringLiteral("NSCHET"), o.accountNumber.isEmpty() ? QStringLiteral("1") : o.accountNumber);
    State.AddXmlElement(QStringLiteral("DSCHET"), text::isoDate(o.accountDate.isValid() ? o.accountDate : today));
    State.AddXmlElement(QStringLiteral("SCH_SUMMA"), QStringLiteral("1"));
    out << QStringLiteral("</SCHET_BUHG>");
    State.AddXmlElement(QStringLiteral("SCH_SUMMAV"), QStringLiteral("1"));
    // Remembers where SCH_SUMMAV stands so that the total can replace its placeholder after the
    // loop. SCH_SUMMA lies two lines above, with the closing SCHET_BUHG between them: if this line
    // is 19, the other is 17. A line added between the two would break that distance.
    const int totalLine = int(out.size()) - 1;

    const int total = CardRows();
    if (Progress)
        Progress(0, total);
    ProtocolText.clear();
    const QString startYear = o.start.toString(QStringLiteral("yy"));
    // The run holds its own copy, so a SetCaseWriter call made while events are processed does not
    // affect it.
    const CaseWriter later = caseWriters().value(o.kind);

    // One read transaction for the whole run: the look-ups see one state of
    // the database and do not each begin and commit their own.
    platform::db::Connection &db = m_dm.SQLConnection1;
    FindDoctor(QVariant());  // the doctors' list read before the transaction
    // A transaction the caller already opened is used as it is and left open; only one begun here
    // is ended here.
    const bool ownTransaction = !db.inTransaction();
    if (ownTransaction)
        db.startTransaction();
    std::optional<QString> failure;
    // The records are written in the file's bytes into Record one after
    // another; a record dropped is cut off again, and so is one an error
    // broke off. Kept records leave Record in pieces of about a megabyte:
    // blocks the heap serves and keeps (a registry is tens of megabytes,
    // which as one block would be a fresh mapping faulted in on every run).
    constexpr qsizetype kPiece = 1 << 20;
    platform::db::KeepFreedHeap();
    std::vector<QByteArray> pieces;
    // The length of Record that holds accepted records. Whatever lies beyond it is the record in
    // progress, which dropping or an exception cuts off.
    qsizetype kept = 0;
    constexpr qint64 kEventsEvery = 20;  // ms
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    try {
        if (o.kind == 3 || o.kind == 4 || o.kind == 5 || o.kind == 8)
            PreloadLookups();
        for (int r = 0; r < total; ++r) {
            m_row = r;
            const QString periodR = Text(QStringLiteral("PERIOD_R"));
            // Selection by RPERIOD can bring in a card whose PERIOD_R lies in another year.
            // Characters 2 and 3 of the period text are compared with the two-digit start year,
            // "24" for 2024, and such a card is passed over without being counted.
            if (!weekly && periodR.mid(2, 2) != startYear)
                continue;
            const int cardKind = Int(QStringLiteral("DD_TYPE"));
            const int cardStage = Int(QStringLiteral("DD_STAGE"));
            if (cardKind == 5) {
                // A type 5 card without a tariff is listed in the protocol and gets no record at
                // all.
                CaseTariff = ExamTariff(5);
                if (CaseTariff == 0) {
                    protocolLine();
                    continue;
                }
            }
            const bool inPeriod = periodR >= lower && periodR <= upper;
            // Decides whether the first record is due in this run. A stage 3 card closed in one
            // period (PERIOD_R equal to RPERIOD) gets both records at once. With PERIOD_R in March
            // and RPERIOD in April, the April run writes only the second-stage record.
            const bool primaryByStage = ((cardStage == 1 || cardStage == 2) && inPeriod)
                                        || (cardStage == 3 && periodR == Text(QStringLiteral("RPERIOD")));
            const auto keep = [&] {
                kept = Record.size();
                if (kept >= kPiece) {
                    // The full buffer is moved out, not copied, and Record starts on a new one.
                    // The extra eighth leaves room for the record that carries it past the
                    // megabyte, so it need not be reallocated.
                    pieces.push_back(std::move(Record.bytes()));
                    Record.bytes() = QByteArray();
                    Record.bytes().reserve(kPiece + kPiece / 8);
                    kept = 0;
                }
            };
            const auto drop = [&] { Record.truncate(kept); };
            if (o.kind == 3 || o.kind == 4 || o.kind == 5 || o.kind == 8) {
                // Types 1, 2 and 4 get their first record whatever the stage; only type 3 has to
                // pass the stage test. Type 5 matches neither this nor the next condition and is
                // written by the pass for kind 5.
                if (cardKind == 1 || cardKind == 2 || cardKind == 4 || (cardKind == 3 && primaryByStage)) {
                    RecordPass = 0;
                    Stage = 1;
                    WriteExamCase();
                    if (CaseAmount > 0) {
                        keep();
                    } else {
                        drop();
                        protocolLine();
                    }
                }
                // The second-stage record is kept without looking at CaseAmount, unlike the first.
                if (cardKind == 3 && cardStage == 3) {
                    RecordPass = 1;
                    Stage = 2;
                    WriteExamCase();
                    keep();
                }
                if (o.kind == 5) {
                    RecordPass = 2;
                    Stage = 1;
                    WriteExamCase();
                    if (CaseAmount > 0)
                        keep();
                    else
                        drop();
                }
            } else if (later) {
                // CaseAmount is zeroed once before the loop, not per card, so a registered writer
                // has to set it on every call; otherwise the previous card's amount would decide
                // whether this record stays.
                if (primaryByStage) {
                    RecordPass = 0;
                    Stage = 1;
                    later(*this);
                    if (CaseAmount > 0) {
                        keep();
                    } else {
                        drop();
                        State.Tell(platform::ui::informationBox(QStringLiteral("Случай с нулевой суммой в реестр не выводится ")
                                                  + Text(QStringLiteral("LAST_NAME"))));
                    }
                }
                if (cardStage == 3) {
                    RecordPass = 1;
                    Stage = 2;
                    later(*this);
                    keep();
                }
            }
            // Counts cards, not records: a card with two records adds one.
            ++CardCount;
            if (Progress)
                Progress(CardCount, total);
            // Pending window messages go through a few dozen times a second,
            // not after each of ten thousand cards (a poll of the event
            // sources each).
            if (sinceEvents.hasExpired(kEventsEvery)) {
                // User input is held back, so a click or key press cannot start another action
                // while the transaction is open and the run's state is half built.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sinceEvents.start();
            }
        }
    } catch (const std::exception &e) {
        // What was written so far is saved all the same.
        Record.truncate(kept);
        // The error is only remembered here; the save below still runs, and the outcome turns to
        // Failed at the end.
        failure = platform::db::exceptionErrorText(QStringLiteral("Ошибка при формировании реестра"), e,
                                                   platform::db::kBookSeparators);
    }
    // The state is asked again because an error may already have ended the transaction. The run
    // only reads through it, so a rollback loses nothing.
    if (ownTransaction && db.inTransaction())
        db.rollback();

    // Totals and the save.
    if (Progress)
        Progress(0, total);
    const QStringList tail{QStringLiteral("</SCHET>"), QStringLiteral("</ZL_LIST>")};
    const QString totalText = QString::number(State.RegistryTotal, 'f', 2).replace(QLatin1Char(','), QLatin1Char('.'));
    out[totalLine] = XmlElementLine(QStringLiteral("SCH_SUMMAV"), totalText);
    out[totalLine - 2] = XmlElementLine(QStringLiteral("SCH_SUMMA"), totalText);
    // The extension is added only now, so FILENAME in the head carries the name without it.
    name += QStringLiteral(".xml");
    const QString path = RegistryFolder + name;
    if (QFileInfo::exists(path) && !QFile::remove(path))
        State.Tell(platform::ui::informationBox(QStringLiteral("Невозможно удалить файл: ") + name));
    fileName = name;
    QString saveError;
    // The remainder that never reached a megabyte becomes the last piece, which keeps the records
    // in card order.
    pieces.push_back(std::move(Record.bytes()));
    Record.bytes() = QByteArray();
    const bool saved = saveRegistry(out, pieces, tail, path, &saveError);
    out.clear();
    pieces.clear();
    SetCards({});
    m_row = -1;
    if (!ProtocolText.isEmpty())
        if (State.ShowProtocol)
            State.ShowProtocol(QStringLiteral("Медосмотры без тарифа"), ProtocolText);
    // An error from the loop takes precedence over a save error, and only one of them is shown.
    if (failure || !saved) {
        State.Tell(platform::ui::errorBox(failure ? *failure : saveError));
        return ExamRegistryOutcome::Failed;
    }
    State.Tell(platform::ui::informationBox(QStringLiteral("Реестр диспансеризации/MO создан!\rПациентов = ")
                              + QString::number(CardCount) + QStringLiteral(";\rСумма = ") + totalText));
    return ExamRegistryOutcome::Written;
}

} // namespace periodreports
