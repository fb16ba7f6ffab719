/*
 * Plans yearly examinations by writing marks into PATIENT and reads the examination cards behind
 * them. MarkPatientList walks the open patient list, writes each changed row to the database and
 * then to the dataset, and restores the dataset if the walk fails. The other writers work on the
 * database and do not refresh the list: one copies card results to patients, one marks birth
 * years, one sets dispensary groups. The writes go through guardedSave, which turns a database
 * error into a result with a text, so callers check the result instead of catching that error.
 */
#include "patients/PlanningRoutines.h"

#include "core/InsuredRefreshHost.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>

#include <array>
#include <vector>

using platform::db::ApplyResult;
using platform::db::ClientDataSet;
using platform::db::Params;

namespace {

const QString kSaveError = QStringLiteral("Ошибка при сохранении данных пациентов в БД");

// The guarded write; a failure's text comes back for the window's error box.
ApplyResult guardedSave(platform::db::Connection &c, const std::function<void()> &work)
{
    // An error object means that the work failed; its absence means success with an empty text.
    if (const std::optional<platform::db::Error> error = platform::db::runGuarded(c, work))
        return {false, platform::db::errorText(kSaveError, *error)};
    return {true, {}};
}

} // namespace

// Planning for the next year starts in November: 31 October 2024 gives 2024, 1 November 2024 gives
// 2025.
int PlanningRoutines::PlanYear(const QDate &today) { return today.month() >= 11 ? today.year() + 1 : today.year(); }

// Integer division groups the months by three: 3 gives 1, 4 gives 2, 12 gives 4. The month must be
// 1 to 12, so the birthday has to be valid.
QString PlanningRoutines::BirthQuarter(int month) { return QString::number((month - 1) / 3 + 1); }

// True for 18, 21, 24 and so on up to 39, then for each age from 40. At 19 the remainder is 1, so
// the answer is false.
bool PlanningRoutines::IsDispanserisationAge(int age) { return age >= 40 || (age >= 18 && (age - 18) % 3 == 0); }

// True for every third year from 21 to 99, both ends included, since 99 - 21 = 78 divides by 3.
bool PlanningRoutines::IsCheckupAge(int age) { return age >= 21 && age <= 99 && (age - 21) % 3 == 0; }

std::optional<PlanningRoutines::PreviousExam> PlanningRoutines::ReadPreviousExam(int patientId, int planYear)
{
    // Looks at the cards of the year before the plan: planning 2025 reads YEAR_D 2024.
    const auto r = m_dm.SQLConnection1.query(
        QStringLiteral("select DD_TYPE, YEAR_D, DAT_B_DD, DAT_E_DD from PAT_KARTA_DD where IDP = ? and YEAR_D = ? "
                       "order by YEAR_D desc"),
        Params{patientId, planYear - 1});
    if (r.rows.isEmpty())
        return std::nullopt;
    PreviousExam exam;
    exam.begin = r.value(0, QStringLiteral("DAT_B_DD")).toDate();
    exam.end = r.value(0, QStringLiteral("DAT_E_DD")).toDate();
    const int kind = r.value(0, QStringLiteral("DD_TYPE")).toInt();
    // Types other than 3 and 4 leave the kind empty, while the dates are still returned.
    exam.kind = kind == 3 ? QStringLiteral("ДОГВН") : kind == 4 ? QStringLiteral("Профосмотр") : QString();
    return exam;
}

// ---- The list walks -------------------------------------------------------------

namespace {

// The columns a walk writes; texts are emptied to NULL, numbers to 0.
struct MarkColumn
{
    const char *name;
    // Decides how the column is emptied and how sameMark compares it.
    bool number;
};

// Serves both the contingent and the veterans. Each of the three tables must have exactly five
// entries, as the walk uses one fixed count for all of them.
const MarkColumn kContingentColumns[] = {
    {"WORK_CONDITION6", false}, {"WORK_CONDITION5", false}, {"WORK_CONDITION4", false}, {"IS_PREG", true}, {"IS_MI", true}};
// WORK_CONDITION6 is absent here and in the next table, so these two markings cannot alter the
// plan year. The year of the test goes into USER_MD here and into ID_LIC for mammography.
const MarkColumn kStoolColumns[] = {
    {"WORK_CONDITION5", false}, {"WORK_CONDITION4", false}, {"IS_PREG", true}, {"USER_MD", false}, {"IS_MI", true}};
const MarkColumn kMammographyColumns[] = {
    {"WORK_CONDITION5", false}, {"WORK_CONDITION4", false}, {"IS_PREG", true}, {"ID_LIC", false}, {"IS_MI", true}};

bool sameMark(const QVariant &a, const QVariant &b, bool number)
{
    // For numbers null and 0 are different, so replacing a null with 0 counts as a change and is
    // written.
    if (number)
        return a.toInt() == b.toInt() && a.isNull() == b.isNull();
    // For texts null and an empty string are the same, so clearing an already empty mark causes no
    // write.
    const bool aNull = a.isNull() || a.toString().isEmpty();
    const bool bNull = b.isNull() || b.toString().isEmpty();
    return aNull == bNull && (aNull || a.toString() == b.toString());
}

// The five handler members the data module and the window hang on the list.
struct DetachedHandlers
{
    // Copies the handlers before emptying them. It keeps a reference to the dataset, which must
    // outlive this object.
    explicit DetachedHandlers(ClientDataSet &p)
        : ds(p), afterScroll(p.AfterScroll), afterPost(p.AfterPost), beforeInsert(p.BeforeInsert),
          beforeScroll(p.BeforeScroll), beforeEdit(p.BeforeEdit)
    {
        p.AfterScroll = p.AfterPost = p.BeforeInsert = p.BeforeScroll = p.BeforeEdit = nullptr;
    }
    // Puts the handlers back on any exit from the scope, an exception included.
    ~DetachedHandlers()
    {
        ds.AfterScroll = afterScroll;
        ds.AfterPost = afterPost;
        ds.BeforeInsert = beforeInsert;
        ds.BeforeScroll = beforeScroll;
        ds.BeforeEdit = beforeEdit;
    }
    ClientDataSet &ds;
    ClientDataSet::Handler afterScroll, afterPost, beforeInsert, beforeScroll, beforeEdit;
};

// Compared with the patient's IDPF.
const int kVeteranCategories[] = {7, 8, 17, 25, 28, 30, 33};

} // namespace

// Marks the rows that the open list currently shows, in its order. Each row's new marks are worked
// out in memory first, and a row is written when a mark really differs. The host is optional and
// receives the progress.
PlanningRoutines::MarkingResult PlanningRoutines::MarkPatientList(Marking marking, int planYear,
                                                                 InsuredRefreshHost *host)
{
    MarkingResult result;
    ClientDataSet *list = m_dm.cdsPatient;
    if (!list || !list->Active())
        return result;
    ClientDataSet &p = *list;
    const QString year = QString::number(planYear);
    // May be invalid; the attachment test below then leaves the date comparison out.
    const QDate lastUpdate = PatientRoutines(m_dm).LastUpdateDate();

    const MarkColumn *columns = marking == Marking::StoolTest     ? kStoolColumns
                                : marking == Marking::Mammography ? kMammographyColumns
                                                                  : kContingentColumns;
    constexpr int kColumns = 5;

    // Remembered so that the cursor can return to about the same place after the walk.
    const int recNo = p.RecNo();
    if (host)
        host->ShowProgress(p.RecordCount());
    struct Undo
    {
        // A changed row and its five former values, in the order of the chosen column table.
        platform::db::Bookmark row;
        QVariantList old;
    };
    std::vector<Undo> undo;
    const bool logChanges = p.LogChanges();
    {
        DetachedHandlers detached(p);
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        p.DisableControls();
        // Declared after the detached handlers and so run before they return: cancelling an edit
        // and enabling the controls does not set them off.
        auto restore = qScopeGuard([&] {
            if (p.State() != platform::db::DataSetState::Browse)
                p.Cancel();
            p.SetLogChanges(logChanges);
            p.EnableControls();
            QGuiApplication::restoreOverrideCursor();
        });
        // Rows are changed without the change log: each is written here.
        p.SetLogChanges(false);
        const ApplyResult written = guardedSave(m_dm.SQLConnection1, [&] {
            platform::db::LongWrite longWrite;
            QVariant values[kColumns];
            QVariant read[kColumns];
            p.First();
            while (!p.Eof()) {
                const auto field = [&p](const char *name) -> platform::db::Field & {
                    return p.FieldByName(QString::fromLatin1(name));
                };
                const int idp = field("IDP").AsInteger();
                const QDate birthday = field("BIRTHDAY").AsDate();
                // Both arrays start with the stored marks. One stays as read for the comparison,
                // the write check and the undo; the other takes the new marks, so a mark no rule
                // touches stays equal.
                for (int i = 0; i < kColumns; ++i)
                    values[i] = read[i] = field(columns[i].name).Value();
                // Changes the array and not the dataset. A name outside the chosen table has no
                // effect.
                const auto set = [&](const char *name, const QVariant &value) {
                    for (int i = 0; i < kColumns; ++i)
                        if (qstrcmp(columns[i].name, name) == 0)
                            values[i] = value;
                };
                const auto clearAll = [&] {
                    for (int i = 0; i < kColumns; ++i)
                        values[i] = columns[i].number ? QVariant(0) : QVariant();
                };
                const auto birthMonth = [&] {
                    set("WORK_CONDITION5", BirthQuarter(birthday.month()));
                    set("WORK_CONDITION4", QString::number(birthday.month()));
                };
                const QDate updated = field("UPDATE_DATE").AsDate();
                // Attached means the patient belongs to this clinic and was confirmed no earlier
                // than the last update; the same day still counts.
                const bool attached = updated.isValid() && field("MY_HOSPITAL_KOD").AsInteger() == CurrentLpuCode
                                      && (!lastUpdate.isValid() || lastUpdate <= updated);
                const bool markable = attached && field("IS_DEAD").AsInteger() == 0;
                // The age reached during the plan year, whatever the month: born in December 1985
                // and planned for 2025 gives 40.
                const int age = birthday.isValid() ? planYear - birthday.year() : -1;
                const bool plannedThisYear = field("WORK_CONDITION6").AsString() == year;

                // A patient without a birthday has no age: no list takes him.
                if (birthday.isValid()) {
                    switch (marking) {
                    case Marking::Contingent:
                        // Patients under 18 keep whatever marks they have.
                        if (age < 18)
                            break;
                        // Clearing comes before marking, so a patient planned for this year who
                        // has since died or left loses the marks, while one who still qualifies
                        // gets them afresh.
                        if (plannedThisYear)
                            clearAll();
                        if (markable) {
                            // At 40 the marks are 3 and 2 and the first counter grows; at 19 they
                            // are 4 and 0 and the second grows.
                            const bool full = IsDispanserisationAge(age);
                            set("WORK_CONDITION6", year);
                            set("IS_PREG", full ? 3 : 4);
                            set("IS_MI", full ? 2 : 0);
                            birthMonth();
                            ++(full ? result.dispanserisation : result.examination);
                        }
                        break;
                    case Marking::Veterans: {
                        const int category = field("IDPF").AsInteger();
                        // A patient outside these categories, or with none set, is left untouched
                        // and not cleared.
                        if (std::find(std::begin(kVeteranCategories), std::end(kVeteranCategories), category)
                                == std::end(kVeteranCategories)
                            || field("IDPF").IsNull())
                            break;
                        if (markable) {
                            set("WORK_CONDITION6", year);
                            set("IS_PREG", 3);
                            set("IS_MI", 2);
                            birthMonth();
                            // Patients already planned for this year are marked again but not
                            // counted, so the total shows new entries.
                            if (!plannedThisYear)
                                ++result.count;
                        } else {
                            // Unlike the contingent, this clears the marks whatever year they were
                            // planned for.
                            clearAll();
                        }
                        break;
                    }
                    case Marking::StoolTest:
                    case Marking::Mammography: {
                        const bool stool = marking == Marking::StoolTest;
                        // The stool test takes odd ages from 49 to 73, mammography even ages from
                        // 50 to 70. At 51 a patient fits the first, at 52 the second.
                        const bool ageFits = stool ? (age >= 49 && age <= 73 && age % 2 == 1)
                                                   : (age >= 50 && age <= 70 && age % 2 == 0);
                        // GENDER holds the whole word, so it is compared with that. The result
                        // matters for mammography alone.
                        const bool woman = field("GENDER").AsString() == QStringLiteral("Женский");
                        // Those in this year's plan are passed over because both tests write the
                        // same quarter, month, IS_PREG and IS_MI columns and would overwrite the
                        // plan's marks.
                        if (!ageFits || plannedThisYear || (!stool && !woman))
                            break;
                        if (markable) {
                            set("IS_PREG", 3);
                            set(stool ? "USER_MD" : "ID_LIC", year);
                            set("IS_MI", 1);
                            birthMonth();
                            ++result.count;
                        } else {
                            clearAll();
                        }
                        break;
                    }
                    }
                }

                bool changed = false;
                for (int i = 0; i < kColumns; ++i)
                    changed = changed || !sameMark(read[i], values[i], columns[i].number);
                bool moved = false;
                if (changed) {
                    // The marks are compared as the list read them: a row
                    // another workstation changed or deleted meanwhile stops
                    // the walk instead of being overwritten.
                    platform::db::EditedRow row(QStringLiteral("PATIENT"));
                    row.key(QStringLiteral("IDP"), idp);
                    // Each column is given its new value together with the value the list had
                    // read, including columns that stay the same.
                    for (int i = 0; i < kColumns; ++i)
                        row.set(QString::fromLatin1(columns[i].name), values[i], read[i]);
                    // The database comes first: if this write fails, the dataset row has not been
                    // changed yet and needs no undo.
                    platform::db::writeEditedRow(m_dm.SQLConnection1, row);
                    // Saved before the edit, while the row is still in view. From here on a
                    // failure can restore it.
                    undo.push_back({p.GetBookmark(), QVariantList(std::begin(read), std::end(read))});
                    p.Edit();
                    for (int i = 0; i < kColumns; ++i)
                        field(columns[i].name).SetValue(values[i]);
                    p.Post();
                    // A filter the new marks no longer pass takes the row
                    // out of sight: the cursor stands on the next one then.
                    moved = p.Eof() || field("IDP").AsInteger() != idp;
                }
                if (host)
                    host->StepProgress();
                platform::db::LongWrite::repaint();
                // When the row left the filter, the cursor already stands on the next patient, and
                // another step would skip him.
                if (!moved)
                    p.Next();
            }
        });
        result.ok = written.written;
        result.error = written.error;
        if (!result.ok) {
            // Nothing was written: the rows show what the database holds.
            if (p.State() != platform::db::DataSetState::Browse)
                p.Cancel();
            // The change log is still off and the handlers are still detached here, so putting the
            // old marks back is neither recorded as an edit nor noticed by the window.
            for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
                // A row whose bookmark no longer resolves cannot be reached and is passed over.
                if (!p.BookmarkValid(it->row))
                    continue;
                p.GotoBookmark(it->row);
                p.Edit();
                for (int i = 0; i < kColumns; ++i)
                    p.FieldByName(QString::fromLatin1(columns[i].name)).SetValue(it->old.at(i));
                p.Post();
            }
        }
        if (host)
            host->HideProgress();
    }
    // The handlers are back: the card follows the row it showed.
    if (recNo > 0 && p.RecordCount() > 0)
        p.SetRecNo(std::min(recNo, p.RecordCount()));

    // The text is composed from the counters whatever the outcome, so the caller looks at
    // result.ok before showing it.
    switch (marking) {
    case Marking::Contingent:
        result.message = QStringLiteral("В списке ДОГВН %1 пациентов, в списке ПМО %2 пациентов")
                             .arg(result.dispanserisation)
                             .arg(result.examination);
        break;
    case Marking::Veterans:
        result.message = QStringLiteral("В список ДОГВН включено %1 ветеранов").arg(result.count);
        break;
    case Marking::StoolTest:
        result.message = QStringLiteral("В список на анализ кала включено %1 пациентов").arg(result.count);
        break;
    case Marking::Mammography:
        result.message = QStringLiteral("В список на маммографию включено %1 пациентов").arg(result.count);
        break;
    }
    return result;
}

// ---- Statements over the whole register ----------------------------------------

PlanningRoutines::ExaminationsApplied PlanningRoutines::ApplyCurrentExaminations(int year, int *cards,
                                                                                 InsuredRefreshHost *host)
{
    // Copies the stage and dates of each card ending in the given year or later to its patient. A
    // patient whose marks changed during the run is left as he is and counted.
    ExaminationsApplied done;
    if (cards)
        *cards = 0;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Guards run in reverse order, so the progress goes first and the cursor after it, on failure
    // as well.
    auto hide = qScopeGuard([host] {
        if (host)
            host->HideProgress();
    });
    platform::db::Connection &c = m_dm.SQLConnection1;
    QSet<int> left;
    // The result type extends ApplyResult; the cast assigns that base part and leaves the other
    // members alone.
    static_cast<ApplyResult &>(done) = guardedSave(c, [&] {
        platform::db::LongWrite longWrite;
        platform::db::TransactionGuard guard(c);
        // Starts empty inside the work, so the set describes one run of it even if the work is
        // called again.
        left.clear();
        // The cards with their patients' columns as they stand, read in the
        // run's own transaction.
        const auto rows = c.query(
            QStringLiteral("select K.IDP, K.DAT_B_DD, K.DAT_E_DD, K.DD_STAGE, P.IDP as PATIENT_IDP, "
                           "P.WORK_CONDITION3, P.DATE_MD, P.DATE_PREG "
                           "from PAT_KARTA_DD K left join PATIENT P on P.IDP = K.IDP where K.DAT_E_DD >= ?"),
            Params{QDate(year, 1, 1)});
        // Counts the cards read, including those whose patient does not exist.
        if (cards)
            *cards = int(rows.rows.size());
        if (host && !rows.rows.isEmpty())
            host->ShowProgress(int(rows.rows.size()));
        // What each patient holds: as read, then as this run wrote it.
        QHash<int, std::array<QVariant, 3>> holds;
        for (int i = 0; i < rows.rows.size(); ++i) {
            // The left join returns such a card with a null PATIENT_IDP; it moves the progress and
            // writes nothing.
            if (!rows.value(i, QStringLiteral("PATIENT_IDP")).isNull()) {
                const int idp = rows.value(i, QStringLiteral("IDP")).toInt();
                // The columns read are stored for the patient's first card only. A second card
                // must be checked against what the first one wrote, or the run would take its own
                // change for another user's.
                if (!holds.contains(idp))
                    holds.insert(idp, {rows.value(i, QStringLiteral("WORK_CONDITION3")),
                                       rows.value(i, QStringLiteral("DATE_MD")),
                                       rows.value(i, QStringLiteral("DATE_PREG"))});
                const QVariant stage = rows.value(i, QStringLiteral("DD_STAGE"));
                // The order is stage, begin, end, the same as in holds. A null stage stays null
                // instead of becoming an empty text.
                const std::array<QVariant, 3> values = {stage.isNull() ? QVariant() : QVariant(stage.toString()),
                                                        rows.value(i, QStringLiteral("DAT_B_DD")),
                                                        rows.value(i, QStringLiteral("DAT_E_DD"))};
                // The condition below uses IS NOT DISTINCT FROM because a plain equals never
                // matches null with null, and patients without marks would never be updated.
                const std::array<QVariant, 3> &read = holds[idp];
                // The card's stage and dates copied onto the patient: marks
                // taken from the examination cards, where the patient still
                // holds what the run read.
                const int n = platform::db::writeDerived(
                    c, QStringLiteral("PATIENT"),
                    QStringLiteral("WORK_CONDITION3 = :P_REZ, DATE_MD = :P_DMD, DATE_PREG = :P_DPREG"),
                    QStringLiteral("IDP = :P_IDP and WORK_CONDITION3 is not distinct from :R_REZ and DATE_MD is not "
                                   "distinct from :R_DMD and DATE_PREG is not distinct from :R_DPREG"),
                    Params{{QStringLiteral("P_REZ"), values[0]},
                           {QStringLiteral("P_DMD"), values[1]},
                           {QStringLiteral("P_DPREG"), values[2]},
                           {QStringLiteral("P_IDP"), idp},
                           {QStringLiteral("R_REZ"), read[0]},
                           {QStringLiteral("R_DMD"), read[1]},
                           {QStringLiteral("R_DPREG"), read[2]}},
                    "the examination cards' stages marked on their patients as the run read them");
                // No row updated means that the patient no longer holds the expected values. The
                // set counts him once, however many cards he has.
                if (n > 0)
                    holds[idp] = values;
                else
                    left.insert(idp);
            }
            if (host)
                host->StepProgress();
            platform::db::LongWrite::repaint();
        }
        // One commit covers all the cards.
        guard.commit();
    });
    // After a failure the message stays empty and the base part carries the error text.
    if (done.written) {
        done.changedElsewhere = int(left.size());
        done.message = QStringLiteral("Выполнено!");
        if (done.changedElsewhere > 0)
            done.message += QStringLiteral("\nИзменены другим пользователем и не записаны: %1").arg(done.changedElsewhere);
    }
    return done;
}

ApplyResult PlanningRoutines::MarkContingentByBirthYears(int year)
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    auto cursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    return guardedSave(
        m_dm.SQLConnection1, [&] {
            // The 26 steps cover the ages 21, 24 and so on to 96: for 2024 the birth years run
            // from 2003 down to 1928. They share one transaction. A patient without a birthday
            // matches no step.
            platform::db::TransactionGuard guard(m_dm.SQLConnection1);
            // The plan year is a mark worked out from the birth year, swept
            // over the clinic's patients.
            for (int i = 0; i <= 25; ++i)
                platform::db::writeDerived(
                    m_dm.SQLConnection1, QStringLiteral("PATIENT"), QStringLiteral("WORK_CONDITION6 = :P_YEAR"),
                    QStringLiteral("EXTRACT(year from BIRTHDAY) = :P_DD and MY_HOSPITAL_KOD = :P_LPU"),
                    Params{{QStringLiteral("P_YEAR"), QString::number(year)},
                           {QStringLiteral("P_DD"), year - 21 - 3 * i},
                           {QStringLiteral("P_LPU"), CurrentLpuCode}},
                    "the plan year marked by the patients' birth years");
            guard.commit();
        });
}

// Uses the caller's dataset as a working cursor: its command text and parameters are replaced, and
// it is closed again after a successful run.
ApplyResult PlanningRoutines::SetDispensaryGroups(ClientDataSet &select)
{
    struct Step
    {
        // Both ends belong to the range, and the codes are compared as text: I11.9 lies between
        // I10 and I14, while I14.1 sorts after I14 and falls outside.
        const char *from, *to;
        int group;
    };
    // The order matters, because a later step overwrites the group set by an earlier one: a
    // patient with open rows for I10 and E11 ends with group 3.
    static const Step steps[] = {{"I10", "I14", 1},     {"I15", "I16", 1},     {"I20.1", "I20.2", 1},
                                 {"I20.8", "I21.0", 1}, {"I25.0", "I26.0", 1}, {"I48", "I49", 2},
                                 {"E11", "E12", 3},     {"J44.0", "J45.0", 4}, {"I69.0", "I69.5", 5},
                                 {"I67.8", "I67.8", 5}};
    // A connection the caller has already set is kept.
    if (!select.GetConnection())
        select.SetConnection(&m_dm.SQLConnection1);
    return guardedSave(
        m_dm.SQLConnection1, [&] {
            platform::db::TransactionGuard guard(m_dm.SQLConnection1);
            // Closed first, as the dataset may arrive open with another query.
            select.Close();
            select.SetCommandText(QStringLiteral(
                "SELECT * FROM DISPENSARY where (MKB>= :PMKB1 and MKB<= :PMKB2) and DATE_END IS NULL"));
            for (const Step &s : steps) {
                select.Params().ParamByName(QStringLiteral("PMKB1")).SetAsString(QString::fromLatin1(s.from));
                select.Params().ParamByName(QStringLiteral("PMKB2")).SetAsString(QString::fromLatin1(s.to));
                select.Open();
                // The group is a mark worked out from the open dispensary rows.
                for (select.First(); !select.Eof(); select.Next())
                    platform::db::writeDerived(
                        m_dm.SQLConnection1, QStringLiteral("PATIENT"), QStringLiteral("IS_RKV = :PGRUP"),
                        QStringLiteral("IDP = :PIDP"),
                        Params{{QStringLiteral("PGRUP"), s.group},
                               {QStringLiteral("PIDP"), select.FieldByName(QStringLiteral("IDP")).Value()}},
                        "the dispensary group marked from the open dispensary rows");
                // Closed so that the next Open runs the query again with the next pair of codes.
                select.Close();
            }
            // The groups of all the steps are committed together.
            guard.commit();
        });
}
