/*
 * Defines the program-wide variables with their starting values, and shared routines that test
 * blanks, dates and diagnosis codes, patch text at fixed positions and repair misread DOS
 * characters. The routines work on their arguments alone and do not touch the variables. The order
 * in which globals of different source files are constructed is not fixed, so another file's
 * static initialiser must not read the strings here.
 */
#include "core/qelCommon.h"

#include "platform/text/CodePage.h"

#include <QHash>

bool StartupSucceeded = false;
QString ProgramVersion;
TUserInfo CurrentUser;
std::array<QString, 5> UserTypeNames;

int CurrentLpuCode = 0;
int CurrentLpuId = 0;
QString CurrentLpuFullName;
QString CurrentLpuKind;
QString CurrentLpuShortName;
QString CurrentLpuInn;
QString CurrentLpuKpp;
QString CurrentLpuRegNum;
int HospitalLpuCode = 0;
bool ForcedRightsLpu = false;

bool UseWorkConditions = false;
bool ShowWorkKind = false;
QString StudyPlaceCaption;
QString FacultyCaption;
QString GroupCaption;
QString WorkKindCaption;
bool ShowPrintSetup = false;
bool IsHospitalWorkplace = false;
bool AmbulanceCallsActive = false;

int ServicesOpenMode = 0;
int NoticeOpenMode = 0;
bool FundSearchRunning = false;
bool PrintCouponWithHomeCall = false;
bool VisitCostPreset = false;
int DialogUseMode = 0;
QString SelectedServiceClassKey;
int ReportCode = 0;
int ReferenceEditMode = 0;
int RegistryMode = 0;
QString PrintTarget;
QString RegistryFolder;
QString RegistryFileName;
int RecordCounter = 0;
double SharedAmount = 0;
double SecondAccountSum = 0;
// Default-constructed, so an invalid date until it is set.
QDate VisitInputDate;
QString KsgOperationScheme;
QString RememberedInvestigations;
QString KsgCriterionKind;
QString KsgTariffYear;
double KsgWageShare = 0;
QString ViewerTableName;
int TariffServicesMode = 0;
int CallerModeCode = 0;
int ProtocolMode = 0;
bool PrescriptionPrintPending = false;
bool DiagnosisOncologyMark = false;
QString SettlementPeriod;
QString RegistryKindText;
QString PatientFilterText;
double ViewerRunningSum = 0;
int SideColumnCount = 0;
int LastThesaurusSectionCode = 0;
QString MofNameFilter;

// Main window: life cycle and patient list.
int ReportKind = 0;

// An undated patient is never attached. With the latest refresh on 10 May, a patient dated 10 May
// is attached and one dated 9 May is not.
bool IsAttachedPatient(const QDate &updateDate, const QDate &lastUpdateDate)
{
    return updateDate.isValid() && (!lastUpdateDate.isValid() || updateDate >= lastUpdateDate);
}

// Only the ordinary blank counts: a tab or a line break makes the text not blank.
bool IsBlank(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// With text "abc", part "XY", index 2 and count 2, the size 3 is below 4, so the text is padded to
// 5 characters and becomes "aXY" and two blanks.
void OverwriteAt(const QString &text, const QString &part, int index,
                 QString &result, int count)
{
    QString out = text;
    if (out.size() < index + count)
        out = out.leftJustified(index + count + 1, QLatin1Char(' '));
    for (int i = 1; i <= count; ++i) {
        // Both index and i count from 1, hence the 2 taken off. Where part runs out the old
        // characters stay, and positions before the start are skipped.
        if (part.size() >= i && index + i - 2 >= 0)
            out[index + i - 2] = part[i - 1];
    }
    // Assigned last, so result may be the same string as text or part.
    result = out;
}

unsigned char DosMisreadToAnsiChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0 || u == 26)
        return ' ';

    // The byte the character came from when the text was read as 1251.
    int byte = -1;
    if (u == 0x0088 || u == 0x20AC)
        byte = 0x88;
    else if (u == 0x0098)
        byte = 0x98;
    else {
        bool ok = false;
        const QByteArray b = platform::text::toCp1251(QString(c), &ok);
        if (ok && b.size() == 1)
            byte = static_cast<unsigned char>(b[0]);
    }
    if (byte < 0)
        return '@';

    if ((byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xF1)) {
        // Letters: byte 0x8F, read as U+040F, is "П" in 866, and the answer is its 1251 code 0xCF.
        const QString letter =
            platform::text::fromCp866(QByteArray(1, static_cast<char>(byte)));
        bool ok = false;
        const QByteArray ansi = platform::text::toCp1251(letter, &ok);
        return ok && ansi.size() == 1 ? static_cast<unsigned char>(ansi[0]) : '@';
    }
    // Mostly line-drawing characters in 866, replaced by a similar sign: 0xC4, a horizontal line,
    // becomes '-'. Bytes not listed, ASCII included, give '@'.
    switch (byte) {
    case 0xB3: case 0xB6: case 0xC7: case 0xD0:
        return 166; // broken bar
    case 0xB7: case 0xBF:
        return 172; // not sign
    case 0xC4: case 0xBD: case 0xD9: case 0xDA:
        return '-';
    case 0xC0: case 0xD3:
        return 'L';
    case 0xC1: case 0xC3: case 0xC5: case 0xD7: case 0xB4:
        return '+';
    case 0xC2: case 0xD2:
        return 'T';
    case 0xCD:
        return '=';
    case 0xD6:
        return 0xE3; // "г"
    case 0xBA:
        return 22;
    default:
        return '@';
    }
}

namespace {
// Cutting the code makes plain string comparison work for subcodes: "I15.9" sorts after "I15", but
// cut to "I15" it falls inside I10..I15.
QString firstThreeTrimmed(const QString &code)
{
    return code.trimmed().left(3);
}

bool between(const QString &s, const char *low, const char *high)
{
    return QString::compare(s, QLatin1String(low)) >= 0
        && QString::compare(s, QLatin1String(high)) <= 0;
}

bool fromTo(const QString &s, const char *low, const char *highExclusive)
{
    return QString::compare(s, QLatin1String(low)) >= 0
        && QString::compare(s, QLatin1String(highExclusive)) < 0;
}
} // namespace

bool IsHypertensionCode(const QString &code)
{
    return between(firstThreeTrimmed(code), "I10", "I15");
}

bool IsPregnancyCode(const QString &code)
{
    const QString s = firstThreeTrimmed(code);
    return between(s, "O00", "O99") || between(s, "Z32", "Z39");
}

bool IsCerebrovascularCode(const QString &code)
{
    const QString s = firstThreeTrimmed(code);
    // The upper bounds are excluded: "I66.9" passes, while "I67.2" is cut to "I67" and fails, as
    // does I68.
    return fromTo(s, "I60", "I67") || fromTo(s, "I69", "I70");
}

bool IsInjuryCode(const QString &code)
{
    return between(code.left(3), "S00", "T98");
}

bool IsHighCostNosologyCode(const QString &code)
{
    // Whole codes are compared, so a listed group does not cover its subcodes: "C82" matches,
    // "C82.1" does not.
    static const QStringList codes = {
        QStringLiteral("C92.1"), QStringLiteral("C88.0"), QStringLiteral("C90.0"),
        QStringLiteral("C82"),   QStringLiteral("C83.0"), QStringLiteral("C83.1"),
        QStringLiteral("C83.3"), QStringLiteral("C83.4"), QStringLiteral("C83.8"),
        QStringLiteral("C83.9"), QStringLiteral("C85"),   QStringLiteral("C91.1"),
        QStringLiteral("D66"),   QStringLiteral("D67"),   QStringLiteral("D68.0"),
        QStringLiteral("G35"),   QStringLiteral("G35.0"), QStringLiteral("E23.0"),
        QStringLiteral("E75.5"), QStringLiteral("E84"),   QStringLiteral("Z94.0"),
        QStringLiteral("Z94.1"), QStringLiteral("Z94.4"), QStringLiteral("Z94.8"),
    };
    return codes.contains(code.trimmed());
}
