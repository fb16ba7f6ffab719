/*
 * Defines the reproductive-health card as a table of examinations plus a few hooks over the shared
 * frame. The constructor has the frame build the window from the table, and each activation then
 * shows the panel for the patient's sex. The same test of sex picks the doctor's date, UROL or
 * GIN, that is filled in when a card is made or re-attached. Saving relies on the frame's common
 * checks alone.
 */
#include "dispensary/TfmDDrz.h"

#include "dispensary/DDCardPrint.h"

namespace {

// Every row belongs to the women's or the men's panel, so hiding a panel hides its examinations.
// The repeated infection smear has its own INF_MAZ2 columns, since a column can have one
// registered editor.
const QList<TfmDDExam::Exam> kExams = {
    {"Гинеколог (B01.001.001)", "GIN", nullptr, nullptr, "YGIN", 1, 1},
    {"Микро иссл мазка (A12.20.001)", "MIC_MAZ", "MIC_MAZK", "MIC_MAZL", "YMIC_MAZ", 1, 1},
    {"Цитологическое. иссл мазка (A08.20.013.003)", "CIT_MAZ", "CIT_MAZK", "CIT_MAZL", "YCIT_MAZ", 1, 1},
    {"Иссл мазков на возбудителей инфекций (A26.20.020.001)", "INF_MAZ", "INF_MAZK", "INF_MAZL", "YINF_MAZ", 1, 1},
    {"Иссл мазков на возбудителей инфекций (A26.20.020.001)", "INF_MAZ2", "INF_MAZ2K", "INF_MAZ2L", "YINF_MAZ2", 2,
     1},
    {"УЗИ малого таза (A04.30.010)", "UZITAZ", "UZITAZK", "UZITAZL", "YUZITAZ", 2, 1},
    {"УЗИ молочных желез (A04.20.002)", "UZIMOL", "UZIMOLK", "UZIMOLL", "YUZIMOL", 2, 1},
    {"Повторный осмотр гинекологом (B01.001.001)", "GIN2", nullptr, nullptr, "YGIN2", 2, 1},
    {"Уролог (B01.053.001)", "UROL", nullptr, nullptr, "YUROL", 1, 2},
    {"Спермограмма (A09.21.001)", "SPERM", "SPERMK", "SPERML", "YSPERM", 2, 2},
    {"Иссл микрофлоры (A26.21.007.001)", "MIKINF", "MIKINFK", "MIKINFL", "YMIKINF", 2, 2},
    {"УЗИ предстательной железы (A04.21.001.001)", "UZIPRED", "UZIPREDK", "UZIPREDL", "YUZIPRED", 2, 2},
    {"Повторный осмотр уролога (B01.053.001)", "UROL2", nullptr, nullptr, "YUROL2", 2, 2},
};

} // namespace

TfmDDrz::TfmDDrz(TDatamod &dm, DispCardRoutines &routines, QWidget *parent)
    : TfmDDExam(dm, routines, 9, parent)
{
    setObjectName(QStringLiteral("fmDDrz"));
    setWindowTitle(QStringLiteral("Диспансеризация репродуктивного здоровья"));
    // Comes before EndDateFollows(), which works on the date boxes made here.
    Build(kExams, false);
    // The doctors' dates later than the end date move the end date.
    EndDateFollows({QStringLiteral("GIN"), QStringLiteral("GIN2"), QStringLiteral("UROL"), QStringLiteral("UROL2")});
}

void TfmDDrz::Activating()
{
    const bool man = IsMan();
    pnMann->setVisible(man);
    pnWoman->setVisible(!man);
}

// The date of the first-stage doctor's examination, which goes with the card's dates.
QString TfmDDrz::ClosingDate() const
{
    return IsMan() ? QStringLiteral("UROL") : QStringLiteral("GIN");
}

QStringList TfmDDrz::UnmarkedControls() const
{
    return {QStringLiteral("YEAR_D"), QStringLiteral("YUZIPRED")};
}

// Lists the deviation flags of both panels whatever the patient's sex. A flag added to kExams
// belongs here too.
QStringList TfmDDrz::ZeroOnNewCard() const
{
    return {QStringLiteral("MBR"),      QStringLiteral("DU1"),      QStringLiteral("DU2"),    QStringLiteral("YGIN"),   QStringLiteral("YMIC_MAZ"),
            QStringLiteral("YCIT_MAZ"), QStringLiteral("YINF_MAZ"), QStringLiteral("YINF_MAZ2"),
            QStringLiteral("YUZITAZ"),  QStringLiteral("YUZIMOL"), QStringLiteral("YGIN2"),  QStringLiteral("YSPERM"),
            QStringLiteral("YMIKINF"),  QStringLiteral("YUZIPRED"), QStringLiteral("YUROL2"), QStringLiteral("YUROL")};
}

void TfmDDrz::NewCardDates(const QDate &visitDate)
{
    // An invalid visit date becomes an empty value, so both fields are cleared.
    const QVariant day = visitDate.isValid() ? QVariant(visitDate) : QVariant();
    SetField(QStringLiteral("DAT_B_DD"), day);
    SetField(ClosingDate(), day);
}

void TfmDDrz::ReattachDates(int stage)
{
    // Any other stage, such as 3, leaves the doctor's date as it was.
    if (stage == 1 || stage == 2)
        SetField(ClosingDate(), FieldValue(QStringLiteral("DAT_E_DD")));
}

int TfmDDrz::PrintKind() const
{
    return int(ddprint::CardPrintKind::Reproductive);
}

bool TfmDDrz::SaveChecks()
{
    // No examination date is required and stage-2 dates stay at any stage.
    return CommonChecks(true);
}
