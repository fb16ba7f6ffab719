/*
 * Holds one descriptor for each simple reference book and runs the inserts built on them.
 * FindImunBookKind turns a kind number into a pointer to its descriptor, and InsertBookRow
 * executes that descriptor's insert statement with the name as its one parameter. CreatePeriods
 * leaves its work to a stored procedure.
 */
#include "immunisation/ImunRoutines.h"

#include "core/TDatamod.h"

namespace {

using Column = ImunBookKind::Column;

const QVector<ImunBookKind> &kinds()
{
    // An entry's position must equal its kind number, because FindImunBookKind looks up by
    // position: 4 returns the fifth entry, the infections. A new book goes at the end. Only the
    // preparations set a width, 750; the rest keep the default 0.
    static const QVector<ImunBookKind> all = {
        {0, "Справочник видов", "IMUN_VID", "select * from IMUN_VID",
         "insert into imun_vid(Name_vid)values(?)", "Новый вид", "NAME_VID",
         {{"KOD_VID", "Код"}, {"NAME_VID", "Название"}}},
        {1, "Справочник комплексов", "IMUN", "select * from IMUN order by IDI",
         "Insert into imun(name_imun)values(?)", "Новый комплекс", "NAME_IMUN",
         {{"KOD_IMUN", "Код"}, {"NAME_IMUN", "Наименование"}, {"ISPLAN", "Планировать"}}},
        {2, "Справочник препаратов", "IMUN_PREP", "select * from IMUN_PREP",
         "Insert into IMUN_prep(name_prep)values(?)", "Новый препарат", "NAME_PREP",
         {{"KOD_PREP", "Код"}, {"NAME_PREP", "Наименование"}, {"SERIA", "Серия и номер"},
          {"NAME_IST", "Источник"}},
         750},
        {3, "Справочник источников", "IMUN_IST", "select * from IMUN_IST",
         "Insert into IMUN_IST(name_ist)values(?)", "Новый источник", "NAME_IST",
         {{"KOD", "Код"}, {"NAME_IST", "Наименование"}}},
        {4, "Справочник инфекций", "IMUN_INFECTION", "select * from IMUN_INFECTION",
         "Insert into IMUN_infection(name_inf)values(?)", "Новая инфекция", "NAME_INF",
         {{"KOD", "Код"}, {"NAME_INF", "Наименование"}}},
        {5, "Справочник результатов", "IMUN_RESULT", "select * from IMUN_RESULT",
         "Insert into IMUN_RESULT(name_result)values(?)", "Новый результат", "NAME_RESULT",
         {{"NAME_RESULT", "Наименование"}}},
        {6, "Справочник единиц измерения", "IMUN_IZM", "select * from IMUN_IZM",
         "Insert into IMUN_IZM(name_izm)values(?)", "Нов.Ед.изм", "NAME_IZM",
         {{"KOD_IZM", "Код"}, {"NAME_IZM", "Наименование"}}},
        {7, "Справочник диагнозов", "IMUN_DIAGNOS", "select * from IMUN_DIAGNOS",
         "Insert into IMUN_DIAGNOS(name_DIAGNOS)values(?)", "Новый диагноз", "NAME_DIAGNOS",
         {{"KOD", "Код"}, {"NAME_DIAGNOS", "Наименование"}}},
        {8, "Справочник причин отводов", "IMUN_OTVOD_CAUSE", "select * from IMUN_OTVOD_CAUSE",
         "Insert into IMUN_OTVOD_CAUSE(name)values(?)", "Новая причина", "NAME",
         {{"KOD", "Код"}, {"NAME", "Наименование"}}},
    };
    return all;
}

} // namespace

const ImunBookKind *FindImunBookKind(int kind)
{
    const auto &all = kinds();
    // The range test comes first, so -1 or 9 gives nullptr and never reaches at(). The pointer
    // stays valid until the program ends, as the table is static and constant.
    return kind >= 0 && kind < all.size() ? &all.at(kind) : nullptr;
}

void ImunRoutines::InsertBookRow(const ImunBookKind &kind, const QString &name)
{
    m_dm.SQLConnection1.execute(QString::fromUtf8(kind.insert), {name});
}

void ImunRoutines::InsertInfection(const QString &name)
{
    // The result is dereferenced unchecked, which holds as long as the table has an entry at
    // position 4.
    InsertBookRow(*FindImunBookKind(4), name);
}

void ImunRoutines::CreatePeriods(int preparation)
{
    m_dm.SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE IMUN_CREAT_PERIODS(?)"), {preparation});
}
