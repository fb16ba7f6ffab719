/*
 * Binds the reference books to the registry as menu commands, pickers and links, so callers can
 * open a book by name without including its window. RegisterReferences is the entry point: it adds
 * the commands and links defined here and calls the registration functions of neighbouring units.
 * The handlers run later, when a command or link is used, and look up Datamod at that moment. Some
 * of them pass settings through globals, such as ReferenceEditMode and ViewerTableName, and set
 * these before the window is built.
 */
#include "references/RegisterReferences.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "references/BookLinks.h"
#include "references/InitialValuePickers.h"
#include "references/KladrPickers.h"
#include "references/ReferenceBooks.h"
#include "references/TDrugsFM.h"
#include "references/TIndicesFM.h"
#include "references/TInsurCompFM.h"
#include "references/TDispDateBeginFM.h"
#include "references/TProfessionFM.h"
#include "references/TSelTezValuesFM.h"
#include "references/TTezaurusFM.h"
#include "references/TfmAnyList.h"
#include "platform/db/dataset/DataSource.h"
#include "references/TWPlacesFM.h"
#include "references/TWorkKindFM.h"
#include "references/TfmAddr.h"
#include "references/TfmDolg.h"
#include "references/TariffOpeners.h"
#include "references/TfmKSGview.h"
#include "references/TfmMedUsl.h"
#include "references/TfmOtdel.h"
#include "references/TfmSPDoctor.h"
#include "references/TfmStandartOpeners.h"
#include "references/VisitFieldPickers.h"
#include "references/TFromImportFM.h"

#include <QLabel>
#include <QScopeGuard>

using platform::db::ClientDataSet;

namespace {

// The menu items of "Справочники" that open a code-and-name book of the
// generic browser from the menu, with the book's menu caption. (The patient
// card's books open through the link ReferenceBookWindow, from the card
// and from their menu items alike.)
struct MenuBook
{
    const char *item;
    const char *book;
    bool owned; // owned by the opener; "ЛПУ" and "Мероприятия" have none
};

// The item name becomes the command name, so two items can share a book, as miVisitPurposes and
// acVisitPurposes do. A book name that FindReferenceBook does not know makes the command return
// false.
const MenuBook kMenuBooks[] = {
    {"N24", "Оздоровительные мероприятия", true},
    {"miMedActions", "Мероприятия", false},
    {"acDrugGroups", "Группы лекарств", true},
    {"miStacOperDiff", "Осложнения при операциях", true},
    {"pmDept", "Отделения (Кабинеты)", true},
    {"miVisitPurposes", "Цели посещений", true},
    {"acVisitPurposes", "Цели посещений", true},
    {"miPlacesService", "Места обслуживания", true},
    {"miPaymentKinds", "Виды оплаты", true},
    {"miVisitResults", "Результаты посещений", true},
    {"acVisitResults", "Результаты посещений", true},
    {"miTraumas", "Виды травм", true},
    {"miPreg", "Беременность", true},
    {"miConfirm", "Лабораторное подтверждение", true},
    {"miPlace", "Место выявления", true},
    {"miCircs", "Обстоятельства выявления", true},
    {"miProfilK", "Профиль койки", true},
    {"acAnGroup", "Группы анализов", true},
    {"acMisc", "Вспомогательный", true},
};

// The books live in the database: without a connection say so instead.
bool connectedOrSay()
{
    // The null test comes first, so this may be called without a data module; the user then gets
    // the same message as for a missing connection.
    if (Datamod && Datamod->IsConnected())
        return true;
    platform::ui::error(QStringLiteral("Нет соединения с БД: справочник недоступен."));
    return false;
}

void openIfClosed(const char *name)
{
    // An unknown dataset name is skipped silently. Datamod itself is not tested, so call this only
    // after connectedOrSay has passed.
    if (ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(name)); ds && !ds->Active())
        ds->Open();
}

// A book window opened from the menu as the book's editor.
template <class Window>
bool editBook(QWidget *parent)
{
    Window fm(parent);
    // The mode has to be set before exec, which blocks until the window closes. The result is true
    // however the user leaves the window.
    fm.EditMode = 1;
    fm.exec();
    return true;
}

// ReferenceEditMode 1 while the window is open: a pure editor.
template <class Window>
bool editTree(QWidget *parent)
{
    // Set ahead of the constructor, so the mode already holds while the window is being built. The
    // guard is declared before the window and therefore resets the mode after the window is
    // destroyed, also when exec throws.
    ReferenceEditMode = 1;
    auto reset = qScopeGuard([] { ReferenceEditMode = 0; });
    Window fm(parent);
    fm.exec();
    return true;
}

void registerCommands(Registry &r)
{
    // Every book needs the connection first.
    const auto add = [&r](const char *name, std::function<bool(QWidget *)> open) {
        r.RegisterCommand(QString::fromLatin1(name), [open = std::move(open)](QWidget *parent) {
            // The short circuit keeps open from running without a connection, which is why the
            // handlers added through this helper use Datamod without testing it.
            return connectedOrSay() && open(parent);
        });
    };
    for (const MenuBook &entry : kMenuBooks) {
        const QString name = QString::fromUtf8(entry.book);
        const bool owned = entry.owned;
        add(entry.item, [name, owned](QWidget *parent) {
            const ReferenceBook *book = FindReferenceBook(name);
            if (!book)
                return false;
            OpenReferenceBook(*book, 1, owned ? parent : nullptr);
            return true;
        });
    }
    // From the menu the clinics are a reference book without an owner.
    add("miLPU", [](QWidget *) {
        // Unlike the commands from the table, this one returns true even when the book is not
        // found.
        if (const ReferenceBook *book = FindReferenceBook(QStringLiteral("ЛПУ")))
            OpenReferenceBook(*book, 1, nullptr);
        return true;
    });
    // The card's "Группы здоровья" item opens its book without the
    // connection check (the card is only there connected).
    r.RegisterCommand(QStringLiteral("miHealthGroup"), [](QWidget *parent) {
        if (const ReferenceBook *book = FindReferenceBook(QStringLiteral("Группы здоровья")))
            OpenReferenceBook(*book, 1, parent);
        return true;
    });
    add("pmSstrax", [](QWidget *) {
        OpenInsurCompFM(1, nullptr);
        return true;
    });
    add("pmProf", [](QWidget *parent) {
        TProfessionFM fm(parent);
        ProfessionFM = &fm;
        // The global points at a window on the stack. The guard is declared after the window and
        // so clears the pointer before the window is destroyed, also when exec throws.
        auto clear = qScopeGuard([] { ProfessionFM = nullptr; });
        fm.ApplyStandardSettings(1);
        fm.exec();
        return true;
    });
    add("miWorkPlace", [](QWidget *parent) {
        openIfClosed("cdsWPlaces");
        return editBook<TWPlacesFM>(parent);
    });
    add("miSelWordKind", [](QWidget *parent) {
        openIfClosed("cdsWorkKind");
        return editBook<TWorkKindFM>(parent);
    });
    const auto doctors = [](QWidget *parent) {
        ClientDataSet *ds = Datamod->dataSet(QStringLiteral("cdsDoctor"));
        if (!ds->Active())
            ds->Open();
        // Both ways of ordering, by index name and by field list, are cleared, so an order left by
        // an earlier use of the dataset does not carry over into this window.
        ds->SetIndexName(QString());
        ds->SetIndexFieldNames(QString());
        return editBook<TfmSPDoctor>(parent);
    };
    add("pmDoctor", doctors);
    add("acDoctors", doctors);
    add("pmDolg", [](QWidget *parent) {
        ClientDataSet *posts = TfmDolg::PostsDataSet();
        if (!posts->Active())
            posts->Open();
        // Declared before the window, so the dataset is closed only once the window is gone. It is
        // closed even if it was already open when the command started.
        auto close = qScopeGuard([posts] { posts->Close(); });
        TfmDolg fm(parent);
        fm.exec();
        return true;
    });
    add("pmOtdStac", [](QWidget *parent) {
        ClientDataSet *departments = Datamod->dataSet(QStringLiteral("cdsOtdel"));
        // The pass over the departments runs only when this command opens the dataset; if it was
        // open already, the window starts on the current row.
        if (!departments->Active()) {
            departments->Open();
            // An admission department keeps its beds counted.
            for (departments->First(); !departments->Eof(); departments->Next()) {
                // The name is upper-cased first, so "Приемный покой" matches. If its PL_BOLN is 0
                // it becomes 1; any other value is left alone, so a later pass does not change the
                // row again.
                if (!departments->FieldByName(QStringLiteral("NAME")).AsString().toUpper().contains(
                        QStringLiteral("ПРИЕМ")))
                    continue;
                if (departments->FieldByName(QStringLiteral("PL_BOLN")).AsInteger() != 0)
                    continue;
                departments->Edit();
                departments->FieldByName(QStringLiteral("PL_BOLN")).SetAsInteger(1);
                departments->Post();
                departments->ApplyUpdates(0);
            }
            // The loop ends past the last row, so the cursor is brought back for the window.
            departments->First();
        }
        return editBook<TfmOtdel>(parent);
    });
    add("pmSmkb", editTree<TIndicesFM>);
    add("pmServ", editTree<TfmMedUsl>);
    add("acMedServices", editTree<TfmMedUsl>);
    add("acDrugs", editBook<TDrugsFM>);
    add("acDHTezaurus", [](QWidget *) {
        TTezaurusFM fm(nullptr);
        fm.exec();
        return true;
    });
}

// The windows the patient card opens with arguments of its own: a book by
// its menu caption, and the one-column list over a bound statement.
void registerCardLinks(Registry &r)
{
    r.SetLink(links::ReferenceBookWindow,
              [](QWidget *parent, const ReferenceBookCall &call) -> std::optional<PickedRow> {
                  const ReferenceBook *book = FindReferenceBook(call.book);
                  // An unknown book ends quietly. The connection is tested second, so its message
                  // appears only for a book that exists.
                  if (!book || !connectedOrSay())
                      return std::nullopt;
                  ReferencePick pick;
                  if (!OpenReferenceBook(*book, call.editMode, parent, &pick, call.caption, call.fundFilter))
                      return std::nullopt;
                  // OK over an empty book chose nothing.
                  const DataSource *source = Datamod->dataSource(book->DataSource);
                  if (!source || !source->DataSet() || !source->DataSet()->Active() || source->DataSet()->IsEmpty())
                      return std::nullopt;
                  return PickedRow{pick.Id, QString::number(pick.Code), pick.Name};
              });
    r.SetLink(links::AnyList,
              [](QWidget *parent, const QString &caption, const QString &statement, const QVariantMap &params,
                 const QString &columnField) -> std::optional<QVariantMap> {
                  TfmAnyList list(parent);
                  list.setWindowTitle(caption);
                  list.sdsW->SetCommandText(statement);
                  // Values have to be bound before Open runs the statement, and the keys of the
                  // map must be parameter names of that statement.
                  for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
                      auto &param = list.sdsW->Params().ParamByName(it.key());
                      if (it.value().typeId() == QMetaType::QString)
                          param.SetAsString(it.value().toString());
                      else
                          param.Value = it.value();
                  }
                  list.SetColumnField(columnField);
                  list.cdsW->Open();
                  if (list.exec() != QDialog::Accepted || list.cdsW->IsEmpty())
                      return std::nullopt;
                  QVariantMap row;
                  // The row is copied out because the list window ends with this call. The map is
                  // keyed by field name, so of two columns with the same name only the later value
                  // remains.
                  for (int i = 0; i < list.cdsW->FieldCount(); ++i)
                      row.insert(list.cdsW->Fields(i).FieldName(), list.cdsW->Fields(i).Value());
                  return row;
              });
}

} // namespace

void RegisterReferences(Registry &registry)
{
    registerCommands(registry);
    RegisterPatientImport(registry);
    RegisterTariffWindows(registry);
    RegisterStandartWindows(registry);
    RegisterBookPickers(registry);
    // The specialities of doctors as a picker: code F_KOD, name F_NAME.
    registry.RegisterPicker(QStringLiteral("PROFESSION"), [](QWidget *owner) -> std::optional<PickedRow> {
        // Only the data module is tested here, not the connection, and no message is shown: the
        // caller simply gets no value.
        if (!Datamod)
            return std::nullopt;
        TProfessionFM fm(owner);
        fm.ApplyStandardSettings(0);
        if (fm.exec() != QDialog::Accepted || !fm.DataSet() || fm.DataSet()->IsEmpty())
            return std::nullopt;
        const ClientDataSet &row = *fm.DataSet();
        return PickedRow{row.FieldByName(QStringLiteral("F_ID")).AsLargeInt(),
                         row.FieldByName(QStringLiteral("F_KOD")).AsString(),
                         row.FieldByName(QStringLiteral("F_NAME")).AsString()};
    });
    registry.SetLink(links::ReferenceViewer, [](QWidget *parent, const QString &table) {
        // The viewer gets its table through this global rather than an argument, so it must be set
        // first. The new value stays afterwards, unlike in the DentalServices link.
        ViewerTableName = table;
        return ShowReferenceViewer(parent);
    });
    registry.SetLink(links::DentalServices, [] {
        QHash<int, links::DentalService> rows;
        if (!Datamod)
            return rows;
        // The viewer is built here only to read its STOMUSL rows and is not executed. The global
        // is saved first so that this lookup leaves no trace in it.
        const QString previous = ViewerTableName;
        ViewerTableName = QStringLiteral("STOMUSL");
        {
            // The inner block destroys the viewer before ViewerTableName is restored, so its whole
            // life passes under one table name.
            TfmKSGview viewer(nullptr);
            ClientDataSet *ds = viewer.cdsDis;
            if (ds && ds->Active()) {
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    const int code = ds->FieldByName(QStringLiteral("KODMVP")).AsInteger();
                    // The first row for a code wins: if code 12 occurs twice, KODRF and UET of the
                    // second row are ignored.
                    if (!rows.contains(code))
                        rows.insert(code, {ds->FieldByName(QStringLiteral("KODRF")).AsString().trimmed(),
                                           ds->FieldByName(QStringLiteral("UET")).AsFloat()});
                }
            }
        }
        ViewerTableName = previous;
        return rows;
    });
    registry.SetLink(links::PickThesaurusSection, [](QWidget *owner) {
        TTezaurusFM fm(owner);
        fm.exec();
        return fm.Picked;
    });
    registry.SetLink(links::SelectThesaurusValues,
                     [](int sectionCode, QString &text) { return ::SelectThesaurusValues(sectionCode, text); });
    RegisterVisitFieldPickers(registry);
    registry.SetLink(links::DispensaryBeginDate, [](QWidget *parent) {
        TDispDateBeginFM prompt(parent);
        prompt.exec();
        // How the prompt was closed makes no difference. An empty field gives an invalid QDate, so
        // the caller has to test for that.
        return prompt.deDate->value().toDate();
    });
    registry.SetLink(links::KladrLocalityPicker,
                     [](QWidget *parent, int editMode) { return ShowKladrLocalityPicker(parent, editMode); });
    registry.SetLink(links::KladrStreetPicker, [](QWidget *parent, int editMode, const QString &prefix) {
        return ShowKladrStreetPicker(parent, editMode, prefix);
    });
    registry.SetLink(links::AddressSearch,
                     [](QWidget *parent, const QString &caption) { return ShowAddressSearch(parent, caption); });
    registerCardLinks(registry);
    RegisterDoctorsMultiPicker(registry);
    RegisterBookLinks(registry);
    registry.SetLink(links::PickFromList, [](QWidget *owner, ClientDataSet &dataSet, const QString &field,
                                             const QString &caption, int width, int height) {
        TfmAnyList list(owner);
        list.setWindowTitle(caption);
        list.resize(width, height);
        // The list works directly on the caller's dataset, which must stay alive during exec. Only
        // acceptance is returned, not a row.
        list.dsW->SetDataSet(&dataSet);
        list.SetColumnField(field);
        return list.exec() == QDialog::Accepted;
    });
}
