/*
 * Builds the oncology treatment form over the FcdsStacServ dataset and takes its row through
 * opening, checking, storing and deleting. The constructor creates the widgets and binds them to
 * the dataset, which must therefore exist in the data module by then. The first showing puts the
 * row into editing, appending one if there is none, and writes its links to the visit or stay and
 * to the patient. A save runs the rules over the widgets and closes the window only once the row
 * is stored. CallerModeCode is read anew at several of these steps, so it must not change while
 * the window is open.
 */
#include "hospital/TStacServFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "hospital/KeyCombo.h"
#include "references/api/ReferenceLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

using hospital::Items;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

// Gives the texts consecutive keys by position: with the default start "рецидив" in the first list
// gets 2, and with a start of 0 "выявлены" gets 1. The keys are what rulesPass compares, so a text
// inserted in the middle or moved shifts the meaning of the keys after it.
Items numbered(std::initializer_list<const char *> texts, int first = 1)
{
    Items items;
    int key = first;
    for (const char *text : texts)
        items.append({QString::fromUtf8(text), key++});
    return items;
}

// A missing column gives an invalid QVariant instead of an error. Callers that turn it into a date
// then get an invalid date, which rulesPass reports as a date not set.
QVariant fieldValue(const ClientDataSet &ds, const char *column)
{
    const platform::db::Field *f = ds.FindField(QString::fromLatin1(column));
    return f ? f->Value() : QVariant();
}

} // namespace

TStacServFM::TStacServFM(QWidget *parent) : platform::ui::kit::Window(parent)
{
    setObjectName(QStringLiteral("StacServFM"));
    setWindowTitle(QStringLiteral("Лечение онкологического заболевания"));
    setFixedSize(688, 523);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The helpers below capture this pointer by value, so the bindings stay with the dataset found
    // here.
    ClientDataSet *ds = &zno();

    // Creates a bound line edit and stores it in the member passed by reference, so the pickers
    // further down can use the member. The integer form takes up to nine digits, at most
    // 999999999, which still fits a 32-bit int. The other form takes up to four digits, then
    // optionally a point and up to two more: 1234.56 passes, 1234,5 does not. Both let the field
    // be empty; whether it may stay so is decided in rulesPass.
    const auto edit = [this, ds](QLineEdit *&slot, const char *name, const char *column, bool integer = true) {
        slot = kit::lineEdit(this, name);
        if (integer)
            slot->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,9}$")), slot));
        else
            slot->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,4}([.]\\d{0,2})?$")), slot));
        FieldBinding::bind(slot, ds, QString::fromLatin1(column));
        return slot;
    };
    // The list shows the texts, while the column is tied to the numeric keys made by numbered().
    const auto combo = [this, ds](QComboBox *&slot, const char *name, const char *column, const Items &items) {
        slot = new QComboBox(this);
        slot->setObjectName(QString::fromLatin1(name));
        hospital::bindKeys(slot, ds, QString::fromLatin1(column), items);
        return slot;
    };
    const auto date = [this, ds](NullableDateEdit *&slot, const char *name, const char *column) {
        slot = kit::dateBox(this, name);
        FieldBinding::bind(slot, ds, QString::fromLatin1(column));
        return slot;
    };

    auto *main = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    main->addLayout(columns);
    auto *left = new QFormLayout;
    auto *middle = new QFormLayout;
    auto *right = new QFormLayout;
    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);

    left->addRow(QStringLiteral("Повод обращения"),
                 combo(cbPovod, "cbPovod", "DS1_T",
                       numbered({"первичное лечение", "рецидив", "прогрессирование", "динамич.наблюдение",
                                 "диспанс.наблюдение", "диагностика (без лечения)", "симптоматич. лечение"})));
    left->addRow(QStringLiteral("Стадия"), edit(edStad, "edStad", "STAD"));
    left->addRow(QStringLiteral("Tumor"), edit(edTumor, "edTumor", "ONK_T"));
    left->addRow(QStringLiteral("Nodus"), edit(edNodus, "edNodus", "ONK_N"));
    left->addRow(QStringLiteral("Metastasis"), edit(edMetas, "edMetas", "ONK_M"));
    left->addRow(QStringLiteral("Отдаленные метастазы"),
                 combo(cbMetast, "cbMetast", "MTSTZ", numbered({"не установлено", "выявлены"}, 0)));
    left->addRow(QStringLiteral("Тип диагностического показателя"),
                 combo(cbTipD, "cbTipD", "D_TIP", numbered({"гистологический", "маркер (ИГХ)"})));
    left->addRow(QStringLiteral("Дата взятия материала"), date(dteDiag, "dteDiag", "DIAG_DATE"));
    left->addRow(QStringLiteral("Код диагн.показателя"), edit(edKodP, "edKodP", "D_N007"));
    left->addRow(QStringLiteral("Код результата диагностики"), edit(edKodR, "edKodR", "D_N008"));
    left->addRow(QStringLiteral("Код диагн.показателя"), edit(edKodP2, "edKodP2", "D_N010"));
    left->addRow(QStringLiteral("Код результата диагностики"), edit(edKodR2, "edKodR2", "D_N011"));

    middle->addRow(QStringLiteral("Противопоказание или отказ"),
                   combo(cbOtkaz, "cbOtkaz", "PROT",
                         numbered({"не установлен", "противопок.хирург.лечение", "противопок. к химиотерапии",
                                   "противопок.лучевая терапия", "отказ от хирург.лечения", "отказ от химиотерапии",
                                   "отказ от лучевой терапии", "отказ от гистологич.исслед.",
                                   "гистолог.иссл. не показано", "противопок.гистол.исслед-е"},
                                  0)));
    middle->addRow(QStringLiteral("Дата противопоказания/отказа"), date(dteOtkaz, "dteOtkaz", "D_PROT"));
    middle->addRow(QStringLiteral("Консилиум"),
                   combo(cbKons, "cbKons", "PR_CONS",
                         numbered({"нет необходимости консилиума", "определена тактика обследования",
                                   "определена тактика лечения", "изменена тактика лечения"},
                                  0)));
    middle->addRow(QStringLiteral("Дата консилиума"), date(dteCons, "dteCons", "DT_CONS"));
    middle->addRow(QStringLiteral("Тип услуги"),
                   combo(cbTipusl, "cbTipusl", "USL_TIP",
                         numbered({"хирургическое лечение", "лекарственная терапия", "лучевая терапия",
                                   "химиолучевая терапия", "неспецифическое лечение", "диагностика"})));
    middle->addRow(QStringLiteral("Тип хирург.вмешательства"),
                   combo(cbHirTip, "cbHirTip", "HIR_TIP",
                         numbered({"первичной опухоли", "метастазов", "симптоматическое", "хирургическое стадирование",
                                   "регионарных лимфатич.узлов"})));
    middle->addRow(QStringLiteral("Линия лекарственной терапии"),
                   combo(cbLekTer, "cbLekTer", "LEK_TIP_L",
                         numbered({"первая линия", "вторая линия", "третья линия", "линия после третьей"})));
    middle->addRow(QStringLiteral("Цикл лекарственной терапии"),
                   combo(cbCikl, "cbCikl", "LEK_TIP_V",
                         numbered({"первый цикл", "последующие циклы", "последний цикл (прервано)",
                                   "последний цикл (завершено)"})));
    middle->addRow(QStringLiteral("Тип лучевой терапии"),
                   combo(cbLush, "cbLush", "LUCH_TIP", numbered({"первичной опухоли", "метастазов", "симптоматическая"})));
    middle->addRow(QStringLiteral("Суммарная очаговая доза"), edit(edSOD, "edSOD", "SOD", false));
    middle->addRow(QStringLiteral("Кол-во фракций проведения лучевой терапии"), edit(edKfr, "edKfr", "K_FR"));
    middle->addRow(QStringLiteral("Признак профилактики тошноты"), edit(edPPTR, "edPPTR", "PPTR"));

    // Four drug sets, each with a drug, an injection date and a scheme code. The first set has no
    // number in its names and columns and the others carry 2 to 4: index 0 is LEK_RN, DATE_INJ and
    // CODE_SH, index 1 is LEK_RN2, DATE_INJ2 and CODE_SH2.
    for (int i = 0; i < 4; ++i) {
        const QByteArray n = i == 0 ? QByteArray() : QByteArray::number(i + 1);
        edit(edLekrn[i], QByteArray("edLekrn" + n).constData(), QByteArray("LEK_RN" + n).constData());
        date(dteINJ[i], QByteArray("dteINJ" + n).constData(), QByteArray("DATE_INJ" + n).constData());
        // Made without the edit helper because that one would put a digits-only validator on the
        // scheme code.
        edSh[i] = kit::lineEdit(this, QByteArray("edSh" + n).constData(), 10);
        FieldBinding::bind(edSh[i], ds, QString::fromLatin1("CODE_SH" + n));
        // The layout moves the three fields from the window to this row widget, so they are no
        // longer direct children of the window. The recursive findChildren at the end still
        // reaches them.
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edLekrn[i]);
        h->addWidget(kit::label(row, QByteArray("laINJ" + n).constData(), QStringLiteral("Дата введения")));
        h->addWidget(dteINJ[i]);
        h->addWidget(kit::label(row, QByteArray("laSh" + n).constData(), QStringLiteral("Код схемы")));
        h->addWidget(edSh[i]);
        right->addRow(QStringLiteral("Идентификатор препарата"), row);
    }
    right->addRow(QStringLiteral("Вес"), edit(edWei, "edWei", "WEI", false));
    right->addRow(QStringLiteral("Рост"), edit(edHei, "edHei", "HEI"));
    right->addRow(QStringLiteral("Площадь поверхности тела"), edit(edBSA, "edBSA", "BSA", false));
    right->addRow(QStringLiteral("Дата выявления диагноза"), date(dteDSfirst, "dteDSfirst", "DATE_DS"));
    edLPUfirst = kit::lineEdit(this, "edLPUfirst", 10);
    FieldBinding::bind(edLPUfirst, ds, QStringLiteral("LPU_DS"));
    right->addRow(QStringLiteral("ЛПУ выявления диагноза"), edLPUfirst);
    right->addRow(QStringLiteral("Дата постановки на ДН"), date(dteDN, "dteDN", "DATE_DN_ONK"));
    edUSLF = kit::lineEdit(this, "edUSLF", 20);
    FieldBinding::bind(edUSLF, ds, QStringLiteral("USLF"));
    right->addRow(QStringLiteral("Код услуги в карте стационара"), edUSLF);

    // The pickers: what the reference viewer returns is written also after
    // a cancel, so a closed viewer empties the field.
    const auto viewerPick = [this](QLineEdit *field, const QString &table, bool hint) {
        kit::onDoubleClick(field, [this, field, table, hint] {
            const auto viewer = registry().Link(links::ReferenceViewer);
            if (!viewer)
                return true;
            const PickedRow row = viewer(this, table).value_or(PickedRow{});
            field->setText(row.code);
            // QLineEdit::setText does not send textEdited, which Qt keeps for typing by the user.
            // It is sent by hand so that listeners to that signal learn of the picked code too.
            emit field->textEdited(field->text());
            if (hint)
                field->setToolTip(row.name);
            return true;
        });
    };
    // Indicator and result tables go in pairs: N007 with N008 for edKodP and edKodR, N010 with
    // N011 for edKodP2 and edKodR2. rulesPass asks for the same pairs by the indicator type.
    for (auto [field, table] : {std::pair{edStad, "N002"}, {edTumor, "N003"}, {edNodus, "N004"}, {edMetas, "N005"},
                                {edKodP, "N007"}, {edKodP2, "N010"}, {edKodR, "N008"}, {edKodR2, "N011"}})
        viewerPick(field, QString::fromLatin1(table), false);
    for (int i = 0; i < 4; ++i) {
        viewerPick(edLekrn[i], QStringLiteral("N020"), false);
        viewerPick(edSh[i], QStringLiteral("V024"), true);
    }
    viewerPick(edUSLF, QStringLiteral("V001"), true);
    // Differs from the viewer pickers above: when nothing is picked the field and its hint keep
    // what they had. The row is put into editing before the code is written into the field.
    kit::onDoubleClick(edLPUfirst, [this] {
        if (const auto row = registry().Pick(QStringLiteral("MOFED"), this)) {
            ClientDataSet &ds = zno();
            if (!editing(ds))
                ds.Edit();
            edLPUfirst->setText(row->code);
            emit edLPUfirst->textEdited(row->code);
            edLPUfirst->setToolTip(row->name);
        }
        return true;
    });

    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    acCancel = new QAction(QStringLiteral("Отменить"), this);
    acCancel->setObjectName(QStringLiteral("acCancel"));
    connect(acSave, &QAction::triggered, this, &TStacServFM::acSaveExecute);
    connect(acCancel, &QAction::triggered, this, &TStacServFM::acCancelExecute);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bSave = kit::button(this, "bSave", acSave->text());
    bCancel = kit::button(this, "bCancel", acCancel->text());
    bDelete = kit::button(this, "bDelete", QStringLiteral("Удалить"));
    // Save and cancel go through their actions, so a click and a trigger of the action take the
    // same path. Deletion has no action and is connected directly.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(bDelete, &QPushButton::clicked, this, &TStacServFM::bDeleteClick);
    for (QPushButton *b : {bSave, bCancel, bDelete})
        buttons->addWidget(b);
    main->addLayout(buttons);

    // Enter in any field goes on in the tab order.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<NullableDateEdit *>(w))
            kit::onEnter(w, [this] {
                focusNextChild();
                return true;
            });
    }
}

// Returns a reference, so the data module must already hold the dataset under this name when the
// window is constructed.
ClientDataSet &TStacServFM::zno() const
{
    return *Datamod->dataSet(QStringLiteral("FcdsStacServ"));
}

// Any code other than 5 is treated as the stay, not only 6.
bool TStacServFM::visitMode() const
{
    return CallerModeCode == 5;
}

void TStacServFM::Showing()
{
    // Filling the row belongs to the first showing. The flag is set before activate() runs, so a
    // repeated showing neither appends another row nor rewrites the links.
    if (m_activated)
        return;
    m_activated = true;
    activate();
}

void TStacServFM::activate()
{
    ClientDataSet &ds = zno();
    // With the dataset closed the window opens with nothing prepared; opening it is the caller's
    // part.
    if (!ds.Active())
        return;
    // Taken before Append, because the defaults at the end are meant just for a row that did not
    // exist when the window opened.
    const bool fresh = ds.IsEmpty();
    if (!visitMode())
        edUSLF->hide();
    // After this step the row is being edited in either case. The field writes below need that
    // state, and acSaveExecute runs its checks only in it.
    if (fresh)
        ds.Append();
    else if (!editing(ds))
        ds.Edit();
    // The links are written for an existing row as well as a new one. A visit gives IDV and takes
    // the patient from the current patient; a stay gives IDH and takes the patient from the stay's
    // own row.
    if (visitMode()) {
        ds.FieldByName(QStringLiteral("IDV")).SetValue(fieldValue(*Datamod->cdsVisit, "F_ID"));
        ds.FieldByName(QStringLiteral("IDP")).SetAsInteger(currentPatient().Key());
    } else {
        const ClientDataSet &stay = *Datamod->dataSet(QStringLiteral("FcdsStac"));
        ds.FieldByName(QStringLiteral("IDH")).SetValue(fieldValue(stay, "IDH"));
        ds.FieldByName(QStringLiteral("IDP")).SetValue(fieldValue(stay, "IDP"));
    }
    // Zero is the first item in these three lists: metastases not established, no refusal, no
    // consilium needed. rulesPass demands a choice for MTSTZ and PR_CONS, so a new row starts with
    // both answered, while an existing row keeps its own values.
    if (fresh)
        for (const char *column : {"MTSTZ", "PROT", "PR_CONS"})
            ds.FieldByName(QString::fromLatin1(column)).SetValue(0);
}

// The constant result lets rulesPass show the message, move the focus and stop in a single return.
// The focus is null where the missing value belongs to the visit, the stay or the patient and this
// window has no field for it.
bool TStacServFM::refuse(const QString &text, QWidget *focus)
{
    platform::ui::messages().show({kit::applicationTitle(), text, platform::ui::MessageIcon::None});
    if (focus)
        focus->setFocus();
    return false;
}

// Stops at the first rule that fails, so the order of the checks decides which message the user
// sees. The values come from the widgets, except the visit or admission date and the birthday,
// which come from their own rows.
bool TStacServFM::rulesPass()
{
    // No selection gives -1, not 0, because 0 is a real choice in the lists that start from zero.
    // A blank service is thus also outside the key sets tested below.
    const auto key = [](QComboBox *c) { return c->currentIndex() < 0 ? -1 : c->currentData().toInt(); };
    const auto in = [](int v, std::initializer_list<int> keys) { return std::find(keys.begin(), keys.end(), v) != keys.end(); };
    const auto empty = [](QLineEdit *e) { return e->text().isEmpty(); };
    const int reason = key(cbPovod);
    if (reason < 0)
        return refuse(QStringLiteral("Не задан повод обращения"), cbPovod);
    // Reasons 6 and 7, diagnostics without treatment and symptomatic treatment, may go without a
    // stage.
    if (in(reason, {1, 2, 3, 4, 5}) && empty(edStad))
        return refuse(QStringLiteral("Не задана стадия заболевания"), edStad);
    // The age at the visit or at the admission, in whole years of 365.25 days.
    const QDate on = visitMode() ? fieldValue(*Datamod->cdsVisit, "F_DATE_VISIT").toDate()
                                 : fieldValue(*Datamod->dataSet(QStringLiteral("FcdsStac")), "DATE_ENTER").toDate();
    if (!on.isValid())
        return refuse(visitMode() ? QStringLiteral("Не задана дата посещения") : QStringLiteral("Не задана дата поступления"),
                      nullptr);
    const PatientValue born = currentPatient().RowOf(Datamod).FindField(QStringLiteral("BIRTHDAY"));
    const QDate birthday = (born ? born.Value() : QVariant()).toDate();
    if (!birthday.isValid())
        return refuse(QStringLiteral("Не задана дата рождения пациента"), nullptr);
    // The cast drops the fraction, so the limit falls between 6574 and 6575 days: 6574 / 365.25 is
    // 17.998 and gives 17, 6575 / 365.25 is 18.001 and gives 18.
    const bool adult = int(double(birthday.daysTo(on)) / 365.25) >= 18;
    // Tumor, Nodus and Metastasis are demanded together, and just for an adult's primary
    // treatment; for a child or another reason they may stay blank.
    if (adult && reason == 1) {
        if (empty(edTumor))
            return refuse(QStringLiteral("Не задан параметр Tumor"), edTumor);
        if (empty(edNodus))
            return refuse(QStringLiteral("Не задан параметр Nodus"), edNodus);
        if (empty(edMetas))
            return refuse(QStringLiteral("Не задан параметр Metastasis"), edMetas);
    }
    if (key(cbMetast) < 0)
        return refuse(QStringLiteral("Не задан признак метастазов"), cbMetast);
    const int kind = key(cbTipD);
    // Indicator type 1 requires the first pair of codes and type 2 the second. With no type chosen
    // neither pair is asked for.
    for (auto [k, indicator, result] : {std::tuple{1, edKodP, edKodR}, std::tuple{2, edKodP2, edKodR2}})
        if (kind == k) {
            if (empty(indicator))
                return refuse(QStringLiteral("Не задан код диагн. показателя"), indicator);
            if (empty(result))
                return refuse(QStringLiteral("Не задан код результата диагностики"), result);
        }
    const int service = key(cbTipusl);
    // Radiotherapy and chemoradiotherapy need both the total dose and the number of fractions.
    if (in(service, {3, 4})) {
        if (empty(edSOD))
            return refuse(QStringLiteral("Не задана Суммарная очаговая доза"), edSOD);
        if (empty(edKfr))
            return refuse(QStringLiteral("Не задано количество фракций"), edKfr);
    }
    // For a stay, primary treatment, relapse and progression must name a service. A visit may
    // leave it blank, and then the rules tied to a service do not apply.
    if (!visitMode() && service < 0 && in(reason, {1, 2, 3}))
        return refuse(QStringLiteral("В стационаре услуга должна быть"), cbTipusl);
    // Drug therapy and chemoradiotherapy need at least the first drug; sets 2 to 4 are optional.
    if (in(service, {2, 4}) && empty(edLekrn[0]))
        return refuse(QStringLiteral("Не задан лекарственный препарат"), edLekrn[0]);
    const int consilium = key(cbKons);
    if (consilium < 0)
        return refuse(QStringLiteral("Не задан консилиум"), cbKons);
    // Choice 0, no consilium needed, is the one that goes without a date.
    if (in(consilium, {1, 2, 3}) && dteCons->value().isNull())
        return refuse(QStringLiteral("Не задана дата консилиума"), dteCons);
    if (in(service, {2, 4}) && empty(edPPTR))
        return refuse(QStringLiteral("Не задан признак профилактики тошноты"), edPPTR);
    // A set counts as used when its drug is filled. A date or scheme without a drug is not
    // questioned.
    for (int i = 0; i < 4; ++i)
        if (!empty(edLekrn[i]) && dteINJ[i]->value().isNull())
            return refuse(QStringLiteral("Не задана дата введения препарата"), dteINJ[i]);
    if (dteDSfirst->value().isNull())
        return refuse(QStringLiteral("Не задана дата выявления диагноза"), dteDSfirst);
    // A loop of its own, so missing dates come before missing schemes: if set 1 lacks its scheme
    // and set 2 its date, the message about set 2 is shown first.
    for (int i = 0; i < 4; ++i)
        if (!empty(edLekrn[i]) && empty(edSh[i]))
            return refuse(QStringLiteral("Не задана cхема лекарственной терапии"), edSh[i]);
    return true;
}

// Visit mode writes at once; a refusal shows the box and leaves the row
// being entered, nothing written.
bool TStacServFM::store()
{
    ClientDataSet &ds = zno();
    // For a stay the row is only posted to the dataset here, and the result is true once Post
    // returns.
    if (!visitMode()) {
        ds.Post();
        return true;
    }
    return kit::applyKeepingTyped(ds, QStringLiteral("Ошибка при сохранении лечения онкологического заболевания"));
}

void TStacServFM::acSaveExecute()
{
    ClientDataSet &ds = zno();
    // With no row being edited there is nothing to check or store, so the window simply closes as
    // accepted.
    if (!editing(ds)) {
        accept();
        return;
    }
    // Sent before the checks and the store, so that whatever the listeners write into the row in
    // answer is there before it is posted.
    emit ds.updateRecordRequested();
    // A refused rule leaves the window open and the row still in editing, so the user can correct
    // the field and save again.
    if (!rulesPass())
        return;
    if (store())
        accept();
}

void TStacServFM::acCancelExecute()
{
    ClientDataSet &ds = zno();
    // The changes are dropped before the window closes; for a row appended by activate() that
    // means the row itself.
    if (editing(ds))
        ds.Cancel();
    reject();
}

void TStacServFM::bDeleteClick()
{
    ClientDataSet &ds = zno();
    const bool deleted = kit::applyGuarded(ds, QStringLiteral("Ошибка при удалении лечения онкологического заболевания"),
                                           [&ds] {
                                               // An edited row, including one just appended, is
                                               // posted first so that Delete works on a settled
                                               // row. The emptiness is tested after that, since the
                                               // dataset may hold no row at all.
                                               if (editing(ds))
                                                   ds.Post();
                                               if (!ds.IsEmpty())
                                                   ds.Delete();
                                           });
    // When the deletion fails the window stays open on the record.
    if (deleted)
        accept();
}
