// The outpatient registry's choices before any record: kinds by the boxes,
// the joined selection, the selection texts with the insurer clause and
// their parameters, the COVID-19 codes and the filters of the selected rows.
#include "registries/OutpatientRules.h"

#include <QHash>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace registries;

namespace {

// The starting point of the cases: clinic 172, the head kind and insurer 12, with the other
// options left at their defaults. A case then changes only what it is about.
OutpatientOptions clinic(int current = 172, const QString &kind = QStringLiteral("Главное ЛПУ"))
{
    OutpatientOptions o;
    o.currentLpuCode = current;
    o.lpuKind = kind;
    o.insurer = QStringLiteral("12");
    return o;
}

// Runs each set of boxes through OutpatientKind and then through ServiceJoinSelection. The pairs
// matter most: vmp gives a031 alone but a022 with inog, and travma gives a051 alone but a042 with
// inog.
TEST(OutpatientRules, KindsByTheBoxes)
{
    struct Case
    {
        const char *name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*tick)(OutpatientOptions &);
        const char *kind;
        // Whether the visits are selected together with their services, one row per service.
        bool join;
    } cases[] = {
        {"nothing", [](OutpatientOptions &) {}, "a061", true},
        {"other territory", [](OutpatientOptions &o) { o.inog = true; }, "a012", true},
        {"high cost", [](OutpatientOptions &o) { o.vmp = true; }, "a031", false},
        {"high cost, other territory", [](OutpatientOptions &o) { o.vmp = o.inog = true; }, "a022", false},
        {"trauma, other territory", [](OutpatientOptions &o) { o.travma = o.inog = true; }, "a042", false},
        {"trauma", [](OutpatientOptions &o) { o.travma = true; }, "a051", false},
        {"dispensary, other territory", [](OutpatientOptions &o) { o.dn = o.inog = true; }, "a172", true},
        {"dispensary", [](OutpatientOptions &o) { o.dn = true; }, "a171", true},
        {"dentistry", [](OutpatientOptions &o) { o.stom = true; }, "a071", false},
        {"urgent dentistry", [](OutpatientOptions &o) { o.stomV = true; }, "a161", false},
        {"urgent care", [](OutpatientOptions &o) { o.extApp = true; }, "a121", false},
        {"regional clinic", [](OutpatientOptions &o) { o.lpuKind = QStringLiteral("Областное ЛПУ"); }, "a011", true},
        {"skin clinic", [](OutpatientOptions &o) { o.lpuKind = QStringLiteral("КВД"); }, "a011", true},
        {"general practice offices of clinic 173",
         [](OutpatientOptions &o) {
             // This kind alone gives a011, as in the case above. The hospital code 173 together
             // with plav turns it back to a061.
             o.lpuKind = QStringLiteral("КВД");
             o.hospitalLpuCode = 173;
             o.plav = true;
         },
         "a061", true},
    };
    for (const Case &c : cases) {
        // Options are built anew for each case, so a box ticked by one does not carry over to the
        // next.
        OutpatientOptions o = clinic();
        c.tick(o);
        // The kind comes first because ServiceJoinSelection takes it as an argument.
        const QString kind = OutpatientKind(o);
        EXPECT_EQ(kind, QString::fromLatin1(c.kind)) << c.name;
        EXPECT_EQ(ServiceJoinSelection(o, kind), c.join) << c.name;
    }
}

TEST(OutpatientRules, HighCostRunOnlyForTheDialysisClinics)
{
    OutpatientOptions o = clinic();
    o.vmp = true;
    // The box is already ticked, so only the hospital code varies here.
    for (int code : {327, 173, 452, 432}) {
        o.hospitalLpuCode = code;
        EXPECT_TRUE(HighCostOutpatientRun(o)) << code;
    }
    // A listed code in currentLpuCode is not enough: the answer follows hospitalLpuCode.
    o.hospitalLpuCode = 0;
    o.currentLpuCode = 432;
    EXPECT_FALSE(HighCostOutpatientRun(o));
    o.hospitalLpuCode = 432;
    // And the code is not enough without the box.
    o.vmp = false;
    EXPECT_FALSE(HighCostOutpatientRun(o));
}

// The common start of the texts without the services join. It ends in "AND ", so a case adds its
// conditions directly.
const QString kHead = QStringLiteral("select * from VISITS where DATE_INPUT>=:P_DATESTART AND "
                                     "DATE_INPUT<=:P_DATEFINISH AND PAYMENT=:P_PAYMENT AND ");
// The clause for a named insurer accepts either of two codes; for insurer 12 these are 12 and 7.
const QString kOneOfInsurers = QStringLiteral(" AND ((COMP = :P_SMO1) or (COMP = :P_SMO2))");
// The other-territory clause asks for a code above both parameters, so the larger one decides:
// with 1 and 99 it leaves the codes from 100 up.
const QString kOtherTerritory = QStringLiteral(" AND (COMP > :P_SMO1 and COMP >:P_SMO2)");

// Texts are compared character by character, so the spacing counts too, such as the missing space
// in ")where" and the double spaces after some "AND". Changing the spacing in the rules means
// changing it here.
TEST(OutpatientRules, SelectionTextsWithTheInsurerClause)
{
    struct Case
    {
        const char *name;
        void (*tick)(OutpatientOptions &);
        // Passed to OutpatientSelectionText as a separate argument. The table sets it by hand,
        // where runOf() takes it from HighCostOutpatientRun.
        bool highCost;
        QString text;
    } cases[] = {
        {"joined",
         [](OutpatientOptions &) {}, false,
         QStringLiteral("select T1.*, T2.KOD from VISITS T1  left join SERVICES T2 on (T2.IDV = T1.IDV)where "
                        "T1.DATE_INPUT>=:P_DATESTART AND T1.DATE_INPUT<=:P_DATEFINISH AND T1.PAYMENT=:P_PAYMENT AND "
                        "(HOSPITAL_KOD between :P_NG and :P_VG) AND T1.PURPOSE in (2,3,4,5,6,8,10,11,12)")
             + kOneOfInsurers},
        {"offices of clinic 173",
         [](OutpatientOptions &o) {
             // For clinic 173 with plav the plain text gets one more condition, which keeps only
             // the doctors of profession 50.
             o.currentLpuCode = 173;
             o.plav = true;
         },
         false,
         kHead + "PURPOSE in (1,2,3,4,5,6,8,10,11,12,40)  AND  (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN "
                 "(select ID from doctors where KOD_PROFESSION=50)" + kOneOfInsurers},
        {"urgent care", [](OutpatientOptions &o) { o.extApp = true; }, false,
         kHead + "(HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors where KOD_PROFESSION "
                 "in (select KOD from profession where IS_PAYED_BY_OMS=0)) AND (PURPOSE=1) AND (WHERE_SERV_KOD<>6)"
             + kOneOfInsurers},
        {"dentistry beside urgent dentistry",
         [](OutpatientOptions &o) {
             // When urgent dentistry is shown as a box of its own, purpose 1 is left out here.
             // That registry selects exactly purpose 1, so the same visit does not fall into both;
             // dentistry alone keeps it.
             o.stom = true;
             o.stomVShown = true;
         },
         false,
         kHead + "PURPOSE in (2,3,4,5,6,8,10,11,12,40) AND (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN "
                 "(select ID from doctors where KOD_PROFESSION in (97,98))" + kOneOfInsurers},
        {"dentistry alone", [](OutpatientOptions &o) { o.stom = true; }, false,
         kHead + "PURPOSE in (1,2,3,4,5,6,8,10,11,12,40) AND (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN "
                 "(select ID from doctors where KOD_PROFESSION in (97,98))" + kOneOfInsurers},
        {"urgent dentistry", [](OutpatientOptions &o) { o.stomV = true; }, false,
         kHead + "PURPOSE in (1) AND (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors "
                 "where KOD_PROFESSION in (97,98))" + kOneOfInsurers},
        {"trauma", [](OutpatientOptions &o) { o.travma = true; }, false,
         kHead + "PURPOSE in (1,2,3,4,5,6,8,10,11,12,40) AND  (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN "
                 "(select ID from doctors where KOD_PROFESSION in (55))" + kOneOfInsurers},
        {"high cost, other territory",
         [](OutpatientOptions &o) {
             // The inog box changes the ending: the clause for two insurers gives way to the one
             // for other territories.
             o.vmp = true;
             o.inog = true;
         },
         false,
         kHead + "(HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors where KOD_PROFESSION "
                 "in (41,60,61,62,63,64,65,66,69,70,71,72,73,74,75,76,77,78,90,95,99,100,101,102,104,106,107,133,140,"
                 "143))" + kOtherTerritory},
        {"high cost with dialysis",
         [](OutpatientOptions &o) {
             // The joined text comes from the highCost argument, since the kind a031 does not ask
             // for the join. The list of professions also differs from the one in the case above.
             o.vmp = true;
             o.hospitalLpuCode = 432;
         },
         true,
         QStringLiteral("select T1.*, T2.KOD from VISITS T1  left join SERVICES T2 on (T2.IDV = T1.IDV)where "
                        "T1.DATE_INPUT>=:P_DATESTART AND T1.DATE_INPUT<=:P_DATEFINISH AND T1.PAYMENT=:P_PAYMENT AND "
                        "(HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors where "
                        "KOD_PROFESSION in (14,41,54,60,61,62,63,64,69,70,71,72,73,100,106,107,133,143))")
             + kOneOfInsurers},
        {"dispensary over the joined text", [](OutpatientOptions &o) { o.dn = true; }, false,
         kHead + "PURPOSE=33 AND  (HOSPITAL_KOD between :P_NG and :P_VG)" + kOneOfInsurers},
        {"insurer 98 over every box",
         [](OutpatientOptions &o) {
             // Insurer 98 overrides the ticked boxes: no purpose and no doctor condition is left,
             // only the dates, the payment, the clinic range and the insurer.
             o.insurer = QStringLiteral("98");
             o.dn = o.travma = true;
         },
         false, kHead + "(HOSPITAL_KOD between :P_NG and :P_VG)" + kOneOfInsurers},
    };
    for (const Case &c : cases) {
        OutpatientOptions o = clinic();
        c.tick(o);
        // The kind decides the join, but a later rule can still replace the joined text. The
        // dispensary kind a171 asks for the join, yet its expected text is the plain one with
        // PURPOSE=33.
        const QString kind = OutpatientKind(o);
        EXPECT_EQ(OutpatientSelectionText(o, ServiceJoinSelection(o, kind), c.highCost), c.text) << c.name;
    }
    // The first text, which every later rule replaces.
    EXPECT_EQ(OutpatientSelectionText(clinic(), false, false),
              kHead + "PURPOSE in (1,2,3,4,5,6,8,10,11,12,40)  AND  (HOSPITAL_KOD between :P_NG and :P_VG)"
                  + kOneOfInsurers);
}

// SelectionOfVisitColumns narrows "select *" to the columns that are read. The test takes one
// plain and one joined text straight from OutpatientSelectionText, so it follows any change in
// their wording.
TEST(OutpatientRules, SelectionOfTheVisitColumnsRead)
{
    const QStringList columns{QStringLiteral("IDV"), QStringLiteral("DOCTOR")};
    OutpatientOptions travma = clinic();
    travma.travma = true;
    OutpatientOptions highCost = clinic(327);
    highCost.vmp = true;
    const QString plain = OutpatientSelectionText(travma, false, false);
    // The third argument is what makes this text a joined one; the second, for the services join,
    // is false.
    const QString joined = OutpatientSelectionText(highCost, false, true);
    // Only the head changes: the conditions, with their own sub-selects, stay.
    EXPECT_EQ(SelectionOfVisitColumns(plain, columns),
              QStringLiteral("select IDV, DOCTOR") + plain.mid(QStringLiteral("select *").size()));
    // In the joined text each column gets the prefix T1, and T2.KOD stays at the end. Everything
    // after the head must be the same as before.
    EXPECT_EQ(SelectionOfVisitColumns(joined, columns),
              QStringLiteral("select T1.IDV, T1.DOCTOR, T2.KOD") + joined.mid(QStringLiteral("select T1.*, T2.KOD").size()));
    // Makes sure that the joined text has a sub-select at all; otherwise the comparison above
    // would not show that an inner "select" is left alone.
    EXPECT_TRUE(joined.contains(QStringLiteral("(select ID from doctors")));
    // With no columns named the text comes back as it was, since an empty list would leave a
    // select without columns.
    EXPECT_EQ(SelectionOfVisitColumns(plain, {}), plain);
    // A select over a table other than VISITS is returned unchanged, although it starts with the
    // same "select *".
    const QString other = QStringLiteral("select * from SERVICES where IDV = 1");
    EXPECT_EQ(SelectionOfVisitColumns(other, columns), other);
}

// Checks the values behind the parameters in the selection texts: payment for P_PAYMENT, smo1 and
// smo2 for the insurer clause, ng and vg for the range of HOSPITAL_KOD.
TEST(OutpatientRules, SelectionParameters)
{
    struct Case
    {
        const char *insurer, *clinic;
        // An empty clinic gives the range 0 to 999999999, which takes every clinic code in it,
        // while clinic 3 gives 3 to 3, so "between" matches that one alone. Payment is 1 except
        // for insurer 98, which has 5.
        int payment, smo1, smo2, ng, vg;
    } cases[] = {
        {"12", "", 1, 12, 7, 0, 999999999},
        {"", "", 1, 1, 99, 0, 999999999},
        {"98", "", 5, 98, 98, 0, 999999999},
        {"5", "3", 1, 5, 5, 3, 3},
    };
    for (const Case &c : cases) {
        OutpatientOptions o = clinic();
        o.insurer = QString::fromLatin1(c.insurer);
        o.clinicSubCode = QString::fromLatin1(c.clinic);
        const OutpatientSelectionParams p = OutpatientParams(o);
        EXPECT_EQ(p.payment, c.payment) << c.insurer;
        EXPECT_EQ(p.smo1, c.smo1) << c.insurer;
        EXPECT_EQ(p.smo2, c.smo2) << c.insurer;
        EXPECT_EQ(p.ng, c.ng) << c.insurer;
        EXPECT_EQ(p.vg, c.vg) << c.insurer;
    }
    OutpatientOptions o = clinic();
    // A clinic code that is not a whole number must throw, and not be cut down to 1 or read as 0,
    // which would select other visits without a word.
    o.clinicSubCode = QStringLiteral("1a");
    EXPECT_THROW(OutpatientParams(o), std::runtime_error);
}

TEST(OutpatientRules, CovidCodes)
{
    // These are full codes with one digit after the dot.
    for (const char *taken : {"U07.1", "U07.2", "U08.9", "U09.9", "Z20.8", "Z03.8", "Z22.8"})
        EXPECT_TRUE(CovidCodeTaken(QString::fromLatin1(taken))) << taken;
    // The match is neither by prefix nor by group alone: U07 without its last digit is skipped,
    // and so is U09.91 with one digit too many, although U09.9 is taken. An empty code is skipped
    // as well.
    for (const char *skipped : {"U07", "U08", "U10.0", "U09.91", "Z20.7", "J12.8", ""})
        EXPECT_FALSE(CovidCodeTaken(QString::fromLatin1(skipped))) << skipped;
}

// Services of the visits by key, as the database would give them.
struct FakeServices : VisitServiceLookup
{
    // Both maps are keyed by the visit's idv. The visits made by visit() have idv 1, which is why
    // the cases fill the entry 1.
    QHash<int, QString> directed, consultations;
    // Asks contains() first, so that a visit without a service gives no value at all and not an
    // empty text.
    std::optional<QString> DirectedService(int idv) override
    {
        return directed.contains(idv) ? std::optional<QString>(directed.value(idv)) : std::nullopt;
    }
    std::optional<QString> ConsultationService(int idv) override
    {
        return consultations.contains(idv) ? std::optional<QString>(consultations.value(idv)) : std::nullopt;
    }
};

// Derives the flags from the options with the functions tested above, so that the kind, the join
// and the high-cost flag agree with each other. The kind has to be set before the join, which
// needs it.
OutpatientRunFlags runOf(const OutpatientOptions &o)
{
    OutpatientRunFlags r;
    r.options = o;
    r.kind = OutpatientKind(o);
    r.serviceJoin = ServiceJoinSelection(o, r.kind);
    r.highCostRun = HighCostOutpatientRun(o);
    return r;
}

// A visit that passes the plain registry's filters as it stands. A case spoils one or two of its
// facts, so a refusal can be put down to them.
VisitFacts visit(int profession, int purpose = 3, int result = 1)
{
    VisitFacts v;
    v.idv = 1;
    v.profession = profession;
    v.purpose = purpose;
    v.result = result;
    // Both attachments equal the current clinic of clinic(). A case about another clinic has to
    // change patientClinic, and patientGynClinic too if that one could let the visit in.
    v.patientClinic = 172;
    v.patientGynClinic = 172;
    return v;
}

// Each case starts from an accepted visit in the plain registry, changes the options and the
// facts, and expects a verdict from TakeVisit together with the service code it leaves in
// candidate.
TEST(OutpatientRules, FiltersOfTheSelectedRows)
{
    struct Case
    {
        const char *name;
        void (*options)(OutpatientOptions &);
        void (*facts)(VisitFacts &, FakeServices &);
        bool taken;
        // The expected service code. An empty text means that no code is expected for a taken
        // visit, and that the code is not checked for a refused one.
        const char *candidate;
    } cases[] = {
        {"own patient of a therapist", [](OutpatientOptions &) {}, [](VisitFacts &, FakeServices &) {}, true, ""},
        {"a consultation service becomes the candidate", [](OutpatientOptions &) {},
         [](VisitFacts &, FakeServices &s) { s.consultations[1] = "B01.047.001"; }, true, "B01.047.001"},
        {"a directed service in the plain registry", [](OutpatientOptions &) {},
         [](VisitFacts &, FakeServices &s) { s.directed[1] = "A05.10.006"; }, false, ""},
        {"a directed service of another territory's patient",
         [](OutpatientOptions &o) { o.inog = true; },
         [](VisitFacts &, FakeServices &s) { s.directed[1] = "A05.10.006"; }, true, "A05.10.006"},
        {"another territory: the district doctor's code",
         [](OutpatientOptions &o) { o.inog = true; }, [](VisitFacts &v, FakeServices &) { v.profession = 52; }, true,
         "B01.001.001 Д"},
        {"another territory: purpose 33 is not settled",
         [](OutpatientOptions &o) { o.inog = true; }, [](VisitFacts &v, FakeServices &) { v.purpose = 33; }, false,
         ""},
        {"profession 66 is a manipulation", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) { v.profession = 66; }, false, "A06.20.004"},
        {"plain registry: urgent help of a specialist", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) { v.extrHelp = 1; }, false, ""},
        {"plain registry: urgent help of a district doctor", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) {
             v.profession = 39;
             v.purpose = 1;
         },
         true, ""},
        {"trauma doctor in the other-territory registry", [](OutpatientOptions &o) { o.inog = true; },
         [](VisitFacts &v, FakeServices &) { v.profession = 55; }, false, ""},
        {"urgent care skips the dentist", [](OutpatientOptions &o) { o.extApp = true; },
         [](VisitFacts &v, FakeServices &) { v.profession = 97; }, false, ""},
        {"high-cost professions only in the high-cost registry", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) { v.profession = 71; }, false, ""},
        {"high-cost profession, high-cost registry", [](OutpatientOptions &o) { o.vmp = true; },
         [](VisitFacts &v, FakeServices &) { v.profession = 71; }, true, ""},
        {"a patient of another clinic", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) { v.patientClinic = 5; }, false, ""},
        {"district doctor: attached by the gynaecological clinic", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) {
             // The patient's clinic no longer matches, but patientGynClinic is still 172, and for
             // profession 39 that is enough. In the case above, profession 10 with the same
             // attachments is refused.
             v.profession = 39;
             v.patientClinic = 5;
         },
         true, ""},
        {"clinic 34 takes the patients of 270",
         [](OutpatientOptions &o) { o.currentLpuCode = 34; },
         [](VisitFacts &v, FakeServices &) {
             // The second attachment is cleared so that only the clinic 270 can let this visit in.
             v.patientClinic = 270;
             v.patientGynClinic = 0;
         },
         true, ""},
        {"a skin clinic takes every patient", [](OutpatientOptions &o) { o.lpuKind = "КВД"; },
         [](VisitFacts &v, FakeServices &) { v.patientClinic = 5; }, true, ""},
        {"no result in a joined selection", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) { v.result = 0; }, false, ""},
        {"no result, dentist", [](OutpatientOptions &o) { o.stom = true; },
         [](VisitFacts &v, FakeServices &) {
             // The same missing result refuses a visit in a joined selection. Dentistry has the
             // kind a071, which is not joined, so the visit is taken.
             v.result = 0;
             v.profession = 97;
         },
         true, ""},
        {"a joined manipulation", [](OutpatientOptions &) {},
         [](VisitFacts &v, FakeServices &) { v.joinedService = "A11.12.003"; }, false, ""},
        {"a joined manipulation in the dispensary registry", [](OutpatientOptions &o) { o.dn = true; },
         [](VisitFacts &v, FakeServices &) { v.joinedService = "A11.12.003"; }, true, ""},
        {"insurer 98 takes everything",
         [](OutpatientOptions &o) { o.insurer = "98"; },
         [](VisitFacts &v, FakeServices &s) {
             // Another clinic, no result and a directed service: each of them refuses a visit in
             // the plain registry. Here the visit passes, and the directed service does not become
             // the candidate.
             v.patientClinic = 5;
             v.result = 0;
             s.directed[1] = "A05";
         },
         true, ""},
    };
    for (const Case &c : cases) {
        OutpatientOptions o = clinic();
        c.options(o);
        // Profession 10 is the therapist of the first case; the cases about other doctors replace
        // it.
        VisitFacts v = visit(10);
        FakeServices services;
        c.facts(v, services);
        // Filled beforehand to show that TakeVisit clears or replaces the code left from the row
        // before: a taken visit without a service must end with an empty candidate.
        QString candidate = QStringLiteral("stale");
        EXPECT_EQ(TakeVisit(runOf(o), v, services, candidate), c.taken) << c.name;
        // A refused visit is checked only when the case names a code, as for profession 66, which
        // is refused but still sets A06.20.004.
        if (c.taken || *c.candidate) {
            // Read as UTF-8 because one expected code, "B01.001.001 Д", ends in a Cyrillic letter.
            EXPECT_EQ(candidate, QString::fromUtf8(c.candidate)) << c.name;
        }
    }
}

} // namespace
