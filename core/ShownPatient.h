// The shown patient's row of the patient list, as the other libraries reach
// it without the list itself: its values read (ShownPatientRow), a change
// of them the window then stores (ShownPatientEdit), and the few things a
// window does to the list (watch it, pause the main window's following,
// show the patient afresh). None reads the row's key: a column that is the
// key (IDP, however spelt) is refused with std::logic_error, for the key is
// currentPatient().Key(). PatientList() hands the list itself to the walks
// over every patient and the loads into it.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class TDatamod;
namespace platform::db {
class ChangeLogs;
class ClientDataSet;
class Field;
} // namespace platform::db

// One value of the shown row; empty (false) where FindField found none.
class PatientValue
{
public:
    explicit operator bool() const { return m_field != nullptr; }
    // Reads like the field's own (`if (const auto f = row.FindField(c)) f->Value()`).
    const PatientValue *operator->() const { return this; }

    bool IsNull() const;
    QVariant Value() const;
    QVariant OldValue() const;
    QString AsString() const;
    int AsInteger() const;
    double AsFloat() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;

protected:
    explicit PatientValue(platform::db::Field *field) : m_field(field) {}
    platform::db::Field *m_field;
    friend class ShownPatientRow;
    friend class ShownPatientEdit;
};

// A value of the row being changed: written as the field writes.
class PatientEditValue : public PatientValue
{
public:
    const PatientEditValue *operator->() const { return this; }
    void SetValue(const QVariant &value) const;
    void SetAsString(const QString &value) const;
    void SetAsInteger(int value) const;
    void SetAsDate(const QDate &value) const;
    void Clear() const;

private:
    using PatientValue::PatientValue;
    friend class ShownPatientEdit;
};

// The list's current row, read-only; a closed or missing list has no row.
class ShownPatientRow
{
public:
    explicit ShownPatientRow(const platform::db::ClientDataSet *list) : m_list(list) {}

    bool Active() const;
    bool IsEmpty() const;
    // Open and not empty: a patient is shown.
    bool Has() const { return Active() && !IsEmpty(); }
    // The row being changed (edit or insert).
    bool Editing() const;
    // The list's changes not yet stored.
    int ChangeCount() const;

    // As the list's own: unknown columns throw platform::db::Error.
    PatientValue FieldByName(const QString &column) const;
    PatientValue FindField(const QString &column) const;
    QVariant FieldValue(const QString &column) const;
    // A column as the prints show it: empty without a patient, a column or
    // a value; a date as dd.MM.yyyy.
    QString Text(const QString &column) const;

    // BIRTHDAY and GENDER of a shown patient; invalid, empty without one.
    QDate Birthday() const;
    QString Gender() const;

private:
    const platform::db::ClientDataSet *m_list;
};

// A change of the shown row: made ready for changes (unless they are under
// way already) when a patient is shown; nothing happens without one. It is
// posted, cancelled or stored by its caller; left alone it stays as it is.
class ShownPatientEdit
{
public:
    explicit ShownPatientEdit(TDatamod &dm);

    bool Has() const { return m_has; }
    // Changes were under way (or not stored) before this one.
    bool OtherPending() const { return m_otherPending; }

    PatientEditValue FieldByName(const QString &column) const;
    void Post();
    void Cancel();
    // Posted, the list then showing it as stored unless other changes were
    // under way: for what a routine has just written.
    void Keep();
    // The list's changes taken as stored (what was just written elsewhere).
    void MergeChangeLog();
    // The list's changes stored as its own apply stores them; the number refused.
    int ApplyUpdates(int maxErrors);
    // Stored, or platform::db::Error (platform::db::applyChangesOrThrow).
    void ApplyOrThrow();
    // The current row back to what is stored.
    void RevertRecord();

private:
    platform::db::ClientDataSet *m_list;
    bool m_has = false;
    bool m_otherPending = false;
};

// The patient list itself, for a walk over every patient (an export, a
// refresh) or a load into it. The shown patient's key is still Key().
platform::db::ClientDataSet &PatientList(TDatamod &dm);

// `columns` ("A;B", as Lookup) of the list's row of `patientId`; invalid
// when the list is closed or he is not in it.
QVariant LookupPatient(const TDatamod &dm, int patientId, const QString &columns);

// `changed` runs, in `context`, whenever the list moves, changes or its row does.
void WatchPatientRow(const TDatamod &dm, QObject *context, const std::function<void()> &changed);

// The list moves without the main window following it; the function handed
// back puts its following back (it may run more than once).
std::function<void()> PausePatientFollowing(TDatamod &dm);

// The patient read afresh by whoever follows the list (the main window, the
// data module's own datasets when nobody does).
void ShowPatientAfresh(TDatamod &dm);

// The list's change log kept in `logs`, put back with theirs.
void KeepPatientLog(TDatamod &dm, platform::db::ChangeLogs &logs);

// Cancels a change of the row under way that `wasEditing` did not see.
void CancelPatientEditSince(TDatamod &dm, bool wasEditing);
