// Which card columns become which services of an examination record, in
// the order of the CLS_MUSL elements: one table per kind of record, walked
// in order. The registry writes from them.
#pragma once

#include <cstddef>

namespace periodreports::examrows {

// Extra conditions of a few rows.
enum class When {
    // The default, for rows that need nothing beyond a valid date of their own.
    Always,
    // Compared with the card's start, not with the row's date. A card without a start date fails
    // the test, so the row is left out.
    StartFrom2019,        // DAT_B_DD on or after 06.05.2019
    // A card begun on 05.05.2019 still gets the row and one begun on 06.05.2019 does not. A card
    // without a start date is left out here too, so such a card passes neither 2019 condition.
    StartBefore2019,      // DAT_B_DD before 06.05.2019
    // The card's start plays no part here. A service dated 31.03.2015 is written and one dated
    // 01.04.2015 is not, even if both cards began in March.
    DateBefore2015,       // the row's own date before 01.04.2015
    // Unlike DateBefore2015 this looks at the card's start: a service done in May 2015 on a card
    // begun in March 2015 is left out.
    StartFrom2015,        // DAT_B_DD on or after 01.04.2015
    // Read from the card for each row that carries it; any other stage, or an empty one, drops the
    // row.
    StageThree,           // DD_STAGE 3
};

// Rows whose code or count depends on the card.
enum class Special {
    // One element with the row's code and specialities as they stand.
    None,
    // Works by replacing "A05.10.004" within the row's code, so the row must contain that number;
    // with another code the same element would be written twice.
    SecondEkg,      // then "A05.10.006" with the same values
    // The row's date column must be filled as well, or the row is passed over before the obstetric
    // dates are looked at. AKUSHER gives specialities 207 and 207, AKUSHER2 gives 8 and 2, so a
    // card with both gets two elements. The row's own prvs and v021 are not used and stay empty.
    Smear,          // "A08.20.017" once per filled obstetric date
    // Decided by the row's own date: 31.03.2015 gives "ANKETA", while 01.04.2015 keeps the code of
    // the row.
    AnketaByDate,   // "ANKETA" before 01.04.2015
    // The row holds the boys' code, and only the exact GENDER text for female replaces it.
    UltrasoundBySex // "A04.20.001" for girls, "A04.21.001" for boys
};

// Rows are filled by position, so a new field belongs at the end, with a default, or every table
// has to change. A row that needs a special case must spell out its condition first, as in
// "When::Always, Special::SecondEkg". The column names are in upper case because the card's
// columns are stored that way and looked up by exact text.
struct ServiceRow
{
    // Name of the card column with the service's date. An empty or invalid value there means no
    // element. A date in the year 2000 still gives one, which WriteCaseServices marks as refused
    // or, for 01.01.2000, as not done.
    const char *date;
    // Name of the card column with the doctor's code, which FindDoctor resolves. Rows may share a
    // column: the hormone tests of the minors' table take theirs from GORMONK.
    const char *doctor;
    // When a column is named but blank on the card, the own organisation is used as well. The
    // value is later padded to four digits, so "123" and "0123" mean the same performer.
    const char *institution; // nullptr: always the own organisation
    // The full text is the key of the price look-up. The " ДД" suffix is cut before the code is
    // written to USL, whereas " П" stays in USL and is dropped only in USL_F. Changing a suffix
    // can therefore change the price without changing the written code.
    const char *code;
    // Written as USL_PRVS and, for a service that was done, once more as PRVS.
    const char *prvs;
    // Goes beside prvs into the elements whose names end in V021; keep the two in step when a row
    // changes.
    const char *v021;
    // Tested after the date and before the special case, so a row that fails it writes nothing at
    // all.
    When when = When::Always;
    // May change the code, add a second element or replace the general write; writeServiceList
    // handles each value.
    Special special = Special::None;
};

// Primary record of an adult dispanserisation card. The oesophagoscopy's
// organisation is L_EZO, where the card editor keeps it.
inline constexpr ServiceRow kAdultPrimary[] = {
    {"TER", "DOCTOR", nullptr, "B01.047.001", "27", "76"},
    {"ANKETA", "ANKETAK", nullptr, "A01.30.026", "27", "76"},
    {"ANTROP", "ANTROPK", nullptr, "A02.07.004", "27", "76"},
    {"DAVLEN", "DAVLENK", nullptr, "A02.12.002", "27", "76"},
    {"HOLEST", "HOLESTK", "HOLESTL", "A09.05.026", "13", "26"},
    {"GLUKOZA", "GLUKOZAK", "GLUKOZAL", "A09.05.023", "13", "26"},
    {"SUMAR_SR", "SUMAR_SRK", "SUMAR_SRL", "SCORE_O", "27", "76"},
    {"UZAO", "UZAOK", "UZAOL", "SCORE_A", "27", "76"},
    {"KAK", "KAKK", "KAKL", "B03.016.002 ДД", "13", "26"},
    {"KAKR", "KAKRK", "KAKRL", "B04.070.002", "27", "76"},
    {"EKG", "EKGK", "EKGL", "A05.10.004 ДД", "215", "215", When::Always, Special::SecondEkg},
    {"FLUOR", "FLUORK", "FLUORL", "A06.09.006", "24", "60"},
    {"KAL", "KALK", "KALL", "A09.19.001.002", "13", "26"},
    {"GL_DAVL", "GL_DAVLK", "GL_DAVLL", "A02.26.015", "20", "46"},
    {"AKUSHER", "AKUSHERK", "AKUSHERL", "FELD_VISIT", "207", "207"},
    {"AKUSHER2", "AKUSHER2K", "AKUSHER2L", "B01.001.001", "8", "2"},
    {"UZM", "UZMK", "UZML", "A08.20.017", "", "", When::StartFrom2019, Special::Smear},
    {"MAMOGR", "MAMOGRK", "MAMOGRL", "A06.20.004", "8", "2"},
    {"PROSTAT", "PROSTATK", "PROSTATL", "A09.05.130", "129", "81"},
    {"EZO", "EZOK", "L_EZO", "A03.16.001", "132", "93"},
};

// Primary record of an adults' preventive-examination card.
inline constexpr ServiceRow kAdultPreventive[] = {
    {"TER", "DOCTOR", nullptr, "B01.047.001", "27", "76"},
    {"NEVR", "NEVRK", nullptr, "B01.023.001 ДД", "14", "35", When::DateBefore2015},
    {"ANKETA", "ANKETAK", nullptr, "A01.30.026", "27", "76", When::Always, Special::AnketaByDate},
    {"ANTROP", "ANTROPK", nullptr, "A02.07.004", "27", "76"},
    {"DAVLEN", "DAVLENK", nullptr, "A02.12.002", "27", "76"},
    {"SUMAR_SR", "SUMAR_SRK", "SUMAR_SRL", "SCORE_O", "27", "76"},
    {"UZAO", "UZAOK", "UZAOL", "SCORE_A", "27", "76"},
    {"KAK", "KAKK", "KAKL", "B03.016.002 ДД", "13", "26"},
    {"KAKR", "KAKRK", "KAKRL", "B03.016.003", "13", "26"},
    {"KAL", "KALK", "KALL", "A09.19.001", "13", "26", When::StartBefore2019},
    {"GLUKOZA", "GLUKOZAK", "GLUKOZAL", "A09.05.023", "13", "26"},
    {"HOLEST", "HOLESTK", "HOLESTL", "A09.05.026", "13", "26"},
    {"EKG", "EKGK", "EKGL", "A05.10.004 ДД", "215", "215", When::Always, Special::SecondEkg},
    {"FLUOR", "FLUORK", "FLUORL", "A06.09.006", "24", "60"},
    {"AKUSHER", "AKUSHERK", "AKUSHERL", "FELD_VISIT", "207", "207"},
    {"AKUSHER2", "AKUSHER2K", "AKUSHER2L", "B01.001.001", "8", "2"},
    {"MAMOGR", "MAMOGRK", "MAMOGRL", "A06.20.004", "8", "2"},
    {"GL_DAVL", "GL_DAVLK", "GL_DAVLL", "A02.26.015", "20", "46"},
};

// Primary record of an orphans' card. The child psychiatrist's organisation
// is L_KOLONS, where the card editor keeps it.
inline constexpr ServiceRow kOrphans[] = {
    {"TER", "TERK", nullptr, "B01.031.001 ДД", "22", "49"},
    {"NEVR", "NEVRK", "L_NEVR2", "B01.023.001 ДД", "14", "35"},
    {"OFT", "OFTK", "L_OFT", "B01.029.001 ДД", "20", "46"},
    {"GINEC", "GINECK", "L_GINEC", "B01.001.001", "8", "2"},
    {"HIRURG", "HIRURGK", "L_HIRURG", "B01.010.001 ДД", "11", "21"},
    {"HIR_UR", "HIR_URK", "L_HIR_UR", "B01.053.003 ДД", "145", "84"},
    {"HIR_PR", "HIR_PRK", "L_HIR_PR", "B01.028.001 ДД", "19", "45"},
    {"TER2", "TER2K", nullptr, "B01.064.003", "176", "71"},
    {"ANKETA", "ANKETAK", "L_SPIRO", "B01.050.001 ДД", "28", "79"},
    {"ANTROP", "ANTROPK", "L_KOLONS", "B01.035.003", "23", "52"},
    {"DAVLEN", "DAVLENK", "L_DUPL", "B01.035.009", "23", "52"},
    {"HOLEST", "HOLESTK", "HOLESTL", "B01.058.003 ДД", "31", "92"},
    {"KAK", "KAKK", "KAKL", "B03.016.002 ДД", "13", "26"},
    {"MOCHA", "MOCHAK", "MOCHAL", "B03.016.006 ДД", "13", "26"},
    {"GLUKOZA", "GLUKOZAK", "GLUKOZAL", "A09.05.023", "13", "26"},
    {"EKG", "EKGK", "EKGL", "A05.10.004 ДД", "215", "215", When::Always, Special::SecondEkg},
    {"FLUOR", "FLUORK", "FLUORL", "A06.09.006", "24", "60"},
    {"EZO", "EZOK", "EZOL", "A04.23.001", "132", "93", When::StageThree},
    {"UZI1", "UZI1K", "UZI1L", "A04.14.001", "129", "81"},
    {"UZI2", "UZI2K", "UZI2L", "A04.14.002", "129", "81"},
    {"UZI4", "UZI4K", "UZI4L", "A04.15.001", "129", "81"},
    {"UZI5", "UZI5K", "UZI5L", "A04.06.001", "129", "81"},
    {"BAK", "BAKK", "BAKL", "A04.11.001", "129", "81"},
    {"GL_DAVL", "GL_DAVLK", "GL_DAVLL", "A04.22.001", "129", "81"},
    {"KAL", "KALK", "KALL", "A04.21.001", "203", "81", When::Always, Special::UltrasoundBySex},
    {"PROSTAT", "PROSTATK", "PROSTATL", "A04.04.001", "203", "81", When::StartFrom2015},
};

// Second-stage record of an adult dispanserisation card.
inline constexpr ServiceRow kAdultSecondStage[] = {
    {"TER2", "TER2K", nullptr, "B01.047.002", "27", "76"},
    {"HIR_UR", "HIR_URK", "L_HIR_UR", "B01.053.001", "145", "84"},
    {"GINEC", "GINECK", "L_GINEC", "B01.001.001", "8", "2"},
    {"HIR_PR", "HIR_PRK", "L_HIR_PR", "B01.018.001", "139", "28"},
    {"OFT", "OFTK", "L_OFT", "B01.029.001 ДД", "20", "46"},
    {"NEVR2", "NEVR2K", "L_NEVR2", "B01.023.001 ДД", "14", "35"},
    {"LOR", "LORK", "L_LOR", "B01.028.001 ДД", "19", "45"},
    {"HIRURG", "HIRURGK", "L_HIRURG", "B01.057.001", "30", "90"},
    {"DUPL", "DUPLK", "L_DUPL", "A04.12.005.003", "129", "81"},
    {"UZI5", "UZI5K", "UZI5L", "A03.16.001", "72", "93"},
    {"KOLONS", "KOLONSK", "L_KOLONS", "A03.18.001", "145", "84"},
    {"SPIRO", "SPIROK", "L_SPIRO", "A12.09.001", "24", "60"},
    {"TRIG", "TRIGK", nullptr, "B04.070.003", "27", "76"},
    {"GEMOGL", "GEMOGLK", nullptr, "B04.070.005", "27", "76"},
    {"GLIK1", "KGLIK1", "LGLIK1", "A09.05.083", "13", "26"},
    {"GLIK2", "KGLIK2", "LGLIK2", "A09.05.083", "13", "26"},
    {"LVP", "LVPK", "L_LVP", "A06.09.007", "129", "81"},
    {"LNP", "LNPK", "L_LNP", "A06.09.008", "129", "81"},
};

// Record of a minors' preventive examination (MEDOSM).
inline constexpr ServiceRow kMinors[] = {
    {"PEDIATR", "PEDIATRK", nullptr, "B01.031.001", "22", "49"},
    {"NEVR", "NEVRK", "NEVRL", "B01.023.001", "14", "35"},
    {"OFT", "OFTK", "OFTL", "B01.029.001", "20", "46"},
    {"GINEC", "GINECK", "GINECL", "B01.001.001", "8", "2"},
    {"HIRURG", "HIRURGK", "HIRURGL", "B01.010.001", "11", "21"},
    {"UROLOG", "UROLOGK", "UROLOGL", "B01.053.003", "145", "84"},
    {"LOR", "LORK", "LORL", "B01.028.001", "19", "45"},
    {"STOM", "STOMK", "STOML", "B01.064.003", "176", "71"},
    {"ORTOPED", "ORTOPEDK", "ORTOPEDL", "B01.050.001", "28", "79"},
    {"PSIHD", "PSIHDK", "PSIHDL", "B01.035.003", "23", "52"},
    {"PSIHP", "PSIHPK", "PSIHPL", "B01.035.009", "23", "52"},
    {"ENDOKR", "ENDOKRK", "ENDOKRL", "B01.058.003", "31", "92"},
    {"KAK", "KAKK", "KAKL", "B03.016.002", "13", "26"},
    {"KAKR", "KAKRK", "KAKRL", "B03.016.003", "13", "26"},
    {"GLUKOZA", "GLUKOZAK", "GLUKOZAL", "A09.05.023", "13", "26"},
    {"MOCHA", "MOCHAK", "MOCHAL", "B03.016.006", "13", "26"},
    {"KAL", "KALK", "KALL", "B03.016.010", "13", "26"},
    {"KALGLIST", "KALGLISTK", "KALGLISTL", "A09.19.002", "13", "26"},
    {"EKG", "EKGK", "EKGL", "A05.10.004", "215", "215", When::Always, Special::SecondEkg},
    {"FLUOR", "FLUORK", "FLUORL", "A04.10.002", "95", "89"},
    {"NEIROSON", "NEIROSONK", "NEIROSONL", "A04.23.001", "95", "89"},
    {"SCRPSI", "SCRPSIK", "SCRPSIL", "A01.30.026 П", "23", "52"},
    {"UZPECH", "UZPECHK", "UZPECHL", "A04.14.001", "129", "81"},
    {"UZJELCH", "UZJELCHK", "UZJELCHL", "A04.14.002", "129", "81"},
    {"UZPODJEL", "UZPODJELK", "UZPODJELL", "A04.15.001", "129", "81"},
    {"UZSELEZ", "UZSELEZK", "UZSELEZL", "A04.06.001", "129", "81"},
    {"UZSERD", "UZSERDK", "UZSERDL", "A04.11.001", "129", "81"},
    {"UZSHIT", "UZSHITK", "UZSHITL", "A04.22.001", "129", "81"},
    {"UZMATKI", "UZMATKIK", "UZMATKIL", "A04.20.001", "33", "81"},
    {"UZMOSHON", "UZMOSHONK", "UZMOSHONL", "A04.28.003", "203", "81"},
    {"UZTAZ", "UZTAZK", "UZTAZL", "A04.04.001", "129", "81"},
    {"TIREOTR", "GORMONK", "GORMONL", "A09.05.065", "13", "26"},
    {"LUTEIN", "GORMONK", "GORMONL", "A09.05.131", "13", "26"},
    {"KORTIZOL", "GORMONK", "GORMONL", "A09.05.135", "13", "26"},
    {"TESTOSTER", "GORMONK", "GORMONL", "A09.05.078", "13", "26"},
    {"TIROKSIN", "GORMONK", "GORMONL", "A09.05.064", "13", "26"},
    {"TRIIOD", "GORMONK", "GORMONL", "A09.05.060", "13", "26"},
    {"ESTRADIOL", "GORMONK", "GORMONL", "A09.05.154", "13", "26"},
    {"PROGEST", "GORMONK", "GORMONL", "A09.05.151", "13", "26"},
    {"PROLAKT", "GORMONK", "GORMONL", "A09.05.087", "13", "26"},
    {"PROSTAT", "GORMONK", "GORMONL", "A09.05.130", "13", "26"},
    {"SOMATOTR", "GORMONK", "GORMONL", "A09.05.066", "13", "26"},
    {"FOLLIKUL", "GORMONK", "GORMONL", "A09.05.132", "13", "26"},
    {"KARBOKSI", "KARBOKSIK", "KARBOKSIL", "A04.28.002.001", "129", "81"},
};

} // namespace periodreports::examrows
