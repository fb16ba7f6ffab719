/*
 * Keeps an ordered list of parameters reachable by position or by name, names being compared
 * without regard to case. ParseFrom rebuilds the list when the statement changes, and the lookups
 * that return a reference throw a Database error when nothing matches.
 */
#include "platform/db/dataset/DataSetParams.h"

#include "platform/db/Errors.h"

namespace platform::db {

DataSetParams::Param &DataSetParams::operator[](int i)
{
    if (i < 0 || i >= items_.size())
        throw Error(ErrorKind::Database, QStringLiteral("Нет параметра с номером %1").arg(i));
    return items_[i];
}

const DataSetParams::Param &DataSetParams::operator[](int i) const
{
    return const_cast<DataSetParams *>(this)->operator[](i);
}

DataSetParams::Param *DataSetParams::FindParam(const QString &name)
{
    for (auto &p : items_)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

DataSetParams::Param &DataSetParams::ParamByName(const QString &name)
{
    if (Param *p = FindParam(name))
        return *p;
    throw Error(ErrorKind::Database, QStringLiteral("Параметр '%1' не найден").arg(name));
}

DataSetParams::Param &DataSetParams::CreateParam(FieldType type, const QString &name)
{
    Param p;
    p.Name = name;
    p.DataType = type;
    items_.append(p);
    // The reference points into the list, so use it before the next parameter is added or the list
    // is remade.
    return items_.last();
}

void DataSetParams::ParseFrom(const QVector<QString> &statementNames)
{
    QVector<Param> made;
    for (const QString &n : statementNames) {
        if (n.isEmpty())
            continue;
        bool dup = false;
        for (const auto &m : made)
            dup = dup || m.Name.compare(n, Qt::CaseInsensitive) == 0;
        if (dup)
            continue;
        Param p;
        p.Name = n;
        // Copies type, value and the old spelling of the name. With "id" = 5 held, the names ID,
        // Id, NAME give "id" = 5 and an empty NAME.
        if (const Param *old = FindParam(n))
            p = *old;
        made.append(p);
    }
    items_ = made;
}

} // namespace platform::db
