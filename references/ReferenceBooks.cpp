/*
 * Keeps the fixed table of the menu's books and runs one shared window over whichever book is
 * asked for. FindReferenceBook gives a pointer into that table; OpenReferenceBook turns the
 * entry's component names into live data module objects, fills a window on its own stack, runs it
 * modally and reads the chosen row back from the dataset the grid was bound to. The global
 * ReferencesFM points to that window while it runs and is set back to null before either return
 * that follows.
 */
#include "references/ReferenceBooks.h"

#include "references/TReferencesFM.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

namespace {

// The arguments stand in the field order of ReferenceBook, because the braces below fill it by
// position. All but `rights` are plain strings, so two swapped arguments still compile: a new
// field must be added at the same place in the struct, here and in each row of the table.
ReferenceBook book(const char *menu, const char *caption, const char *table, const char *ds, const char *gen,
                   const char *usageTable, const char *usageField, int rights, const char *add, const char *rename)
{
    // Texts the user sees are Cyrillic and need fromUtf8; table, column and component names are
    // ASCII, for which fromLatin1 is enough.
    return {QString::fromUtf8(menu), QString::fromUtf8(caption), QString::fromLatin1(table),
            QString::fromLatin1(ds), QString::fromLatin1(gen), QString::fromLatin1(usageTable),
            QString::fromLatin1(usageField), rights, QString::fromUtf8(add), QString::fromUtf8(rename)};
}

} // namespace

const QVector<ReferenceBook> &ReferenceBooks()
{
    // Built on the first call and constant afterwards, so the pointers FindReferenceBook hands out
    // stay valid until the program ends. Two entries share the ACTIONS table and differ in their
    // menu text, which is what the lookup goes by.
    static const QVector<ReferenceBook> books = {
        book("Территории", "Территории", "REGIONS", "dsRegions", "spIDRegions", "PATIENT", "REGION_KOD", 0,
             "Новый территориальный объект", "Изменение территории"),
        book("Населенные пункты", "Населенные пункты", "NPUNKT", "dsNPunkt", "spIDNPunkt", "PATIENT",
             "NAS_PUNKT_KOD", 0, "Новый населенный пункт", "Изменение названия населенного пункта"),
        book("Улицы", "Улицы", "STREETS", "dsStreets", "spIDStreets", "PATIENT", "STREET_KOD", 0, "Новая улица",
             "Изменение названия улицы"),
        book("Участки", "Участки", "DISTRICTS", "dsDistricts", "spIDDistricts", "PATIENT", "DISTRICT_KOD", 0,
             "Новый", "Изменение"),
        book("ЛПУ", "ЛПУ", "HOSPITAL", "dsHospital", "spIDHospital", "VISITS", "ANOTHER", 0, "Новое ЛПУ",
             "Изменение названия ЛПУ"),
        book("Оздоровительные мероприятия", "Виды оздоровительных мероприятий", "ACTIONS", "dsMedActions",
             "spIDActions", "ACTIONS_PAT", "ACTIONS_KOD", 4, "Новый вид оздоровительных мероприятий",
             "Изменение названия"),
        book("Социальный статус", "Виды социального статуса", "SOCIAL", "dsSocial", "spIDsocial", "PATIENT",
             "SOCIAL_STATUS_KOD", 0, "Новый социальный статус", "Изменение названия статуса"),
        book("Категории льгот", "Категории льгот", "LGOTA", "dsLgota", "spIDlgota", "PATIENT", "PRIVILEGE_KOD", 0,
             "Новая категория льгот", "Изменение названия льготы"),
        book("Инвалидность", "Виды инвалидности", "INVAL", "dsInval", "spIDInval", "PATIENT", "INVALID_KOD", 0,
             "Новый вид инвалидности", "Изменение инвалидности"),
        book("Группы риска", "Виды групп риска", "GROUPS_RISK", "dsGroupsRisk", "spIDGroupsRisk", "PATIENT",
             "GROUP_RISK_KOD", 0, "Новая группа риска", "Изменение названия группы риска"),
        book("Группы здоровья", "Виды групп здоровья", "HEALTH_GROUP", "dsHealthGroup", "spIDHealthGroup",
             "PATIENT", "HEALTH_GROUP_KOD", 0, "Новая группа здоровья", "Изменение названия группы здоровья"),
        book("Мероприятия", "Виды оздоровительных мероприятий", "ACTIONS", "dsMedActions", "spIDActions",
             "ACTIONS_PAT", "ACTIONS_KOD", 4, "Новый вид оздоровительных мероприятий", "Изменение названия"),
        book("Группы лекарств", "Группы лекарств", "DRUG_GROUPS", "dsDrugGroups", "spIDDrugGroups", "DRUGS",
             "DRUG_GROUPS_NAME", 3, "Новая группа лекарств", "Изменение группы лекарств"),
        book("Осложнения при операциях", "Осложнения при операциях", "STAC_OPER_DIFFICULTES",
             "FdsStacOperDiffRef", "FspID_StacOperDiffRef", "STAC_OPER_DIFFS", "KOD_DIFF", 0, "Новое осложнение",
             "Изменение названия осложнения"),
        book("Отделения (Кабинеты)", "Отделения", "DEPARTMENT", "dsDepart", "spIDDepart", "DOCTORS",
             "KOD_DEPARTMENT", 2, "Новое отделение", "Изменение названия отделения"),
        book("Цели посещений", "Цели посещения", "VISIT_PURPOSES", "dsVisitPurpopes", "spIDVisitPurpopes",
             "VISITS", "PURPOSE", 1, "Новая цель посещения", "Изменение названия цели посещения"),
        book("Места обслуживания", "Места обслуживания", "VISIT_PLACE_SERVICE", "dsVisitPlaceService",
             "spIDVisitPlaceService", "VISITS", "WHERE_SERV_KOD", 1, "Новое место обслуживания",
             "Изменение названия места обслуживания"),
        book("Виды оплаты", "Виды оплаты", "PAYMENT_KIND", "dsPaymentKind", "spIDPaymentKind", "VISITS", "PAYMENT",
             1, "Новый вид оплаты", "Изменение названия вида оплаты"),
        book("Результаты посещений", "Результаты посещений", "RESULTS", "dsResult", "spIDResult", "VISITS",
             "RESULT", 1, "Новый рез-т посещения", "Изменение названия рез-та посещения"),
        book("Виды травм", "Виды травм", "TRAUMA", "dsTrauma", "spIDTrauma", "VISITS", "TRAUMA", 1,
             "Новый вид травм", "Изменение названия вида травмы"),
        book("Беременность", "Беременность", "PREGNANCY", "dsSpPreg", "spIDPreg", "NOTICE", "IS_PREG", 1,
             "Новая запись", "Изменение записи"),
        book("Лабораторное подтверждение", "Лабораторное подтверждение", "LABCONF", "dsLabC", "spIDLabC",
             "NOTICE", "LABCONF", 5, "Новая запись", "Изменение записи"),
        book("Место выявления", "Место выявления", "PLACEV", "dsPlaceV", "spIDPlaceV", "NOTICE", "PLACE", 6,
             "Новая запись", "Изменение записи"),
        book("Обстоятельства выявления", "Обстоятельства выявления", "CIRCS", "dsCircs", "spIDCircs", "NOTICE",
             "CIRCS", 6, "Новая запись", "Изменение записи"),
        book("Профиль койки", "Профиль койки", "PROFILK", "dsProfilk", "spIDProfilk", "NOTICE", "PROFILK", 6,
             "Новая запись", "Изменение записи"),
        // An analysis names its group in GR, not in its own code.
        book("Группы анализов", "Группы анализов", "ANAL_GROUPS", "dsAnGroup", "spIDAnGroup", "ANALYSIS", "GR",
             6, "Новая запись", "Изменение записи"),
        book("Вспомогательный", "Вспомогательные реквизиты", "MISC", "dsMisc", "spIDMisc", "VISITS", "OTDEL", 6,
             "Новая запись", "Изменение записи"),
    };
    return books;
}

// The match is exact, with letter case, blanks and brackets: "Отделения (Кабинеты)" finds its
// book, while "Отделения", the caption of the same entry, finds none.
const ReferenceBook *FindReferenceBook(const QString &menuItem)
{
    // The loop variable is a reference, so the address returned is that of the stored entry and
    // not of a copy that dies with the loop.
    for (const ReferenceBook &b : ReferenceBooks())
        if (b.MenuItem == menuItem)
            return &b;
    return nullptr;
}

// False means one of three things: a component is absent, the grid could not be prepared (both
// reported to the user here), or the window was closed without OK. `pick` is left untouched then,
// so a caller must look at the result before using it.
bool OpenReferenceBook(const ReferenceBook &book, int editMode, QWidget *parent, ReferencePick *pick,
                       const QString &caption, const QString &fundFilterValue)
{
    DataSource *source = Datamod->dataSource(book.DataSource);
    StoredProc *generator = Datamod->storedProc(book.GeneratorProc);
    // The source is tested before its DataSet() is called, so an unknown component name ends in
    // the message and not in a null dereference.
    if (!source || !source->DataSet() || !generator) {
        platform::ui::error(QStringLiteral("Справочник \"%1\" недоступен: нет соединения с БД").arg(book.Caption));
        return false;
    }
    TReferencesFM window(parent);
    // Set before PrepareGrid, so code that reaches the window through the global already finds it
    // during the preparation.
    ReferencesFM = &window;
    window.RightsKind = book.RightsKind;
    window.ShowCode = true;
    window.CodeEditable = false;
    window.GeneratorProc = generator;
    window.TableName = book.TableName;
    // These names are the same for each book. They are not the names used on the dataset at the
    // end of this function, where the fields are F_ID, F_KOD and F_NAME.
    window.IdFieldName = QStringLiteral("ID");
    window.NameFieldName = QStringLiteral("NAME");
    window.UsageTableName = book.UsageTableName;
    window.UsageFieldName = book.UsageFieldName;
    window.FundFilterValue = fundFilterValue;
    window.SetDataSource(source);
    try {
        window.PrepareGrid();
    } catch (const platform::db::Error &e) {
        // The window is a local and dies at the return, so the global must not go on pointing to
        // it.
        ReferencesFM = nullptr;
        platform::ui::error(platform::ui::kit::errorText(QString(), e, {QString(), QStringLiteral("\r")}));
        return false;
    }
    // The mode and the captions follow the preparation: a book whose grid failed never gets this
    // far.
    window.EditMode = editMode;
    window.setWindowTitle(caption.isEmpty() ? book.Caption : caption);
    window.AddCaption = book.AddCaption;
    window.RenameCaption = book.RenameCaption;
    const bool ok = window.exec() == QDialog::Accepted;
    ReferencesFM = nullptr;
    // The dataset belongs to the data source and not to the window, so its current row can still
    // be read after the window has closed. With a closed or empty dataset `pick` keeps what it
    // held, 0, 0 and an empty name if fresh, and the result is still true.
    if (ok && pick) {
        auto *ds = source->DataSet();
        if (ds->Active() && !ds->IsEmpty()) {
            pick->Id = ds->FieldByName(QStringLiteral("F_ID")).AsInteger();
            pick->Code = ds->FieldByName(QStringLiteral("F_KOD")).AsInteger();
            pick->Name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
        }
    }
    return ok;
}
