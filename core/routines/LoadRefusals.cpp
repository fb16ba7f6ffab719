#include "core/routines/LoadRefusals.h"

void LoadRefusals::refuse(const QString &shown, const QString &reason)
{
    // The database's reasons run over several lines; the message keeps one.
    if (++m_refused == 1)
        m_reason = reason.simplified();
    if (!shown.isEmpty() && m_shown.size() < kShown)
        m_shown << shown;
}

QString LoadRefusals::message(const QString &lead) const
{
    const bool lines = m_unit == Unit::Lines;
    if (m_tried == 0)
        return lead
               + (lines ? QStringLiteral(": в файле нет ни одной строки выгрузки, прежние данные сохранены.")
                        : QStringLiteral(": в файле нет ни одной записи для загрузки, прежние данные сохранены."));
    QString text = lead
                   + (lines ? QStringLiteral(": пропущено строк %1 из %2, прежние данные сохранены.")
                            : QStringLiteral(": отклонено записей %1 из %2, прежние данные сохранены."))
                         .arg(m_refused)
                         .arg(m_tried);
    if (!m_reason.isEmpty())
        text += QStringLiteral("\nПричина: ") + m_reason;
    if (!m_shown.isEmpty())
        text += (lines ? QStringLiteral("\nПервые пропущенные строки:\n") : QStringLiteral("\nПервые отклонённые записи:\n"))
                + m_shown.join(QLatin1Char('\n'));
    return text;
}
