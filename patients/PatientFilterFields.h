// What the filter window offers for writing a condition over the patient
// list: each field under its caption (the patient card's where it has one),
// the values a field holds in PATIENT, and the check that a condition
// compares a text field with a value some patient holds ("Ж" finds nobody
// when GENDER holds "Женский"). Windowless.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform::db {
class ClientDataSet;
class Connection;
} // namespace platform::db

// The Russian caption of a patient field; empty when it has none.
QString PatientFieldCaption(const QString &field);

// "Caption — FIELD", or the bare name of a field without a caption.
QString PatientFieldItemText(const QString &field);

// Up to `limit` distinct values the PATIENT column holds, the commonest
// first, as a condition writes them (text in single quotes, dates
// 'DD.MM.YYYY', numbers bare). Nothing for a name that is not a stored
// column of the list.
QStringList StoredPatientValues(platform::db::Connection &db, const platform::db::ClientDataSet &patients,
                                const QString &field, int limit = 50);

// For the first "FIELD = 'text'" of the condition whose text no patient
// holds in that text column: the message naming the field and the values
// it holds. Nothing when every such comparison finds a patient.
std::optional<QString> UnstoredComparison(platform::db::Connection &db, const platform::db::ClientDataSet &patients,
                                          const QString &condition);
