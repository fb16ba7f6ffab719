// The main window's action list, its six menus, the toolbar and the two
// pop-up menus, built in their design order. Which commands run is decided
// in TfmMainActions.cpp (the update routine and the commands of this block)
// and by the other parts of the window, each for the commands it builds.
#include "patients/TfmMain.h"

#include "core/Registry.h"
#include "platform/ui/Actions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The values are bits that BuildActions tests one by one, so a further flag needs the next free
// power of two, 4, and a row may join flags with |.
enum ActionFlag { Plain = 0, Hidden = 1, Checkable = 2 };

// One row becomes one window action in BuildActions. Rows are filled by position, so a new field
// belongs at the end and needs a default, as flags has: rows that stop after keys get Plain.
struct ActionRow
{
    // Becomes the key of the action in m_actionsByName, so it must be unique: a second row of the
    // same name would replace the first in the map. Menus, toolbar and registry checks refer to
    // the action by this text, and a renamed row has to be renamed there too.
    const char *name;
    const char *caption;
    // Null for a command without a shortcut, otherwise a key sequence as text, such as Ctrl+Alt+H.
    // Two rows should not share one: Qt treats a key held by two enabled actions of a window as
    // ambiguous and triggers neither.
    const char *keys;
    int flags = Plain;
};

// The action list `aclPatients`. Captions are the ones the menu items show;
// the actions reached only by a key or a control of the card carry the
// texts the Parts give them.
const ActionRow kActions[] = {
    // "Действия"
    {"acAddPatient", "Новый пациент", "Ctrl+A"},
    {"acDelPatient", "Удалить пациента", "Ctrl+D"},
    {"acPrikrep", "Прикрепление", "Alt+Z"},
    {"acKill", "Отметка умерших", "Alt+X"},
    {"acFind3char", "Расширенный поиск пациента", "F8"},
    {"acFilter", "Фильтр ", "Alt+F", Checkable},
    {"acFilterZ", "Фильтр по значению", "Alt+F2"},
    {"acViewVisits", "Посещения пациента", "Ctrl+L"},
    {"acNewVisit", "Добавить посещение пациента", "Ctrl+Ins"},
    {"acCallsHome", "Вызов на дом", "F10"},
    {"acSMPCalls", "Вызовы СМП пациента", "Ctrl+Alt+H"},
    {"acSMPCallsAll", "Все вызовы СМП", "Ctrl+H"},
    {"acDispensary", "Диспансерный учет", "Ctrl+U"},
    {"acAddRecept", "Льготные рецепты", "Ctrl+R"},
    {"acService", "Мед.услуги", "Ctrl+S"},
    {"acActionsPatient", "Оздоровительные мероприятия", nullptr},
    {"acShowFullList", "Полный файл ТФОМС", "Ctrl+Y"},
    {"acRegisterLgotaPatients", "Полный файл льготников", nullptr},
    {"acViewDBF", "Просмотр файла DBF", "Ctrl+V"},
    {"acVellor", "Печать талона", "Ctrl+P"},
    {"acSved", "Сведений", "Alt+P"},
    {"acSved2", "Справки", "Ctrl+Alt+P"},
    // "Справочники": the commands its items run, and the books' own actions
    {"acSelRegion", "Территории", nullptr},
    {"acSelNPunkt", "Населенные пункты", nullptr},
    {"acStreetSelect", "Улицы", nullptr},
    {"acSelNPunktKLADR", "Населенные пункты (КЛАДР)", nullptr},
    {"acSelStreetKLADR", "Улицы (КЛАДР)", nullptr},
    {"acDistrictSelect", "Участки", nullptr},
    {"acHospitalSelect", "ЛПУ", nullptr},
    {"acHospital", "ЛПУ", nullptr},
    {"acSelInsuarance", "Страховые компании", nullptr},
    {"acSelSocialStatus", "Социальный статус", nullptr},
    {"acSelLgota", "Категории льгот", nullptr},
    {"acSelInvalid", "Инвалидность", nullptr},
    {"acGroupRiskSelect", "Группы риска", nullptr},
    {"acSelWorkingPlace", "Место работы", nullptr},
    {"acSelWordKind", "Виды работы", nullptr},
    {"acSelFakult", "Факультет", nullptr},
    {"acSelWordCondition", "Вредные факторы", nullptr},
    {"acMedServices", "Медицинские услуги", nullptr},
    {"acDrugGroups", "Группы лекарств", nullptr},
    {"acDrugs", "Лекарства", nullptr},
    {"acShema", "Схемы иммунизации", nullptr},
    {"acDoctors", "Врачи", nullptr},
    {"acSelProfession", "Специальности врачей", nullptr},
    {"acDepartments", "Отделения (Кабинеты)", nullptr},
    {"acMKB", "МКБ-Х", nullptr},
    {"acVisitPurposes", "Цели посещений", nullptr},
    {"acVisitResults", "Результаты посещений", nullptr},
    {"acAnGroup", "Группы анализов", nullptr},
    {"acAnalys", "Лаборатория", "F9"},
    {"acTarif", "Тарифы медицинской помощи", nullptr},
    {"acTarifusl", "Тарифы медуслуг", nullptr},
    {"acTatifDD", "Тарифы диспансеризаации", nullptr},
    {"acMisc", "Вспомогательный", nullptr},
    {"acDHTezaurus", "Тезаурус медицинских терминов", nullptr},
    {"acDHPatterns", "Шаблоны протоколов осмотров", nullptr},
    // "Отчеты"
    {"acGoToF1Tables", "Все отчеты", "Ctrl+O"},
    {"acReestr", "Реестр по поликлинике", nullptr},
    {"acReesDet", "Реестр ДД детей-сирот", nullptr},
    {"acReeRab", "Реестр ДД работающих", nullptr},
    {"acReesPodr", "Реестр ДД подростков", nullptr},
    {"acReesVF", "Реестр прикрепленных 2015", nullptr},
    // "Установки"
    {"acSelCurrentHospital", "Реквизиты ЛПУ", nullptr},
    {"acInitialValues", "Начальные подстановки", nullptr},
    {"acSetFilter", "Установка фильтров", nullptr},
    // "Администрирование"
    {"acAdmin", "Работа с БД", nullptr},
    {"acUsers", "Пользователи / пароли", nullptr},
    {"acRefreshDBFromInsur", "Актуализация БД застрахованных", nullptr},
    {"acRefreshLgots", "Актуализация льготников", nullptr},
    {"acSchedule", "Расписание", nullptr},
    {"acMakeHousesOnDistricts", "Сформировать таблицу домов", nullptr},
    {"acHousesOnDistricts", "Распределение домов по участкам", nullptr},
    {"acAGToXML", "Экспорт АГ-данных", nullptr},
    {"acAGFromXML", "Импорт АГ-данных", nullptr},
    {"acClearAGTablesData", "Очистить БД для БД гипертоников", nullptr},
    {"acPREGToXML", "Экспорт данных БЖ", nullptr},
    {"acPREGFromXML", "Импорт данных БЖ", nullptr},
    {"acClearDBForPREG", "Очистить БД для ОБД беременных ", nullptr},
    {"acMIToXML", "Экспорт данных МИ", nullptr},
    {"acMIFromXML", "Импорт данных МИ", nullptr},
    {"acClearMITablesData", "Очистить БД для ОБД больных инсультом", nullptr},
    {"acRKVToXML", "Экспорт КВ-данных", nullptr},
    {"acRKVFromXML", "Импорт КВ-данных", nullptr},
    {"acClearDBForRKV", "Очистить БД для ОБД РКВ", nullptr},
    {"acSetFilial", "Установить филиал", nullptr},
    {"acExportFilialData", "Экспорт данных ФИЛИАЛа для ЦЕНТРа", nullptr},
    {"acSMPExport", "ССМП: экспорт вызовов", nullptr},
    {"acSMPImportInSSMP", "ССМП: восстановление вызовов", nullptr},
    {"acSMPImport", "Импорт вызовов СМП", nullptr},
    // "Помощь"
    {"acHelp", "Содержание", nullptr},
    // Toolbar
    {"acRefreshPatients", "Обновить список пациентов ", nullptr},
    {"acShRec", "Запись на прием", "F12"},
    {"acOcher", "Очередь на прием", "F11"},
    {"acViewAGVisits", "Посещения АГ", "Ctrl+G"},
    {"acAddAGPatient", "Добавить АГ-посещение", nullptr},
    {"acPatternVisits", "Добавить посещения медосмотра", "Ctrl+M"},
    {"acHosp", "Стационар", "Ctrl+J"},
    {"acIzve", "Извещение КВ", "Ctrl+K"},
    {"acPreg", "Сведения о беременности", "Ctrl+B"},
    {"acVizPreg", "Посещение беременной", nullptr},
    {"acVisitMI", "План ДД", "Ctrl+W"},
    {"acDD", "Доп.Диспансеризация", nullptr},
    {"acKarta", "Карта прививок", "Alt+I", Hidden},
    {"acPlan", "Планирование прививок", nullptr, Hidden},
    // Pop-up of the patient grid
    {"acCopyPatientData", "Копировать данные", "Alt+C"},
    {"acAssignPatientData", "Добавить данные пациента", "Alt+V"},
    // Reached by a key or a control of the card only
    {"acChangeLogin", "Смена пользователя", "Ctrl+Alt+W"},
    {"acENP", "ЕНП", "Ctrl+Alt+E"},
    {"acTFOMS", "Поиск в ТФОМС", "F5"},
    {"acFullAdr", "Полный адрес", "F4"},
    {"acGetFullAddr", "Полный адрес прописки", "F6"},
    {"GetFullAddrFakt", "Полный адрес фактический", "Alt+F6"},
    {"acSave", "Сохранить", "F7"},
    {"acCancelUpdate", "Отменить", nullptr},
    {"acSoglas", "Согласие ПнД", "Alt+S"},
    {"acAGFilter", "Фильтр АГ-пациентов", "Alt+G", Checkable},
    {"acFindOnePatient", "Поиск", nullptr},
    {"acDetinv", "Ребенок-инвалид", nullptr},
    {"acFromExcel_Initial", "Первоначальная загрузка", nullptr},
    {"acFromExcel_UpdateData", "Актуализация данных", nullptr},
    {"acExit", "Выход", "Ctrl+X"},
};

} // namespace

// Meant for the part of the window that connects a command, once the handler is in place. The
// ownCommand mark makes IsCommandAvailable accept the action without a registry entry. A null
// action is ignored, so the result of a lookup can be passed straight in.
void TfmMain::MarkOwnCommand(QAction *action)
{
    if (!action)
        return;
    action->setProperty("ownCommand", true);
    // From now on the update routine's row decides; a command without a
    // row is simply available.
    action->setEnabled(true);
    // The shortcut of a hidden menu item made by MenuBuilder::own asks this property and not
    // isEnabled, so without it such a command would not run by its keys.
    action->setProperty("commandEnabled", true);
}

// Tells whether there is something to run, not whether the command is enabled at the moment. The
// order of the tests counts: a proxy is judged by its target, and a needsLink name decides before
// ownCommand, so a connected command still answers false until its link or picker is registered.
bool TfmMain::IsCommandAvailable(const QAction *action)
{
    if (!action)
        return false;
    // A menu item with its own caption over an action runs that action.
    if (auto *target = qobject_cast<const QAction *>(action->property("proxyOf").value<QObject *>()))
        return IsCommandAvailable(target);
    // A command of the window that opens another library's window waits
    // for that window's link, or for the picker of that name.
    if (const QString link = action->property("needsLink").toString(); !link.isEmpty())
        return registry().HasLink(link) || registry().HasPicker(link);
    // The registry is asked by object name. An item made by bound is the command itself, so
    // mAct_Add is looked up there as acAddPatient.
    return action->property("ownCommand").toBool() || registry().IsRegistered(action->objectName());
}

// The map is asked first and also holds the item names that the menu builder adds, so mAct_Add and
// acAddPatient give the same action. Other names are searched among the window's children, and
// null means that nothing was found.
QAction *TfmMain::actionNamed(const QString &name) const
{
    if (QAction *a = m_actionsByName.value(name))
        return a;
    return findChild<QAction *>(name);
}

// Has to run before BuildMenus, since the menu builder and BuildToolbar look these actions up by
// name and expect to find them. The actions are left disabled here; MarkOwnCommand enables a
// command when its handler is connected.
void TfmMain::BuildActions()
{
    for (const ActionRow &row : kActions) {
        const QString caption = QString::fromUtf8(row.caption);
        QAction *a = platform::ui::addWindowAction(
            this, row.name, caption, row.keys ? QKeySequence(QString::fromLatin1(row.keys)) : QKeySequence());
        a->setText(caption);
        // Traced with the table: acFilter has flags 2, so 2 & 2 makes it checkable, and 2 & 1
        // gives 0 and leaves it visible. acKarta has flags 1, which makes it hidden and not
        // checkable.
        a->setCheckable(row.flags & Checkable);
        a->setVisible(!(row.flags & Hidden));
        // Nothing runs before its part of the window is built.
        a->setEnabled(false);
        m_actionsByName.insert(a->objectName(), a);
    }
    // Hints of their own where the caption is short.
    actionNamed(QStringLiteral("acVellor"))->setToolTip(QStringLiteral("Печать стат. талона"));
    // The lookups here and for the tags below are used without a null check, so acVellor, acSved2,
    // acSMPCalls and acSMPCallsAll must stay in kActions.
    actionNamed(QStringLiteral("acSved2"))->setToolTip(QStringLiteral("Печать справки"));
    // The ambulance command tells its two actions apart by their tags.
    actionNamed(QStringLiteral("acSMPCalls"))->setProperty("tag", 1);
    actionNamed(QStringLiteral("acSMPCallsAll"))->setProperty("tag", 2);

    // These members are direct pointers to actions that the map holds as well. A row renamed or
    // taken out of kActions leaves its member null, which BuildList, for one, treats as a command
    // to pass over.
    acExit = actionNamed(QStringLiteral("acExit"));
    acSave = actionNamed(QStringLiteral("acSave"));
    acCancelUpdate = actionNamed(QStringLiteral("acCancelUpdate"));
    acAddPatient = actionNamed(QStringLiteral("acAddPatient"));
    acDelPatient = actionNamed(QStringLiteral("acDelPatient"));
    acKill = actionNamed(QStringLiteral("acKill"));
    acHospitalSelect = actionNamed(QStringLiteral("acHospitalSelect"));
    acFilter = actionNamed(QStringLiteral("acFilter"));
    acSetFilter = actionNamed(QStringLiteral("acSetFilter"));
    acAGFilter = actionNamed(QStringLiteral("acAGFilter"));
    acRefreshPatients = actionNamed(QStringLiteral("acRefreshPatients"));
    acFind3char = actionNamed(QStringLiteral("acFind3char"));
    acShowFullList = actionNamed(QStringLiteral("acShowFullList"));
}

namespace {

// Menu-building helpers over one window.
class MenuBuilder
{
public:
    // The map is held by reference, so an item built here is found by actionNamed at once, and the
    // builder must not outlive the window. The owner becomes the parent of the actions and
    // shortcuts that proxy and own create.
    MenuBuilder(QWidget *owner, QHash<QString, QAction *> &names) : m_owner(owner), m_names(names) {}

    // The menu and its action get the same name, and a search by type finds the one that is
    // wanted. Unlike submenu, this does not enter the action in the map, so actionNamed reaches a
    // top menu through its search of the children.
    QMenu *menu(QMenuBar *bar, const char *name, const char *title)
    {
        QMenu *m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    }
    QMenu *submenu(QMenu *parent, const char *name, const char *title)
    {
        QMenu *m = parent->addMenu(QString::fromUtf8(title));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        m_names.insert(m->objectName(), m->menuAction());
        return m;
    }
    // An item that runs an action and shows its caption and keys.
    QAction *bound(QMenu *m, const char *item, const char *action, int tag = 0)
    {
        // No copy is made: the command's own action stands in the menu, so caption, keys, tick and
        // enabled state are shared with the toolbar and the other menus. The item name becomes a
        // second key for it in the map.
        QAction *a = m_names.value(QString::fromLatin1(action));
        Q_ASSERT(a);
        m->addAction(a);
        m_names.insert(QString::fromLatin1(item), a);
        // The tag lands on the shared action and is seen wherever that action is used. A tag meant
        // for one menu item needs a proxy.
        if (tag)
            a->setProperty("tag", tag);
        return a;
    }
    // An item that runs an action under a caption of its own: it mirrors
    // the action's enabled, visible and ticked states.
    QAction *proxy(QMenu *m, const char *item, const char *caption, const char *action, int tag = 0)
    {
        QAction *target = m_names.value(QString::fromLatin1(action));
        Q_ASSERT(target);
        auto *a = new QAction(QString::fromUtf8(caption), m_owner);
        a->setObjectName(QString::fromLatin1(item));
        // Copied once, here. A target that becomes checkable later does not pass that on through
        // sync; for mFilter, acFilterExecute sets it directly.
        a->setCheckable(target->isCheckable());
        // Lets IsCommandAvailable judge the item by its target instead of by its own name, which
        // the registry need not know.
        a->setProperty("proxyOf", QVariant::fromValue<QObject *>(target));
        if (tag)
            a->setProperty("tag", tag);
        // The copying goes one way, from target to item, so a change of the item starts no loop.
        // The first call sets the starting state, since the changed signal reports just what
        // happens after the connection.
        auto sync = [a, target] {
            a->setEnabled(target->isEnabled());
            a->setVisible(target->isVisible());
            a->setChecked(target->isChecked());
        };
        sync();
        QObject::connect(target, &QAction::changed, a, sync);
        // A click on a checkable item turns the item's tick first, and trigger then turns the
        // target's. The closing sync takes over the target's final tick, which matters when a
        // handler turns it back: a refused filter unticks acFilter, and the item has to follow.
        QObject::connect(a, &QAction::triggered, target, [target, sync] {
            target->trigger();
            sync();
        });
        m->addAction(a);
        m_names.insert(a->objectName(), a);
        return a;
    }
    // An item with a handler of its own (or none): an action of its name.
    QAction *own(QMenu *m, const char *item, const char *caption, const char *keys = nullptr,
                 int tag = 0, bool hidden = false)
    {
        // Unlike bound, this makes a new action, which does nothing until some part of the window
        // connects it under its item name, as BuildList does for pmFindFam.
        auto *a = new QAction(QString::fromUtf8(caption), m_owner);
        a->setObjectName(QString::fromLatin1(item));
        // There are three cases. miClearMKB is hidden and has Ctrl+Alt+B, so it gets a separate
        // shortcut object; pmFindPolic is visible and has Ctrl+F, so the action carries the key
        // itself; pmAbout has no keys and gets neither.
        if (keys && hidden) {
            // A hidden item still runs by its keys: the window holds them.
            auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), m_owner);
            shortcut->setObjectName(QString::fromLatin1(item) + QStringLiteral("Keys"));
            // (Qt keeps a hidden action disabled: the update routine's
            // verdict is kept beside it.)
            QObject::connect(shortcut, &QShortcut::activated, a, [a] {
                if (a->property("commandEnabled").toBool())
                    a->trigger();
            });
        } else if (keys) {
            a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
            a->setShortcutContext(Qt::WindowShortcut);
            // The action is added to the window itself, so its key does not depend on the menu
            // that shows the item.
            m_owner->addAction(a);
        }
        if (tag)
            a->setProperty("tag", tag);
        a->setVisible(!hidden);
        // The item stays grey until its command is connected, so one without a handler cannot be
        // chosen.
        a->setEnabled(false);
        m->addAction(a);
        m_names.insert(a->objectName(), a);
        return a;
    }
    // A separator with a name can be fetched through actionNamed and hidden together with its
    // group; one without a name is just a line.
    QAction *separator(QMenu *m, const char *name = nullptr)
    {
        QAction *s = m->addSeparator();
        if (name) {
            s->setObjectName(QString::fromLatin1(name));
            m_names.insert(s->objectName(), s);
        }
        return s;
    }

private:
    QWidget *m_owner;
    QHash<QString, QAction *> &m_names;
};

} // namespace

// Relies on BuildActions having filled the map, and must run before BuildList, which looks for
// pmFindFam and pmFindKod made here. The variable m moves from menu to menu, so a new item joins
// whichever menu m was last set to.
void TfmMain::BuildMenus()
{
    MenuBuilder b(this, m_actionsByName);
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    constexpr bool hidden = true;

    QMenu *m = b.menu(bar, "miActions", "Действия");
    b.bound(m, "mAct_Add", "acAddPatient");
    b.bound(m, "mAct_Del", "acDelPatient");
    b.bound(m, "miPrik", "acPrikrep");
    b.bound(m, "miKill", "acKill");
    b.separator(m);
    QMenu *find = b.submenu(m, "mFind", "Поиск");
    b.own(find, "pmFindFam", "по фамилии");
    b.own(find, "pmFindKod", "по коду");
    b.own(find, "pmFindPolic", "по полису", "Ctrl+F");
    b.bound(find, "pmFind3char", "acFind3char");
    // The pointer is kept for acFilterExecute, which sets the tick of this item along with that of
    // acFilter.
    mFilter = b.proxy(m, "mFilter", "Фильтр ", "acFilter");
    b.bound(m, "mFilterZ", "acFilterZ");
    b.separator(m);
    b.bound(m, "pmViewList", "acViewVisits");
    b.bound(m, "pmNewVisit", "acNewVisit");
    b.bound(m, "pmCallsHome", "acCallsHome");
    b.bound(m, "miSMPCalls", "acSMPCalls");
    b.bound(m, "miSMPAll", "acSMPCallsAll");
    b.separator(m);
    b.bound(m, "miDispensary", "acDispensary");
    b.bound(m, "pmRecepts", "acAddRecept");
    b.bound(m, "pmUsl", "acService");
    b.bound(m, "pmArrange", "acActionsPatient");
    b.bound(m, "pmFullList", "acShowFullList");
    b.bound(m, "pmFtdLg", "acRegisterLgotaPatients");
    b.bound(m, "pmDBF", "acViewDBF");
    QMenu *print = b.submenu(m, "pmPrint", "Печать");
    b.bound(print, "pmPrVellor", "acVellor");
    b.bound(print, "pmPrSved", "acSved");
    b.bound(print, "pmPrSved2", "acSved2");

    // Tag 1 or 3: the books enabled whenever connected and idle.
    // The books stand in submenus by their groups: all in one list the
    // menu would be taller than a screen.
    QMenu *references = b.menu(bar, "miReferences", "Справочники");
    m = b.submenu(references, "miRefAddress", "Адреса");
    b.own(m, "pmSter", "Территории", nullptr, 1);
    b.own(m, "pmSnp", "Населенные пункты", nullptr, 1);
    b.own(m, "miStreets", "Улицы", nullptr, 1);
    b.own(m, "milNPunktKLADR", "Населенные пункты (КЛАДР)");
    b.own(m, "miStreetKLADR", "Улицы (КЛАДР)");
    m = b.submenu(references, "miRefPatients", "Пациенты и организации");
    b.own(m, "miDistrcits", "Участки", nullptr, 1);
    b.own(m, "miLPU", "ЛПУ", nullptr, 1);
    b.own(m, "N24", "Оздоровительные мероприятия");
    b.own(m, "pmSstrax", "Страховые компании", nullptr, 1);
    b.own(m, "miMO", "МТР медицинские организации");
    b.own(m, "pmStatus", "Социальный статус", nullptr, 1);
    b.own(m, "pmLgota", "Категории льгот", nullptr, 1);
    b.own(m, "pmInvalid", "Инвалидность", nullptr, 1);
    b.own(m, "miGroupsRisk", "Группы риска", nullptr, 1);
    b.own(m, "miWorkPlace", "Место работы", nullptr, 1);
    b.own(m, "mVUZ", "Учебное заведение");
    b.own(m, "miSelWordKind", "Виды работы", nullptr, 1);
    b.own(m, "N7", "Вредные факторы", nullptr, 1);
    miHealthGroup = b.own(m, "miHealthGroup", "Группы здоровья", nullptr, 1);
    m = b.submenu(references, "miRefServices", "Услуги и лекарства");
    b.own(m, "pmServ", "Медицинские услуги");
    b.own(m, "miV001", "Мед. услуги (V001)");
    b.own(m, "miMedActions", "Мероприятия");
    b.bound(m, "miDrugGroups", "acDrugGroups");
    b.bound(m, "miDrugs", "acDrugs");
    b.own(m, "miVMP", "Виды ВМП");
    b.own(m, "miStandart", "Стандарты");
    b.own(m, "miKSG", "Клинико-статистические группы (КСГ)");
    b.bound(m, "miShema", "acShema");
    // This hides the action itself and not just this item, so acShema would vanish from any other
    // place showing it. Its row in kActions has no Hidden flag; the hiding is decided here.
    m_actionsByName.value(QStringLiteral("acShema"))->setVisible(false);
    b.own(m, "miStacOperDiff", "Осложнения при операциях");
    m = b.submenu(references, "miRefDoctors", "Врачи и посещения");
    b.own(m, "pmDoctor", "Врачи");
    b.own(m, "pmProf", "Специальности врачей");
    b.own(m, "pmDolg", "Должности врачей");
    b.own(m, "pmDept", "Отделения (Кабинеты)");
    b.own(m, "pmOtdStac", "Отделения стационара");
    b.own(m, "pmSmkb", "МКБ-Х");
    b.own(m, "miVisitPurposes", "Цели посещений", nullptr, 3);
    b.own(m, "miPlacesService", "Места обслуживания", nullptr, 3);
    b.own(m, "miPaymentKinds", "Виды оплаты", nullptr, 3);
    b.own(m, "miVisitResults", "Результаты посещений", nullptr, 3);
    b.own(m, "miTraumas", "Виды травм", nullptr, 3);
    m = b.submenu(references, "miRefFindings", "Выявление, анализы и тарифы");
    b.own(m, "miPreg", "Беременность", nullptr, 1);
    b.own(m, "miConfirm", "Лабораторное подтверждение");
    b.own(m, "miPlace", "Место выявления", nullptr, 3);
    b.own(m, "miCircs", "Обстоятельства выявления");
    b.own(m, "miProfilK", "Профиль койки");
    b.bound(m, "miAnGroup", "acAnGroup");
    b.bound(m, "miAnal", "acAnalys");
    b.bound(m, "miTarif", "acTarif");
    b.bound(m, "miTarifusl", "acTarifusl");
    b.own(m, "miTarissl", "Тарифы на диаг.исследования");
    b.own(m, "miTarifst", "Тарифы по стандартам", nullptr, 0, hidden);
    b.bound(m, "miTarifDD", "acTatifDD");
    b.own(m, "miTaroml", "Тарифы на материалы");
    b.own(m, "miTarifDost", "Тариф доступности");
    b.own(m, "miTarifdopf", "Дополнительный тариф ПРФ", nullptr, 0, hidden);
    b.own(m, "miTarifMRT", "Тарифы МРТ");
    b.bound(m, "miMisc", "acMisc");
    // Back to the book menu itself: the separator and the two items below stand under the five
    // submenus, not inside the last of them.
    m = references;
    b.separator(m);
    b.bound(m, "miDHTezaurus", "acDHTezaurus");
    b.bound(m, "miDHPatterns", "acDHPatterns");

    // Tag 2: the registries that need only REPORTS_VIEW.
    m = b.menu(bar, "mReport", "Отчеты");
    b.bound(m, "miAllReports", "acGoToF1Tables");
    b.separator(m);
    // The same action as in the print submenu and behind the toolbar button tbPrn, so disabling it
    // greys all three places.
    b.bound(m, "miVellor", "acVellor");
    // The item's own caption; the action keeps "Сведений" for the print menu.
    b.proxy(m, "miSved", "Печать сведений", "acSved");
    b.own(m, "miReestr", "Реестр по поликлинике", nullptr, 2);
    b.own(m, "miStacionar", "Реестр по стационару");
    b.own(m, "miSMP", "Реестр по СМП");
    b.own(m, "miReestrRec", "Реестр льготных рецептов", nullptr, 2);
    b.own(m, "miReestrFarm", "Реестр региональных льготников", nullptr, 2);
    b.bound(m, "miDetSir", "acReesDet");
    // Tag 2 is put on the proxy and leaves acReeRab untagged, so code that goes by the tag must
    // read it from the item miReeRab. The same holds for miDProfMO and acReesPodr below.
    b.proxy(m, "miReeRab", "Реестр ДОГВН", "acReeRab", 2);
    b.own(m, "miProsm", "Реестр по профосмотрам взрослых");
    b.proxy(m, "miDProfMO", "Реестр профилактических МО несовершеннолетних", "acReesPodr", 2);
    b.own(m, "miUdd", "Реестр УДОГВН");
    b.own(m, "miDperiodMO", "Реестр периодических МО несовершеннолетних");
    b.own(m, "miReExchange", "Реестр услуг по взаиморасчетам", nullptr, 2);
    b.own(m, "miNewPrik", "Список вновь прикрепленных для СМО");
    b.bound(m, "miReePrik", "acReesVF");
    b.own(m, "miHealth", "Реестр по центру здоровья");
    b.own(m, "miMonitor", "Мониторинг госпитализаций");
    b.own(m, "miPCR", "Мониторинг ПЦР");
    b.own(m, "miDorz", "Реестр ДОРЗ");
    b.own(m, "miFRsirot", "Экспорт ДД детей-сирот в ФР ");

    m = b.menu(bar, "mSet", "Установки");
    b.bound(m, "miCurrentHospital", "acSelCurrentHospital");
    b.bound(m, "pmDefault", "acInitialValues");
    b.bound(m, "miFilters", "acSetFilter");
    b.own(m, "miStacPlan", "Установки стационара");
    b.own(m, "miDogvn", "Контингент ДОГВН", nullptr, 0, hidden);
    b.own(m, "miGrUdd", "Установка групп УДОГВН");

    // The separators the register databases hide are named after the group
    // they stand before.
    m = b.menu(bar, "miAdmin", "Администрирование");
    b.bound(m, "miWorkWithDB", "acAdmin");
    b.bound(m, "imGuard", "acUsers");
    b.separator(m);
    b.bound(m, "miRefreshDBFromInsur", "acRefreshDBFromInsur");
    b.bound(m, "miRefreshlgots", "acRefreshLgots");
    b.own(m, "UvdFluo", "Импорт данных флюорографии");
    b.separator(m);
    b.bound(m, "imSchedule", "acSchedule");
    QMenu *exchange = b.submenu(m, "imExpImp", "Экспорт/Импорт расписания");
    b.own(exchange, "imExp", "Экспорт");
    b.own(exchange, "imImp", "Импорт");
    b.bound(m, "imHousesOnDistricts", "acMakeHousesOnDistricts");
    b.bound(m, "N11", "acHousesOnDistricts");
    b.separator(m);
    b.bound(m, "miAGToXML", "acAGToXML");
    b.bound(m, "miAGFromXML", "acAGFromXML");
    b.bound(m, "miClearAGTablesData", "acClearAGTablesData");
    b.separator(m, "sepBeforeClearMKB");
    // The keys go into a shortcut object named miClearMKBKeys, which triggers the hidden item as
    // long as its commandEnabled property is true. That property is unset at first and reads as
    // false, so the keys do nothing until the command is connected.
    b.own(m, "miClearMKB", "Очистка МКБ", "Ctrl+Alt+B", 0, hidden);
    b.own(m, "miKonv", "Служебные процедуры", "Ctrl+Alt+M", 0, hidden);
    b.separator(m, "sepBeforePreg");
    b.bound(m, "miPREGToXML", "acPREGToXML");
    b.bound(m, "miPREGFromXML", "acPREGFromXML");
    b.bound(m, "miClearDBForPREG", "acClearDBForPREG");
    b.separator(m, "sepBeforeMI");
    b.bound(m, "N15", "acMIToXML");
    b.bound(m, "N16", "acMIFromXML");
    b.bound(m, "N17", "acClearMITablesData");
    b.separator(m, "sepBeforeRKV");
    b.bound(m, "N19", "acRKVToXML");
    b.bound(m, "acRKVFromXML1", "acRKVFromXML");
    b.bound(m, "acClearDBForRKV1", "acClearDBForRKV");
    b.separator(m);
    b.bound(m, "miSetFilial", "acSetFilial");
    b.bound(m, "miExportFilialData", "acExportFilialData");
    b.own(m, "miImportSch", "Восстановить расписание");
    b.separator(m);
    b.bound(m, "miSMPExport", "acSMPExport");
    // Mind the names: the item miSMPImport runs acSMPImportInSSMP, while acSMPImport stands under
    // the item N23. A lookup through actionNamed follows the same pairs.
    b.bound(m, "miSMPImport", "acSMPImportInSSMP");
    b.separator(m);
    b.bound(m, "N23", "acSMPImport");

    mHelp = b.menu(bar, "mHelp", "Помощь");
    b.own(mHelp, "pmHelp", "Содержание");
    b.own(mHelp, "pmAbout", "О программе");

    // Drop-down of the ambulance button and pop-up of the patient grid.
    auto *calls = new QMenu(this);
    calls->setObjectName(QStringLiteral("pmTypeCallsShow"));
    b.bound(calls, "miCurrent", "acSMPCalls");
    b.bound(calls, "miAll", "acSMPCallsAll");
    auto *reassign = new QMenu(this);
    reassign->setObjectName(QStringLiteral("pmReAssignData"));
    b.bound(reassign, "miCopyPatientVisits", "acCopyPatientData");
    // The pop-up item keeps a caption of its own over the command.
    b.proxy(reassign, "miAssignVisits", "Перенести запомненное", "acAssignPatientData");

    // The toolbar comes after the menus because its ambulance button looks for pmTypeCallsShow.
    // WireCommands comes last, when the menu items and the toolbar buttons exist.
    BuildToolbar();
    WireCommands();
}

// Makes one button for each table row, in row order, and enters it in m_toolButtons under its
// button name, where SetToolButtonVisible looks for it. The order of the rows is thus the order on
// the bar.
void TfmMain::BuildToolbar()
{
    tlbPatients = addToolBar(QStringLiteral("tlbPatients"));
    tlbPatients->setObjectName(QStringLiteral("tlbPatients"));
    tlbPatients->setMovable(false);
    tlbPatients->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct Button
    {
        const char *name;
        const char *action;
        // Speaks of the button alone. tbRegisterLgotaPatients and tbPlan have false here and still
        // start out unseen, because acKarta and acPlan carry the Hidden flag; bPreg and bVizPreg
        // have true although their actions are not hidden.
        bool hidden;
    };
    static const Button buttons[] = {
        {"tbNew", "acAddPatient", false},        {"tbDel", "acDelPatient", false},
        {"tbFilter", "acFilter", false},         {"tbRefreshPatients", "acRefreshPatients", false},
        {"tbFind3", "acFind3char", false},       {"tbShRec", "acShRec", false},
        {"tbOcher", "acOcher", false},           {"tbCallsHome", "acCallsHome", false},
        {"tbViewViz", "acViewVisits", false},    {"tbNewViz", "acNewVisit", false},
        {"tbViewAGVisits", "acViewAGVisits", false}, {"tbAddAGPatient", "acAddAGPatient", false},
        {"tbPatternVisits", "acPatternVisits", false}, {"tbDuch", "acDispensary", false},
        {"tbPrn", "acVellor", false},            {"tbPrnSv", "acSved", false},
        {"tbGoToF1Tables", "acGoToF1Tables", false}, {"tbHosp", "acHosp", false},
        {"tbAnal", "acAnalys", false},           {"bAddRecept", "acAddRecept", false},
        {"bServ", "acService", false},           {"tbActionsPatient", "acActionsPatient", false},
        {"bIzve", "acIzve", false},              {"bPreg", "acPreg", true},
        {"bVizPreg", "acVizPreg", true},         {"tbVisitMI", "acVisitMI", false},
        {"tbDD", "acDD", false},                 {"tbSMPCalls", "acSMPCallsAll", false},
        {"tbRegisterLgotaPatients", "acKarta", false}, {"tbPlan", "acPlan", false},
    };
    for (const Button &def : buttons) {
        // The action name must be one that the map or the window knows: a wrong name gives null,
        // and there is nothing to put on the bar.
        QAction *action = actionNamed(QString::fromLatin1(def.action));
        QToolButton *button = nullptr;
        if (!def.hidden) {
            tlbPatients->addAction(action);
            // For an ordinary action the toolbar makes the button itself; it is fetched here to be
            // named and registered like the others.
            button = qobject_cast<QToolButton *>(tlbPatients->widgetForAction(action));
        } else {
            // A button hidden at design while its action (and its key)
            // stays: the bar holds the button itself.
            button = new QToolButton(tlbPatients);
            button->setDefaultAction(action);
            // A widget on a toolbar is shown and hidden through the action that addWidget returns,
            // not by its own setVisible. That action is stored in the place property below so that
            // SetToolButtonVisible can find it.
            QAction *place = tlbPatients->addWidget(button);
            place->setObjectName(QString::fromLatin1(def.name) + QStringLiteral("Place"));
            place->setVisible(false);
            button->setProperty("place", QVariant::fromValue<QObject *>(place));
        }
        Q_ASSERT(button);
        button->setObjectName(QString::fromLatin1(def.name));
        // Without a focus policy a click would take the cursor out of the field being edited; with
        // this one it stays there.
        button->setFocusPolicy(Qt::NoFocus);
        m_toolButtons.insert(button->objectName(), button);
    }
    if (QToolButton *smp = m_toolButtons.value(QStringLiteral("tbSMPCalls"))) {
        // With the pop-up mode set below, a click on the button runs acSMPCallsAll, while the
        // arrow beside it opens this menu with both commands.
        smp->setMenu(findChild<QMenu *>(QStringLiteral("pmTypeCallsShow")));
        smp->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// A button with a place is switched alone; for the others the action itself is hidden, and its
// menu items and key go with it. Hiding bPreg leaves Ctrl+B as it was, while hiding tbDel also
// takes away the item mAct_Del and Ctrl+D. An unknown name is ignored.
void TfmMain::SetToolButtonVisible(const QString &name, bool visible)
{
    QToolButton *button = m_toolButtons.value(name);
    if (!button)
        return;
    // The bar shows a command's button while its action is visible.
    if (auto *place = qobject_cast<QAction *>(button->property("place").value<QObject *>()))
        place->setVisible(visible);
    else if (QAction *action = button->defaultAction())
        action->setVisible(visible);
}
