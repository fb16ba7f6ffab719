/*
 * Builds a vaccination plan for a selected population and stores it. The schemes are read as
 * complexes of ordered steps and the patients as chains of vaccinations already given; the setup
 * then continues the chains with the steps still to come, the correction works over them, and the
 * part that falls within the period is collected and written. Each stage works on the Complexes
 * and Patients left by the one before, so the order of calls is fixed, and the connection and both
 * dates must be set before loading. Times are day numbers relative to the patient's birthday,
 * which lets the history, the period and planned entries be compared as integers; only saving
 * turns them back into dates.
 */
#include "immunisation/ImunPlanClass.h"

#include "immunisation/ImunPlanCorrection.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePage.h"

#include <stdexcept>

using namespace imun_plan;
using platform::db::Params;

namespace {

// A missing value becomes 0, and the code below leans on this: an EndCmp or Diagnos of 0 means
// that there is none.
int intOf(const QVariant &v) { return v.isValid() ? v.toInt() : 0; }

// Text kept in binary blobs is in the database's code page, as the program
// has always written it.
QString textOf(const QVariant &v)
{
    // Only a byte array needs decoding; other values are taken as text already.
    if (v.typeId() == QMetaType::QByteArray)
        return platform::text::fromCp1251(v.toByteArray());
    return v.toString();
}

QByteArray blobOf(const QString &text)
{
    return platform::text::toCp1251Lossy(text);
}

// An empty text is stored as no blob at all (the readers take an empty CLOS
// as null), which spares the client a blob of its own for every entry.
QVariant blobOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(blobOf(text));
}

// The entries of `list` from `from` to its end, as new copies.
EntryList copiesFrom(const EntryList &list, int from)
{
    // The entries are new but their Infections and GroupCross are shared pointers, so a copy and
    // its scheme step still point to the same objects. Adding to them through a copy would change
    // the scheme.
    return list.mid(from);
}

} // namespace

TMyPlanClass::~TMyPlanClass()
{
    // Resets the progress display however the run ended. The callback is called once more here, so
    // whatever it refers to must outlive the builder.
    step(0, 0);
}

void TMyPlanClass::SetConnection(platform::db::Connection &connection)
{
    // Only the address is kept; the connection must live as long as the builder uses it.
    m_db = &connection;
    m_prepCompare = std::make_unique<MyPrepCompare>(connection);
}

platform::db::Connection &TMyPlanClass::db() const
{
    if (!m_db)
        throw std::logic_error("TMyPlanClass: no connection");
    return *m_db;
}

void TMyPlanClass::step(int position, int maximum) const
{
    if (progress)
        progress(position, maximum);
}

// The loading steps read in one transaction each (or in the caller's): a
// consistent view of the schemes and patients, and not one transaction per
// statement over thousands of patients.
void TMyPlanClass::InitSchemes()
{
    platform::db::TransactionGuard reading(db());
    // Assigned only after the whole reading succeeded, so an exception leaves the former Complexes
    // in place.
    Complexes = LoadSchemes();
    reading.commit();
}

QVector<MyInfection> TMyPlanClass::LoadSchemes()
{
    // The step's id last: rows of one step (one per infection) stay together
    // when two steps share a position.
    const auto result = db().query(QStringLiteral(
        "SELECT IMUN.IDI, IMUN.ISPLAN, IMUN.NAME_IMUN, IMUN_SHEM.IDS, IMUN_SHEM.ID_VID,IMUN_SHEM.MIN_TO_A, "
        "IMUN_SHEM.MAX_TO_A, IMUN_SHEM.CROSSING_AGE,IMUN_SHEM.LOOP, IMUN_SHEM.LOOP_LENGTH, "
        "IMUN_SHEM.MAX_LOOP_LENGTH,IMUN_SHEM.CROSSING_PERIOD, IMUN_SHEM.END_CMP, IMUN_SHEM.CROSSING_DAYS,"
        "IMUN_SHEM.CROSSING_PERIOD_DAYS, IMUN_SHEM.END_CMP_DAYS,IMUN_SHEM.RELATED_NEXT, IMUN_INFECTION.id_inf "
        "FROM IMUN_INFECTION RIGHT OUTER JOIN IMUN_INF_IMN ON (IMUN_INFECTION.id_inf = IMUN_INF_IMN.KOD_INF) "
        "RIGHT OUTER JOIN IMUN ON (IMUN_INF_IMN.IDI = IMUN.IDI) RIGHT OUTER JOIN IMUN_SHEM ON (IMUN.IDI = "
        "IMUN_SHEM.IDI) LEFT OUTER JOIN IMUN_VID ON (IMUN_SHEM.ID_VID = IMUN_VID.IDV) "
        "ORDER BY IMUN_SHEM.IDI,imun_shem.imun_position, IMUN_SHEM.IDS"));
    // The names stand for column positions and must follow the order of the select list above; a
    // column inserted there needs its name inserted here.
    enum { IDI, ISPLAN, NAME_IMUN, IDS, ID_VID, MIN_TO_A, MAX_TO_A, CROSSING_AGE, LOOP, LOOP_LENGTH,
           MAX_LOOP_LENGTH, CROSSING_PERIOD, END_CMP, CROSSING_DAYS, CROSSING_PERIOD_DAYS, END_CMP_DAYS,
           RELATED_NEXT, ID_INF };

    QVector<MyInfection> complexes;
    bool firstRow = true;
    int lastIdi = 0;
    // One pass groups the rows by watching for a change of complex and of step, which is right
    // only because the query sorts by them.
    for (const auto &row : result.rows) {
        const int idi = intOf(row.at(IDI));
        // firstRow is needed because a null IDI reads as 0, the same as the starting value of
        // lastIdi; without it no complex would be created for such a first row.
        if (firstRow || idi != lastIdi) {
            firstRow = false;
            lastIdi = idi;
            MyInfection complex;
            complex.Idi = idi;
            complex.IsPlan = intOf(row.at(ISPLAN));
            complex.NameImun = row.at(NAME_IMUN).toString();
            const auto stops = db().query(QStringLiteral("SELECT IMUN_STOP_CONDITION.KOD_DIAGNOS FROM "
                                                         "IMUN_STOP_CONDITION WHERE IMUN_STOP_CONDITION.IDI = :idi"),
                                          Params{{QStringLiteral("idi"), idi}});
            // Without stop conditions StopList stays null, which DropStoppedEntries takes as
            // nothing to stop on.
            if (!stops.rows.isEmpty()) {
                complex.StopList = std::make_shared<MyStopClass>();
                for (const auto &stop : stops.rows)
                    complex.StopList->Add(intOf(stop.at(0)));
            }
            complexes.append(complex);
        }
        EntryList &steps = complexes.last().Steps;
        const int ids = intOf(row.at(IDS));
        // A further row of the same step only brings another infection. For a looped step the last
        // entry is a repetition, but all repetitions share one Infections object: with 3
        // repetitions and 2 infections, the first row makes three entries and the second row
        // reaches all three through the last.
        if (!steps.isEmpty() && steps.last().IdShem == ids) {
            steps.last().Infections->Add(intOf(row.at(ID_INF)));
            continue;
        }
        const int minToA = intOf(row.at(MIN_TO_A));
        const int maxToA = intOf(row.at(MAX_TO_A));
        const int loopLength = intOf(row.at(LOOP_LENGTH));
        int repetitions = 1;
        if (intOf(row.at(LOOP)) == 1) {
            // Integer division by zero is undefined in C++, so a loop without a length is refused
            // here and the loading fails as a whole.
            if (loopLength == 0)
                throw std::runtime_error("Division by zero");
            // Whole loops that fit the age range, plus the first vaccination. From 100 to 550 with
            // a length of 100 gives 450 / 100 = 4, so 5 entries. A maximum below the minimum gives
            // a result under 2 and so a single entry.
            repetitions = (maxToA - minToA) / loopLength + 1;
        }
        MyPlanImun first;
        first.IdShem = ids;
        first.Idi = idi;
        first.IdVid = intOf(row.at(ID_VID));
        first.MinToA = minToA;
        first.MaxToA = maxToA;
        first.CrossingAge = intOf(row.at(CROSSING_AGE));
        first.CrossingDays = intOf(row.at(CROSSING_DAYS));
        first.CrossingPeriod = intOf(row.at(CROSSING_PERIOD));
        first.CrossingPeriodDays = intOf(row.at(CROSSING_PERIOD_DAYS));
        first.RelatedNext = intOf(row.at(RELATED_NEXT)) != 0 ? 1 : 0;
        first.Periods.Load(db(), ids);
        first.GroupCross = std::make_shared<MyCroupCrossClass>();
        first.GroupCross->Load(db(), ids);
        // The transition to another step belongs to the end of the loop. Carried by the first of
        // several repetitions, it would make SetUpInitialSchemes jump away after one vaccination
        // instead of going on with the loop.
        if (repetitions < 2) {
            first.EndCmp = intOf(row.at(END_CMP));
            first.EndCmpDays = intOf(row.at(END_CMP_DAYS));
        }
        // Scheme steps carry State 1; LoadComplexHistory gives 0 to what it reads from the
        // records.
        first.State = 1;
        first.LoopStep = 1;
        first.Infections = std::make_shared<MyInfectionClass>();
        first.Infections->Add(intOf(row.at(ID_INF)));
        steps.append(first);
        for (int k = 2; k <= repetitions; ++k) {
            MyPlanImun repetition = first;
            // Only the first repetition keeps the step's own periods; the later ones get the
            // loop's length and its maximum as their single period.
            repetition.Periods.Clear();
            repetition.Periods.Add(loopLength, intOf(row.at(MAX_LOOP_LENGTH)));
            repetition.LoopStep = k;
            // The final repetition takes the transition withheld from the others: with 5
            // repetitions, only the entry with LoopStep 5 has it.
            if (k == repetitions) {
                repetition.EndCmp = intOf(row.at(END_CMP));
                repetition.EndCmpDays = intOf(row.at(END_CMP_DAYS));
            }
            steps.append(repetition);
        }
    }
    // Done after all rows are read, because the target step may belong to a complex that comes
    // later in the query.
    LinkComplexTransitions(complexes);
    return complexes;
}

// A complex whose last step forces a transition ends with copies of the
// target step and of the steps after it. Complexes are linked in order, so a
// later one copies the copies already appended to its target's list.
void TMyPlanClass::LinkComplexTransitions(QVector<MyInfection> &complexes) const
{
    for (MyInfection &complex : complexes) {
        if (complex.Steps.isEmpty())
            continue;
        // A copy, not a reference, as the list it comes from grows at the end of this pass. An
        // EndCmp of 0 or less means that the complex simply ends.
        const MyPlanImun last = complex.Steps.last();
        if (last.EndCmp <= 0)
            continue;
        EntryList copies;
        bool found = false;
        for (const MyInfection &other : std::as_const(complexes)) {
            for (int s = 0; s < other.Steps.size(); ++s) {
                if (other.Steps.at(s).CopyMark != 0)
                    goto searched; // a marked entry ends the whole search
                if (other.Steps.at(s).IdShem == last.EndCmp) {
                    // From the target to the end of its list. If a complex has steps 1, 2, 3 and
                    // step 3 leads to step 7 of a complex 6, 7, 8, its list becomes 1, 2, 3, 7, 8.
                    copies = copiesFrom(other.Steps, s);
                    found = true;
                    goto searched;
                }
            }
        }
    searched:
        if (!found)
            continue;
        // The target's usual period does not hold after a forced transition. The wait is counted
        // by the EndCmpDays of the step left behind, with kOpenAfterTransition as the upper bound,
        // and the trail notes which step that was. Only the first copy is changed; those after it
        // keep their periods.
        copies.first().Periods.Clear();
        copies.first().Periods.Add(last.EndCmpDays, kOpenAfterTransition);
        AppendTag(copies.first().CrossTrail, ForcedTransitionReason, last.IdShem);
        // The copies were taken into a list of their own, so a target inside this same complex is
        // no problem.
        complex.Steps += copies;
    }
}

void TMyPlanClass::LoadPatients(const QString &select, const QString &description)
{
    LoadPatients(select, description, Params());
}

void TMyPlanClass::LoadPatients(const QString &select, const QString &description, const Params &criteria)
{
    // Kept for SavePlan, which stores it with the plan.
    Contents = description;
    platform::db::TransactionGuard reading(db());
    Params params = criteria;
    // The select is expected to use :date, bound to the start of the period; the caller's criteria
    // are copied and not changed.
    params.set(QStringLiteral("date"), DateStart);
    const auto result = db().query(select, params);
    // The select comes from the caller, so columns are found by name and not by position. A
    // missing one stops the loading before any patient is taken.
    const int idpColumn = result.indexOf(QStringLiteral("idp"));
    const int birthdayColumn = result.indexOf(QStringLiteral("Birthday"));
    const int riskColumn = result.indexOf(QStringLiteral("GROUP_RISK_KOD"));
    if (idpColumn < 0 || birthdayColumn < 0 || riskColumn < 0)
        throw std::runtime_error("В отборе пациентов нет полей idp, Birthday и GROUP_RISK_KOD");
    int position = 0;
    step(0, 1000);
    for (const auto &row : result.rows) {
        // The bar runs round from 0 to 999 and starts again, so it shows that work goes on and not
        // how much is left.
        position = position + 1 >= 1000 ? 0 : position + 1;
        step(position, 1000);
        const QDate birthday = row.at(birthdayColumn).toDate();
        // Without a birth date there are no ages to plan by.
        if (!birthday.isValid())
            continue;
        PlanPatient patient;
        patient.Idp = intOf(row.at(idpColumn));
        patient.Birthday = birthday;
        patient.AgeAtStart = DayNumber(birthday, DateStart);
        patient.AgeAtEnd = DayNumber(birthday, DateEnd);
        patient.GroupRiskKod = intOf(row.at(riskColumn));
        // The order of these lines matters: the exemptions need AgeAtStart, the history needs Idp
        // and Birthday.
        patient.Exemptions = LoadExemptions(patient.Idp, patient.AgeAtStart);
        patient.Chains = LoadHistory(patient);
        // Derived while the chains hold the recorded history alone. SetUpInitialSchemes appends
        // scheme steps to them later, and those must not count here.
        patient.Closed = MyCloseImun(patient.Chains);
        const auto had = db().query(
            QStringLiteral("Select ID_INF from IMUN_PATIENT_INF where IDP = :idp group by ID_INF"),
            Params{{QStringLiteral("idp"), patient.Idp}});
        for (const auto &r : had.rows)
            patient.InfectionsHad.Add(intOf(r.at(0)));
        // Patients is only added to; a second call on the same builder extends the population.
        Patients.append(std::move(patient));
    }
    reading.commit();
    step(0, 1000);
}

QVector<PlanExemption> TMyPlanClass::LoadExemptions(int idp, int ageAtStart) const
{
    // An exemption that ended before the first day of the period is left out; one ending on that
    // very day still counts. DayStart and DayEnd are mixed-case column names and need their
    // quotes.
    const auto rows = db().query(QStringLiteral("select \"DayStart\", \"DayEnd\", idi, ALL_INFECTION from imun_otvod "
                                                "where idp = :idp and \"DayEnd\" >= :age"),
                                 Params{{QStringLiteral("idp"), idp}, {QStringLiteral("age"), ageAtStart}});
    QVector<PlanExemption> exemptions;
    for (const auto &row : rows.rows) {
        PlanExemption x;
        x.DayStart = intOf(row.at(0));
        x.DayEnd = intOf(row.at(1));
        // With ALL_INFECTION at 1 the result is 0 whatever idi holds; with 0 or null it is idi. So
        // a row with idi 5 gives 5 without the flag and 0 with it.
        x.Infection = intOf(row.at(3)) < 1 ? intOf(row.at(2)) : 0;
        exemptions.append(x);
    }
    return exemptions;
}

QVector<PlanChain> TMyPlanClass::LoadHistory(const PlanPatient &patient) const
{
    // A complex counts as begun if it has a dated vaccination or a row with End_comp above 0, even
    // one without a date.
    const auto complexes = db().query(QStringLiteral("Select ID_IMUN from IMUN_TABL where IDP = ? and ((DATE_IMUN "
                                                     "is not null) or (End_comp > 0))  group by ID_IMUN"),
                                      {patient.Idp});
    QVector<PlanChain> chains;
    for (const auto &row : complexes.rows) {
        const int idi = intOf(row.at(0));
        EntryList entries = LoadComplexHistory(patient, idi);
        // No chain is made for an empty history, so a chain loaded here has at least one entry.
        if (entries.isEmpty())
            continue;
        PlanChain chain;
        chain.Idi = idi;
        chain.Entries = std::move(entries);
        chains.append(std::move(chain));
    }
    return chains;
}

EntryList TMyPlanClass::LoadComplexHistory(const PlanPatient &patient, int idi) const
{
    const auto result =
        db().query(QStringLiteral("Select * from IMUN_GET_IMUN_BY_PATIENT(?, ?)"), {patient.Idp, idi});
    EntryList entries;
    for (int r = 0; r < result.rows.size(); ++r) {
        const auto value = [&](const char *name) { return result.value(r, QString::fromLatin1(name)); };
        MyPlanImun entry;
        entry.State = 0;
        entry.IdShem = intOf(value("IDSHEM"));
        // In this procedure's result IDP goes to the preparation, unlike in the patient queries,
        // where it is the patient's id.
        entry.IdPrep = intOf(value("IDP"));
        entry.Idi = idi;
        entry.EndCmp = intOf(value("END_COMP"));
        entry.EndCmpDays = intOf(value("END_COMP_DAYS"));
        entry.Clos = textOf(value("CLOS"));
        // A row written before loops were counted holds no step number: the first.
        const QVariant loopStep = value("LOOP_STEP");
        entry.LoopStep = loopStep.isValid() ? loopStep.toInt() : 1;
        entry.Diagnos = intOf(value("DIAGNOS"));
        const QDate date = value("DATE_IMUN").toDate();
        // An undated row takes the day of the entry before it, so the chain never steps back
        // because of it: 30, none, 90 becomes 30, 30, 90. An undated first row gets 0.
        if (date.isValid())
            entry.DayImun = DayNumber(patient.Birthday, date);
        else
            entry.DayImun = entries.isEmpty() ? 0 : entries.last().DayImun;
        // A recorded vaccination has no range, so both bounds equal its day.
        entry.DayFrom = entry.DayTo = entry.DayImun;
        entries.append(entry);
    }
    return entries;
}

const MyPlanImun *TMyPlanClass::FindStepAnywhere(int stepId, int *complex, int *index) const
{
    // Each complex is searched only up to its first marked entry. The first match wins, which for
    // a looped step is its first repetition. complex and index are written only on success, and
    // the pointer holds as long as Complexes is unchanged.
    for (int c = 0; c < Complexes.size(); ++c) {
        const EntryList &steps = Complexes.at(c).Steps;
        for (int s = 0; s < steps.size() && steps.at(s).CopyMark == 0; ++s)
            if (steps.at(s).IdShem == stepId) {
                *complex = c;
                *index = s;
                return &steps.at(s);
            }
    }
    return nullptr;
}

// The step after the first scheme step of the same id and repetition.
const MyPlanImun *TMyPlanClass::NextSchemeStep(const MyPlanImun &last, int *complex, int *index) const
{
    // Repetition and id must both match: after step 4 with LoopStep 2 of 5 comes step 4 with
    // LoopStep 3, and after LoopStep 5 the step that follows in the list.
    for (int c = 0; c < Complexes.size(); ++c) {
        const EntryList &steps = Complexes.at(c).Steps;
        for (int s = 0; s < steps.size(); ++s)
            if (steps.at(s).IdShem == last.IdShem && steps.at(s).LoopStep == last.LoopStep) {
                // The first match decides. If it ends its list there is no next step, even if a
                // later complex holds a copy of the same step.
                if (s + 1 >= steps.size())
                    return nullptr;
                *complex = c;
                *index = s + 1;
                return &steps.at(s + 1);
            }
    }
    return nullptr;
}

bool TMyPlanClass::PatientHasStep(const PlanPatient &patient, int stepId)
{
    for (const PlanChain &chain : patient.Chains)
        for (const MyPlanImun &entry : chain.Entries) {
            // A marked entry ends the search of its own chain only; the next chain is still looked
            // through.
            if (entry.CopyMark != 0)
                break;
            if (entry.IdShem == stepId)
                return true;
        }
    return false;
}

void TMyPlanClass::StartNewComplexes(PlanPatient &patient) const
{
    for (const MyInfection &complex : Complexes) {
        // A complex is started only if it is meant for planning (IsPlan 1), has steps and is not
        // closed for this patient.
        if (complex.IsPlan != 1 || complex.Steps.isEmpty() || !patient.Closed.IsOpen(complex.Idi))
            continue;
        bool begun = false;
        for (const PlanChain &chain : std::as_const(patient.Chains))
            begun = begun || chain.Idi == complex.Idi;
        // A complex already in the patient's history is continued by SetUpInitialSchemes, so a
        // second chain for it would plan its steps twice.
        if (begun)
            continue;
        const MyPlanImun &first = complex.Steps.first();
        // One infection in common with those the patient has had is enough to leave the complex
        // out.
        if (first.Infections && first.Infections->Intersects(patient.InfectionsHad))
            continue;
        PlanChain chain;
        chain.Idi = complex.Idi;
        MyPlanImun entry = first;
        // Only the first step goes in, at day 0. The caller then finds its successor as for any
        // chain and appends the rest of the scheme.
        entry.DayFrom = entry.DayTo = 0;
        entry.State = 1;
        chain.Entries.append(entry);
        patient.Chains.append(std::move(chain));
    }
}

void TMyPlanClass::SetUpInitialSchemes()
{
    const int count = int(Patients.size());
    for (int p = 0; p < count; ++p) {
        step(p + 1, count);
        PlanPatient &patient = Patients[p];
        // Comes before the loop because it appends to patient.Chains, which must not grow while
        // the loop holds references into it. The new chains are then continued with the others.
        StartNewComplexes(patient);
        for (PlanChain &chain : patient.Chains) {
            if (!patient.Closed.IsOpen(chain.Idi) || chain.Entries.isEmpty())
                continue;
            QString closingTag;
            QString trailTag;
            const MyPlanImun &last = chain.Entries.last();
            const MyPlanImun *next = nullptr;
            int complex = -1;
            int index = -1;
            // With EndCmp 0 the chain goes on to the next step of its scheme. Above 0 it jumps to
            // the step named there, unless the patient already has that step in some chain;
            // without this check the same transition would be planned again. In the remaining
            // cases next stays null and the chain is left as it is.
            if (last.EndCmp == 0) {
                next = NextSchemeStep(last, &complex, &index);
            } else if (last.EndCmp > 0 && !PatientHasStep(patient, last.EndCmp)) {
                next = FindStepAnywhere(last.EndCmp, &complex, &index);
                // The two notes differ: the closing text names the complex being left, the trail
                // names the step.
                AppendTag(closingTag, ForcedTransitionReason, last.Idi);
                AppendTag(trailTag, ForcedTransitionReason, last.IdShem);
            }
            if (!next || (next->Infections && next->Infections->Intersects(patient.InfectionsHad)))
                continue;
            // The index is taken before appending, as the list may move in memory then; last must
            // not be used after that either.
            const int firstCopy = int(chain.Entries.size());
            // Appends the whole rest of the scheme, not just the next step: a history ending at
            // step 2 of 1, 2, 3, 4 receives 3 and 4.
            chain.Entries += copiesFrom(Complexes.at(complex).Steps, index);
            MyPlanImun &copy = chain.Entries[firstCopy];
            if (!closingTag.isEmpty())
                copy.Clos = copy.Clos.isEmpty() ? closingTag : copy.Clos + QLatin1Char(',') + closingTag;
            if (!trailTag.isEmpty())
                copy.CrossTrail = copy.CrossTrail.isEmpty() ? trailTag : copy.CrossTrail + QLatin1Char(',') + trailTag;
        }
    }
}

const MyInfection *TMyPlanClass::complexById(int idi) const
{
    for (const MyInfection &complex : Complexes)
        if (complex.Idi == idi)
            return &complex;
    return nullptr;
}

// From the first entry whose complex stops on a diagnosis the patient had
// recorded with a vaccination (read afresh: earlier chains may be cut).
void TMyPlanClass::DropStoppedEntries(const PlanPatient &patient, EntryList &entries) const
{
    const auto hadDiagnosis = [&patient](int code) {
        for (const PlanChain &chain : patient.Chains)
            for (const MyPlanImun &entry : chain.Entries) {
                // Only vaccinations given count; the search of a chain ends at its first entry
                // that is not done.
                if (!entry.isDone())
                    break;
                if (entry.Diagnos != 0 && entry.Diagnos == code)
                    return true;
            }
        return false;
    };
    for (int i = 0; i < entries.size(); ++i) {
        // Looked up by the entry's own Idi, since after a transition a chain holds steps of other
        // complexes, each with its own stop list.
        const MyInfection *complex = complexById(entries.at(i).Idi);
        if (!complex || !complex->StopList)
            continue;
        for (int k = 0; k < complex->StopList->Count(); ++k)
            if (hadDiagnosis(complex->StopList->Get(k))) {
                // Cuts this entry and all after it, and returns at once because i now lies past
                // the end.
                entries.resize(i);
                return;
            }
    }
}

// Drops the first entry beyond the plan with all after it; a planned entry
// given together with the dropped one next to it goes too, and so on back.
bool TMyPlanClass::DropBeyondPlan(EntryList &entries, int from, int ageAtEnd)
{
    if (from >= entries.size())
        return false;
    // Say the plan ends at day 300 and the entries begin at 100, 200 and 400, the second with
    // RelatedNext 1. The third is beyond the plan and is cut. Back at the second, its neighbour
    // has gone and it is related to it, so it is cut too. The first is not related and stays.
    if (entries.at(from).DayFrom > ageAtEnd) {
        entries.resize(from);
        return true;
    }
    // true means that the entry right after this one was dropped, and not that the list was
    // shortened at all. In the example above the outermost call returns false although two entries
    // went.
    if (!DropBeyondPlan(entries, from + 1, ageAtEnd))
        return false;
    const MyPlanImun &entry = entries.at(from);
    if (entry.isDone() || entry.RelatedNext == 0)
        return false;
    entries.resize(from);
    return true;
}

QVector<PlanPatient> TMyPlanClass::BuildPlanEntries()
{
    {
        platform::db::TransactionGuard reading(db());
        // The correction is constructed inside the read transaction, with the connection at hand;
        // CorrectPlan runs after the commit. CollectPlan then reads Patients, so it must come
        // last.
        MyPlanCortrection correction(Patients, db(), Complexes, progress);
        reading.commit();
        correction.CorrectPlan();
    }
    return CollectPlan();
}

QVector<PlanPatient> TMyPlanClass::CollectPlan()
{
    QVector<PlanPatient> plan;
    const int count = int(Patients.size());
    for (int p = 0; p < count; ++p) {
        step(p + 1, count);
        PlanPatient &patient = Patients[p];
        int twig = 1;
        bool collected = false;
        for (int c = 0; c < patient.Chains.size(); ++c) {
            PlanChain &chain = patient.Chains[c];
            // Both cuts change the patient's own chain, and they come before the search for the
            // first planned entry, as either may remove it.
            DropStoppedEntries(patient, chain.Entries);
            DropBeyondPlan(chain.Entries, 0, patient.AgeAtEnd);
            int first = -1;
            for (int i = 0; i < chain.Entries.size() && first < 0; ++i)
                if (!chain.Entries.at(i).isDone())
                    first = i;
            // Nothing left to plan in this chain: it gets no twig number and is not copied.
            if (first < 0)
                continue;
            // A patient enters the plan with the first chain that has something planned, so those
            // with nothing to do do not appear at all. The copy takes identity and ages only;
            // chains are added below through plan.last().
            if (!collected) {
                PlanPatient copy;
                copy.Idp = patient.Idp;
                copy.Birthday = patient.Birthday;
                copy.AgeAtStart = patient.AgeAtStart;
                copy.AgeAtEnd = patient.AgeAtEnd;
                copy.GroupRiskKod = patient.GroupRiskKod;
                plan.append(std::move(copy));
                collected = true;
            }
            // Numbers run without gaps over the chains that are kept: if the first of three has
            // nothing planned, the other two become 1 and 2.
            chain.Twig = twig++;
            PlanChain part;
            part.Idi = chain.Idi;
            part.Twig = chain.Twig;
            part.Entries = copiesFrom(chain.Entries, first);
            plan.last().Chains.append(std::move(part));
        }
    }
    return plan;
}

// One transaction for the plan and its entries: a plan refused halfway is
// not left standing in the plan list as if whole.
int TMyPlanClass::SavePlan(const QVector<PlanPatient> &plan)
{
    platform::db::TransactionGuard guard(db());
    // The plan's number is fetched first, because the plan row and its entries are both written
    // with it.
    const int idpl = db().scalar(QStringLiteral("select * from IMUN_GET_IDPL")).toInt();
    db().execute(QStringLiteral("Insert into IMUN_PLAN(IDPL,DT_START,DT_END,CONTENTS)values(?,?,?,?)"),
                 {idpl, DateStart, DateEnd, blobOf(Contents)});
    const QString insert = QStringLiteral("insert into IMUN_PLAN_PATIENT(IDPL,IDP,DATE_START,DATE_END,IDSHEM,CLOS,"
                                          "CROSSING_AGE,TWIG)values(?,?,?,?,?,?,?,?)");
    const int count = int(plan.size());
    for (int p = 0; p < count; ++p) {
        step(p + 1, count);
        const PlanPatient &patient = plan.at(p);
        for (const PlanChain &chain : patient.Chains) {
            // Starts again with each chain and is added to twig times 1000, so a chain must stay
            // below 1000 entries: entry 1000 of twig 2 would become 3.000 and run into twig 3.
            int k = 1;
            for (const MyPlanImun &entry : chain.Entries) {
                // A plan from CollectPlan has no such entry left; for one put together otherwise,
                // the rest of the chain from here on is not stored.
                if (entry.DayFrom > patient.AgeAtEnd)
                    break;
                // The twig's entries count in thousandths: 2.001, 2.002, ...
                const platform::db::Numeric twig(qint64(chain.Twig) * 1000 + k, 3);
                // Day numbers become dates again from the patient's birthday. The CROSSING_AGE
                // column receives the trail text here, not the step's CrossingAge number.
                db().execute(insert, Params{idpl, patient.Idp, DateOfDay(patient.Birthday, entry.DayFrom),
                                            DateOfDay(patient.Birthday, entry.DayTo), entry.IdShem, blobOrNull(entry.Clos),
                                            blobOrNull(entry.CrossTrail), QVariant::fromValue(twig)});
                ++k;
            }
        }
    }
    // An exception above leaves before this line, so the plan row is not committed without its
    // entries.
    guard.commit();
    return idpl;
}
