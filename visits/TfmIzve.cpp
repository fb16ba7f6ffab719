/*
 * Builds and runs the window in which a patient's notices are listed, entered, changed, deleted
 * and saved. The row lives in the shared cdsNotice dataset, and bound controls edit it directly.
 * Its Browse, Edit or Insert state decides which commands are enabled and what Cancel does.
 * Showing opens the reference lists and, for a user with the edit right, starts a new notice at
 * once. ShowNotice then fills what the bindings do not cover, such as names looked up by code.
 * acSaveExecute checks the entry before posting and applying it, while deletions wait for the next
 * save or for Closed.
 */
#include "visits/TfmIzve.h"

#include "visits/TVisitsFM.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Actions.h"
#include "visits/WindowCommands.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/GridWindow.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

// The last window constructed; the destructor resets it only when it still points to the window
// being destroyed.
TfmIzve *fmIzve = nullptr;

namespace {

QLabel *caption(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

} // namespace

// These texts are themselves the values of WAY: acAddExecute stores the first one in a new notice.
// ShowNotice compares the stored text with the same word in capitals, so rewording the first entry
// means changing that comparison too and leaves rows already stored with the old text.
QStringList TfmIzve::Ways()
{
    return {QStringLiteral("Половой"), QStringLiteral("Бытовой"), QStringLiteral("Трансплацентарный")};
}

// Here the position counts, not the text: ShowNotice uses CASE_OUT as a zero-based index, so a
// stored 2 selects "смерть". Inserting or reordering entries would change the meaning of stored
// notices.
QStringList TfmIzve::CaseOutTexts()
{
    return {QStringLiteral("выздоровление"), QStringLiteral("переезд"),       QStringLiteral("смерть"),
            QStringLiteral("иное"),          QStringLiteral("неразысканные"), QStringLiteral(" в т.ч. не закончившие лечение")};
}

// Joins the trimmed last name with the initials; with all three parts given the result has the
// form "Last F.M.". With only the last name it is returned alone, and with no middle name the
// first initial has no point after it.
QString TfmIzve::DoctorShortName(const QString &last, const QString &first, const QString &middle)
{
    QString s = last.trimmed();
    if (!first.trimmed().isEmpty())
        s += QLatin1Char(' ') + first.trimmed().left(1);
    if (!middle.trimmed().isEmpty())
        s += QLatin1Char('.') + middle.trimmed().left(1) + QLatin1Char('.');
    return s;
}

TfmIzve::TfmIzve(TDatamod &dm, QWidget *owner)
    : kit::Window(owner), m_dm(dm), m_notice(dm.dataSet(QStringLiteral("cdsNotice")))
{
    setObjectName(QStringLiteral("fmIzve"));
    setWindowTitle(QStringLiteral("Извещение КВ"));
    // The order matters: buildLayout puts these actions on the toolbar and connects the save
    // button to one of them, and the fields can be connected only once their widgets exist.
    buildActions();
    buildLayout();
    ConnectFields();
    // Esc alone drops the entry.
    kit::onBareKey(this, Qt::Key_Escape, [this] {
        bCancelClick();
        return true;
    });
    Watch(m_notice);
    // Both the global and the data module now point to this window, and neither owns it through
    // that pointer.
    fmIzve = this;
    m_dm.NoticeWindow = this;
}

TfmIzve::~TfmIzve()
{
    // Each pointer is cleared only if it still names this window, so destroying an older window
    // does not cut off a newer one that has taken its place.
    if (m_dm.NoticeWindow == this)
        m_dm.NoticeWindow = nullptr;
    if (fmIzve == this)
        fmIzve = nullptr;
}

// ---- Layout ------------------------------------------------------------------------

void TfmIzve::buildActions()
{
    // acSave gets no shortcut and no place on the toolbar; the save button in the input panel
    // triggers it.
    visits::addWindowCommands<TfmIzve>(
        this,
        {
            {"acAdd", "Добавить", QKeySequence(Qt::CTRL | Qt::Key_A), &TfmIzve::acAddExecute},
            {"acRename", "Изменить", QKeySequence(Qt::CTRL | Qt::Key_E), &TfmIzve::acRenameExecute},
            {"acDel", "Удалить", QKeySequence(Qt::CTRL | Qt::Key_D), &TfmIzve::acDelExecute},
            {"acSave", "Сохранить", QKeySequence(), &TfmIzve::acSaveExecute},
        },
        &QDialog::accept, m_actions);
}

void TfmIzve::buildLayout()
{
    auto *top = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tlbReferences"));
    for (const char *name : {"acAdd", "acRename", "acDel", "acExit"})
        bar->addAction(action(QString::fromLatin1(name)));
    top->addWidget(bar);

    dbgServ = kit::dataGrid(this, "dbgServ", m_notice,
                            {{QStringLiteral("DATED"), QStringLiteral("Дата"), 80},
                             {QStringLiteral("MKB"), QStringLiteral("МКБ"), 60},
                             {QStringLiteral("NAMEVR"), QStringLiteral("ФИО врача"), 200}});
    top->addWidget(dbgServ, 1);

    pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    auto *g = new QGridLayout(pnlInput);
    // Makes an entry box for a code and, when a label pointer is passed, the label beside it that
    // will show the looked-up name. ledLPU passes null because its name appears as a tooltip
    // instead.
    const auto coded = [this](const char *box, const char *label, QLabel **name) {
        QLineEdit *e = kit::lineEdit(pnlInput, box, 9);
        if (name)
            *name = kit::label(pnlInput, label);
        return e;
    };
    dteDateN = kit::dateBox(pnlInput, "dteDateN");
    ledLPU = coded("ledLPU", nullptr, nullptr);
    medKodMKB = kit::lineEdit(pnlInput, "medKodMKB", 10);
    edViewMKB = kit::lineEdit(pnlInput, "edViewMKB");
    // Holds only the name found for the code, so it can neither be typed in nor take a stop in the
    // tab order.
    edViewMKB->setReadOnly(true);
    edViewMKB->setFocusPolicy(Qt::NoFocus);
    cbReinf = new QCheckBox(QStringLiteral("Реинфекция"), pnlInput);
    cbReinf->setObjectName(QStringLiteral("cbReinf"));
    cbAIDS = new QCheckBox(QStringLiteral("Извещение центра СПИД"), pnlInput);
    cbAIDS->setObjectName(QStringLiteral("cbAIDS"));
    BoxWay = new QComboBox(pnlInput);
    BoxWay->setObjectName(QStringLiteral("BoxWay"));
    BoxWay->addItems(Ways());
    cbNas = new QCheckBox(QStringLiteral("в т.ч. при сексуальном насилии"), pnlInput);
    cbNas->setObjectName(QStringLiteral("cbNas"));
    ledPreg = coded("ledPreg", "laPreg", &laPreg);
    ledPregEnd = coded("ledPregEnd", "laPregE", &laPregE);
    ledLab = coded("ledLab", "laLab", &laLab);
    ledPlace = coded("ledPlace", "laPlace", &laPlace);
    cbKAOL = new QCheckBox(QStringLiteral("в т.ч. в КАОЛ"), pnlInput);
    cbKAOL->setObjectName(QStringLiteral("cbKAOL"));
    lbProfile = kit::label(pnlInput, "lbProfile", QStringLiteral("Профиль койки"));
    ledProfile = coded("ledProfile", "laProfile", &laProfile);
    ledObst = coded("ledObst", "laObst", &laObst);
    cbCont = new QCheckBox(QStringLiteral("в т.ч.по контакту"), pnlInput);
    cbCont->setObjectName(QStringLiteral("cbCont"));

    int r = 0;
    g->addWidget(caption(pnlInput, QStringLiteral("Дата")), r, 0);
    g->addWidget(dteDateN, r, 1);
    g->addWidget(caption(pnlInput, QStringLiteral("ЛПУ")), r, 2);
    g->addWidget(ledLPU, r, 3);
    g->addWidget(cbAIDS, r, 4, 1, 2);
    ++r;
    g->addWidget(caption(pnlInput, QStringLiteral("МКБ")), r, 0);
    g->addWidget(medKodMKB, r, 1);
    g->addWidget(edViewMKB, r, 2, 1, 3);
    g->addWidget(cbReinf, r, 5);
    ++r;
    g->addWidget(caption(pnlInput, QStringLiteral("Путь передачи")), r, 0);
    g->addWidget(BoxWay, r, 1);
    g->addWidget(cbNas, r, 2, 1, 3);
    ++r;
    // PLACE has to stay last in this table, because the check box added after the loop is placed
    // on the row before r and belongs beside it.
    const std::tuple<const char *, QLineEdit *, QLabel *> codedRows[] = {
        {"Наличие беременности", ledPreg, laPreg},
        {"Окончание беременности", ledPregEnd, laPregE},
        {"Лабораторное подтверждение", ledLab, laLab},
        {"Место выявления", ledPlace, laPlace}};
    for (const auto &[text, box, name] : codedRows) {
        g->addWidget(caption(pnlInput, QString::fromUtf8(text)), r, 0);
        g->addWidget(box, r, 1);
        g->addWidget(name, r, 2, 1, 3);
        ++r;
    }
    // r has already moved past the table: the four coded rows take 3 to 6, r is now 7, and r - 1
    // puts the box on row 6 with the place.
    g->addWidget(cbKAOL, r - 1, 5);
    // The three profile widgets are kept as members so that ShowProfile can hide the whole row for
    // places that need no bed profile.
    g->addWidget(lbProfile, r, 0);
    g->addWidget(ledProfile, r, 1);
    g->addWidget(laProfile, r, 2, 1, 3);
    ++r;
    g->addWidget(caption(pnlInput, QStringLiteral("Обстоятельства выявления")), r, 0);
    g->addWidget(ledObst, r, 1);
    g->addWidget(laObst, r, 2, 1, 3);
    g->addWidget(cbCont, r, 5);
    ++r;

    gbContacts = new QGroupBox(QStringLiteral("Контакты"), pnlInput);
    gbContacts->setObjectName(QStringLiteral("gbContacts"));
    auto *c = new QGridLayout(gbContacts);
    const char *heads[] = {"Подлежит обсл.", "Обследовано", "Выявлено", "Превентив. леч.", "Привлечено к леч"};
    for (int i = 0; i < 5; ++i)
        c->addWidget(caption(gbContacts, QString::fromUtf8(heads[i])), 0, i + 1);
    c->addWidget(caption(gbContacts, QStringLiteral("Половые")), 1, 0);
    c->addWidget(caption(gbContacts, QStringLiteral("Бытовые")), 2, 0);
    // Pointers to the members let one loop create all ten boxes. This array and contactNames must
    // keep the same order, five of the first group and then five of the second, each in the order
    // of the column heads.
    QLineEdit **contacts[] = {&ePpodl, &ePobsl, &ePvi, &ePpre, &ePpri, &eBpodl, &eBobsl, &eBvi, &eBpre, &eBpri};
    const char *contactNames[] = {"ePpodl", "ePobsl", "ePvi", "ePpre", "ePpri",
                                  "eBpodl", "eBobsl", "eBvi", "eBpre", "eBpri"};
    for (int i = 0; i < 10; ++i) {
        *contacts[i] = kit::lineEdit(gbContacts, contactNames[i], 6);
        (*contacts[i])->setValidator(new QIntValidator(0, 999999, *contacts[i]));
        // Five boxes to a row, after the heading row and the caption column: i = 7 gives row 1 + 7
        // / 5 = 2 and column 1 + 7 % 5 = 3, which is eBvi under "Выявлено".
        c->addWidget(*contacts[i], 1 + i / 5, 1 + i % 5);
    }
    g->addWidget(gbContacts, r, 0, 1, 6);
    ++r;

    auto *doctors = new QHBoxLayout;
    auto *diagnosing = new QGroupBox(QStringLiteral("Врач, установивший диагноз"), pnlInput);
    auto *dl = new QHBoxLayout(diagnosing);
    ledSpec2 = coded("ledSpec2", "laSpec2", &laSpec2);
    dl->addWidget(caption(diagnosing, QStringLiteral("Специальность")));
    dl->addWidget(ledSpec2);
    dl->addWidget(laSpec2, 1);
    auto *notifying = new QGroupBox(QStringLiteral("Врач, КВД"), pnlInput);
    auto *nl = new QHBoxLayout(notifying);
    ledKodvr = coded("ledKodvr", "laSpecvr", &laSpecvr);
    nl->addWidget(caption(notifying, QStringLiteral("Код")));
    nl->addWidget(ledKodvr);
    nl->addWidget(laSpecvr, 1);
    doctors->addWidget(diagnosing);
    doctors->addWidget(notifying);
    g->addLayout(doctors, r, 0, 1, 6);
    ++r;

    dteOut = kit::dateBox(pnlInput, "dteOut");
    cbOut = new QComboBox(pnlInput);
    cbOut->setObjectName(QStringLiteral("cbOut"));
    cbOut->addItems(CaseOutTexts());
    // Adding items to an empty combo box selects the first one, so the selection is taken back;
    // otherwise a notice without a reason would seem to have one.
    cbOut->setCurrentIndex(-1);
    g->addWidget(caption(pnlInput, QStringLiteral("Дата снятия с дисп. учета")), r, 0);
    g->addWidget(dteOut, r, 1);
    g->addWidget(caption(pnlInput, QStringLiteral("Причина снятия с дисп. учета")), r, 2);
    g->addWidget(cbOut, r, 3, 1, 3);
    ++r;

    auto *buttons = new QHBoxLayout;
    bSave = kit::button(pnlInput, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(pnlInput, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    // The button goes through the action and not straight to the method, so a disabled acSave
    // cannot be run from here either.
    connect(bSave, &QPushButton::clicked, action(QStringLiteral("acSave")), &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, this, &TfmIzve::bCancelClick);
    dteDateSave = kit::dateBox(pnlInput, "dteDateSave");
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    buttons->addStretch();
    buttons->addWidget(caption(pnlInput, QStringLiteral("Дата сохранения")));
    buttons->addWidget(dteDateSave);
    g->addLayout(buttons, r, 0, 1, 6);
    top->addWidget(pnlInput);

    // Binding comes last, when every control exists. Without the dataset the window is still
    // built, but its controls stay unbound, which is why later methods test m_notice.
    if (!m_notice)
        return;
    // The bound controls: a change the user makes edits the row.
    FieldBinding::bind(dteDateN, m_notice, QStringLiteral("DATED"));
    FieldBinding::bind(dteDateSave, m_notice, QStringLiteral("DATE_INPUT"));
    FieldBinding::bind(dteOut, m_notice, QStringLiteral("D_OUT"));
    const std::pair<QLineEdit *, const char *> edits[] = {
        {ledLPU, "LPU"},       {ledPreg, "IS_PREG"}, {ledPregEnd, "PREG_END"}, {ledLab, "LABCONF"},
        {ledPlace, "PLACE"},   {ledProfile, "PROFILK"}, {ledObst, "CIRCS"},   {ledSpec2, "SPEC2"},
        {ledKodvr, "KODVR"},   {ePpodl, "P_PODL"},   {ePobsl, "P_OBSL"},     {ePvi, "P_FOUND"},
        {ePpre, "P_PRIV"},     {ePpri, "P_TREAT"},   {eBpodl, "B_PODL"},     {eBobsl, "B_OBSL"},
        {eBvi, "B_FOUND"},     {eBpre, "B_PRIV"},    {eBpri, "B_TREAT"}};
    for (const auto &[box, field] : edits)
        FieldBinding::bind(box, m_notice, QString::fromLatin1(field));
    const std::pair<QCheckBox *, const char *> boxes[] = {
        {cbReinf, "REINF"}, {cbAIDS, "AIDS"}, {cbNas, "RAPE"}, {cbKAOL, "KAOL"}, {cbCont, "CONTACT"}};
    // The flags are bound with the values 1 and 0; acAddExecute starts each of them at 0.
    for (const auto &[box, field] : boxes)
        FieldBinding::bind(box, m_notice, QString::fromLatin1(field), 1, 0);
    FieldBinding::bind(BoxWay, m_notice, QStringLiteral("WAY"));
}

// ---- Context -------------------------------------------------------------------------

ClientDataSet *TfmIzve::Reference(const char *name)
{
    ClientDataSet *ds = m_dm.dataSet(QString::fromLatin1(name));
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

// Turns the typed or stored code into a number and looks it up: " 12 " searches for 12, while an
// empty text or "12a" searches nothing and gives a null variant. Callers read null as "no such
// name".
QVariant TfmIzve::NameOf(const char *list, const QString &code)
{
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    ClientDataSet *ds = ok ? Reference(list) : nullptr;
    return ds ? ds->Lookup(QStringLiteral("F_KOD"), kod, QStringLiteral("F_NAME")) : QVariant();
}

// Works like NameOf but takes the last name from the doctors' list. acSaveExecute relies on a null
// result to refuse an unknown doctor.
QVariant TfmIzve::DoctorLastName(const QString &code)
{
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    ClientDataSet *ds = ok ? Reference("cdsDoctor") : nullptr;
    return ds ? ds->Lookup(QStringLiteral("F_KOD"), kod, QStringLiteral("F_LAST_NAME")) : QVariant();
}

// The code is brought to its stored form before the search, so text from the box and text from the
// row are looked up alike. An empty code opens no list and gives null.
QVariant TfmIzve::MkbName(const QString &code)
{
    const QString c = kit::IcdField::StoredCode(code);
    ClientDataSet *ds = c.isEmpty() ? nullptr : Reference("cdsIndices");
    return ds ? ds->Lookup(QStringLiteral("KOD_ALT"), c, QStringLiteral("DISPLAY_NAME")) : QVariant();
}

int TfmIzve::PatientId() const
{
    return currentPatient().Key();
}

// True only while a row is open for entry or change. Saving, cancelling, closing and the button
// states all depend on this test, and it is false for a missing or inactive dataset.
bool TfmIzve::Editing() const
{
    return m_notice && m_notice->Active()
           && (m_notice->State() == DataSetState::Edit || m_notice->State() == DataSetState::Insert);
}

// Moves to Edit only from Browse. A row already being edited or inserted is left as it is, so
// repeated calls do no harm to values already entered.
void TfmIzve::EditRow()
{
    if (m_notice && m_notice->Active() && m_notice->State() == DataSetState::Browse)
        m_notice->Edit();
}

// Puts the row into Edit first when needed, so one call is enough to start a change. The caller
// must already have made sure that m_notice exists.
void TfmIzve::SetField(const char *field, const QVariant &value)
{
    EditRow();
    m_notice->FieldByName(QString::fromLatin1(field)).SetValue(value);
}

// The decision rests on the wording of the place's name, in either case, and not on its code.
// ShowNotice uses it to show the profile row and acSaveExecute to require a profile, so both
// follow a renamed place in the list.
bool TfmIzve::PlaceIsInpatient(const QString &placeName) const
{
    return placeName.toUpper().contains(QStringLiteral("СТАЦИОНАР"));
}

void TfmIzve::ShowProfile(bool shown)
{
    for (QWidget *w : {static_cast<QWidget *>(lbProfile), static_cast<QWidget *>(ledProfile),
                       static_cast<QWidget *>(laProfile)})
        w->setVisible(shown);
}

void TfmIzve::Focus(QWidget *w)
{
    // isVisibleTo looks at visibility within this window, so the test also works before the window
    // itself is on screen. Null, disabled and hidden widgets are skipped, leaving the focus where
    // it was.
    if (w && w->isEnabled() && w->isVisibleTo(this))
        w->setFocus();
}

// The null result suits Focus, which ignores it.
QWidget *TfmIzve::SaveIfEnabled() const
{
    return bSave->isEnabled() ? bSave : nullptr;
}

// ---- Life cycle --------------------------------------------------------------------------

void TfmIzve::Showing()
{
    for (const char *name : {"cdsHospital", "cdsSpPreg", "cdsLabC", "cdsPlaceV", "cdsProfilk", "cdsCircs",
                             "cdsProfession", "cdsDoctor", "cdsIndices"})
        Reference(name);
    // With the edit right the window opens on a new notice already in Insert; otherwise the input
    // is disabled and the list gets the focus.
    if (CurrentUser.IZVE_EDIT) {
        acAddExecute();
    } else {
        DisableInput();
        dbgServ->setFocus();
    }
    // Needed even after acAddExecute, which shows the notice itself: without the right, or when it
    // returned early, nothing has filled the unbound controls yet.
    ShowNotice();
    UpdateActions();
}

// Disabling gbContacts also disables the ten count boxes inside it, so they are not listed one by
// one.
void TfmIzve::DisableInput()
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             dteDateN, ledLPU, medKodMKB, ledPreg, ledPregEnd, ledLab, ledPlace, ledProfile, ledObst, ledSpec2,
             ledKodvr, cbAIDS, cbNas, cbReinf, cbKAOL, cbCont, BoxWay, dteOut, cbOut, dteDateSave, gbContacts})
        w->setEnabled(false);
}

// Closing is never held up by a question, since Closed drops an unfinished entry.
bool TfmIzve::CloseQuery()
{
    return true;
}

void TfmIzve::Closed()
{
    if (m_closed || !m_notice || !m_notice->Active())
        return;
    // Set before the work starts, so a second call neither cancels nor applies anything again.
    m_closed = true;
    // An unsaved new notice is dropped; what was deleted is written now.
    if (Editing())
        m_notice->Cancel();
    ApplyDeletions();
}

void TfmIzve::ApplyDeletions()
{
    if (m_notice->ChangeCount() == 0)
        return;
    // A refusal is shown (the rows stay in the database) and the close goes on.
    kit::applyGuarded(*m_notice, QStringLiteral("Ошибка при удалении извещения"));
}

// ---- Enabling ----------------------------------------------------------------------------

void TfmIzve::SetSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
    UpdateActions();
}

// Recomputes every command from the edit right and the state of the dataset. With the right and
// one row in Browse, adding, changing and deleting are on while saving and cancelling are off;
// once that row is edited, those two come on as well.
void TfmIzve::UpdateActions()
{
    const bool canEdit = CurrentUser.IZVE_EDIT;
    const bool hasRows = m_notice && m_notice->Active() && !m_notice->IsEmpty();
    const bool editing = Editing();
    action(QStringLiteral("acAdd"))->setEnabled(canEdit);
    action(QStringLiteral("acDel"))->setEnabled(canEdit && hasRows);
    action(QStringLiteral("acRename"))->setEnabled(canEdit && hasRows);
    bCancel->setEnabled(editing);
    action(QStringLiteral("acSave"))->setEnabled(canEdit && editing);
    bSave->setEnabled(canEdit && editing);
}

// ---- Showing a notice ------------------------------------------------------------------------

void TfmIzve::ShowNotice()
{
    const bool hasRow = m_notice && m_notice->Active() && !m_notice->IsEmpty();
    const auto text = [&](const char *f) {
        return hasRow ? m_notice->FieldByName(QString::fromLatin1(f)).AsString().trimmed() : QString();
    };
    // Sets the label and also returns the looked-up name, so the place, circumstances and
    // speciality below can be judged without a second lookup.
    const auto named = [&](QLabel *label, const char *list, const char *field) {
        const QVariant name = NameOf(list, text(field));
        label->setText(name.isNull() ? QString() : name.toString());
        return name;
    };

    // The ICD-10 box is no bound control: the code is stored without a
    // trailing point.
    medKodMKB->blockSignals(true);
    medKodMKB->setText(text("MKB"));
    medKodMKB->blockSignals(false);
    const QVariant mkb = MkbName(text("MKB"));
    edViewMKB->setText(mkb.isNull() ? QString() : mkb.toString());

    const QVariant lpu = NameOf("cdsHospital", text("LPU"));
    if (!lpu.isNull())
        ledLPU->setToolTip(lpu.toString());

    // The check box is a detail of the sexual way only, so it is hidden for the other two.
    cbNas->setVisible(text("WAY").toUpper() == QStringLiteral("ПОЛОВОЙ"));
    named(laPreg, "cdsSpPreg", "IS_PREG");
    named(laPregE, "cdsSpPreg", "PREG_END");
    named(laLab, "cdsLabC", "LABCONF");

    // The place is looked up first because its name decides whether the profile row is shown; the
    // profile name is fetched only for an in-patient place.
    const QVariant place = named(laPlace, "cdsPlaceV", "PLACE");
    const bool inpatient = !place.isNull() && PlaceIsInpatient(place.toString());
    ShowProfile(inpatient);
    if (inpatient)
        named(laProfile, "cdsProfilk", "PROFILK");

    if (!text("CIRCS").isEmpty()) {
        const QVariant circs = named(laObst, "cdsCircs", "CIRCS");
        cbCont->setVisible(circs.toString().toUpper().contains(QStringLiteral("САМО")));
    } else {
        laObst->clear();
    }

    if (named(laSpec2, "cdsProfession", "SPEC2").isNull()) {
        // Signals are held back so that emptying this bound box does not itself go out as a change
        // by the user.
        ledSpec2->blockSignals(true);
        ledSpec2->clear();
        ledSpec2->blockSignals(false);
    }
    laSpecvr->setText(DoctorLastName(text("KODVR")).toString());

    cbOut->blockSignals(true);
    const QString caseOut = text("CASE_OUT");
    // An empty CASE_OUT must become -1, no selection, because toInt on an empty text would give 0
    // and select the first reason.
    cbOut->setCurrentIndex(caseOut.isEmpty() ? -1 : caseOut.toInt());
    cbOut->blockSignals(false);
}

// ---- Add, change, delete ------------------------------------------------------------------------

void TfmIzve::acAddExecute()
{
    if (!m_notice || !m_notice->Active() || !CurrentUser.IZVE_EDIT)
        return;
    // A notice being entered is dropped, never posted unchecked.
    if (Editing())
        m_notice->Cancel();
    // Append comes before SetSaveEnabled, which reads the dataset state: only in Insert do the
    // save and cancel buttons come on.
    m_notice->Append();
    SetSaveEnabled(true);
    ClientDataSet &n = *m_notice;
    const auto set = [&n](const char *f, const QVariant &v) { n.FieldByName(QString::fromLatin1(f)).SetValue(v); };
    StoredProc *gen = m_dm.storedProc(QStringLiteral("spIDNotice"));
    // The key is fetched now and not at saving, so the new row has an IDI from the start; the
    // same-date query in acSaveExecute needs it to leave out this very notice.
    gen->ExecProc();
    set("IDI", gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
    set("DATE_INPUT", QDate::currentDate());
    set("LPU", CurrentLpuCode);
    set("WAY", Ways().first());
    for (const char *flag : {"AIDS", "REINF", "RAPE", "KAOL", "CONTACT"})
        set(flag, 0);
    ledKodvr->setToolTip(QString());

    TVisitsFM *editor = VisitsFM;
    // The date is taken over from the visits window when that is open and its visit date is
    // filled; otherwise DATED is left for the user, and saving insists on it.
    if (editor && editor->dteDBVisitDate && !editor->dteDBVisitDate->isNull())
        set("DATED", editor->dteDBVisitDate->value());
    bool ok = false;
    // ok stays false when there is no visits window or its doctor code is empty or not a number,
    // and then no doctor is filled in.
    const int doctorCode = editor && editor->edKodDoctor ? editor->edKodDoctor->text().trimmed().toInt(&ok) : 0;
    if (ok) {
        ClientDataSet *doctors = Reference("cdsDoctor");
        // Locate makes the found doctor the current row of the list, and the lambda below reads
        // its values from there, so the cursor must not move in between.
        if (doctors && doctors->Locate(QStringLiteral("F_KOD"), doctorCode)) {
            const auto d = [doctors](const char *f) { return doctors->FieldValue(QString::fromLatin1(f)); };
            set("KODVR", d("F_KOD"));
            set("NAMEVR", d("F_LAST_NAME"));
            ledKodvr->setToolTip(d("F_LAST_NAME").toString());
            set("SPECVR", d("F_KOD_PROFESSION"));
            if (CurrentLpuCode == 26)
                set("SPEC2", d("F_KOD_PROFESSION"));
        }
    }
    edViewMKB->clear();
    ClientDataSet *diseases = m_dm.cdsDiseases;
    if (diseases && diseases->Active() && !diseases->IsEmpty()) {
        // The diagnosis is proposed from the current row of the diseases list, in the stored form
        // of the code; an empty code is written as an empty variant, not as an empty text.
        const QString mkb = kit::IcdField::StoredCode(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
        set("MKB", mkb.isEmpty() ? QVariant() : QVariant(mkb));
    }
    // The ICD-10 box and the name labels do not follow the row by binding, so the defaults just
    // set have to be shown here.
    ShowNotice();
    Focus(dteDateN);
}

void TfmIzve::acRenameExecute()
{
    if (!m_notice || !m_notice->Active() || m_notice->IsEmpty())
        return;
    // This assignment is what puts the row into Edit, through SetField, and so starts the change.
    // The date is set again at saving, so an entry left open past midnight gets the day on which
    // it was saved.
    SetField("DATE_INPUT", QDate::currentDate());
    ledKodvr->setToolTip(QString());
    const QVariant lpu = NameOf("cdsHospital", m_notice->FieldByName(QStringLiteral("LPU")).AsString());
    if (!lpu.isNull())
        ledLPU->setToolTip(lpu.toString());
    if (const QVariant last = DoctorLastName(m_notice->FieldByName(QStringLiteral("KODVR")).AsString());
        !last.isNull())
        ledKodvr->setToolTip(last.toString());
    const QVariant mkb = MkbName(m_notice->FieldByName(QStringLiteral("MKB")).AsString());
    medKodMKB->setToolTip(mkb.isNull() ? QString() : mkb.toString());
    Focus(dteDateN);
}

void TfmIzve::acDelExecute()
{
    if (!CurrentUser.IZVE_EDIT || !m_notice || !m_notice->Active() || m_notice->IsEmpty())
        return;
    // A new notice not yet saved is only dropped.
    if (m_notice->State() == DataSetState::Insert) {
        m_notice->Cancel();
        return;
    }
    // Changes in progress are dropped first, so the deletion works on the row as it was before
    // editing. It stays among the dataset's pending changes until the next save or Closed writes
    // it.
    if (m_notice->State() == DataSetState::Edit)
        m_notice->Cancel();
    if (!m_notice->IsEmpty())
        m_notice->Delete();
}

// Works in two steps: while a notice is being edited it only drops the entry and returns to the
// list, and the next call closes the window. As Showing starts a new notice for users with the
// right, their first Esc normally drops that one.
void TfmIzve::bCancelClick()
{
    if (Editing()) {
        m_notice->Cancel();
        ShowNotice();
        Focus(dbgServ);
        return;
    }
    reject();
}

// ---- Save ------------------------------------------------------------------------------------

void TfmIzve::acSaveExecute()
{
    // From here to the guarded write nothing in the row is changed, so a check that fails returns
    // with the entry still open, for the user to correct and save again.
    if (!Editing() || !CurrentUser.IZVE_EDIT)
        return;
    const auto errorBox = [](const QString &text) {
        ui::messages().show(ui::Message{ui::kErrorCaption, text, ui::MessageIcon::Error});
    };
    // 1. The notifying doctor, when given.
    const QString doctor = ledKodvr->text().trimmed();
    if (!doctor.isEmpty() && DoctorLastName(doctor).isNull()) {
        ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Код доктора отсутствует в справочнике")});
        Focus(ledKodvr);
        return;
    }
    // 2. The ICD-10 code, when given.
    const QString mkb = kit::IcdField::StoredCode(medKodMKB->text());
    if (!mkb.isEmpty() && MkbName(mkb).isNull()) {
        errorBox(QStringLiteral("Такой код отсутствует в справочнике"));
        medKodMKB->setToolTip(QString());
        Focus(medKodMKB);
        return;
    }
    // 3, 4. The place, and the bed profile of an in-patient place.
    const QVariant place = NameOf("cdsPlaceV", ledPlace->text());
    if (ledPlace->text().trimmed().isEmpty()) {
        errorBox(QStringLiteral("Не задано место выявления"));
        Focus(ledPlace);
        return;
    }
    if (!place.isNull() && PlaceIsInpatient(place.toString()) && ledProfile->text().trimmed().isEmpty()) {
        errorBox(QStringLiteral("Не задан профиль койки"));
        Focus(ledProfile);
        return;
    }
    // The same-date question needs a date.
    if (dteDateN->isNull()) {
        ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Не задана дата диагноза!")});
        Focus(dteDateN);
        return;
    }
    // 5. Another notice of the patient on the same date.
    const QVariant idi = m_notice->FieldValue(QStringLiteral("IDI"));
    try {
        // One row is enough to ask the question. The condition on IDI leaves out the notice being
        // saved; without it, changing an already stored notice would find itself and ask each
        // time.
        const platform::db::QueryResult others = m_dm.SQLConnection1.query(
            QStringLiteral("select first 1 IDI from NOTICE where PATIENT_ID = ? and DATED = ? and IDI <> ?"),
            {PatientId(), dteDateN->value(), idi});
        if (!others.rows.isEmpty()
            && !ui::confirm(QStringLiteral("Извещение за эту же дату уже есть!\rСохранить тем не менее?"),
                            ui::kConfirmCaption, ui::MessageButton::Yes))
            return;
    } catch (const std::exception &e) {
        // If the query fails, it is unknown whether another notice exists, so the save is given up
        // and the entry stays open.
        kit::showError(QStringLiteral("Ошибка при сохранении извещения"), e);
        return;
    }
    // 6. Written at once, with what was deleted before.
    QVariant visitId;
    // In mode 2 the notice is tied to the current visit; with no visit row open, visitId stays an
    // empty variant, and IDV is set from that.
    if (NoticeOpenMode == 2 && m_dm.cdsVisit && m_dm.cdsVisit->Active() && !m_dm.cdsVisit->IsEmpty())
        visitId = m_dm.cdsVisit->FieldValue(QStringLiteral("F_ID"));
    // Filling the last fields and Post run inside the guarded call, so a failure there is handled
    // in the same place as a failed write to the database.
    const bool written = kit::applyGuarded(*m_notice, QStringLiteral("Ошибка при сохранении извещения"), [&] {
        ClientDataSet &n = *m_notice;
        const auto set = [&n](const char *f, const QVariant &v) { n.FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("MKB", mkb.isEmpty() ? QVariant() : QVariant(mkb));
        set("USER_ID", CurrentUser.ID);
        if (NoticeOpenMode == 2)
            set("IDV", visitId);
        set("PATIENT_ID", PatientId());
        set("DATE_INPUT", QDate::currentDate());
        n.Post();
    });
    // Runs after success and failure alike, and UpdateActions then sets the buttons by the state
    // the dataset was left in. Only a successful save moves the focus to the list.
    SetSaveEnabled(false);
    if (written)
        Focus(dbgServ);
    ShowNotice();
}
