/*
 * Fills a report workbook with a dispanserisation card, the patient's data and the clinic's names.
 * PrintCard hands FillCardPrint to the linked report printer as a callback, which receives the
 * workbook to fill. FillCardPrint clears the block first, writes the heading rows common to the
 * three kinds, and then the rows of the given kind, mostly from tables that pair a row with card
 * columns or fixed labels. A missing column gives empty text and does not stop the print, so a
 * misspelt column name shows up only as a blank cell.
 */
#include "dispensary/DDCardPrint.h"

#include "core/Registry.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "reports/api/ReportLinks.h"

namespace ddprint {

using platform::db::ClientDataSet;
using platform::sheet::Workbook;

namespace {

// The column's text as the dataset shows it; empty for a missing column or
// a closed dataset.
QString text(const ClientDataSet *ds, const char *column)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const platform::db::Field *f = ds->FindField(QString::fromLatin1(column));
    return f ? f->DisplayText() : QString();
}

// Gives an invalid QDate for a closed or empty dataset, a missing column or NULL; callers test
// isValid before calculating with it.
QDate date(const ClientDataSet *ds, const char *column)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const platform::db::Field *f = ds->FindField(QString::fromLatin1(column));
    return f && !f->Value().isNull() ? f->Value().toDate() : QDate();
}

// The same reading for the patient row; the PatientValue tests false when the column is not found,
// and the cell stays blank.
QString text(const ShownPatientRow &p, const char *column)
{
    if (!p.Has())
        return {};
    const PatientValue f = p.FindField(QString::fromLatin1(column));
    return f ? f.AsString() : QString();
}

QDate date(const ShownPatientRow &p, const char *column)
{
    if (!p.Has())
        return {};
    const PatientValue f = p.FindField(QString::fromLatin1(column));
    return f && !f.Value().isNull() ? f.Value().toDate() : QDate();
}

// One cell of the map: a card column, a patient column or a fixed text.
struct Cell
{
    enum Source { Card, Patient, Literal } source;
    // A column name or a UTF-8 label, depending on source; nullptr means that the cell is not
    // written at all.
    const char *value;
};

// Cells left out of an initialiser are zero-filled, so their value is nullptr and they behave like
// N().
struct MapRow
{
    int row;
    Cell cells[7];  // columns 2 to 8; the cells not given stay unwritten
};

constexpr Cell C(const char *column) { return {Cell::Card, column}; }
constexpr Cell L(const char *literal) { return {Cell::Literal, literal}; }
// Holds a column's place inside a row: in row 36 it leaves column 5 alone, so that NEVR2 lands in
// column 6.
constexpr Cell N() { return {Cell::Literal, nullptr}; }

// Rows 34 to 88 of the adult card, as the form has them (row 54 column 3
// holds AKUSHER again, rows 55 to 58 and 84 stay empty).
const MapRow kAdultRows[] = {
    {34, {C("TER"), C("YTER"), C("TER2"), C("YTER2")}},
    {35, {C("STRESS"), C("RISKN"), C("ANOMASS"), N()}},
    {36, {C("NEVR"), C("YNEVR"), L("невролог"), N(), C("NEVR2")}},
    {37, {C("ANKETA"), C("YANKETA"), L("анкета"), N()}},
    {38, {C("ANTROP"), C("YANTROP"), L("антроп"), N()}},
    {39, {C("DAVLEN"), C("YDAVLEN"), L("АД"), N()}},
    {40, {C("HOLEST"), C("YHOLEST"), L("холест"), N()}},
    {41, {C("GLUKOZA"), C("YGLUKOZA"), L("глюкоза"), N()}},
    {42, {C("SUMAR_SR"), C("YSUMSSR"), L("Относит.ССР"), N()}},
    {43, {C("EKG"), C("YEKG"), L("EKG"), N()}},
    {44, {C("FLUOR"), C("YFLUOR"), L("FLUOR"), N()}},
    {45, {C("AKUSHER"), C("YAKUSHER"), L("AKUSHER"), N()}},
    {46, {C("MAMOGR"), C("YMAMOGR"), L("Маммография"), N()}},
    {47, {C("KAK"), C("YKAK"), L("Общ.анал.крови"), N()}},
    {48, {C("KAKR"), C("YKAKR"), L("Инд.консульт"), N()}},
    {49, {C("UZAO"), N(), L("Абсол.ССР"), N()}},
    {50, {C("PRIVIT"), N(), L("Первое прохождение осмотра"), N()}},
    {51, {C("GL_DAVL"), C("YGLDAVL"), L("Внутр.глаз.давл"), N()}},
    {52, {C("KAL"), C("YKAL"), L("KAL"), N()}},
    {53, {C("PROSTAT"), C("YPROSTAT"), L("Тест ПСА"), N()}},
    {54, {C("AKUSHER2"), C("AKUSHER"), L("AKUSHER2"), N(), C("UZM"), C("YUZM"), L("Мазок")}},
    {59, {C("PROCENT1"), N(), C("PRICH_NEP"), N()}},
    {60, {C("HIR_UR"), C("YUROL"), L("уролог"), N()}},
    {61, {C("HIR_PR"), C("YPROK"), C("HIRURG"), C("YHIRURG")}},
    {62, {C("OFT"), C("YOFT"), L("Офтальмолог"), N()}},
    {63, {C("GINEC"), C("YGINEC"), L("Гинеколог"), N()}},
    {64, {C("TER2"), C("YTER2"), L("Терапевт на втором этапе"), N()}},
    {65, {C("DUPL"), C("YDUPL"), L("Дуплекс"), N()}},
    {66, {C("EZO"), C("YEZO"), L("Эзофагогастро"), N()}},
    {67, {N(), N(), L("Колоноскопия"), N()}},
    {68, {C("LVP"), C("YLVP"), L("Рентген легких"), N()}},
    {69, {C("GEMOGL"), C("YGEMOGL"), L("Групповое консульт"), N()}},
    {70, {C("TRIG"), N(), L("Индивид.консульт"), N()}},
    {71, {C("LNP"), C("YLNP"), L("Томография легких"), N()}},
    {72, {C("DD_STAGE"), C("PARENTS_IM"), C("PARENTS_MI"), N()}},
    {73, {C("STENOKARD"), C("DUPLEX"), C("KONS2"), N()}},
    {74, {C("TUBERKUL"), C("EZOFAG"), C("KONSOUT"), N()}},
    {75, {C("KURENIE"), C("ALK"), C("ZALK"), N()}},
    {76, {C("FIZAKT"), C("PITANIE"), C("SAD"), N()}},
    {77, {C("DAD"), C("GIPOTENZ"), C("OBHOL"), N()}},
    {78, {C("HOL_TERAP"), C("VGLUK"), C("GL_TERAP"), N()}},
    {79, {C("MKB1"), N(), C("DU1"), N()}},
    {80, {C("MKB2"), N(), C("DU2"), N()}},
    {81, {C("MKB3"), N(), C("DU3"), N()}},
    {82, {C("GR_ZDR"), C("REZ_DISP"), C("SUM_SSR"), N()}},
    {83, {C("GR_DN"), N(), N(), N()}},
    {85, {N(), N(), C("DOCTOR"), N()}},
    {87, {C("LOR"), C("YLOR"), L("LOR"), N()}},
    {88, {C("SPIRO"), C("YSPIRO"), L("SPIRO"), N()}},
};

// The in-depth card's rows 34 to 50 (51 is the doctor).
const MapRow kInDepthRows[] = {
    {34, {C("TERAP"), C("YTERAP"), N(), N()}},
    {35, {C("SATURA"), C("YSATURA"), L("SATURA"), N()}},
    {36, {C("SPIRO"), C("YSPIRO"), L("SPIRO"), N()}},
    {37, {C("KAK"), C("YKAK"), L("KAK"), N()}},
    {38, {C("BAK"), C("YBAK"), L("BAK"), N()}},
    {39, {C("TEST6M"), C("YTEST6M"), L("TEST6M"), N()}},
    {40, {C("DIMER"), C("YDIMER"), L("DIMER"), N()}},
    {41, {C("RENTGEN"), C("YRENTGEN"), L("RENTGEN"), N()}},
    {42, {C("EHOKARD"), C("YEHOKARD"), L("EHOKARD"), N()}},
    {43, {C("KT"), C("YKT"), L("KT"), N()}},
    {44, {C("DUPLEX"), C("YDUPLEX"), L("DUPLEX"), N()}},
};

// Rows 45 to 50 of both cards of "УДОГВН".
const MapRow kResultRows[] = {
    {45, {C("DD_STAGE"), N(), L("DD_STAGE"), N()}},
    {46, {C("MKB1"), C("DU1"), L("MKB1"), N()}},
    {47, {C("MKB2"), C("DU2"), L("MKB2"), N()}},
    {48, {C("GR_ZDR"), N(), L("GR_ZDR"), N()}},
    {49, {C("REZ_DISP"), N(), L("REZ_DISP"), N()}},
    {50, {C("GR_DN"), N(), L("GR_DN"), N()}},
};

// The reproductive-health card's examinations, rows 52 to 64.
const char *const kReproductiveExams[] = {"GIN",  "MIC_MAZ", "CIT_MAZ", "INF_MAZ", "INF_MAZ2", "UZITAZ", "UZIMOL",
                                          "GIN2", "UROL",    "SPERM",   "MIKINF",  "UZIPRED",  "UROL2"};

// Index c goes to sheet column c + 2, so in adult row 34 the second cell, YTER, goes to column 3.
void writeRows(Workbook &b, const ClientDataSet *card, const MapRow *rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 7; ++c) {
            const Cell &cell = rows[i].cells[c];
            // A cell without a value keeps what the sheet has there, whereas a card column that is
            // missing or NULL is still written from its text.
            if (!cell.value)
                continue;
            // Labels contain Cyrillic and must be read as UTF-8; column names are plain Latin
            // letters.
            b.SetTextRC(rows[i].row, c + 2,
                        cell.source == Cell::Card ? text(card, cell.value) : QString::fromUtf8(cell.value));
        }
}

// " Anna " gives "A"; a blank name gives an empty string.
QString firstLetter(const QString &s)
{
    return s.trimmed().left(1);
}

} // namespace

QString TemplateCode(CardPrintKind kind)
{
    // The in-depth and reproductive-health cards share one template, which is why both write
    // kResultRows to the same cells.
    return kind == CardPrintKind::Adult ? QStringLiteral("ДОГВН") : QStringLiteral("УДОГВН");
}

void FillCardPrint(Workbook &b, CardPrintKind kind, const CardPrintSource &source)
{
    const ClientDataSet *card = source.card;
    const ShownPatientRow &p = source.patient;
    const bool adult = kind == CardPrintKind::Adult;
    // Has to come before the writes below, which fill the same block. The lower limit of 2 keeps
    // the range valid on a sheet with nothing beyond column 1. Rows 76 to 88 lie outside it, so
    // cells there that are not written keep the template's content.
    b.ClearRange(21, 2, 75, qMax(b.LastCol(), 2), platform::sheet::kClearAll);

    // The print date is given by the caller and not read from the clock here.
    b.SetTextRC(22, 2, source.today.toString(QStringLiteral("dd.MM.yyyy")));
    b.SetTextRC(22, 3, text(p, "POLICY_SERIA"));
    b.SetTextRC(22, 4, text(p, "POLICY_NUM"));
    b.SetTextRC(23, 2, text(card, "DAT_B_DD"));
    b.SetTextRC(23, 3, text(card, "DAT_E_DD"));
    b.SetTextRC(23, 4, text(p, "FULL_ADDRESS"));
    // Surname and initials, each initial followed by a point; the full names go to rows 27 to 29.
    b.SetEntryRC(24, 2, text(p, "LAST_NAME") + QLatin1Char(' ') + firstLetter(text(p, "FIRST_NAME"))
                            + QLatin1Char('.') + firstLetter(text(p, "MIDDLE_NAME")) + QLatin1Char('.'));
    b.SetTextRC(25, 2, text(p, "GENDER") == QStringLiteral("Мужской") ? QStringLiteral("М") : QStringLiteral("Ж"));
    b.SetTextRC(26, 2, text(p, "BIRTHDAY"));
    // Height, weight, weight index and TALIA are written for the adult card alone; for the other
    // kinds these four cells stay cleared.
    if (adult) {
        b.SetTextRC(25, 3, text(card, "HEIGHT"));
        b.SetTextRC(25, 4, text(card, "WEIGHT"));
        b.SetTextRC(26, 3, text(card, "WEIGHT_IND"));
        b.SetTextRC(26, 4, text(card, "TALIA"));
    }
    b.SetTextRC(27, 2, text(p, "LAST_NAME"));
    b.SetTextRC(27, 4, text(p, "PRIVILEGE_KOD"));
    b.SetTextRC(28, 2, text(p, "FIRST_NAME"));
    b.SetTextRC(28, 4, text(p, "SOCIAL_STATUS_KOD"));
    b.SetTextRC(29, 2, text(p, "MIDDLE_NAME"));
    b.SetTextRC(29, 3, text(p, "LOCALITY_NAME"));
    b.SetTextRC(29, 4, CurrentLpuShortName);
    b.SetTextRC(30, 2, text(p, "TEL"));
    b.SetTextRC(30, 4, CurrentLpuFullName);
    const QString medcard = text(p, "MEDCARD_KOD");
    // A card number made of blanks counts as missing, and the patient's own code is printed in its
    // place.
    b.SetTextRC(31, 2, medcard.trimmed().isEmpty() ? text(p, "KOD_PATIENT") : medcard);
    b.SetTextRC(31, 3, text(p, "DISTRICT_KOD"));
    b.SetTextRC(31, 4, text(source.ownLpu, "F_ADDRESS_ON_LAWL"));
    b.SetTextRC(32, 2, text(card, "YEAR_D"));
    const QDate end = date(card, "DAT_E_DD");
    // The month in which the card ends, without a leading zero: 15.03.2024 gives "3". Without an
    // end date the cell is blank.
    b.SetTextRC(32, 3, end.isValid() ? QString::number(end.month()) : QString());
    const QDate born = date(p, "BIRTHDAY");
    // Age in days on the card's end date, not on the print date: born 01.01.2020 and ended
    // 31.01.2020 gives "30". If either date is missing, the cell is blank.
    b.SetTextRC(33, 2, born.isValid() && end.isValid() ? QString::number(born.daysTo(end)) : QString());

    switch (kind) {
    case CardPrintKind::Adult:
        writeRows(b, card, kAdultRows, std::size(kAdultRows));
        // Row 86 is not in kAdultRows, because the label comes from the caller and not from a card
        // column; the card's DOCTOR value is in row 85.
        b.SetTextRC(86, 2, source.doctorLabel);
        break;
    case CardPrintKind::InDepth:
        writeRows(b, card, kInDepthRows, std::size(kInDepthRows));
        // The in-depth card goes on to the result rows that it shares with the reproductive-health
        // card. The latter enters at the next case, so its rows 34 to 44 stay cleared.
        [[fallthrough]];
    case CardPrintKind::Reproductive:
        writeRows(b, card, kResultRows, std::size(kResultRows));
        // The card's DOCTOR value and the caller's label for the doctor stand side by side in this
        // row.
        b.SetTextRC(51, 2, text(card, "DOCTOR"));
        b.SetTextRC(51, 4, source.doctorLabel);
        if (kind == CardPrintKind::Reproductive) {
            // The position in kReproductiveExams decides the row: GIN goes to 52 and UROL2, the
            // thirteenth, to 64. Inserting or reordering an entry moves the rows after it away
            // from the template's layout.
            int row = 52;
            for (const char *exam : kReproductiveExams) {
                // An examination's companion column has the same name with Y in front, as GIN and
                // YGIN; a new entry needs both columns in the card table to fill both cells.
                const QByteArray flag = QByteArray("Y") + exam;
                b.SetTextRC(row, 2, text(card, exam));
                b.SetTextRC(row, 3, text(card, flag.constData()));
                // The third cell takes the column name itself as its label.
                b.SetTextRC(row, 4, QString::fromLatin1(exam));
                ++row;
            }
        }
        break;
    }
}

bool PrintCard(QWidget *owner, CardPrintKind kind, const CardPrintSource &source)
{
    // The print function is reached through the registry, so it may not be there; then nothing is
    // printed and the caller gets false.
    const auto print = registry().Link(links::PrintReportDocument);
    if (!print)
        return false;
    // The source is captured by value, but its dataset pointers still refer to the caller's
    // datasets. These have to stay alive, open and on the same row until the callback has run.
    return print(owner, TemplateCode(kind), [kind, source](Workbook &b) { FillCardPrint(b, kind, source); });
}

} // namespace ddprint
