/*
 * Gives access to the patient list's current row while keeping its key column out of reach. Reads
 * by column name pass through fieldOf, which refuses the key, and LookupPatient makes the same
 * test on its column list. The value and row classes hold plain pointers and copy nothing, so the
 * data module's list and its fields must outlive them. A change begins in ShownPatientEdit's
 * constructor, is written through FieldByName and ends with a call such as Post, Cancel or Keep.
 */
#include "core/ShownPatient.h"

#include "core/CurrentPatient.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ChangeLogs.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QObject>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::Field;

namespace {

const QString &keyColumn()
{
    static const QString key = QStringLiteral("IDP");
    return key;
}

[[noreturn]] void refuseKey()
{
    throw std::logic_error("the patient's key is currentPatient().Key(), not a column of the list's row");
}

// The list's field of `column`: null when it has none; the key refused
// however the lookup spelt it.
Field *fieldOf(const ClientDataSet *list, const QString &column)
{
    Field *f = list ? list->FindField(column) : nullptr;
    // Compares the name of the field found, not the text asked for, so whatever spelling the
    // lookup accepts is caught.
    if (f && f->FieldName().compare(keyColumn(), Qt::CaseInsensitive) == 0)
        refuseKey();
    return f;
}

// Never returns without a field: the list raises its own error for an unknown column, and a
// missing list gets an equivalent one here.
Field &fieldByName(const ClientDataSet *list, const QString &column)
{
    if (Field *f = fieldOf(list, column))
        return *f;
    if (list)
        return list->FieldByName(column);  // throws as the list does
    throw platform::db::Error(platform::db::ErrorKind::Database, QStringLiteral("Поле '%1' не найдено").arg(column));
}

} // namespace

// ---- PatientValue ----------------------------------------------------------

bool PatientValue::IsNull() const { return m_field->IsNull(); }
// These forwarders do not test m_field, so a value from FindField must be tested before it is
// read; one from FieldByName always has a field.
QVariant PatientValue::Value() const { return m_field->Value(); }
QVariant PatientValue::OldValue() const { return m_field->OldValue(); }
QString PatientValue::AsString() const { return m_field->AsString(); }
int PatientValue::AsInteger() const { return m_field->AsInteger(); }
double PatientValue::AsFloat() const { return m_field->AsFloat(); }
QDate PatientValue::AsDate() const { return m_field->AsDate(); }
QDateTime PatientValue::AsDateTime() const { return m_field->AsDateTime(); }
bool PatientValue::AsBoolean() const { return m_field->AsBoolean(); }

// The setters are const because they change the field pointed to, not this wrapper.
void PatientEditValue::SetValue(const QVariant &value) const { m_field->SetValue(value); }
void PatientEditValue::SetAsString(const QString &value) const { m_field->SetAsString(value); }
void PatientEditValue::SetAsInteger(int value) const { m_field->SetAsInteger(value); }
void PatientEditValue::SetAsDate(const QDate &value) const { m_field->SetAsDate(value); }
void PatientEditValue::Clear() const { m_field->Clear(); }

// ---- ShownPatientRow -------------------------------------------------------

bool ShownPatientRow::Active() const { return m_list && m_list->Active(); }
// A missing list counts as empty here and as closed in Active, so Has is false for it.
bool ShownPatientRow::IsEmpty() const { return !m_list || m_list->IsEmpty(); }
bool ShownPatientRow::Editing() const { return m_list && platform::db::editing(*m_list); }
int ShownPatientRow::ChangeCount() const { return m_list ? m_list->ChangeCount() : 0; }

PatientValue ShownPatientRow::FieldByName(const QString &column) const
{
    return PatientValue(&fieldByName(m_list, column));
}

PatientValue ShownPatientRow::FindField(const QString &column) const
{
    return PatientValue(fieldOf(m_list, column));
}

QVariant ShownPatientRow::FieldValue(const QString &column) const
{
    return fieldByName(m_list, column).Value();
}

QString ShownPatientRow::Text(const QString &column) const
{
    if (!Has())
        return {};
    const PatientValue f = FindField(column);
    if (!f || f.IsNull())
        return {};
    const QVariant v = f.Value();
    // A date with a time loses the time here; other types are shown as the field's own text.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return f.AsDate().toString(QStringLiteral("dd.MM.yyyy"));
    return f.AsString();
}

// Unlike Text, this throws when a shown patient's list lacks the column.
QDate ShownPatientRow::Birthday() const
{
    return Has() ? FieldByName(QStringLiteral("BIRTHDAY")).AsDate() : QDate();
}

QString ShownPatientRow::Gender() const
{
    return Has() ? FieldByName(QStringLiteral("GENDER")).AsString() : QString();
}

ShownPatientRow CurrentPatient::RowOf(const TDatamod &dm) const
{
    return ShownPatientRow(dm.cdsPatient);
}

ShownPatientRow CurrentPatient::RowOf(const TDatamod *dm) const
{
    return ShownPatientRow(dm ? dm->cdsPatient : nullptr);
}

// ---- ShownPatientEdit ------------------------------------------------------

ShownPatientEdit::ShownPatientEdit(TDatamod &dm) : m_list(dm.cdsPatient)
{
    m_has = m_list && m_list->Active() && !m_list->IsEmpty();
    if (!m_has)
        return;
    // Has to be read before Edit(), after which the list would be editing in any case. Changes
    // posted earlier but not yet stored count as pending too.
    m_otherPending = platform::db::editing(*m_list) || m_list->ChangeCount() > 0;
    m_list->Edit();
}

PatientEditValue ShownPatientEdit::FieldByName(const QString &column) const
{
    return PatientEditValue(&fieldByName(m_list, column));
}

// This and the methods below use m_list unchecked, so callers test Has() first.
void ShownPatientEdit::Post() { m_list->Post(); }
void ShownPatientEdit::Cancel() { m_list->Cancel(); }

void ShownPatientEdit::Keep()
{
    m_list->Post();
    // Merging covers the whole change log, not just this row. With other changes pending it would
    // mark them as stored, and they would never be written.
    if (!m_otherPending)
        m_list->MergeChangeLog();
}

// Merges without Keep's test, so the caller has to consult OtherPending() where other changes
// matter.
void ShownPatientEdit::MergeChangeLog() { m_list->MergeChangeLog(); }

int ShownPatientEdit::ApplyUpdates(int maxErrors) { return m_list->ApplyUpdates(maxErrors); }
void ShownPatientEdit::ApplyOrThrow() { platform::db::applyChangesOrThrow(*m_list); }
void ShownPatientEdit::RevertRecord() { m_list->RevertRecord(); }

// ---- The list --------------------------------------------------------------

ClientDataSet &PatientList(TDatamod &dm)
{
    return *dm.cdsPatient;
}

QVariant LookupPatient(const TDatamod &dm, int patientId, const QString &columns)
{
    const ClientDataSet *list = dm.cdsPatient;
    if (!list || !list->Active())
        return {};
    // One key among several columns refuses the whole lookup. A closed list returns earlier, so
    // the refusal shows only on an open one.
    for (const QString &column : columns.split(QLatin1Char(';')))
        if (column.trimmed().compare(keyColumn(), Qt::CaseInsensitive) == 0)
            refuseKey();
    return list->Lookup(keyColumn(), patientId, columns);
}

// The connections last until `context` or the list is destroyed. Each call adds four more, and one
// action on the list may fire several, so `changed` should bear repeated runs.
void WatchPatientRow(const TDatamod &dm, QObject *context, const std::function<void()> &changed)
{
    ClientDataSet *list = dm.cdsPatient;
    if (!list)
        return;
    QObject::connect(list, &ClientDataSet::scrolled, context, changed);
    QObject::connect(list, &ClientDataSet::dataSetChanged, context, changed);
    QObject::connect(list, &ClientDataSet::stateChanged, context, changed);
    QObject::connect(list, &ClientDataSet::recordChanged, context, changed);
}

std::function<void()> PausePatientFollowing(TDatamod &dm)
{
    ClientDataSet *list = dm.cdsPatient;
    if (!list)
        return [] {};
    // Only the AfterScroll handler is taken out; connections made by WatchPatientRow stay. Nested
    // pauses must be undone in reverse order: the second one saves an empty handler, and running
    // it last would leave the list unfollowed. The returned function keeps a plain pointer and
    // must not outlive the list.
    const ClientDataSet::Handler following = std::exchange(list->AfterScroll, nullptr);
    return [list, following] { list->AfterScroll = following; };
}

// Calls the handler directly, so the row is reread without the list moving. While following is
// paused the handler is empty, and the data module's own routine runs instead.
void ShowPatientAfresh(TDatamod &dm)
{
    ClientDataSet *list = dm.cdsPatient;
    if (list->AfterScroll)
        list->AfterScroll(*list);
    else
        dm.cdsPatientAfterScroll(*list);
}

void KeepPatientLog(TDatamod &dm, platform::db::ChangeLogs &logs)
{
    logs.keep(dm.cdsPatient);
}

// `wasEditing` is the state the caller noted beforehand; an edit already under way then is left
// untouched.
void CancelPatientEditSince(TDatamod &dm, bool wasEditing)
{
    ClientDataSet *list = dm.cdsPatient;
    if (!wasEditing && list && list->Active() && platform::db::editing(*list))
        list->Cancel();
}
