/*
 * Lists the users and adds, changes and deletes them together with their rights rows. Two shared
 * datasets are kept in step: cdsUsers holds the users and FcdsUserRights their rights, matched by
 * F_ID_USERS and ID_USER_RIGHTS. Each of these commands rechecks its action, has UserRoutines
 * write to the database and updates the local user list for good only when that succeeds. A new
 * user or a changed type then gets the default rights of the type, and the button in the grid's
 * third column opens the detailed rights editor.
 */
#include "admin/TUsersFM.h"

#include "admin/DatamodUsersRights.h"
#include "core/TDatamod.h"
#include "core/routines/UserRoutines.h"
#include "admin/TUserParamsFM.h"
#include "admin/TUserRightsFM.h"
#include "core/qelCommon.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

using platform::db::ClientDataSet;

namespace {

// Upper case, because logins are upper-cased before they are compared with it.
const QString kAdmin = QStringLiteral("ADMIN");

// The ellipsis button of the column "Права" on the current row.
class EllipsisDelegate : public QStyledItemDelegate
{
public:
    // The view is the parent and so frees the delegate. The button is only painted, not a real
    // widget, so paint and editorEvent must use the same rectangle and the same row test.
    EllipsisDelegate(QAbstractItemView *view, std::function<void()> click)
        : QStyledItemDelegate(view), m_view(view), m_click(std::move(click))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The normal cell comes first, since the button is drawn over its right end.
        QStyledItemDelegate::paint(painter, option, index);
        if (!offered(index))
            return;
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        m_view->style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Acts on the release, within the painted button of the current row. Returning true marks
        // the event as handled; everything else goes to the base class.
        if (event->type() == QEvent::MouseButtonRelease && offered(index)
            && buttonRect(option.rect).contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            m_click();
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    bool offered(const QModelIndex &index) const { return index.row() == m_view->currentIndex().row(); }
    // A square at the right edge, narrowed to the cell's width when that is less than its height.
    // QRect::right() is left + width - 1, hence the + 1: a cell at x = 100, 88 wide and 20 high,
    // has right() = 187, and its button covers 168 to 187.
    static QRect buttonRect(const QRect &cell)
    {
        const int w = qMin(cell.height(), cell.width());
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    QAbstractItemView *m_view;
    std::function<void()> m_click;
};

// Besides answering, this moves the rights dataset to the user's row, and the callers then edit or
// delete the current row. A closed dataset counts as not found.
bool locateRights(ClientDataSet &rights, int userId)
{
    return rights.Active() && rights.Locate(QStringLiteral("ID_USER_RIGHTS"), userId);
}

} // namespace

TUsersFM::TUsersFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UsersFM"));
    setWindowTitle(QStringLiteral("Пользователи, их пароли и права"));
    buildUi();
    FormCreate();
}

// The users dataset is not owned by this window. Qt would cut the connections only in the QObject
// destructor, so they are cut here, before the child grid is destroyed, and no late signal reaches
// UpdateActions. The null test covers a window destroyed after Datamod.
TUsersFM::~TUsersFM()
{
    ClientDataSet *users = Datamod ? Datamod->cdsUsers : nullptr;
    if (users)
        disconnect(users, nullptr, this, nullptr);
}

void TUsersFM::buildUi()
{
    const auto action = [this](const char *name, const QString &hint, const QKeySequence &key,
                               QStyle::StandardPixmap icon) {
        auto *a = new QAction(style()->standardIcon(icon), hint, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setShortcut(key);
        // The shortcut counts from the widgets the action was added to. Adding it to the window
        // itself lets the key work wherever the focus is inside; the toolbar alone would cover
        // only its own area.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    acAddUser = action("acAddUser", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A),
                       QStyle::SP_FileDialogNewFolder);
    acChangeUser = action("acChangeUser", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_R),
                          QStyle::SP_FileDialogDetailedView);
    acDelUser = action("acDelUser", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D),
                       QStyle::SP_TrashIcon);
    acExit = action("acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    QStyle::SP_DialogCloseButton);
    connect(acAddUser, &QAction::triggered, this, &TUsersFM::acAddUserExecute);
    connect(acChangeUser, &QAction::triggered, this, &TUsersFM::acChangeUserExecute);
    connect(acDelUser, &QAction::triggered, this, &TUsersFM::acDelUserExecute);
    connect(acExit, &QAction::triggered, this, &TUsersFM::acExitExecute);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addAction(acAddUser);
    ToolBar1->addAction(acChangeUser);
    ToolBar1->addAction(acDelUser);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acExit);

    dbgUsers = new platform::ui::DataGrid(this);
    dbgUsers->setObjectName(QStringLiteral("dbgUsers"));
    // Index 2 is the third column given to setColumns in FormCreate, so a change of the column
    // order there must be matched here.
    dbgUsers->setItemDelegateForColumn(2, new EllipsisDelegate(dbgUsers, [this] { dbgUsersColumns2EditButtonClick(); }));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(dbgUsers);
    resize(470, 360);
}

void TUsersFM::FormCreate()
{
    // The position in TypeNames is the type id that the user dialog stores, so the order of
    // UserTypeNames must be kept.
    TypeNames.clear();
    for (const QString &name : UserTypeNames)
        TypeNames << name;
    ClientDataSet *users = Datamod->cdsUsers;
    try {
        // An already open dataset is closed first, so that the list is read again from the
        // database.
        if (users->Active())
            users->Close();
        users->Open();
    } catch (const platform::db::Error &e) {
        platform::db::showDatabaseError(QStringLiteral("Ошибка при чтении списка пользователей"), e);
    }
    dbgUsers->setDataSet(users);
    // After a failed read the grid gets no columns, and UpdateActions below disables adding,
    // changing and deleting because the dataset is closed.
    if (users->Active()) {
        dbgUsers->gridModel()->setColumns({{QStringLiteral("F_LOGIN_NAME"), QStringLiteral("Пользователь"), 86, true},
                                           {QStringLiteral("F_FIO"), QStringLiteral("Учетная информация"), 270, true},
                                           {QStringLiteral("F_TYPE_USER_NAME"), QStringLiteral("Права"), 88, true}});
    }
    dbgUsers->horizontalHeader()->setMinimumSectionSize(80);
    dbgUsers->horizontalHeader()->setStretchLastSection(true);
    connect(users, &ClientDataSet::scrolled, this, &TUsersFM::UpdateActions, Qt::UniqueConnection);
    connect(users, &ClientDataSet::dataSetChanged, this, &TUsersFM::UpdateActions, Qt::UniqueConnection);
    connect(users, &ClientDataSet::stateChanged, this, &TUsersFM::UpdateActions, Qt::UniqueConnection);
    UpdateActions();
}

// Gives an empty string when there is no current row. An empty string also differs from kAdmin, so
// the update methods test for a missing row themselves.
QString TUsersFM::currentLogin() const
{
    ClientDataSet *users = Datamod->cdsUsers;
    if (!users->Active() || users->IsEmpty())
        return {};
    return users->FieldByName(QStringLiteral("F_LOGIN_NAME")).AsString();
}

void TUsersFM::UpdateActions()
{
    acAddUserUpdate();
    // While a user dialog is open, the current row holds a half-entered login, so the state of the
    // change action is left as it was until the dialog is done.
    if (!m_changeUpdateDetached)
        acChangeUserUpdate();
    acDelUserUpdate();
}

void TUsersFM::acAddUserUpdate()
{
    acAddUser->setEnabled(CurrentUser.USERS_EDIT && Datamod->cdsUsers->Active());
}

void TUsersFM::acChangeUserUpdate()
{
    ClientDataSet *users = Datamod->cdsUsers;
    // The ADMIN row is closed to changes, whatever the case of its login.
    acChangeUser->setEnabled(CurrentUser.USERS_EDIT && users->Active() && !users->IsEmpty()
                             && currentLogin().toUpper() != kAdmin);
}

void TUsersFM::acDelUserUpdate()
{
    ClientDataSet *users = Datamod->cdsUsers;
    const QString login = currentLogin().toUpper();
    // Besides ADMIN, the user who is logged in cannot be deleted. Both sides are upper-cased, so
    // "u1" and "U1" are the same login.
    acDelUser->setEnabled(CurrentUser.USERS_EDIT && users->Active() && !users->IsEmpty() && login != kAdmin
                          && login != CurrentUser.Login.toUpper());
}

void TUsersFM::acExitExecute() { close(); }

// Gives the dialog the type names and every login in the list for its duplicate check. Both
// callers run it before Append or Edit, because the walk moves the cursor and must not meet a
// half-edited row.
void TUsersFM::prepareDialog(TUserParamsFM &dialog)
{
    dialog.SetTypeNames(TypeNames);
    ClientDataSet &users = *Datamod->cdsUsers;
    // The grid does not follow the walk.
    users.DisableControls();
    const auto mark = users.GetBookmark();
    for (users.First(); !users.Eof(); users.Next())
        dialog.ExistingLogins << users.FieldByName(QStringLiteral("F_LOGIN_NAME")).AsString();
    // acChangeUserExecute edits the current row right after this, so the cursor has to return to
    // the user that was chosen.
    if (users.BookmarkValid(mark))
        users.GotoBookmark(mark);
    users.EnableControls();
}

void TUsersFM::acAddUserExecute()
{
    // The enabled state is otherwise refreshed only by dataset signals, and a change of
    // CurrentUser raises none, so it is worked out again before acting.
    acAddUserUpdate();
    if (!acAddUser->isEnabled())
        return;
    ClientDataSet &users = *Datamod->cdsUsers;
    TUserParamsFM dialog(this);
    dialog.EditMode = 0;
    prepareDialog(dialog);
    users.Append();
    m_changeUpdateDetached = true;
    // InsertUser runs only after the dialog is accepted, while the new row is still open. A
    // cancelled dialog and a refused write end the same way: the appended row is dropped.
    const bool ok = dialog.exec() == QDialog::Accepted
                    && routines::ShowWriteError(UserRoutines(*Datamod).InsertUser());
    m_changeUpdateDetached = false;
    if (!ok) {
        users.Cancel();
        UpdateActions();
        return;
    }
    // The user is in the database by now. Post and the merge only settle the local copy, so the
    // row is not left as a pending change.
    users.Post();
    users.MergeChangeLog();
    // Read after the insert, as the dialog itself never fills F_ID_USERS.
    const int id = users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
    const int type = users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger();
    ClientDataSet &rights = *Datamod->FcdsUserRights;
    rights.Append();
    rights.FieldByName(QStringLiteral("ID_USER_RIGHTS")).SetAsInteger(id);
    ApplyDefaultRights(quint8(type));
    UpdateActions();
}

void TUsersFM::acChangeUserExecute()
{
    acChangeUserUpdate();
    if (!acChangeUser->isEnabled())
        return;
    ClientDataSet &users = *Datamod->cdsUsers;
    TUserParamsFM dialog(this);
    dialog.EditMode = 1;
    // Taken before the dialog can alter the row, so that its duplicate check recognises the user's
    // own login.
    dialog.OldLogin = currentLogin();
    prepareDialog(dialog);
    users.Edit();
    // The dialog writes the new type into this same row, so the old one has to be saved first for
    // the comparison after the write.
    const int oldType = users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger();
    m_changeUpdateDetached = true;
    // A refused change (another administrator's since the list was read)
    // is said and the dialog comes back with what was typed.
    bool ok = false;
    while (!ok && dialog.exec() == QDialog::Accepted)
        ok = routines::ShowWriteError(UserRoutines(*Datamod).UpdateUser());
    m_changeUpdateDetached = false;
    if (!ok) {
        users.Cancel();
        UpdateActions();
        return;
    }
    users.Post();
    users.MergeChangeLog();
    const int type = users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger();
    ClientDataSet &rights = *Datamod->FcdsUserRights;
    // A user without a rights row gets one in the rights editor.
    if (type != oldType && locateRights(rights, users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger())) {
        // A changed type replaces the rights that were set one by one with the defaults of the new
        // type. If the type stays the same, they are left as they are.
        rights.Edit();
        ApplyDefaultRights(quint8(type));
    }
    UpdateActions();
}

void TUsersFM::acDelUserExecute()
{
    acDelUserUpdate();
    if (!acDelUser->isEnabled())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить пользователя ?"),
                               QStringLiteral("Подтверждение"), platform::ui::MessageButton::No)
        != platform::ui::MessageButton::Yes)
        return;
    ClientDataSet &users = *Datamod->cdsUsers;
    // The id is saved now because after users.Delete() the current row is no longer this user's,
    // and the rights row is still to be found.
    const int id = users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
    if (!routines::ShowWriteError(UserRoutines(*Datamod).DeleteUser()))
        return;
    // The database has removed both rows already: nothing is sent again.
    users.Delete();
    users.MergeChangeLog();
    ClientDataSet &rights = *Datamod->FcdsUserRights;
    if (locateRights(rights, id)) {
        rights.Delete();
        rights.MergeChangeLog();
    }
    UpdateActions();
}

// The caller must have opened the right row with Append or Edit, since this method only fills its
// columns and sends them. It returns false when the write is refused, after ShowWriteError has
// dealt with the result.
bool TUsersFM::ApplyDefaultRights(quint8 UserType)
{
    ClientDataSet &rights = *Datamod->FcdsUserRights;
    for (const QString &column : UserRightColumns())
        rights.FieldByName(column).SetAsInteger(DefaultUserRight(column, UserType));
    return routines::ShowWriteError(UserRoutines(*Datamod).ApplyUserRights());
}

void TUsersFM::dbgUsersColumns2EditButtonClick()
{
    ClientDataSet &users = *Datamod->cdsUsers;
    if (!users.Active() || users.IsEmpty())
        return;
    // Type 0 has every right, so there is nothing to edit and the rights row is not even looked
    // up.
    if (users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger() == 0) {
        platform::ui::information(QStringLiteral("У пользователя - все права, изменение невозможно"),
                                  QStringLiteral("Сообщение"));
        return;
    }
    const int id = users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
    ClientDataSet &rights = *Datamod->FcdsUserRights;
    if (!locateRights(rights, id)) {
        // Only a user who may change users creates the missing row.
        if (!CurrentUser.USERS_EDIT || !rights.Active())
            return;
        rights.Append();
        rights.FieldByName(QStringLiteral("ID_USER_RIGHTS")).SetAsInteger(id);
        // The row is looked up again after the write, so the editor opens only when the user's row
        // exists and is the current one.
        if (!ApplyDefaultRights(quint8(users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger()))
            || !locateRights(rights, id))
            return;
    }
    // The constructor already fills the boxes from the current rights row, so that row must be in
    // place before this line. The result of exec() is not needed, because the editor saves or
    // discards its changes itself.
    TUserRightsFM editor(this);
    editor.laUserLogin->setText(users.FieldByName(QStringLiteral("F_LOGIN_NAME")).AsString());
    editor.laFIO->setText(users.FieldByName(QStringLiteral("F_FIO")).AsString());
    editor.exec();
}
