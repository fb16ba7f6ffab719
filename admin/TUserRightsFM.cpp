/*
 * Shows one user's rights as a grid of check boxes and saves or discards the edits. buildUi
 * creates the boxes from kRows and files each under its column name; FormCreate then connects them
 * and the dataset's signals. The dataset row holds the state: a click goes to boxChanged, which
 * writes the column and the others its rule names, and showRow redraws the boxes from the row. The
 * edits stay in the open row until bSaveClick sends them or a cancel drops them, so the shared
 * rights dataset must stay on this user while the window is open.
 */
#include "admin/TUserRightsFM.h"

#include "admin/DatamodUsersRights.h"
#include "core/TDatamod.h"
#include "core/routines/UserRoutines.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "core/RightBoxes.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

TUserRightsFM *UserRightsFM = nullptr;

namespace {

// A click always leaves the box checked or unchecked; the undetermined look
// is only for a NULL column.
class RightBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // showRow may set the partial state, which turns on the three-state cycle of QCheckBox. This
    // override keeps clicks out of that cycle: partial goes to checked, checked to unchecked and
    // unchecked to checked.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// A null box name leaves that cell of the grid empty. buildUi tests only the box name, so a column
// name must be given wherever a box name is.
struct RightsRow
{
    const char *caption;
    const char *viewBox;
    const char *viewColumn;
    const char *editBox;
    const char *editColumn;
};

// The order here is the order on screen. Each column name is both the key in m_boxes and the field
// name used on the dataset, so it must match a field and occur only once: a repeated name would
// replace the earlier box in the hash, and showRow would no longer fill that one.
const RightsRow kRows[] = {
    {"Пациенты", nullptr, nullptr, "cbPatientsEdit", "PAT_EDIT"},
    {"Посещения", "cbVisitsView", "VISITS_VIEW", "cbVisitsEdit", "VISITS_EDIT"},
    {"Журнал вызовов СМП", "cbSMPView", "SMP_VIEW", "cbSMPEdit", "SMP_EDIT"},
    {"Диспансеризация", "cbDispView", "DISP_VIEW", "cbDispEdit", "DISP_EDIT"},
    {"Госпитализация", "cbStacView", "STAC_VIEW", "cbStacEdit", "STAC_EDIT"},
    {"Услуги", "cbServView", "SERV_VIEW", "cbServEdit", "SERV_EDIT"},
    {"Мероприятия", "cbActionsView", "ACTIONS_VIEW", "cbActionsEdit", "ACTIONS_EDIT"},
    {"Извещения КВ", "cbIzveView", "IZVE_VIEW", "cbIzveEdit", "IZVE_EDIT"},
    {"Посещения АГ", "cbVisitsAGView", "VISITS_AG_VIEW", "cbVisitsAGEdit", "VISITS_AG_EDIT"},
    {"Посещения МИ", "cbVisitsMIView", "VISITS_MI_VIEW", "cbVisitsMIEdit", "VISITS_MI_EDIT"},
    {"Беременность, посещения беременных", "cbVisitsPREGView", "VISITS_PREG_VIEW", "cbVisitsPREGEdit",
     "VISITS_PREG_EDIT"},
    {"Кожно-венерологическое обращение", "cbRKVView", "RKV_VIEW", "cbRKVEdit", "RKV_EDIT"},
    {"Льготные рецепты", "cbReceptsLGView", "RECEPTS_LG_VIEW", "cbReceptsLGEdit", "RECEPTS_LG_EDIT"},
    {"Лаборатория", "cbLabAnalView", "LAB_ANAL_VIEW", "cbLabAnalEdit", "LAB_ANAL_EDIT"},
    {"Отчеты, реестры", "cbReportsView", "REPORTS_VIEW", "cbReportsEdit", "REPORTS_EDIT"},
    {"Справочники регистрации", nullptr, nullptr, "cbRefRegEdit", "REF_REGISTER_EDIT"},
    {"Справочник лекарств", nullptr, nullptr, "cbRefDrugEdit", "REF_DRUG_EDIT"},
    {"Справочник врачей и специальностей", nullptr, nullptr, "cbRefDocSpecEdit", "REF_DOCT_SPEC_EDIT"},
    {"Больничный лист", nullptr, nullptr, "cbRefMKBEdit", "REF_MKB_EDIT"},
    {"Справочник услуг", nullptr, nullptr, "cbRefServEdit", "REF_SERVICES_EDIT"},
    {"Пользователи и пароли", "cbUsersView", "USERS_VIEW", "cbUsersEdit", "USERS_EDIT"},
    {"Актуализация БД, импорт данных, ЛПУ", "cbUpdateDB", "DB_UPDATE", nullptr, nullptr},
    {"Расположение БД", "cbPlaceDBView", "DB_PLACE_VIEW", "cbPlaceDBEdit", "DB_PLACE_EDIT"},
    {"Восстановление, очистка БД", "cbRestoreDB", "RESTORE", nullptr, nullptr},
    {"Тезаурус мед. терминов", "cbTezaurusView", "TEZAURUS_VIEW", "cbTezaurusEdit", "TEZAURUS_EDIT"},
};

} // namespace

TUserRightsFM::TUserRightsFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserRightsFM"));
    setWindowTitle(QStringLiteral("Права: ПОДРОБНО"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildUi();
    // Needs the boxes from buildUi, since it walks m_boxes to connect and fill them.
    FormCreate();
    UserRightsFM = this;
}

TUserRightsFM::~TUserRightsFM()
{
    // Leaves the global alone when another window has taken it over.
    if (UserRightsFM == this)
        UserRightsFM = nullptr;
}

void TUserRightsFM::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *who = new QGridLayout;
    laUserLogin = new QLabel(this);
    laUserLogin->setObjectName(QStringLiteral("laUserLogin"));
    laFIO = new QLabel(this);
    laFIO->setObjectName(QStringLiteral("laFIO"));
    who->addWidget(new QLabel(QStringLiteral("Пользователь"), this), 0, 0);
    who->addWidget(laUserLogin, 0, 1);
    who->addWidget(new QLabel(QStringLiteral("Учетная информация"), this), 1, 0);
    who->addWidget(laFIO, 1, 1);
    who->setColumnStretch(1, 1);
    layout->addLayout(who);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Доступ"), this), 0, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Изменение"), this), 0, 2, Qt::AlignCenter);
    int line = 1;
    const auto box = [this](const char *name, const char *column) {
        auto *b = new RightBox(this);
        b->setObjectName(QString::fromLatin1(name));
        m_boxes.insert(QString::fromLatin1(column), b);
        return b;
    };
    for (const RightsRow &row : kRows) {
        auto *bevel = new QFrame(this);
        bevel->setFrameShape(QFrame::HLine);
        bevel->setFrameShadow(QFrame::Sunken);
        grid->addWidget(bevel, line++, 0, 1, 3);
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption), this), line, 0);
        if (row.viewBox)
            grid->addWidget(box(row.viewBox, row.viewColumn), line, 1, Qt::AlignCenter);
        if (row.editBox)
            grid->addWidget(box(row.editBox, row.editColumn), line, 2, Qt::AlignCenter);
        ++line;
    }
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);

    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);
    connect(bSave, &QPushButton::clicked, this, &TUserRightsFM::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &TUserRightsFM::bCancelClick);
}

void TUserRightsFM::FormCreate()
{
    // Read once, when the window is built. It disables the boxes and the save button, and
    // boxChanged tests the right again before writing.
    const bool mayChange = CurrentUser.USERS_EDIT;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const QString column = it.key();
        QCheckBox *b = it.value();
        b->setEnabled(mayChange);
        // A click, or Space, changes the box: its rule runs with the new state.
        connect(b, &QCheckBox::clicked, this, [this, column](bool checked) { boxChanged(column, checked); });
    }
    bSave->setEnabled(mayChange);
    ClientDataSet *rights = Datamod->FcdsUserRights;
    if (rights) {
        // Moving to another row, reloading the data and changing the record all lead to a full
        // redraw, so the boxes also follow changes made outside this window.
        connect(rights, &ClientDataSet::scrolled, this, &TUserRightsFM::showRow);
        connect(rights, &ClientDataSet::dataSetChanged, this, &TUserRightsFM::showRow);
        connect(rights, &ClientDataSet::recordChanged, this, &TUserRightsFM::showRow);
    }
    showRow();
}

void TUserRightsFM::showRow()
{
    // A dataset signal raised during the redraw would call this method again. The nested call
    // returns at once and leaves the work to the outer one.
    if (m_showing)
        return;
    m_showing = true;
    ClientDataSet *rights = Datamod->FcdsUserRights;
    // With no dataset, a closed one or an empty one, the boxes are all shown unchecked.
    const bool hasRow = rights && rights->Active() && !rights->IsEmpty();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        Qt::CheckState state = Qt::Unchecked;
        if (hasRow) {
            const QVariant v = rights->FieldValue(it.key());
            // NULL gives the partial look, 1 a check mark and any other number, such as 0 or 2, an
            // empty box.
            state = !v.isValid() || v.isNull() ? Qt::PartiallyChecked
                    : v.toInt() == 1           ? Qt::Checked
                                               : Qt::Unchecked;
        }
        // setCheckState does not emit clicked, so filling the boxes never runs boxChanged.
        it.value()->setCheckState(state);
    }
    m_showing = false;
}

void TUserRightsFM::boxChanged(const QString &column, bool checked)
{
    ClientDataSet *rights = Datamod->FcdsUserRights;
    if (!rights || !rights->Active() || rights->IsEmpty() || !CurrentUser.USERS_EDIT) {
        // The click has already changed the box on screen, so the redraw puts it back to what the
        // row holds.
        showRow();
        return;
    }
    try {
        // The first change opens the row for editing. Later clicks find it open and add to the
        // same edit, so one save or cancel covers them together.
        if (rights->State() == DataSetState::Browse)
            rights->Edit();
        rights->FieldByName(column).SetAsInteger(checked ? 1 : 0);
        // The rule's columns are written after the clicked one, so where they overlap the rule has
        // the last word.
        const UserRightEffect effect = UserRightRule(column, checked);
        for (const QString &c : effect.set)
            rights->FieldByName(c).SetAsInteger(1);
        for (const QString &c : effect.clear)
            rights->FieldByName(c).SetAsInteger(0);
    } catch (const platform::db::Error &e) {
        // Values written before the failure stay in the open row, and the redraw below shows what
        // it then holds.
        platform::ui::error(e.message());
    }
    showRow();
}

void TUserRightsFM::bSaveClick()
{
    ClientDataSet *rights = Datamod->FcdsUserRights;
    if (rights && rights->Active() && editing(*rights)) {
        // A refused write keeps the window open with the row still in edit, so the user can try
        // again or cancel. Without an open edit there is nothing to send and the dialog just
        // closes.
        if (!routines::ShowWriteError(UserRoutines(*Datamod).ApplyUserRights())) {
            showRow();
            return;
        }
        // The database already has these values, so they are merged into the local data and no
        // longer count as pending changes.
        rights->MergeChangeLog();
    }
    accept();
}

void TUserRightsFM::discardChanges()
{
    ClientDataSet *rights = Datamod->FcdsUserRights;
    if (rights && rights->Active() && editing(*rights)) {
        // Drops every change made since boxChanged opened the row, including those its rules
        // added.
        rights->Cancel();
        rights->MergeChangeLog();
    }
}

void TUserRightsFM::bCancelClick()
{
    discardChanges();
    // The call must name QDialog: reject() is overridden to come back to this method, so an
    // unqualified call would recurse without end.
    QDialog::reject();
}

void TUserRightsFM::reject() { bCancelClick(); }
