/*
 * Runs a modal form for one analysis. Execute fills the boxes through Load, shows the dialog and
 * turns the typed text back into values once it has been accepted. While the user types, wrong
 * numbers bring a message and the save button follows the name and code boxes. Leaving the
 * laboratory or group box looks its code up in the reference book and shows the name beside it; F3
 * or a double click opens the book as a picker instead. A code that another analysis holds keeps
 * the dialog open, and OwnId must be set before the dialog runs for that test to spare the record
 * being changed.
 */
#include "dispensary/TfmInputAn.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "dispensary/AnalysisRoutines.h"
#include "dispensary/AnalysisWidgets.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;
using analyses::BookName;
using analyses::WholeNumber;

namespace {

// Only tells the user; holding the focus or the dialog is left to the caller.
void refuse(const QString &text)
{
    platform::ui::messages().show(platform::ui::Message{QStringLiteral("Сообщение"), text,
                                                        platform::ui::MessageIcon::Error});
}

// Blank text counts as 0 only where the caller allows it: the laboratory and group may stay empty,
// the analysis code may not. Text that WholeNumber rejects ends in the conversion error, quoted as
// typed.
int wholeOrThrow(const QString &text, bool emptyIsZero)
{
    if (emptyIsZero && text.trimmed().isEmpty())
        return 0;
    if (const auto n = WholeNumber(text))
        return *n;
    throw platform::db::Error(platform::db::ErrorKind::Conversion,
                              QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace

TfmInputAn::TfmInputAn(QWidget *parent) : platform::ui::kit::Window(parent)
{
    setObjectName(QStringLiteral("fmInputAn"));
    auto *root = new QVBoxLayout(this);

    pnOldName = new QWidget(this);
    pnOldName->setObjectName(QStringLiteral("pnOldName"));
    auto *old = new QHBoxLayout(pnOldName);
    old->setContentsMargins(0, 0, 0, 0);
    old->addWidget(new QLabel(QStringLiteral("Старое название :"), pnOldName));
    laOldName = new QLabel(pnOldName);
    laOldName->setObjectName(QStringLiteral("laOldName"));
    old->addWidget(laOldName, 1);
    root->addWidget(pnOldName);

    auto *grid = new QGridLayout;
    root->addLayout(grid);
    // Takes the member pointer by reference, so the new box lands in the field itself. A length of
    // 0 sets no limit, which the tariff box uses.
    const auto box = [&](QLineEdit *&e, const char *name, int length, int row, QLabel *caption) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (length > 0)
            e->setMaxLength(length);
        grid->addWidget(caption, row, 0);
        grid->addWidget(e, row, 1);
    };
    laName = new QLabel(QStringLiteral("Название"), this);
    laName->setObjectName(QStringLiteral("laName"));
    box(edName, "edName", 100, 0, laName);
    box(edKod, "edKod", 10, 1, new QLabel(QStringLiteral("Код"), this));
    box(edOutForm, "edOutForm", 10, 2, new QLabel(QStringLiteral("Код выходной формы"), this));
    box(edLab, "edLab", 10, 3, new QLabel(QStringLiteral("Код лаборатории"), this));
    laLab = new QLabel(this);
    laLab->setObjectName(QStringLiteral("laLab"));
    grid->addWidget(laLab, 3, 2);
    box(edGroup, "edGroup", 10, 4, new QLabel(QStringLiteral("Группа"), this));
    laGroup = new QLabel(this);
    laGroup->setObjectName(QStringLiteral("laGroup"));
    grid->addWidget(laGroup, 4, 2);
    box(edTarif, "edTarif", 0, 5, new QLabel(QStringLiteral("Стоимость анализа"), this));
    grid->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    // Push buttons in a QDialog are auto-default, so Enter in a box would press one of them; here
    // Enter has to walk through the boxes.
    bSave->setAutoDefault(false);
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    root->addLayout(buttons);

    connect(bSave, &QPushButton::clicked, this, &TfmInputAn::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited comes from the user's typing alone, so filling the boxes in Load or from a picker
    // raises no number message.
    for (QLineEdit *e : {edName, edKod, edOutForm, edLab, edGroup, edTarif})
        connect(e, &QLineEdit::textEdited, this, [this] {
            CheckNumbers();
            UpdateSave();
        });
    // textChanged also follows setText, which keeps the save button right after Load fills the
    // boxes.
    for (QLineEdit *e : {edName, edKod})
        connect(e, &QLineEdit::textChanged, this, &TfmInputAn::UpdateSave);

    auto *order = new kit::EnterOrder(this);
    order->step(edName, edKod).step(edKod, edLab).step(edOutForm, edLab);
    // The target is worked out when Enter is pressed, so the code is checked first and a failed
    // check gives nowhere to go.
    order->step(edLab, kit::EnterOrder::Target([this]() -> QWidget * { return edLabExit() ? edGroup : nullptr; }));
    order->step(edGroup, kit::EnterOrder::Target([this]() -> QWidget * {
                    return edGroupExit() && bSave->isEnabled() ? bSave : nullptr;
                }));
    // The focus goes back through a zero timer, after the focus change under way has ended;
    // setting it at once would interfere with that change. The box is the timer's context, so
    // nothing runs once it is destroyed.
    platform::ui::kit::onFieldLeft(edLab, [this] {
        if (!edLabExit())
            QTimer::singleShot(0, edLab, [this] { edLab->setFocus(); });
    });
    platform::ui::kit::onFieldLeft(edGroup, [this] {
        if (!edGroupExit())
            QTimer::singleShot(0, edGroup, [this] { edGroup->setFocus(); });
    });
    for (auto [field, pick] : {std::pair{edLab, &TfmInputAn::PickLab}, std::pair{edGroup, &TfmInputAn::PickGroup}}) {
        // The init capture copies the method pointer, because C++17 does not let a lambda capture
        // a structured binding directly.
        const auto open = [this, pick = pick] {
            (this->*pick)();
            return true;
        };
        kit::onKey(field, Qt::Key_F3, open);
        kit::onDoubleClick(field, open);
    }
    UpdateSave();
}

// A non-empty old name means a change: it is shown above and also offered as the new name. An
// empty one means adding, and the old name's panel is hidden.
void TfmInputAn::Load(const QString &oldName, const QString &outForm, double tariff, int group, int lab, int code)
{
    if (!oldName.isEmpty()) {
        laName->setText(QStringLiteral("Новое название"));
        edName->setText(oldName);
        laOldName->setText(oldName);
    } else {
        laName->setText(QStringLiteral("Название"));
        pnOldName->hide();
    }
    edKod->setText(QString::number(code));
    edOutForm->setText(outForm);
    // Only a positive code is looked up. With 0 the box shows "0" and the label stays empty; a
    // positive code absent from the book shows the missing text instead of a name.
    const auto shown = [](QLineEdit *box, QLabel *label, int value, const char *book, const QString &missing) {
        box->setText(QString::number(value));
        label->clear();
        if (value > 0)
            label->setText(BookName(QString::fromLatin1(book), value).value_or(missing));
    };
    shown(edLab, laLab, lab, "cdsDepart", QStringLiteral("Код не найден в справочнике отделений"));
    shown(edGroup, laGroup, group, "cdsAnGroup", QStringLiteral("Код не найден в справочнике"));
    // A positive tariff is written with two decimals in the default locale, so 12.5 reads "12,50"
    // under a Russian one. Zero and below show as a plain "0".
    edTarif->setText(tariff > 0 ? QLocale().toString(tariff, 'f', 2) : QStringLiteral("0"));
    UpdateSave();
}

bool TfmInputAn::Execute(const QString &oldName, QString &name, QString &outForm, double &tariff, int &group,
                         int &lab, int &code)
{
    Load(oldName, outForm, tariff, group, lab, code);
    adjustSize();
    edName->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    // Everything is converted into locals before the first output is assigned, so a conversion
    // error leaves the caller's variables as they were, just as a cancel does.
    const int newCode = wholeOrThrow(edKod->text(), false);
    const int newLab = wholeOrThrow(edLab->text(), true);
    const int newGroup = wholeOrThrow(edGroup->text(), true);
    const QString tariffText = edTarif->text().trimmed();
    // An empty tariff box means 0 and is not an error.
    const auto newTariff = tariffText.isEmpty() ? std::optional<double>(0) : analyses::DecimalNumber(tariffText);
    if (!newTariff)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid floating point value").arg(tariffText));
    name = edName->text();
    code = newCode;
    lab = newLab;
    group = newGroup;
    tariff = *newTariff;
    outForm = edOutForm->text();
    return true;
}

// Spaces alone count as empty. Whether the code is a number is not judged here, so the button can
// be enabled for one that is not.
void TfmInputAn::UpdateSave()
{
    bSave->setEnabled(!edName->text().trimmed().isEmpty() && !edKod->text().trimmed().isEmpty());
}

void TfmInputAn::CheckNumbers()
{
    // Stops a second message from opening if a box is edited while the first is still being shown.
    if (m_checking)
        return;
    m_checking = true;
    const bool badCode = !edName->text().isEmpty() && !edKod->text().isEmpty() && !WholeNumber(edKod->text());
    // An empty laboratory is no wrong number, so clearing the box stays silent. A wrong code and a
    // wrong laboratory together give one message.
    const bool badLab = !edLab->text().isEmpty() && !WholeNumber(edLab->text());
    if (badCode || badLab)
        refuse(QStringLiteral("Код должен быть числом"));
    m_checking = false;
}

void TfmInputAn::bSaveClick()
{
    // The method is public and can be called without the button, so the button's rule is applied
    // here again.
    if (!bSave->isEnabled())
        return;
    // The duplicate check needs a number and an open data module. Text that is no number goes on
    // to accept, and Execute then throws its conversion error.
    if (const auto code = WholeNumber(edKod->text()); code && Datamod && AnalysisRoutines(*Datamod).CodeTaken(*code, OwnId)) {
        platform::ui::information(kCodeUsed);
        edKod->setFocus();
        return;
    }
    accept();
}

// Empty or non-numeric text means no laboratory: both box and label are cleared and the focus may
// go. Only a number that the book lacks holds it.
bool TfmInputAn::edLabExit()
{
    const auto code = WholeNumber(edLab->text());
    if (!code) {
        edLab->clear();
        laLab->clear();
        return true;
    }
    const auto name = BookName(QStringLiteral("cdsDepart"), *code);
    if (!name) {
        refuse(QStringLiteral("Код подразделения не найден в справочнике"));
        return false;
    }
    laLab->setText(*name);
    return true;
}

// Follows the laboratory's rules. On Enter a true result leads to the save button only if that is
// enabled.
bool TfmInputAn::edGroupExit()
{
    const auto code = WholeNumber(edGroup->text());
    if (!code) {
        edGroup->clear();
        laGroup->clear();
        return true;
    }
    const auto name = BookName(QStringLiteral("cdsAnGroup"), *code);
    if (!name) {
        refuse(QStringLiteral("Код группы анализов не найден в справочнике"));
        return false;
    }
    laGroup->setText(*name);
    return true;
}

namespace {

// The laboratories or groups book as a picker; the chosen row's code and name.
std::optional<std::pair<QString, QString>> pickFromBook(QWidget *owner, const ReferenceListCall &call)
{
    // A missing picker, a missing data set and a cancelled choice all give the same empty result.
    // After a choice, the code and name are read from the data set's current row.
    const auto pick = registry().Link(links::ReferenceListPicker);
    if (!pick || !call.dataSet || !pick(owner, call))
        return std::nullopt;
    return std::pair{call.dataSet->FieldByName(QStringLiteral("F_KOD")).AsString(),
                     call.dataSet->FieldByName(QStringLiteral("F_NAME")).AsString()};
}

} // namespace

void TfmInputAn::PickLab()
{
    ReferenceListCall call;
    call.dataSet = Datamod ? Datamod->dataSet(QStringLiteral("cdsDepart")) : nullptr;
    call.table = QStringLiteral("DEPARTMENT");
    call.generatorProc = QStringLiteral("DEPARTMENT_GEN_ID");
    call.rightsKind = 5;
    call.caption = QStringLiteral("Лаборатории");
    if (const auto chosen = pickFromBook(this, call)) {
        // The code is set before the focus moves on, because leaving the box runs edLabExit on
        // whatever it then holds.
        edLab->setText(chosen->first);
        laLab->setText(chosen->second);
        edGroup->setFocus();
    }
}

void TfmInputAn::PickGroup()
{
    ReferenceListCall call;
    call.dataSet = Datamod ? Datamod->dataSet(QStringLiteral("cdsAnGroup")) : nullptr;
    call.table = QStringLiteral("ANAL_GROUPS");
    call.generatorProc = QStringLiteral("ANGROUP_GEN_ID");
    call.usageTable = QStringLiteral("ANALYSIS");
    call.usageField = QStringLiteral("GR");
    call.rightsKind = 6;
    call.caption = QStringLiteral("Группы анализов");
    if (const auto chosen = pickFromBook(this, call)) {
        edGroup->setText(chosen->first);
        laGroup->setText(chosen->second);
        // With the name or code still blank the button is disabled, and the focus is not moved.
        if (bSave->isEnabled())
            bSave->setFocus();
    }
}
