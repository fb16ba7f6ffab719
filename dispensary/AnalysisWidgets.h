// Small pieces the analyses windows share: the name of a code in one of the
// data module's code books, and the numbers as the dialogs read them.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace platform::db { class ClientDataSet; }

namespace analyses {

// F_NAME of the row whose F_KOD is `code` in the data module's dataset
// (opened when closed), or the named columns'; nullopt when none.
std::optional<QString> BookName(const QString &dataSet, const QVariant &code,
                                const QString &keyField = QStringLiteral("F_KOD"),
                                const QString &nameField = QStringLiteral("F_NAME"));
// The ICD-10 code's name in cdsIndices.
std::optional<QString> IcdName(const QString &code);

// A whole number as typed (blanks around it allowed); nullopt otherwise.
std::optional<int> WholeNumber(const QString &text);
// A number with either decimal separator; nullopt otherwise.
std::optional<double> DecimalNumber(const QString &text);

} // namespace analyses
