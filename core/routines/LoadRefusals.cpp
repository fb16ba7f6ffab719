/*
 * Collects what a load refuses while it reads a file and turns it into one message for the user.
 * Refusals, a missing end and a read error are kept apart, and each keeps the first reason given.
 * The message then takes the first case that holds: unreadable file, nothing tried, file
 * incomplete, rows refused.
 */
#include "core/routines/LoadRefusals.h"

void LoadRefusals::refuse(const QString &shown, const QString &reason)
{
    // The database's reasons run over several lines; the message keeps one.
    if (++m_refused == 1)
        m_reason = reason.simplified();
    if (!shown.isEmpty() && m_shown.size() < kShown)
        m_shown << shown;
}

// Keys compare trimmed but by case: "12 " repeats "12", while "a1" and "A1" are two keys. The
// attempt itself is not counted here; the caller calls tried() for that.
bool LoadRefusals::keyed(const QString &key, const QString &keyName, const QString &shown)
{
    const QString k = key.trimmed();
    if (k.isEmpty()) {
        refuse(shown, keyName.isEmpty() ? QStringLiteral("пустая запись")
                                        : QStringLiteral("в записи нет ключа (%1)").arg(keyName));
        return false;
    }
    if (m_keys.contains(k)) {
        refuse(shown, keyName.isEmpty() ? QStringLiteral("такая же запись уже есть в файле")
                                        : QStringLiteral("ключ %1 «%2» повторяется в файле").arg(keyName, k));
        return false;
    }
    m_keys.insert(k);
    return true;
}

void LoadRefusals::cutShort(const QString &why)
{
    if (m_cutShort.isEmpty())
        m_cutShort = why;
}

void LoadRefusals::unreadable(const QString &why)
{
    if (m_broken.isEmpty())
        m_broken = why.simplified();
}

QString LoadRefusals::message(const QString &lead) const
{
    const bool lines = m_unit == Unit::Lines;
    if (!m_broken.isEmpty())
        return lead + QStringLiteral(": файл не прочитан (") + m_broken + QStringLiteral("), прежние данные сохранены.");
    if (m_tried == 0)
        return lead
               + (lines ? QStringLiteral(": в файле нет ни одной строки выгрузки, прежние данные сохранены.")
                        : QStringLiteral(": в файле нет ни одной записи для загрузки, прежние данные сохранены."));
    // A record refused says more than the end that is missing after it.
    if (m_refused == 0 && !m_cutShort.isEmpty())
        return lead + QStringLiteral(": файл неполон (") + m_cutShort + QStringLiteral("), прежние данные сохранены.");
    // Both .arg calls bind to the literal in brackets, not to the whole sum, so a percent sign in
    // the lead stays as it is. With 2 records refused of 10 the text says "2 из 10".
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
