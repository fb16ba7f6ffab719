/*
 * Edits one user in a modal dialog that writes into the current row of Datamod->cdsUsers and
 * leaves posting and the database write to the caller. The caller sets the mode, type names and
 * known logins and puts the row in edit or insert state before exec(), because the first show
 * reads the row. After that, text and list changes run ParamsChange, which decides what is
 * enabled, and btApplyClick makes the last checks, writes the fields and accepts. The login and
 * full name are bound to their columns, while the type and the password hash are set by code.
 */
#include "admin/TUserParamsFM.h"

#include "platform/db/dataset/DataSource.h"
#include "core/PasswordHash.h"
#include "core/TDatamod.h"
#include "admin/TfmElemRasp.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

TUserParamsFM *UserParamsFM = nullptr;

namespace {

QFrame *bevel(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TUserParamsFM::TUserParamsFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserParamsFM"));
    setWindowTitle(QStringLiteral("Изменение характеристик пользователя"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    Sim = new ClientDataSet(this);
    Sim->setObjectName(QStringLiteral("Sim"));
    // Sim is only a lookup list: the chosen key goes into cdsUsers and nothing is written back
    // here. The query is opened by FormShow, so constructing the dialog does not read the table.
    Sim->ReadOnly = true;
    Sim->SetConnection(&Datamod->SQLConnection1);
    Sim->SetCommandText(QStringLiteral("select * from SPS_SCHEDULE_ELEMENT"));
    dsSim = new DataSource(QStringLiteral("dsSim"), this);
    dsSim->SetDataSet(Sim);
    buildUi();
    UserParamsFM = this;
}

TUserParamsFM::~TUserParamsFM()
{
    // The hooks set in buildKeys capture this, while the child widgets they hang on are deleted
    // only later, in the base destructor, so the hooks go first.
    platform::ui::kit::dropHooks(this);
    // A later dialog may have taken the global over, so only the window it still names clears it.
    if (UserParamsFM == this)
        UserParamsFM = nullptr;
}

void TUserParamsFM::buildUi()
{
    const auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    edDBLogin = edit("edDBLogin", 10);
    edRasp = edit("edRasp", 150);
    // Read-only because the text must match F_IDR: it is set only by FormShow and edRaspDblClick,
    // both from the Sim row that the key belongs to.
    edRasp->setReadOnly(true);
    edDBFullName = edit("edDBFullName", 150);
    edDBPassword = edit("edDBPassword", 10);
    edDBPassword->setEchoMode(QLineEdit::Password);
    edConfirmPassword = edit("edConfirmPassword", 10);
    edConfirmPassword->setEchoMode(QLineEdit::Password);
    cbDBTypeUser = new QComboBox(this);
    cbDBTypeUser->setObjectName(QStringLiteral("cbDBTypeUser"));
    cbDBTypeUser->setEditable(false);
    btApply = new QPushButton(QStringLiteral("Сохранить"), this);
    btApply->setObjectName(QStringLiteral("btApply"));
    // Stays disabled until ParamsChange finds the form complete.
    btApply->setEnabled(false);
    // QDialog makes its push buttons auto-default, so Enter in an edit would press one. With this
    // off for both buttons, Enter is left to the order set in buildKeys.
    btApply->setAutoDefault(false);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    ClientDataSet *users = Datamod->cdsUsers;
    platform::ui::FieldBinding::bind(edDBLogin, users, QStringLiteral("F_LOGIN_NAME"))->setWriteAtOnce(true);
    platform::ui::FieldBinding::bind(edDBFullName, users, QStringLiteral("F_FIO"))->setWriteAtOnce(true);

    auto *layout = new QVBoxLayout(this);
    auto *login = new QFormLayout;
    login->addRow(QStringLiteral("Пользователь"), edDBLogin);
    login->addRow(QStringLiteral("В расписании"), edRasp);
    login->addRow(QStringLiteral("Учетная информация"), edDBFullName);
    layout->addLayout(login);
    layout->addWidget(bevel(this));
    auto *password = new QFormLayout;
    password->addRow(QStringLiteral("Пароль"), edDBPassword);
    password->addRow(QStringLiteral("Подтверждение пароля"), edConfirmPassword);
    layout->addLayout(password);
    layout->addWidget(bevel(this));
    auto *type = new QFormLayout;
    type->addRow(QStringLiteral("Права"), cbDBTypeUser);
    layout->addLayout(type);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btApply);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    edDBFullName->setMinimumWidth(320);

    setTabOrder(edDBLogin, edRasp);
    setTabOrder(edRasp, edDBFullName);
    setTabOrder(edDBFullName, edDBPassword);
    setTabOrder(edDBPassword, edConfirmPassword);
    setTabOrder(edConfirmPassword, cbDBTypeUser);

    connect(btApply, &QPushButton::clicked, this, &TUserParamsFM::btApplyClick);
    connect(btCancel, &QPushButton::clicked, this, &TUserParamsFM::btCancelClick);
    buildKeys();
}

void TUserParamsFM::buildKeys()
{
    auto *order = new kit::EnterOrder(this);
    order->chain({edDBLogin, edRasp, edDBFullName, edDBPassword, edConfirmPassword});
    // The rights list is skipped while it is locked (the administrator's).
    order->step(edConfirmPassword, [this]() -> QWidget * {
        return cbDBTypeUser->isEnabled() ? static_cast<QWidget *>(cbDBTypeUser) : btApply;
    });
    order->step(cbDBTypeUser, btApply);
    // F3 and a double click share this handler, since the read-only box cannot be typed into.
    const kit::Hook pick = [this] {
        edRaspDblClick();
        return true;
    };
    kit::onKey(edRasp, Qt::Key_F3, pick);
    kit::onDoubleClick(edRasp, pick);
    kit::onFocusOut(cbDBTypeUser, [this] { cbDBTypeUserExit(); });
}

// Must run before the first show, because FormShow looks up the row's type by its text among these
// entries. Index -1 leaves nothing selected.
void TUserParamsFM::SetTypeNames(const QStringList &names)
{
    cbDBTypeUser->clear();
    cbDBTypeUser->addItems(names);
    cbDBTypeUser->setCurrentIndex(-1);
}

void TUserParamsFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog executed again after a refused write gets a second show event. Running FormShow
    // only once keeps what the user typed and chose.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TUserParamsFM::FormShow()
{
    setWindowTitle(EditMode == 1 ? QStringLiteral("Изменение регистрации пользователя")
                                 : QStringLiteral("Регистрация нового пользователя"));
    ClientDataSet &users = *Datamod->cdsUsers;
    // findText gives -1 for a name that is not in the list, which leaves the type unselected and
    // btApply disabled until one is picked. The signals are connected after this line, so the
    // initial selection does not run ParamsChange.
    cbDBTypeUser->setCurrentIndex(cbDBTypeUser->findText(users.FieldByName(QStringLiteral("F_TYPE_USER_NAME")).AsString()));
    edDBLogin->setFocus();
    for (QLineEdit *e : {edDBLogin, edDBFullName, edDBPassword, edConfirmPassword})
        connect(e, &QLineEdit::textChanged, this, &TUserParamsFM::ParamsChange, Qt::UniqueConnection);
    connect(cbDBTypeUser, &QComboBox::currentIndexChanged, this, &TUserParamsFM::ParamsChange, Qt::UniqueConnection);

    edRasp->clear();
    try {
        if (!Sim->Active())
            Sim->Open();
        // The user row keeps only the element's key, so the visible text is looked up in Sim.
        // Without a key or a match the box stays empty; if the query fails, Sim stays closed and
        // edRaspDblClick does nothing.
        const QVariant idr = users.FieldValue(QStringLiteral("F_IDR"));
        if (idr.isValid() && Sim->Locate(QStringLiteral("ID_ELEMENT"), idr))
            edRasp->setText(Sim->FieldByName(QStringLiteral("SUBJECT")).AsString());
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
    }
}

void TUserParamsFM::ParamsChange()
{
    const QString login = edDBLogin->text();
    const bool hasLogin = !login.isEmpty();
    for (QWidget *w : std::initializer_list<QWidget *>{edDBFullName, edDBPassword, edConfirmPassword, edRasp})
        w->setEnabled(hasLogin);
    // Upper-casing locks the list for "admin" and "Admin" alike. The selected entry stays and
    // still counts in the test below.
    cbDBTypeUser->setEnabled(hasLogin && login.toUpper() != QLatin1String("ADMIN"));
    // Two empty password boxes are equal, so a change that keeps the stored password can be saved.
    btApply->setEnabled(hasLogin && !edDBFullName->text().isEmpty()
                        && edDBPassword->text() == edConfirmPassword->text()
                        && cbDBTypeUser->currentIndex() >= 0);
}

// The choice comes back as the current row of Sim, so the key and the subject are both read from
// it after the picker is accepted.
void TUserParamsFM::edRaspDblClick()
{
    if (!Sim->Active())
        return;
    TfmElemRasp picker(this);
    if (picker.exec() != QDialog::Accepted || Sim->IsEmpty())
        return;
    ClientDataSet &users = *Datamod->cdsUsers;
    if (users.State() == DataSetState::Browse)
        users.Edit();
    users.FieldByName(QStringLiteral("F_IDR")).SetValue(Sim->FieldValue(QStringLiteral("ID_ELEMENT")));
    const QString subject = Sim->FieldByName(QStringLiteral("SUBJECT")).AsString();
    edRasp->setText(subject);
    // The subject fills the full name only when that is blank, so a name already entered survives
    // a new pick.
    if (edDBFullName->text().trimmed().isEmpty()) {
        users.FieldByName(QStringLiteral("F_FIO")).SetAsString(subject);
        edDBFullName->setText(users.FieldByName(QStringLiteral("F_FIO")).AsString());
    }
    // A new binding alone is a change worth saving.
    ParamsChange();
}

// The list index itself is stored as the type id: choosing the third entry writes 2 and its
// caption. Without a selection, or when the row is not being edited, nothing is written.
void TUserParamsFM::setTypeFromList()
{
    const int i = cbDBTypeUser->currentIndex();
    ClientDataSet &users = *Datamod->cdsUsers;
    if (i < 0 || (users.State() != DataSetState::Edit && users.State() != DataSetState::Insert))
        return;
    users.FieldByName(QStringLiteral("F_TYPE_USER_NAME")).SetAsString(cbDBTypeUser->currentText());
    users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).SetAsInteger(i);
}

void TUserParamsFM::cbDBTypeUserExit() { setTypeFromList(); }

void TUserParamsFM::btApplyClick()
{
    const QString password = edDBPassword->text();
    if (password.toUpper() != edConfirmPassword->text().toUpper()) {
        platform::ui::error(QStringLiteral("Неверное подтверждение пароля"), QStringLiteral("Ошибка"));
        edConfirmPassword->setFocus();
        return;
    }
    const QString login = edDBLogin->text();
    // In change mode the known logins include the user's own, so a match is allowed when it equals
    // OldLogin apart from case. With OldLogin "u1", typing "U1" passes, but "u2" is refused if
    // another user has it.
    const bool taken = ExistingLogins.contains(login, Qt::CaseInsensitive);
    if (taken && (EditMode != 1 || login.toUpper() != OldLogin.toUpper())) {
        platform::ui::information(QStringLiteral("Такой пользователь уже зарегистрирован"),
                                  QStringLiteral("Информация"));
        edDBLogin->setFocus();
        return;
    }
    ClientDataSet &users = *Datamod->cdsUsers;
    users.FieldByName(QStringLiteral("F_LOGIN_NAME")).SetAsString(login);
    users.FieldByName(QStringLiteral("F_FIO")).SetAsString(edDBFullName->text());
    // Repeated here because the focus-out hook runs only when the list loses focus.
    setTypeFromList();
    // Stored as the login checks it: blanks trimmed, hashed upper-cased.
    if (!password.isEmpty())
        users.FieldByName(QStringLiteral("F_PASSWORD_NAME")).SetAsString(PasswordHash::hash(password.trimmed()));
    // Closes the dialog without posting. The caller then sends the row and, if a change is
    // refused, can execute the same dialog again.
    accept();
}

// Edits already written to the row stay there until the caller cancels it.
void TUserParamsFM::btCancelClick() { reject(); }

