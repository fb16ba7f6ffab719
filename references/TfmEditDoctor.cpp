/*
 * Shows a doctor's card, checks the codes typed in it against the reference books and closes with
 * OK when they hold. On the first show it opens the books and, unless a new doctor is being
 * entered, fills the edits from the current row of the doctors dataset. A coded field can be
 * typed, with its name looked up, or picked from a book window opened over the card. Save depends
 * on the required fields being filled; a failed check switches it off until some text changes.
 * Nothing is written to the database here: an accepted dialog leaves its values in the edits.
 */
#include "references/TfmEditDoctor.h"

#include "references/TProfessionFM.h"
#include "references/TReferencesFM.h"
#include "references/TfmDolg.h"

#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

ClientDataSet *book(const char *name)
{
    return Datamod->dataSet(QString::fromLatin1(name));
}

// The name of `code` in a book's F_KOD/F_NAME rows; null when absent.
QVariant nameOf(ClientDataSet *ds, const QString &codeField, const QString &nameField, const QString &code)
{
    // The text must be a whole number: " 007 " is looked up as 7, while "12a" or an empty text
    // gives null without a search.
    bool ok = false;
    const int value = code.trimmed().toInt(&ok);
    if (!ok || !ds)
        return {};
    const QVariant name = ds->Lookup(codeField, value, nameField);
    // A found name is returned as text, so callers need only isNull(). A row whose name is itself
    // null counts as absent.
    return name.isNull() ? QVariant() : QVariant(name.toString());
}

const QString kNoDepartment = QStringLiteral("Код отделения отсутствует в справочнике отделений");
const QString kNoDistrict = QStringLiteral("Код участка отсутствует в справочнике участков");
const QString kNoPostCode = QStringLiteral("Не задан код должности");

} // namespace

// Lays out the card, then gives the coded fields their pick and check behaviour and sets the path
// of Enter. The lambdas run later, on user input, so the books need not be open yet.
TfmEditDoctor::TfmEditDoctor(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmEditDoctor"));
    setWindowTitle(QStringLiteral("Данные врача"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Makes an edit whose changes recompute Save, whether they come from typing or from setText. A
    // length of 0 means no limit.
    const auto edit = [this](const char *name, int maxLength = 0) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        connect(e, &QLineEdit::textChanged, this, &TfmEditDoctor::UpdateSave);
        return e;
    };
    const auto coded = [this, form](const QString &label, QLineEdit *e, QLabel **name) {
        auto *row = new QHBoxLayout;
        row->addWidget(e);
        // The additional district passes no label, so its name is not shown anywhere on the card.
        if (name) {
            *name = new QLabel(this);
            row->addWidget(*name, 1);
        }
        form->addRow(label, row);
    };
    edKod = edit("edKod", 10);
    edKodLg = edit("edKodLg", 5);
    edLastName = edit("edLastName", 30);
    edFirstName = edit("edFirstName", 30);
    edMiddleName = edit("edMiddleName", 30);
    edProfession = edit("edProfession");
    edDepartment = edit("edDepartment");
    edDistrict = edit("edDistrict");
    edDistrict2 = edit("edDistrict2");
    edDolg = edit("edDolg");
    edKodFr = edit("edKodFr", 40);
    edSnils = edit("edSnils", 11);
    edOkato = edit("edOkato", 10);
    form->addRow(QStringLiteral("Код"), edKod);
    form->addRow(QStringLiteral("Код по регистру Л"), edKodLg);
    form->addRow(QStringLiteral("Фамилия"), edLastName);
    form->addRow(QStringLiteral("Имя"), edFirstName);
    form->addRow(QStringLiteral("Отчество"), edMiddleName);
    coded(QStringLiteral("Специальность"), edProfession, &lbProfession);
    coded(QStringLiteral("Отделение (каб.)"), edDepartment, &lbDepartment);
    coded(QStringLiteral("Участок"), edDistrict, &lbDistrict);
    coded(QStringLiteral("Участок доп."), edDistrict2, nullptr);
    coded(QStringLiteral("Должность"), edDolg, &lbDolg);
    form->addRow(QStringLiteral("Код по ФР"), edKodFr);
    form->addRow(QStringLiteral("СНИЛС"), edSnils);
    form->addRow(QStringLiteral("OKATO"), edOkato);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    kit::markWindowCancel(btCancel);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btSave, &QPushButton::clicked, this, &TfmEditDoctor::SaveClick);

    // The coded fields: F3 (not on the speciality) and a double click pick,
    // leaving checks the code; Enter checks the department and the districts.
    const auto codedField = [](QLineEdit *e, std::function<void()> pick) {
        // Both checks start switched off, so a field is checked only where the lines below turn
        // them on.
        auto *field = new kit::CodedField(e);
        field->Pick = std::move(pick);
        field->CheckOnEnter = false;
        field->CheckOnLeave = false;
        return field;
    };
    codedField(edProfession, [this] { PickSpeciality(); })->PickOnF3 = false;
    // A typed speciality is named as it is typed (an unknown one is refused
    // on Save); the list takes the name from here.
    connect(edProfession, &QLineEdit::textChanged, this, [this](const QString &code) {
        ClientDataSet *specialities = book("cdsProfession");
        // The text may change before the book is open; the label is then left alone.
        if (!specialities || !specialities->Active())
            return;
        lbProfession->setText(nameOf(specialities, QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), code).toString());
    });
    kit::CodedField *department = codedField(edDepartment, [this] { PickDepartment(); });
    department->Check = [this] { return CheckDepartment(); };
    department->CheckOnEnter = department->CheckOnLeave = true;
    // After the department Enter goes on to the district, and from either district to Save.
    department->Next = [this] { return edDistrict; };
    // The loop variable is captured by value, so each handler keeps its own edit.
    for (QLineEdit *e : {edDistrict, edDistrict2}) {
        kit::CodedField *district = codedField(e, [this, e] { PickDistrict(e); });
        district->Check = [this, e] { return CheckDistrict(e); };
        district->CheckOnEnter = district->CheckOnLeave = true;
        district->Next = [this] { return btSave; };
    }
    kit::CodedField *post = codedField(edDolg, [this] { PickPost(); });
    post->Check = [this] { return CheckPost(); };
    // The post is checked on leaving only; CheckOnEnter stays off.
    post->CheckOnLeave = true;
    auto *order = new kit::EnterOrder(this);
    // Enter skips the department and the districts here, as their coded fields name their own next
    // step. From the speciality it goes straight to Save, and from edKodFr back to the speciality.
    order->chain({edKod, edKodLg, edLastName, edFirstName, edMiddleName, edProfession, btSave});
    order->step(edKodFr, edProfession);
    // Enter stays in the other fields.
    for (QWidget *e : {static_cast<QWidget *>(edDolg), static_cast<QWidget *>(edSnils), static_cast<QWidget *>(edOkato)})
        order->step(e, static_cast<QWidget *>(nullptr));
    for (QLineEdit *e : {edLastName, edFirstName, edMiddleName, edKodFr})
        kit::capitalizeFirstLetter(e);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for typing but not for setText, so filling the card from a stored row
    // raises no message. An empty code passes; "12a" is reported as soon as the letter is typed.
    connect(edKod, &QLineEdit::textEdited, this, [this] {
        const QString t = edKod->text().trimmed();
        bool ok = false;
        t.toLongLong(&ok);
        if (!t.isEmpty() && !ok) {
            ui::error(QStringLiteral("Код должен быть числом"));
            edKod->setFocus();
        }
    });
    btSave->setEnabled(false);
}

void TfmEditDoctor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Filling again on a later show would overwrite what the user has typed, so it happens once.
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

// EditMode has to be set before the dialog is shown, because it is read here on the first show.
// The books are opened first, since the names below are looked up in them.
void TfmEditDoctor::FormActivate()
{
    for (ClientDataSet *ds : {book("cdsProfession"), book("cdsDepart"), TfmDolg::PostsDataSet()})
        if (ds && !ds->Active())
            ds->Open();
    // A new doctor's card is not filled from the dataset, and the focus goes to the last name
    // instead of the code.
    if (EditMode == 0) {
        UpdateSave();
        edLastName->setFocus();
        return;
    }
    // The card describes the dataset's current row, so the caller must have placed the cursor on
    // the doctor to be edited.
    const ClientDataSet *d = book("cdsDoctor");
    const auto f = [d](const char *name) { return d->FieldByName(QString::fromLatin1(name)).AsString(); };
    edKod->setText(f("F_KOD"));
    edKodLg->setText(f("F_KODLG"));
    edLastName->setText(f("F_LAST_NAME"));
    edFirstName->setText(f("F_FIRST_NAME"));
    edMiddleName->setText(f("F_MIDDLE_NAME"));
    edProfession->setText(f("F_KOD_PROFESSION"));
    // Set after the code, because changing edProfession has already put the book's name in this
    // label; the name held in the doctor's row takes its place.
    lbProfession->setText(f("F_NAME_PROFESSION"));
    edDepartment->setText(f("F_KOD_DEPARTMENT"));
    lbDepartment->setText(f("F_NAME_DEPARTMENT"));
    edDistrict->setText(f("F_DIST"));
    // The district and the post are named from their books by code; a code the book lacks leaves
    // the label empty.
    lbDistrict->setText(nameOf(book("cdsDistricts"), QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), f("F_DIST")).toString());
    edDistrict2->setText(f("F_DIST2"));
    edDolg->setText(f("F_KOD_DOLG"));
    lbDolg->setText(nameOf(TfmDolg::PostsDataSet(), QStringLiteral("KOD"), QStringLiteral("NAME"), f("F_KOD_DOLG")).toString());
    edKodFr->setText(f("F_KODFR"));
    edSnils->setText(f("F_SNILS"));
    edOkato->setText(f("F_OKATO"));
    UpdateSave();
    edKod->setFocus();
}

// Looks only at whether the five required fields hold something other than spaces, not at whether
// their codes exist. As it runs on each text change, it can enable Save again after a failed
// check, which is why SaveClick looks codes up once more.
void TfmEditDoctor::UpdateSave()
{
    bool ok = true;
    for (QLineEdit *e : {edKod, edDepartment, edProfession, edDolg, edLastName})
        ok = ok && !e->text().trimmed().isEmpty();
    btSave->setEnabled(ok);
}

void TfmEditDoctor::focusSaveWhenEnabled()
{
    // A disabled button cannot take the focus, so with a required field still empty the focus is
    // not moved.
    if (btSave->isEnabled())
        btSave->setFocus();
}

// Returns whether the code is acceptable and keeps the label in step with it. An empty code passes
// here, so the user can leave the field and fill it later; UpdateSave keeps Save off meanwhile.
bool TfmEditDoctor::CheckDepartment()
{
    const QString code = edDepartment->text().trimmed();
    if (code.isEmpty()) {
        lbDepartment->clear();
        return true;
    }
    const QVariant name = nameOf(book("cdsDepart"), QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), code);
    if (name.isNull()) {
        ui::information(kNoDepartment);
        lbDepartment->clear();
        // Holds until the next text change on the card, when UpdateSave decides again.
        btSave->setEnabled(false);
        return false;
    }
    lbDepartment->setText(name.toString());
    return true;
}

// Serves both district fields. Only edDistrict has a name label, so for the other one the result
// shows only as a message or its absence. An empty district is accepted and does not hold back
// Save.
bool TfmEditDoctor::CheckDistrict(QLineEdit *edit)
{
    const QString code = edit->text().trimmed();
    if (code.isEmpty()) {
        if (edit == edDistrict)
            lbDistrict->clear();
        return true;
    }
    const QVariant name = nameOf(book("cdsDistricts"), QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), code);
    if (name.isNull()) {
        ui::information(kNoDistrict);
        if (edit == edDistrict)
            lbDistrict->clear();
        btSave->setEnabled(false);
        return false;
    }
    if (edit == edDistrict)
        lbDistrict->setText(name.toString());
    return true;
}

// Unlike the department and the districts, an empty post is reported as an error here.
bool TfmEditDoctor::CheckPost()
{
    const QString code = edDolg->text().trimmed();
    QString message;
    QVariant name;
    if (code.isEmpty())
        message = kNoPostCode;
    else if ((name = nameOf(TfmDolg::PostsDataSet(), QStringLiteral("KOD"), QStringLiteral("NAME"), code)).isNull())
        message = QStringLiteral("Код должности отсутствует в справочнике");
    // A message doubles as the sign of failure: it stays empty only when the code was given and
    // found.
    if (!message.isEmpty()) {
        ui::information(message);
        lbDolg->clear();
        btSave->setEnabled(false);
        return false;
    }
    lbDolg->setText(name.toString());
    return true;
}

// Looks the department and the speciality up again before closing, since an edit elsewhere on the
// card can enable Save after a failed check. Each refusal switches Save off and puts the focus on
// the field to mend.
void TfmEditDoctor::SaveClick()
{
    if (!btSave->isEnabled())
        return;
    if (nameOf(book("cdsDepart"), QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), edDepartment->text()).isNull()) {
        ui::information(kNoDepartment);
        btSave->setEnabled(false);
        edDepartment->setFocus();
        return;
    }
    if (nameOf(book("cdsProfession"), QStringLiteral("F_KOD"), QStringLiteral("F_NAME"), edProfession->text()).isNull()) {
        ui::information(QStringLiteral("Код специальности отсутствует в справочнике специальностей"));
        btSave->setEnabled(false);
        edProfession->setFocus();
        return;
    }
    if (edDolg->text().trimmed().isEmpty()) {
        ui::information(kNoPostCode);
        lbDolg->clear();
        btSave->setEnabled(false);
        edDolg->setFocus();
        return;
    }
    accept();
}

// Opens the speciality list for users with the right to edit it; for others the pick does nothing
// and the code can still be typed. The focus moves on to the department even when the list is
// cancelled.
void TfmEditDoctor::PickSpeciality()
{
    if (!CurrentUser.REF_DOCT_SPEC_EDIT)
        return;
    TProfessionFM fm(this);
    fm.ApplyStandardSettings(0);
    if (fm.exec() == QDialog::Accepted && fm.DataSet() && !fm.DataSet()->IsEmpty()) {
        // The code goes in first: its textChanged handler looks the name up and writes the label,
        // and the next line then sets the name from the chosen row.
        edProfession->setText(fm.DataSet()->FieldByName(QStringLiteral("F_KOD")).AsString());
        lbProfession->setText(fm.DataSet()->FieldByName(QStringLiteral("F_NAME")).AsString());
    }
    edDepartment->setFocus();
}

namespace {

// Sets up the common reference window for one book, runs it and reports whether a row was chosen.
// `code` and `name` are written only when it returns true, so a cancelled pick leaves them
// untouched.
bool pickBook(QWidget *parent, int rightsKind, const QString &table, const QString &generator,
              const QString &usageTable, const QString &usageColumn, const QString &dataSource,
              const QString &caption, const QString &addCaption, const QString &renameCaption, QString &code,
              QString &name)
{
    TReferencesFM fm(parent);
    fm.RightsKind = rightsKind;
    fm.ShowCode = true;
    fm.TableName = table;
    fm.GeneratorProc = Datamod->storedProc(generator);
    fm.UsageTableName = usageTable;
    fm.UsageFieldName = usageColumn;
    fm.setWindowTitle(caption);
    fm.AddCaption = addCaption;
    fm.RenameCaption = renameCaption;
    fm.SetDataSource(Datamod->dataSource(dataSource));
    fm.PrepareGrid();
    fm.EditMode = 0;
    // OK on an empty book counts as no choice, since there is no row to read.
    if (fm.exec() != QDialog::Accepted || !fm.DataSet() || fm.DataSet()->IsEmpty())
        return false;
    // The window object still lives here, so its dataset can be asked for the row the cursor
    // stopped on.
    code = fm.DataSet()->FieldByName(QStringLiteral("F_KOD")).AsString();
    name = fm.DataSet()->FieldByName(QStringLiteral("F_NAME")).AsString();
    return true;
}

} // namespace

void TfmEditDoctor::PickDepartment()
{
    if (!CurrentUser.REF_DOCT_SPEC_EDIT)
        return;
    QString code, name;
    // Use of a department is looked for in DOCTORS.KOD_DEPARTMENT, the reference that ties doctors
    // to it.
    if (pickBook(this, 2, QStringLiteral("DEPARTMENT"), QStringLiteral("spIDDepart"), QStringLiteral("DOCTORS"),
                 QStringLiteral("KOD_DEPARTMENT"), QStringLiteral("dsDepart"), QStringLiteral("Выбор отделения"),
                 QStringLiteral("Новое отделение"), QStringLiteral("Изменение названия отделения"), code, name)) {
        edDepartment->setText(code);
        lbDepartment->setText(name);
    }
    // Runs after a cancelled pick as well; Save takes the focus if the card is complete.
    focusSaveWhenEnabled();
}

// Picks for either district field. The code goes to the edit it was called for, and the name is
// shown only for the main one.
void TfmEditDoctor::PickDistrict(QLineEdit *edit)
{
    if (!CurrentUser.REF_DOCT_SPEC_EDIT)
        return;
    QString code, name;
    if (pickBook(this, 0, QStringLiteral("DISTRICTS"), QStringLiteral("spIDDistricts"), QStringLiteral("PATIENT"),
                 QStringLiteral("DISTRICT_KOD"), QStringLiteral("dsDistricts"), QStringLiteral("Участки"),
                 QStringLiteral("Новый участок"), QStringLiteral("Изменение названия участка"), code, name)) {
        edit->setText(code);
        if (edit == edDistrict)
            lbDistrict->setText(name);
    }
    focusSaveWhenEnabled();
}

// Needs no right to open: the posts window itself switches its editing actions off for users who
// may not change the book, while choosing a row stays possible. A cancelled pick or an empty book
// leaves the card's post as it was.
void TfmEditDoctor::PickPost()
{
    TfmDolg fm(this);
    if (fm.exec() == QDialog::Accepted && !fm.DataSet()->IsEmpty()) {
        edDolg->setText(fm.DataSet()->FieldByName(QStringLiteral("KOD")).AsString());
        lbDolg->setText(fm.DataSet()->FieldByName(QStringLiteral("NAME")).AsString());
    }
}

