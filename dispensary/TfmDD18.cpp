/*
 * Fills the TfmDDExam frame with the in-depth card's own examination table, starting values and
 * save rules. The constructor hands the table to Build, which makes the editors, and the base
 * class then drives the card. While adding a card it asks for the zeroed columns and the starting
 * dates, on re-attachment to another visit it asks for the therapist's date, and before writing it
 * runs SaveChecks. The checks read the card's dataset fields, not the editors, and end in the
 * base's CommonChecks.
 */
#include "dispensary/TfmDD18.h"

#include "dispensary/DDCardPrint.h"

namespace {

// The sixth value is the group: Build starts a new heading whenever it changes, so rows of one
// group must stay together. The last value, the panel, is 0 in every row, which gives one common
// grid. Null columns, as in the therapist's row, leave the cell empty.
const QList<TfmDDExam::Exam> kExams = {
    {"Терапевт (B04.047.004)", "TERAP", nullptr, nullptr, "YTERAP", 0, 0},
    {"Сатурация (A12.09.005)", "SATURA", "SATURAK", "SATURAL", "YSATURA", 1, 0},
    {"Спирометрия (A12.09.001)", "SPIRO", "SPIROK", "SPIROL", "YSPIRO", 1, 0},
    {"Клинический АК (B03.016.003)", "KAK", "KAKK", "KAKL", "YKAK", 1, 0},
    {"Биохический АК (B03.016.004)", "BAK", "BAKK", "BAKL", "YBAK", 1, 0},
    {"Тест 6 минут (А23.30.023)", "TEST6M", "TEST6MK", "TEST6ML", "YTEST6M", 1, 0},
    {"Д-димер (А09.05.051.001)", "DIMER", "DIMERK", "DIMERL", "YDIMER", 1, 0},
    {"Рентген (A06.09.007.001)", "RENTGEN", "RENTGENK", "RENTGENL", "YRENTGEN", 1, 0},
    {"Эхокардиография (A04.10.002)", "EHOKARD", "EHOKARDK", "EHOKARDL", "YEHOKARD", 2, 0},
    {"КТ легких (А06.09.005)", "KT", "KTK", "KTL", "YKT", 2, 0},
    {"Дуплекс скан вен (А04.12.006.002)", "DUPLEX", "DUPLEXK", "DUPLEXL", "YDUPLEX", 2, 0},
};

} // namespace

TfmDD18::TfmDD18(TDatamod &dm, DispCardRoutines &routines, QWidget *parent)
    : TfmDDExam(dm, routines, 8, parent)
{
    setObjectName(QStringLiteral("fmDD18"));
    setWindowTitle(QStringLiteral("Карта учета углубленной диспансеризации"));
    // Build has to run before EndDateFollows, which looks up the TERAP editor made here. Passing
    // true adds the SATURAV and ZAP1 editors.
    Build(kExams, true);
    // The therapist's date later than the end date moves the end date.
    EndDateFollows({QStringLiteral("TERAP")});
}

QStringList TfmDD18::UnmarkedControls() const
{
    // ShowPages hides the editors of these columns when the visit purpose equals AgePurpose, here
    // 7. The columns are still written: a new card gets its YEAR_D all the same.
    return {QStringLiteral("YEAR_D"), QStringLiteral("EHOKARDK"), QStringLiteral("EHOKARD"), QStringLiteral("YEHOKARD")};
}

QStringList TfmDD18::ZeroOnNewCard() const
{
    // Written right after the card is appended, before MBR may become 1 for the place of service
    // and before TakeDiagnoses may set DU1 and DU2 to 1.
    return {QStringLiteral("MBR"),    QStringLiteral("DU1"),    QStringLiteral("DU2"),     QStringLiteral("YSATURA"), QStringLiteral("YSPIRO"),
            QStringLiteral("YTERAP"), QStringLiteral("YKAK"),    QStringLiteral("YBAK"),    QStringLiteral("YTEST6M"),
            QStringLiteral("YDIMER"), QStringLiteral("YRENTGEN"), QStringLiteral("YEHOKARD"), QStringLiteral("YKT"),
            QStringLiteral("YDUPLEX")};
}

void TfmDD18::NewCardDates(const QDate &visitDate)
{
    // The base has already put the same day into DAT_E_DD, so a new card starts and ends on the
    // visit date. An invalid visit date is stored as null.
    const QVariant day = visitDate.isValid() ? QVariant(visitDate) : QVariant();
    SetField(QStringLiteral("DAT_B_DD"), day);
    SetField(QStringLiteral("TERAP"), day);
}

void TfmDD18::ReattachDates(int stage)
{
    // Save sets DAT_E_DD to the new visit's date before calling this, so the therapist's date
    // follows it. At stage 3 the therapist's date is kept.
    if (stage == 1 || stage == 2)
        SetField(QStringLiteral("TERAP"), FieldValue(QStringLiteral("DAT_E_DD")));
}

int TfmDD18::PrintKind() const
{
    return int(ddprint::CardPrintKind::InDepth);
}

bool TfmDD18::SaveChecks()
{
    // Refuse returns nothing, so each refusal pairs it with false through the comma operator and
    // stops at the first failure.
    const auto c = [this](const char *column) { return Control(QString::fromLatin1(column)); };
    const auto missing = [this](const char *column) { return !FieldDate(QString::fromLatin1(column)).isValid(); };
    if (missing("TERAP"))
        return Refuse(QStringLiteral("Не задана дата посещения терапевта!"), c("TERAP"), tsExam), false;
    if (missing("SATURA"))
        return Refuse(QStringLiteral("Не задана дата сатурации!"), c("SATURA"), tsExam), false;
    if (missing("SPIRO"))
        return Refuse(QStringLiteral("Не задана дата спирометрии!"), c("SPIRO"), tsExam), false;
    if (missing("KAK"))
        return Refuse(QStringLiteral("Не задана дата КАК!"), c("KAK"), tsExam), false;
    // The first letter is Latin, as the message has always been.
    if (missing("BAK"))
        return Refuse(QStringLiteral("Не задана дата BАК!"), c("BAK"), tsExam), false;
    // Stage-2 examinations belong to a card completed at stage 2; one
    // attempt clears the first found.
    if (FieldValue(QStringLiteral("DD_STAGE")).toInt() != 3) {
        // With DD_STAGE 1 and both KT and DUPLEX filled, the first save clears KT, the second
        // clears DUPLEX, and the third gets past this block.
        const std::pair<const char *, const char *> second[] = {
            {"EHOKARD", "Эхокардиогарфия выполняется на 2 этапе!"},
            {"KT", "KT выполняется на 2 этапе!"},
            {"DUPLEX", "Дуплекс выполняется на 2 этапе!"}};
        for (const auto &[column, text] : second)
            if (!missing(column)) {
                SetField(QString::fromLatin1(column), QVariant());
                return Refuse(QString::fromUtf8(text), c(column), tsExam), false;
            }
    }
    if (FieldValue(QStringLiteral("DD_STAGE")).toInt() == 3
        && FieldValue(QStringLiteral("RPERIOD")).toString().trimmed().isEmpty())
        return Refuse(QStringLiteral("Не задан расчетный период 2 этапа!"), c("RPERIOD"), tsExam), false;
    const QDate ter = FieldDate(QStringLiteral("TERAP")), end = FieldDate(QStringLiteral("DAT_E_DD"));
    // Without both dates the comparison below means nothing, so CommonChecks(true) names the
    // missing one and refuses.
    if (!FieldDate(QStringLiteral("DAT_B_DD")).isValid() || !end.isValid())
        return CommonChecks(true);
    // TERAP is known to be filled by now. A visit on the end date itself passes.
    if (ter > end)
        return Refuse(QStringLiteral("Дата посещения терапевта позже даты окончания!"), c("TERAP"), tsExam), false;
    return CommonChecks(false);
}
