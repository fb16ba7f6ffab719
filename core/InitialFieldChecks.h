// Checks behind the coded, doctor, ICD-10 and date fields of the
// initial-values window, kept free of widgets so they can be tested alone.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace platform::db { class ClientDataSet; }

namespace InitialFieldChecks {

inline const QString kCodeMissing = QStringLiteral("Такой код отсутствует в справочнике");
inline const QString kDoctorMissing = QStringLiteral("Код доктора отсутствует в справочнике");
inline const QString kNotNumber = QStringLiteral("Должно быть число");
inline const QString kBadDate = QStringLiteral("Некорректное значение даты");

// The trimmed ICD-10 code with one trailing point dropped ("A00." -> "A00");
// a lone "." stays as it is.
struct IcdCode {
    QString code;
    bool pointDropped = false;
    bool blank() const { return code.isEmpty() || code == QLatin1String("."); }
};
IcdCode normalizeIcd(const QString &text);

// The name column of the row whose code column equals code; nullopt when absent.
std::optional<QString> lookupName(const platform::db::ClientDataSet &ref, const QString &codeField,
                                  const QString &nameField, const QVariant &code);

// Names of the current cdsDoctor row.
QString doctorLongName(const platform::db::ClientDataSet &doctors);
QString doctorShortName(const platform::db::ClientDataSet &doctors);

struct DoctorMatch {
    enum Kind { NotNumber, NotFound, Taken, Cancelled } kind = NotFound;
    qint64 key = 0;     // F_ID of the doctor taken
    int code = 0;       // F_KOD of the doctor taken
    QString longName;
    QString shortName;
};
// Finds the doctors with the typed code. With several, choose() runs while
// the dataset shows just them and returns true when its current row is the
// one picked. The filter is always removed before returning.
DoctorMatch matchDoctorCode(platform::db::ClientDataSet &doctors, const QString &text,
                            const std::function<bool()> &choose);

// The lowest date the plain date fields accept.
inline const QDate kFirstDate(1890, 1, 1);
// The message for a date left in a plain date field, or nullopt when it is
// acceptable. An unreadable value gives the bare message.
std::optional<QString> dateError(const QVariant &value);

// The settings with which the window opens the generic reference browser
// as the picker of a field: the data module's data source and key-procedure
// component, the book's table, the usage check and rights kind, captions.
struct PickerBook {
    QString column;
    QString dataSource;
    QString tableName;
    QString generatorProc;
    QString usageTableName;
    QString usageFieldName;
    int rightsKind = 0;
    QString caption;
    QString addCaption;
    QString renameCaption;
};
const std::vector<PickerBook> &pickerBooks();
// The book of the field bound to `column`; nullptr when it has none.
const PickerBook *pickerBook(const QString &column);

} // namespace InitialFieldChecks
