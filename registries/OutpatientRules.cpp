/*
 * Turns the options of an outpatient run into a file kind, a selection text with its parameters,
 * and a row-by-row decision on which visits become records. The functions keep no state between
 * calls: the kind feeds ServiceJoinSelection, its answer and that of HighCostOutpatientRun steer
 * OutpatientSelectionText, and the same flags reach TakeVisit inside OutpatientRunFlags. In the
 * kind and in the text the last matching rule wins, so the order of the tests is part of the
 * behaviour. Insurer "98" goes its own way: it has its own text and payment kind, and TakeVisit
 * accepts its rows without a look-up.
 */
#include "registries/OutpatientRules.h"

#include <stdexcept>

namespace registries {

namespace {

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

// Either code is enough here, while HighCostOutpatientRun looks at hospitalLpuCode alone.
bool clinic173(const OutpatientOptions &o) { return o.hospitalLpuCode == 173 || o.currentLpuCode == 173; }

// The professions whose visits only the high-cost registry takes.
bool highCostProfession(int p)
{
    // The vmp text in OutpatientSelectionText spells out these same codes plus 133, so a change to
    // one list has to be weighed against the other.
    return oneOf(p, {41, 90, 95, 104, 106, 107, 140, 143}) || (p >= 60 && p <= 66) || (p >= 69 && p <= 78)
           || (p >= 99 && p <= 102);
}

// General practitioners, paediatricians and district doctors.
bool districtDoctor(int p) { return oneOf(p, {39, 52, 127}); }
bool dentist(int p) { return p == 97 || p == 98; }

// An empty text fails the conversion just as "12a" or a number too large for int does, so the
// callers test for empty first and keep the default parameters in that case.
int integerOf(const QString &text, const char *what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("«%1» не является целым числом (%2)")
                                     .arg(text, QString::fromUtf8(what))
                                     .toStdString());
    return value;
}

} // namespace

QString OutpatientKind(const OutpatientOptions &o)
{
    // The tests run from the weakest rule to the strongest. With inog and travma both set, for
    // example, the kind becomes a012 and then a042.
    QString kind = QStringLiteral("a061");
    if (o.lpuKind == QStringLiteral("Областное ЛПУ") || o.lpuKind == QStringLiteral("КВД"))
        kind = QStringLiteral("a011");
    if (clinic173(o) && o.plav)
        kind = QStringLiteral("a061");
    if (o.extApp)
        kind = QStringLiteral("a121");
    if (o.inog)
        kind = o.vmp ? QStringLiteral("a022") : QStringLiteral("a012");
    // vmp together with inog already became a022 above; without the second condition this rule
    // would overwrite it.
    if (o.vmp && !o.inog)
        kind = QStringLiteral("a031");
    if (o.stom)
        kind = QStringLiteral("a071");
    if (o.stomV)
        kind = QStringLiteral("a161");
    if (o.travma)
        kind = o.inog ? QStringLiteral("a042") : QStringLiteral("a051");
    if (o.dn)
        kind = o.inog ? QStringLiteral("a172") : QStringLiteral("a171");
    return kind;
}

bool HighCostOutpatientRun(const OutpatientOptions &o)
{
    return o.vmp && oneOf(o.hospitalLpuCode, {327, 173, 452, 432});
}

bool ServiceJoinSelection(const OutpatientOptions &o, const QString &kind)
{
    // This returns before stom and the kind are looked at, so an inog run without vmp and travma
    // joins even with stom set. The answer only offers the joined text as a start: kind a171
    // qualifies below, yet the dn rule of OutpatientSelectionText replaces that text afterwards.
    if (o.inog && !o.vmp && !o.travma)
        return true;
    return !o.stom
           && (kind == QLatin1String("a011") || kind == QLatin1String("a061") || kind == QLatin1String("a171")
               || kind == QLatin1String("a172"));
}

bool PlainOutpatientRegistry(const OutpatientOptions &o)
{
    // dn, plav, covid and the insurer do not count, so a dn run is still plain and meets the
    // attachment test of TakeVisit.
    return !o.extApp && !o.stom && !o.stomV && !o.inog && !o.travma && !o.vmp;
}

bool OtherPaymentInsurer(const OutpatientOptions &o) { return o.insurer == QLatin1String("98"); }

// Picks one complete select and then appends the insurer clause to its end. Each text therefore
// has to end inside its where condition, use the parameters P_DATESTART, P_DATEFINISH, P_PAYMENT,
// P_NG and P_VG, and begin in one of the two ways SelectionOfVisitColumns recognises.
QString OutpatientSelectionText(const OutpatientOptions &o, bool serviceJoin, bool highCostRun)
{
    // Each later rule that applies replaces the text of the earlier one.
    QString text = QStringLiteral(
        "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND PAYMENT=:P_PAYMENT "
        "AND PURPOSE in (1,2,3,4,5,6,8,10,11,12,40)  AND  (HOSPITAL_KOD between :P_NG and :P_VG)");
    // A visit with three services comes back as three rows; the left join keeps a visit without
    // services as one row with a null KOD.
    if (serviceJoin)
        text = QStringLiteral(
            "select T1.*, T2.KOD from VISITS T1  left join SERVICES T2 on (T2.IDV = T1.IDV)where "
            "T1.DATE_INPUT>=:P_DATESTART AND T1.DATE_INPUT<=:P_DATEFINISH AND T1.PAYMENT=:P_PAYMENT AND "
            "(HOSPITAL_KOD between :P_NG and :P_VG) AND T1.PURPOSE in (2,3,4,5,6,8,10,11,12)");
    if (clinic173(o) && o.plav)
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND PURPOSE in (1,2,3,4,5,6,8,10,11,12,40)  AND  (HOSPITAL_KOD between :P_NG and "
            ":P_VG) AND DOCTOR IN (select ID from doctors where KOD_PROFESSION=50)");
    if (o.extApp)
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors "
            "where KOD_PROFESSION in (select KOD from profession where IS_PAYED_BY_OMS=0)) AND (PURPOSE=1) AND "
            "(WHERE_SERV_KOD<>6)");
    // Where stomV is offered, its own run takes purpose 1 for professions 97 and 98, so that
    // purpose is left out here. Elsewhere this text has to cover it.
    if (o.stom)
        text = o.stomVShown
                   ? QStringLiteral("select * from VISITS where DATE_INPUT>=:P_DATESTART AND "
                                    "DATE_INPUT<=:P_DATEFINISH AND PAYMENT=:P_PAYMENT AND PURPOSE in "
                                    "(2,3,4,5,6,8,10,11,12,40) AND (HOSPITAL_KOD between :P_NG and :P_VG) AND "
                                    "DOCTOR IN (select ID from doctors where KOD_PROFESSION in (97,98))")
                   : QStringLiteral("select * from VISITS where DATE_INPUT>=:P_DATESTART AND "
                                    "DATE_INPUT<=:P_DATEFINISH AND PAYMENT=:P_PAYMENT AND PURPOSE in "
                                    "(1,2,3,4,5,6,8,10,11,12,40) AND (HOSPITAL_KOD between :P_NG and :P_VG) AND "
                                    "DOCTOR IN (select ID from doctors where KOD_PROFESSION in (97,98))");
    if (o.stomV)
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND PURPOSE in (1) AND (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN "
            "(select ID from doctors where KOD_PROFESSION in (97,98))");
    if (o.travma)
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND PURPOSE in (1,2,3,4,5,6,8,10,11,12,40) AND  (HOSPITAL_KOD between :P_NG and "
            ":P_VG) AND DOCTOR IN (select ID from doctors where KOD_PROFESSION in (55))");
    if (o.vmp)
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND (HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors "
            "where KOD_PROFESSION in "
            "(41,60,61,62,63,64,65,66,69,70,71,72,73,74,75,76,77,78,90,95,99,100,101,102,104,106,107,133,140,143))");
    // HighCostOutpatientRun requires vmp, so this rule must stand after the vmp rule, or the
    // joined text would be overwritten.
    if (highCostRun)
        text = QStringLiteral(
            "select T1.*, T2.KOD from VISITS T1  left join SERVICES T2 on (T2.IDV = T1.IDV)where "
            "T1.DATE_INPUT>=:P_DATESTART AND T1.DATE_INPUT<=:P_DATEFINISH AND T1.PAYMENT=:P_PAYMENT AND "
            "(HOSPITAL_KOD between :P_NG and :P_VG) AND DOCTOR IN (select ID from doctors where KOD_PROFESSION in "
            "(14,41,54,60,61,62,63,64,69,70,71,72,73,100,106,107,133,143))");
    if (o.dn)
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND PURPOSE=33 AND  (HOSPITAL_KOD between :P_NG and :P_VG)");
    if (OtherPaymentInsurer(o))
        text = QStringLiteral(
            "select * from VISITS where DATE_INPUT>=:P_DATESTART AND DATE_INPUT<=:P_DATEFINISH AND "
            "PAYMENT=:P_PAYMENT AND (HOSPITAL_KOD between :P_NG and :P_VG)");
    // With no insurer given the parameters are 1 and 99, so an inog run takes COMP above 99 and
    // other runs take COMP 1 or 99.
    text += o.inog ? QStringLiteral(" AND (COMP > :P_SMO1 and COMP >:P_SMO2)")
                   : QStringLiteral(" AND ((COMP = :P_SMO1) or (COMP = :P_SMO2))");
    return text;
}

QString SelectionOfVisitColumns(const QString &text, const QStringList &columns)
{
    static const QLatin1String all("select * from VISITS ");
    static const QLatin1String joined("select T1.*, T2.KOD from VISITS T1 ");
    if (columns.isEmpty())
        return text;
    // "select *" is 8 characters long, so the rest begins at " from VISITS". Columns IDV and
    // DOCTOR give "select IDV, DOCTOR from VISITS ...".
    if (text.startsWith(all))
        return QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + text.mid(8);
    // "select T1.*, T2.KOD" is 19 characters long. The separator carries the T1 prefix for the
    // second and later columns, the opening text for the first: "select T1.IDV, T1.DOCTOR, T2.KOD
    // from ...".
    if (text.startsWith(joined))
        return QStringLiteral("select T1.") + columns.join(QStringLiteral(", T1.")) + QStringLiteral(", T2.KOD")
               + text.mid(19);
    return text;
}

OutpatientSelectionParams OutpatientParams(const OutpatientOptions &o)
{
    OutpatientSelectionParams p;
    p.payment = OtherPaymentInsurer(o) ? 5 : 1;
    // Insurer "15" sets both parameters to 15, which narrows the "or" clause to one insurer; "12"
    // gives 12 and 7.
    if (!o.insurer.isEmpty()) {
        p.smo1 = integerOf(o.insurer, "код СМО");
        // Insurer 12 also settles the visits of insurer 7.
        p.smo2 = o.insurer == QLatin1String("12") ? 7 : p.smo1;
    }
    // Equal bounds make the "between" clause match a single clinic code; without a code the
    // default bounds 0 and 999999999 stay.
    if (!o.clinicSubCode.isEmpty())
        p.ng = p.vg = integerOf(o.clinicSubCode, "код ЛПУ");
    return p;
}

bool CovidCodeTaken(const QString &code)
{
    if (code == QLatin1String("Z03.8") || code == QLatin1String("Z20.8") || code == QLatin1String("Z22.8"))
        return true;
    // Text order puts "U07.1" between "U07" and "U08", so it is taken, while the bare "U07" and
    // "U08" are not. The comparison is case-sensitive and needs an upper-case code.
    if (code > QLatin1String("U07") && code < QLatin1String("U08"))
        return true;
    return code > QLatin1String("U08") && code <= QLatin1String("U09.9");
}

// Finds the candidate code and applies the filters in one pass. A row can be refused after
// `candidate` was filled, so the value counts only when the result is true. A later source
// replaces an earlier one: the directed service or the code fixed for the profession, then the
// code for profession 66, then the consultation service.
bool TakeVisit(const OutpatientRunFlags &run, const VisitFacts &visit, VisitServiceLookup &services,
               QString &candidate)
{
    candidate.clear();
    const OutpatientOptions &o = run.options;
    if (OtherPaymentInsurer(o))
        return true;
    const int p = visit.profession;
    const bool plain = PlainOutpatientRegistry(o);

    // Services sent elsewhere: only other-territory registries settle them.
    if (const std::optional<QString> directed = services.DirectedService(visit.idv)) {
        // Even in an inog run a directed service passes only with the service join, at hospital
        // 26, or for a district doctor or dentist.
        if (!(o.inog && (run.serviceJoin || o.hospitalLpuCode == 26 || districtDoctor(p) || dentist(p))))
            return false;
        candidate = *directed;
    } else if (o.inog) {
        switch (p) {
        case 39: candidate = QStringLiteral("B01.001.001"); break;
        case 52: candidate = QStringLiteral("B01.001.001 Д"); break;
        case 127: candidate = QStringLiteral("B01.044.002.001"); break;
        case 97: candidate = QStringLiteral("B01.065.007"); break;
        case 98: candidate = QStringLiteral("B01.067.001"); break;
        default: break;
        }
    }
    if (o.inog && !oneOf(visit.purpose, {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 40}))
        return false;
    // Profession 66 is refused further down unless vmp is set, so this code leaves the function
    // only in vmp runs.
    if (p == 66)
        candidate = QStringLiteral("A06.20.004");
    if (const std::optional<QString> consultation = services.ConsultationService(visit.idv))
        candidate = *consultation;
    if (plain && (visit.extrHelp == 1 || visit.purpose == 1) && !districtDoctor(p))
        return false;
    if (p == 55 && run.kind == QLatin1String("a012"))
        return false;
    if (o.extApp && (districtDoctor(p) || dentist(p) || p == 55))
        return false;
    if (!o.vmp && highCostProfession(p))
        return false;
    // Attachment: the plain registry settles only the clinic's own patients.
    if (plain && run.kind != QLatin1String("a011")) {
        // A district doctor's visit is matched by patientGynClinic, other visits by patientClinic.
        // Dentists fit neither line, so in a plain run their visits pass only through the pair 34
        // and 270.
        const bool attached = (districtDoctor(p) && visit.patientGynClinic == o.currentLpuCode)
                              || (!districtDoctor(p) && !dentist(p) && visit.patientClinic == o.currentLpuCode)
                              || (o.currentLpuCode == 34 && visit.patientClinic == 270);
        if (!attached)
            return false;
    }
    // A zero result matters only for the professions and runs listed here; dentists are exempt
    // from it.
    if (visit.result == 0 && !dentist(p)
        && (districtDoctor(p) || p == 6 || (p == 18 && o.hospitalLpuCode == 26) || run.highCostRun
            || run.serviceJoin))
        return false;
    // Manipulations are settled with the visit they belong to.
    if (run.kind != QLatin1String("a171") && run.kind != QLatin1String("a172") && (run.highCostRun || run.serviceJoin)
        && visit.joinedService.startsWith(QLatin1Char('A')))
        return false;
    // What remains is a record, with or without a candidate code.
    return true;
}

} // namespace registries
