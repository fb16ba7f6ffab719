/*
 * Writes the steps of a vaccination scheme and the rows that hang on them, by statement on the
 * main connection. A new step takes its key from NewStepKey and goes through InsertStep. A changed
 * step needs the values StepAsRead took from the dataset, which UpdateStep passes on beside the
 * new ones so that another user's change can be noticed. No method here commits explicitly.
 */
#include "immunisation/ImunShemRoutines.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <iterator>

#include <cmath>

std::optional<QVariant> DayBoxValue(const QString &text)
{
    const QString t = text.trimmed();
    // Blank text and "0" give a filled optional holding a null value, while nullopt is kept for
    // text that is no number. Only the exact "0" counts: "0.0" comes out as the number 0.
    if (t.isEmpty() || t == QLatin1String("0"))
        return QVariant();
    bool ok = false;
    // Whole numbers are tried first, so "30" stays an integer. "1,5" fails here and becomes 1.5
    // below.
    const qlonglong whole = t.toLongLong(&ok);
    if (ok)
        return QVariant(whole);
    // The boxes take one decimal point as well.
    QString pointed = t;
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    const double d = pointed.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return QVariant(d);
}

int ImunShemRoutines::NewStepKey()
{
    const QVariant top = m_dm.SQLConnection1.scalar(QStringLiteral("Select MAX(IDS) from IMUN_SHEM"));
    // With 41 as the highest key this gives 42. In an empty table MAX is null and the first key is
    // 1.
    return top.isNull() ? 1 : top.toInt() + 1;
}

void ImunShemRoutines::InsertStep(int ids, int complex, const StepValues &v)
{
    // IS_PLAN is the literal 1, so 13 values fill 14 columns and must keep the order of the column
    // list.
    m_dm.SQLConnection1.execute(
        QStringLiteral("insert into IMUN_SHEM(ids,MIN_TO_A,MAX_TO_A,IS_PLAN,IDI,ID_VID,END_CMP,loop,LOOP_LENGTH,"
                       "end_cmp_days,max_loop_length,related_next,is_end,drop_nil_result)values(?,?,?,1,?,?,?,?,?,?,?,?,?,?)"),
        {ids, v.minAge, v.maxAge, complex, v.kind, v.endCmp, v.loop, v.loopLength, v.endCmpDays, v.maxLoopLength,
         v.relatedNext, v.isEnd, v.dropNilResult ? QStringLiteral("1") : QStringLiteral("0")});
}

namespace {

// The step's columns the panel writes.
const char *const kStepColumns[] = {"MIN_TO_A",     "MAX_TO_A",        "ID_VID",       "END_CMP",
                                    "LOOP",         "LOOP_LENGTH",     "END_CMP_DAYS", "MAX_LOOP_LENGTH",
                                    "RELATED_NEXT", "IS_END",          "DROP_NIL_RESULT"};

} // namespace

QVariantMap ImunShemRoutines::StepAsRead(const platform::db::ClientDataSet &steps)
{
    QVariantMap read;
    for (const char *column : kStepColumns) {
        const QString name = QString::fromLatin1(column);
        // Takes the value from before the user's edits, as that is what the stored row is compared
        // with.
        read.insert(name, steps.FieldByName(name).OldValue());
    }
    return read;
}

const QString &ImunShemRoutines::StepChangedText()
{
    static const QString text =
        QStringLiteral("Шаг схемы изменен другим пользователем после того, как был открыт: изменения не сохранены.");
    return text;
}

const QString &ImunShemRoutines::StepGoneText()
{
    static const QString text = QStringLiteral("Шаг схемы удален другим пользователем: изменения не сохранены.");
    return text;
}

void ImunShemRoutines::UpdateStep(int ids, const StepValues &v, const QVariantMap &read)
{
    // Must follow the order of kStepColumns, since the loop pairs the two by index.
    const QVariant values[] = {v.minAge, v.maxAge, v.kind, v.endCmp, v.loop, v.loopLength, v.endCmpDays,
                               v.maxLoopLength, v.relatedNext, v.isEnd,
                               v.dropNilResult ? QStringLiteral("1") : QStringLiteral("0")};
    platform::db::EditedRow row(QStringLiteral("IMUN_SHEM"));
    row.key(QStringLiteral("IDS"), ids);
    for (int i = 0; i < int(std::size(kStepColumns)); ++i) {
        const QString name = QString::fromLatin1(kStepColumns[i]);
        // read.value() would return an empty value for a missing column and pass it off as a null
        // that was read, so the update is refused instead.
        if (!read.contains(name))
            throw platform::db::Error(platform::db::ErrorKind::Database,
                                      QStringLiteral("Не прочитано поле шага схемы: %1").arg(name));
        row.set(name, values[i], read.value(name));
    }
    platform::db::writeEditedRow(m_dm.SQLConnection1, row, StepChangedText(), StepGoneText());
}

bool ImunShemRoutines::MoveStep(int ids, int complex, int direction)
{
    // Any negative direction becomes -1 and everything else 1, so 0 moves the step as 1 does.
    const QVariant moved = m_dm.SQLConnection1.scalar(
        QStringLiteral("select RESULT from IMUN_SET_POSITION(?,?,?)"), {ids, complex, direction < 0 ? -1 : 1});
    return moved.toString().trimmed() == QLatin1String("1");
}

void ImunShemRoutines::AddStepPeriod(int ids)
{
    // The interval starts as 0 to 0 and is filled in afterwards in the grid.
    m_dm.SQLConnection1.execute(
        QStringLiteral("insert into IMUN_SHEM_PERIOD(min_to_p,max_To_P,IDS)values(0,0,?)"), {ids});
}

void ImunShemRoutines::AddComplexPreparation(int preparation, int complex)
{
    m_dm.SQLConnection1.execute(QStringLiteral("insert into IMUN_SHEM_PREP(IDPR,IDI)values(?,?)"),
                                {preparation, complex});
}

void ImunShemRoutines::AddStopCondition(int complex, int diagnosis)
{
    m_dm.SQLConnection1.execute(QStringLiteral("Insert into IMUN_STOP_CONDITION(IDI,KOD_DIAGNOS)values(?,?)"),
                                {complex, diagnosis});
}

void ImunShemRoutines::AddGroupCrossing(int groupKod, int ids)
{
    // The target step is left out here; the user picks it later in the new row.
    m_dm.SQLConnection1.execute(
        QStringLiteral("insert into IMUN_GROUP_CROSSING_VIEW(Group_risk_kod,id_imun_shem)values(?,?)"),
        {groupKod, ids});
}
