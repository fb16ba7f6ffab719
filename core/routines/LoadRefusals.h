// What a load that replaces stored rows (a book, the schedule, an interval
// of calls) from a file refused. Such a load first reads the whole file: it
// must be complete (its end marker, where the format has one), and every
// record must hold its key, none repeating a key read before. Only then
// does it delete and insert, in one transaction, which it rolls back when
// the database refuses a row. A file cut short, a record refused, or a file
// with nothing to load keeps the stored rows, and the user gets one
// message: "<book> не загружен: …, прежние данные сохранены." with why and
// the first few rows refused.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class LoadRefusals
{
public:
    // What the file is made of: a DBF's records or a text file's lines.
    enum class Unit { Records, Lines };
    static constexpr int kShown = 5;

    explicit LoadRefusals(Unit unit = Unit::Records) : m_unit(unit) {}

    // A row the load tried; `refuse` counts it as refused, with what the
    // message shows of it (nothing when empty) and why.
    void tried() { ++m_tried; }
    void refuse(const QString &shown, const QString &reason);

    // A record's key (`keyName` names it in the message; empty: the key
    // stands for the whole record, a digest of it): a blank one, or one
    // already read from the file, refuses the record. True when it is new.
    bool keyed(const QString &key, const QString &keyName, const QString &shown);
    // The file ends before it is complete (`why`: what is missing).
    void cutShort(const QString &why);
    // The file could not be read to its end (`why`: the reader's error).
    void unreadable(const QString &why);

    int triedCount() const { return m_tried; }
    int refusedCount() const { return m_refused; }
    // The old rows stay: the file cut short, nothing to load, or something
    // refused.
    bool keepOld() const { return !m_broken.isEmpty() || !m_cutShort.isEmpty() || m_tried == 0 || m_refused > 0; }
    // "<lead>: отклонено записей 2 из 10, прежние данные сохранены.", then
    // "Причина: …" and the first rows; with nothing tried, that the file
    // has nothing to load; with nothing refused in a file cut short,
    // "<lead>: файл неполон (<why>), прежние данные сохранены."; first of
    // all, "<lead>: файл не прочитан (<why>), прежние данные сохранены." `lead` names the book: "Справочник не загружен".
    QString message(const QString &lead) const;

private:
    Unit m_unit;
    int m_tried = 0;
    int m_refused = 0;
    QString m_reason;
    QStringList m_shown;
    QString m_cutShort;
    QString m_broken;
    QSet<QString> m_keys;
};
