/*
 * Picks result columns and builds display texts for analyses, and writes the changes that span an
 * analysis and its dependent rows. The text helpers are pure functions of their arguments, while
 * the class works on the data module's one connection. Both multi-row writes run their statements
 * through a local wrapper that turns a database error into a result with text for the user.
 * Dependent rows are tied to an analysis by its code rather than its row id, so a code change must
 * move them too, and a copy needs a fresh code before its parameters are stored.
 */
#include "dispensary/AnalysisRoutines.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/RowWrite.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/Transaction.h"

using platform::db::ApplyResult;
using platform::db::Connection;
using platform::db::Params;

namespace {

// The guarded work; a failure's text under `sentence` comes back for the
// window's error box.
ApplyResult guarded(Connection &c, const QString &sentence, const std::function<void()> &work)
{
    // An error becomes a failed result here instead of travelling on as an exception, so callers
    // test the result.
    if (const std::optional<platform::db::Error> error = platform::db::runGuarded(c, work))
        return {false, platform::db::errorText(sentence, *error)};
    return {true, {}};
}

} // namespace

namespace analyses {

// Names are tried from 1 upwards, so gaps are filled first: with N1, n2 and N4 taken the answer is
// N3. Case is ignored but the whole name must match, so N10 does not block N1.
std::optional<QString> FreeParameterColumn(bool numeric, const QStringList &taken)
{
    const QChar letter = numeric ? QLatin1Char('N') : QLatin1Char('C');
    // These limits are repeated as words in NoFreeColumnMessage; change both together.
    const int count = numeric ? 60 : 20;
    for (int i = 1; i <= count; ++i) {
        const QString column = letter + QString::number(i);
        if (!taken.contains(column, Qt::CaseInsensitive))
            return column;
    }
    return std::nullopt;
}

QString NoFreeColumnMessage(bool numeric)
{
    return numeric ? QStringLiteral("Количество числовых параметров не может быть больше 60-ти!")
                   : QStringLiteral("Количество символьных параметров не может быть больше 20-ти!");
}

QString LaboratoryStatus(const QVariant &lab, const std::optional<QString> &laboratoryName)
{
    // A null value or text that is no number converts to 0 and so also counts as no laboratory.
    if (!lab.isValid() || lab.toInt() <= 0)
        return QStringLiteral("Не определена");
    // A missing name means the code was not found; a name that is present but empty is shown as it
    // is.
    return laboratoryName ? *laboratoryName : QStringLiteral("Код не найден в справочнике территорий");
}

QString NormText(bool male, const QString &maleLow, const QString &maleHigh, const QString &femaleLow,
                 const QString &femaleHigh)
{
    // One female bound is enough to select the female pair, and the pairs are never mixed: with a
    // male low of 2 and only a female high of 5, a woman sees "< 5", not "2 - 5".
    const bool female = !male && (!femaleLow.isEmpty() || !femaleHigh.isEmpty());
    const QString &low = female ? femaleLow : maleLow;
    const QString &high = female ? femaleHigh : maleHigh;
    if (!low.isEmpty() && !high.isEmpty())
        return low + QStringLiteral(" - ") + high;
    if (!low.isEmpty())
        return QStringLiteral("> ") + low;
    if (!high.isEmpty())
        return QStringLiteral("< ") + high;
    return {};
}

QStringList SplitChoices(const QString &list)
{
    QStringList out;
    // Empty items are dropped and repeated ones kept: "a; b;;a" gives a, b, a.
    for (const QString &item : list.split(QLatin1Char(';'))) {
        const QString value = item.trimmed();
        if (!value.isEmpty())
            out << value;
    }
    return out;
}

} // namespace analyses

// The row with exceptId is left out of the count, so an analysis being edited does not clash with
// its own code.
bool AnalysisRoutines::CodeTaken(int code, int exceptId)
{
    return m_dm.SQLConnection1
               .scalar(QStringLiteral("SELECT COUNT(*) FROM ANALYSIS WHERE KOD = ? AND ID <> ?"), {code, exceptId})
               .toInt()
           > 0;
}

ApplyResult AnalysisRoutines::ChangeAnalysis(int id, int oldCode, int code, const QString &name, int laboratory,
                                             int group, double tariff, const QString &outputForm,
                                             const ReferenceRoutines::RowAsRead &read)
{
    Connection &c = m_dm.SQLConnection1;
    // Opened before UpdateAnalysis so that the analysis row and the rows that follow its code
    // share one transaction. The early return below leaves without a commit.
    platform::db::TransactionGuard guard(c);
    if (const ApplyResult updated =
            ReferenceRoutines(m_dm).UpdateAnalysis(id, code, name, laboratory, group, tariff, outputForm, read);
        !updated)
        return updated;
    // With an unchanged code this work does nothing but commit.
    const ApplyResult written = guarded(c, QStringLiteral("Ошибка при изменении названия анализа"), [&] {
        // The new code is bound first, for the assignment, and the old one second, for the
        // condition. Going from 5 to 7, rows with KOD_AN 5 get 7; swapping the two values would
        // move the wrong rows.
        if (code != oldCode) {
            // The analysis's parameters and own rows follow its new code:
            // a reference carried along, no value a person edits there.
            platform::db::writeDerived(c, QStringLiteral("ANALYSPAR"), QStringLiteral("KOD_AN = ?"),
                                       QStringLiteral("KOD_AN = ?"), {code, oldCode},
                                       "the parameters follow the analysis's new code");
            platform::db::writeDerived(c, QStringLiteral("ANALSELF"), QStringLiteral("KOD_AN = ?"),
                                       QStringLiteral("KOD_AN = ?"), {code, oldCode},
                                       "the analysis's own rows follow its new code");
        }
        // The commit is the last step inside the guarded work, so a failure of the commit itself
        // is also reported as a result. CallerModeCode is changed only after that, because a
        // rollback would not restore a variable.
        guard.commit();
    });
    // The fixed analysis of the laboratory follows its code.
    if (written && code != oldCode && CallerModeCode == oldCode)
        CallerModeCode = code;
    return written;
}

std::optional<AnalysisRoutines::CopyResult> AnalysisRoutines::CopyAnalysis(int code, QString *error)
{
    Connection &c = m_dm.SQLConnection1;
    CopyResult result;
    // The lambda fills result as it goes; if it fails halfway, the partly filled result is dropped
    // and nullopt returned.
    const ApplyResult written = guarded(c, QStringLiteral("Ошибка при сохранении:"), [&] {
        const auto source = c.query(QStringLiteral("SELECT NAME, OUTFORM, LAB, GR, FL, TARIF FROM ANALYSIS "
                                                   "WHERE KOD = ?"),
                                    {code});
        // Thrown inside the guarded work, so an unknown code reaches the caller the same way as a
        // database failure.
        if (source.rows.isEmpty())
            throw platform::db::Error(platform::db::ErrorKind::Database,
                                      QStringLiteral("Анализ с кодом %1 не найден").arg(code));
        const auto &row = source.rows.first();
        result.id = c.scalar(QStringLiteral("SELECT F_ID FROM ANAL_GEN_ID")).toInt();
        // Gaps are not reused: with codes 1, 2 and 40 the copy gets 41.
        result.code = c.scalar(QStringLiteral("SELECT COALESCE(MAX(KOD), 0) + 1 FROM ANALYSIS")).toInt();
        result.name = row.at(0).toString() + QStringLiteral(" - Копия");
        // Values after the name are passed on as read, so an empty database field stays empty in
        // the copy. Their order must match the SELECT above.
        c.execute(QStringLiteral("INSERT INTO ANALYSIS (ID, KOD, NAME, OUTFORM, LAB, GR, FL, TARIF) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {result.id, result.code, result.name, row.at(1), row.at(2), row.at(3), row.at(4), row.at(5)});
        // The new code was chosen from ANALYSIS alone, so ANALYSPAR may still hold rows under that
        // number; adding the copies would mix two sets of parameters.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = ?"), {result.code}).toInt() > 0) {
            result.message =
                QStringLiteral("Параметры для анализа с кодом = %1 уже есть!").arg(result.code);
            // A plain return, not an error: the caller gets a CopyResult and must look at message
            // to learn that the parameters were not copied.
            return;
        }
        const auto parameters = c.query(QStringLiteral("SELECT KOD_PAN, NPP, DZ, SELECTY, GENDER, PRIZN, NAME, "
                                                       "SELECTV, NAMEFIELD, EDIZM, NORM1N, NORM1V, NORM2N, NORM2V "
                                                       "FROM ANALYSPAR WHERE KOD_AN = ?"),
                                        {code});
        // Every key first: the generator renumbers the positions of the
        // parameters already stored under the code.
        QVector<int> keys;
        for (int i = 0; i < parameters.rows.size(); ++i)
            keys << c.scalar(QStringLiteral("SELECT F_ID FROM ANALPAR_GEN_ID(?)"), {result.code}).toInt();
        // Key i belongs to source row i; both lists have the same length.
        for (int i = 0; i < parameters.rows.size(); ++i) {
            Params p;
            p.append(keys.at(i)).append(result.code);
            // The 14 selected columns follow the new key and the new code, filling the 16
            // placeholders by position. A column added to the SELECT must be added at the same
            // place in the INSERT.
            for (const QVariant &v : parameters.rows.at(i))
                p.append(v);
            c.execute(QStringLiteral("INSERT INTO ANALYSPAR (IDPAN, KOD_AN, KOD_PAN, NPP, DZ, SELECTY, GENDER, "
                                     "PRIZN, NAME, SELECTV, NAMEFIELD, EDIZM, NORM1N, NORM1V, NORM2N, NORM2V) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      p);
        }
    });
    if (!written) {
        // The caller may pass no error pointer and still sees the failure as nullopt; on success
        // the string is left untouched.
        if (error)
            *error = written.error;
        return std::nullopt;
    }
    return result;
}
