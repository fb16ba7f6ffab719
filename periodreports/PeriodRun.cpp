/*
 * Collects what a fund-file run produces and names the result. Element lines go either to the file
 * or to the current record, and print rows are appended one at a time, then filled field by field
 * in the last one. The registry number is taken from the database in one guarded step, and the
 * file name joins a prefix chosen by kind with a stem of code, insurer, month and number.
 */
#include "periodreports/PeriodRun.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/GuardedApply.h"

#include <QDebug>

namespace periodreports {

// ---- PrintTable ---------------------------------------------------------------

void PrintTable::Reset(const QStringList &columns)
{
    m_columns = columns;
    m_rows.clear();
}

void PrintTable::Clear()
{
    // IsOpen looks at the columns alone, so dropping them is what closes the table; Reset to an
    // empty row list leaves it open.
    m_columns.clear();
    m_rows.clear();
}

void PrintTable::AppendRow()
{
    // One empty string per column, so that SetField can assign by column index without growing the
    // row.
    m_rows.append(QStringList(m_columns.size()));
}

void PrintTable::SetField(const QString &field, const QString &value)
{
    const int i = m_columns.indexOf(field);
    // An unknown column, or a call before the first AppendRow, is ignored silently.
    if (i < 0 || m_rows.isEmpty())
        return;
    m_rows.last()[i] = value;
}

QString PrintTable::Field(int row, const QString &field) const
{
    const int i = m_columns.indexOf(field);
    if (i < 0 || row < 0 || row >= m_rows.size())
        return {};
    return m_rows[row][i];
}

const QStringList &ExamPrintColumns()
{
    static const QStringList columns{
        QStringLiteral("N_ZAP"),   QStringLiteral("FIO"),    QStringLiteral("W"),      QStringLiteral("DR"),
        QStringLiteral("MR"),      QStringLiteral("DOCUM"),  QStringLiteral("FaktAdr"), QStringLiteral("AdrReg"),
        QStringLiteral("SNILS"),   QStringLiteral("NPOLIS"), QStringLiteral("MKB"),    QStringLiteral("TARIF"),
        QStringLiteral("REZ_DISP")};
    return columns;
}

// ---- Element lines ------------------------------------------------------------

PeriodRunState::PeriodRunState() : GuidSource([] { return NewGuidString(); }) {}

void PeriodRunState::AddXmlElement(const QString &name, const QString &value)
{
    if (!value.isEmpty())
        FileLines.append(XmlElementLine(name, value));
}

void PeriodRunState::AddXmlElementAlways(const QString &name, const QString &value)
{
    // CaseLines grows by one on each call, so a line's index depends only on the order of calls,
    // not on which values are empty.
    CaseLines.append(value.isEmpty() ? QString() : XmlElementLine(name, value));
}

QString PeriodRunState::NewGuidText() const
{
    QString guid = GuidSource ? GuidSource() : QString();
    // In place: a registry takes one a record.
    if (guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}'))) {
        guid.chop(1);
        guid.remove(0, 1);
    }
    // A braced GUID has 38 characters and is 36 after both cuts; any other length gives an empty
    // text. The length is all that is checked.
    return guid.size() == 36 ? std::move(guid).toUpper() : QString();
}

int PeriodRunState::DocumentTypeCode(const QString &name)
{
    return IdentityDocCode(name);
}

// ---- Names and numbers ----------------------------------------------------------

QString RegistryPrefix(int kind, bool otherTerritory, int orphanItem, bool weekly)
{
    QString stem;
    switch (kind) {
    case 3: stem = QStringLiteral("d03"); break;
    // Any item other than 0 gives d02; with the other-territory box the prefix becomes "d022".
    case 4: stem = orphanItem == 0 ? QStringLiteral("d01") : QStringLiteral("d02"); break;
    case 5: stem = QStringLiteral("d05"); break;
    case 6: stem = weekly ? QStringLiteral("d18") : QStringLiteral("d08"); break;
    case 7: stem = QStringLiteral("d09"); break;
    case 8: stem = QStringLiteral("d04"); break;
    default: return {};
    }
    return stem + (otherTerritory ? QLatin1Char('2') : QLatin1Char('1'));
}

QString RegistryStem(const QString &ownMoCode, const QString &insurer, const QDate &periodEnd, int number)
{
    // Number 7 with a period end in March 2024 gives "_2403" and "07". The padding never cuts, so
    // 100 keeps its three digits.
    return QLatin1Char('_') + ownMoCode + InsurerCode2(insurer) + QLatin1Char('_')
           + periodEnd.toString(QStringLiteral("yyMM")) + QString::number(number).rightJustified(2, QLatin1Char('0'));
}

QString MakeRegistryName(int kind, const QString &prefix, const QString &stem)
{
    // The prefix is ignored here.
    if (kind == 12)
        return QLatin1Char('r') + stem.mid(1);
    return prefix + stem;
}

platform::ui::MessageButton PeriodRunState::Tell(const platform::ui::Message &box) const
{
    if (ShowBox)
        return ShowBox(box);
    qWarning().noquote() << box.caption << ':' << box.text;
    // Without ShowBox a question gets no answer, so callers must be ready for NoButton.
    return platform::ui::MessageButton::NoButton;
}

AdvancedNumber AdvanceRegistryNumber(TDatamod &dm, const QDate &today)
{
    platform::db::ClientDataSet *options = dm.dataSet(QStringLiteral("cdsSystemOptions"));
    // Both fields stay empty here, so a missing number does not always come with an error text.
    if (!options)
        return {};
    std::optional<int> number;
    const platform::db::ApplyResult written = platform::db::tryApplyGuarded(
        *options, QStringLiteral("Ошибка при сохранении номера реестра"), [&] {
            // What another workstation stored since the dialog opened counts.
            options->Close();
            options->Open();
            if (options->IsEmpty())
                throw std::runtime_error(
                    QStringLiteral("В базе данных нет строки настроек SYSTEM_OPTIONS").toStdString());
            // A null ACC4 is passed on as "no value", kept apart from a stored 0.
            const auto &acc4 = options->FieldByName(QStringLiteral("ACC4"));
            const std::optional<qint64> stored =
                acc4.IsNull() ? std::nullopt : std::optional<qint64>(acc4.AsLargeInt());
            const RegistryNumber next = NextRegistryNumber(stored, today.month());
            options->Edit();
            options->FieldByName(QStringLiteral("ACC4")).SetAsInteger(next.acc4);
            options->Post();
            number = next.number;
        });
    // The lambda may have set the number before the storing failed, so it is dropped here and not
    // handed out.
    if (!written)
        return {std::nullopt, written.error};
    return {number, {}};
}

} // namespace periodreports
