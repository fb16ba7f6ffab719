// The laboratory's analyses without widgets: the result column a parameter
// is bound to, the status text of an analysis's laboratory, the norm text of
// a parameter, the choices of a value list, and the writes of the analyses
// list that go beyond one row (a change of code that carries the analysis's
// parameters and results along, the copy with its parameters).
#pragma once

#include "core/routines/ReferenceRoutines.h"
#include "platform/db/dataset/GuardedApply.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TDatamod;

namespace analyses {

// The lowest of "N1".."N60" (numeric) or "C1".."C20" (text) that is not
// among `taken`; nullopt when every one is taken.
std::optional<QString> FreeParameterColumn(bool numeric, const QStringList &taken);
// The message when no column of the kind is free.
QString NoFreeColumnMessage(bool numeric);

// The list window's status text for an analysis's LAB: "Не определена" for
// none, the laboratory's name, or the text for a code the book lacks.
QString LaboratoryStatus(const QVariant &lab, const std::optional<QString> &laboratoryName);

// "L - U", "> L", "< U" or empty; a man always sees the male norm, anyone
// else the female one when either of its bounds is given.
QString NormText(bool male, const QString &maleLow, const QString &maleHigh, const QString &femaleLow,
                 const QString &femaleHigh);

// The allowed values of a value-list parameter, trimmed, in order.
QStringList SplitChoices(const QString &list);

} // namespace analyses

class AnalysisRoutines
{
public:
    explicit AnalysisRoutines(TDatamod &dm) : m_dm(dm) {}

    // Whether another analysis (hidden by no filter: all of them) has this code.
    bool CodeTaken(int code, int exceptId = 0);

    // UpdateAnalysis, and when the code changes the analysis's parameters
    // and every patient's results of the old code move to the new one in the
    // same transaction (they refer to the code, not to the row). Not written:
    // nothing changed, the error's text for the window's box.
    platform::db::ApplyResult ChangeAnalysis(int id, int oldCode, int code, const QString &name, int laboratory, int group, double tariff,
                        const QString &outputForm, const ReferenceRoutines::RowAsRead &read);

    struct CopyResult
    {
        int id = 0;
        int code = 0;
        QString name;
        // Set when the new code already had parameters: the analysis row was
        // written, its parameters were not.
        QString message;
    };
    // A new analysis named after `code`'s with " - Копия", the largest code
    // + 1, and copies of its parameters in the same columns and positions.
    // nullopt when the write failed, `error` the text for the window's box.
    std::optional<CopyResult> CopyAnalysis(int code, QString *error = nullptr);

private:
    TDatamod &m_dm;
};
