// What a load that replaces a whole book from a file refused. Such a load
// keeps the old book when the file yields no row or any of its rows is
// refused (its one transaction rolled back), and the user gets one message:
// how many were refused of how many, the first reason and the first few.
#pragma once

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

    int triedCount() const { return m_tried; }
    int refusedCount() const { return m_refused; }
    // The old book stays: nothing to load, or something refused.
    bool keepOld() const { return m_tried == 0 || m_refused > 0; }
    // "<lead>: отклонено записей 2 из 10, прежние данные сохранены.", then
    // "Причина: …" and the first rows; or, with nothing tried, that the
    // file has nothing to load. `lead` names the book: "Справочник не загружен".
    QString message(const QString &lead) const;

private:
    Unit m_unit;
    int m_tried = 0;
    int m_refused = 0;
    QString m_reason;
    QStringList m_shown;
};
