/*
 * Lets the user give the current cell's column or head row a numbering with a step, a free code or
 * nothing. Each showing loads the choice stored in Book for the global CurrentRow and CurrentCol,
 * and both buttons write a choice back through apply(). The dialog object is reused, so
 * FormActivate clears the previous choice first, and Book must be set by then.
 */
#include "reports/TfmSpecial.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/kit/Forms.h"
#include "reports/ReportTable.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace reports;
namespace kit = platform::ui::kit;

TfmSpecial *fmSpecial = nullptr;

namespace {
const QString kCaption = QStringLiteral("Специальная идентификация");
}

TfmSpecial::TfmSpecial(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSpecial"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    rgSpIdent = new QGroupBox(this);
    rgSpIdent->setObjectName(QStringLiteral("rgSpIdent"));
    auto *items = new QVBoxLayout(rgSpIdent);
    rbNumber = new QRadioButton(QStringLiteral("Номер строки/графы"), rgSpIdent);
    rbNumber->setObjectName(QStringLiteral("rbNumber"));
    rbFree = new QRadioButton(QStringLiteral("Произвольный код"), rgSpIdent);
    rbFree->setObjectName(QStringLiteral("rbFree"));
    items->addWidget(rbNumber);
    items->addWidget(rbFree);
    m_items = new QButtonGroup(this);
    m_items->addButton(rbNumber, 0);
    m_items->addButton(rbFree, 1);
    layout->addWidget(rgSpIdent);

    auto *stepRow = new QHBoxLayout;
    stepRow->addWidget(kit::label(this, "lbStep", QStringLiteral("Шаг")));
    SpEdit = new QSpinBox(this);
    SpEdit->setObjectName(QStringLiteral("SpEdit"));
    // A stored step outside 1 to 1000 is pulled to the nearer limit when SetChoice puts it in the
    // box.
    SpEdit->setRange(1, 1000);
    SpEdit->setValue(1);
    stepRow->addWidget(SpEdit);
    stepRow->addStretch();
    layout->addLayout(stepRow);

    auto *buttons = new QHBoxLayout;
    btOK = kit::button(this, "btOK", QStringLiteral("Применить"), true);
    btOK->setDefault(true);
    btCancel = kit::button(this, "btCancel", QStringLiteral("Убрать"));
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // Switching items signals twice, once for each button, so the handler reads the state of
    // rbNumber instead of the arguments.
    connect(m_items, &QButtonGroup::idToggled, this, [this](int, bool) {
        SpEdit->setEnabled(rbNumber->isChecked());
    });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    SpEdit->setEnabled(false);
}

void TfmSpecial::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// The step comes along with each kind, even when its box is disabled.
SpecialChoice TfmSpecial::Choice() const
{
    if (rbNumber->isChecked())
        return {SpecialKind::Numbering, SpEdit->value()};
    if (rbFree->isChecked())
        return {SpecialKind::FreeCode, SpEdit->value()};
    return {SpecialKind::None, SpEdit->value()};
}

void TfmSpecial::SetChoice(const SpecialChoice &choice)
{
    // No item chosen needs the group non-exclusive for a moment.
    m_items->setExclusive(false);
    rbNumber->setChecked(choice.kind == SpecialKind::Numbering);
    rbFree->setChecked(choice.kind == SpecialKind::FreeCode);
    m_items->setExclusive(true);
    // For the other kinds the box keeps the step it had.
    if (choice.kind == SpecialKind::Numbering)
        SpEdit->setValue(choice.step);
    // Set directly because no toggle signal comes when the buttons already had the wanted state.
    SpEdit->setEnabled(choice.kind == SpecialKind::Numbering);
}

void TfmSpecial::FormActivate()
{
    // Clears first, so that the early returns below don't show the choice of an earlier cell.
    SetChoice({});
    setWindowTitle(kCaption);
    if (!Book)
        return;
    switch (SpecialPlaceOf(CurrentRow, CurrentCol)) {
    case SpecialPlace::HeadRow: setWindowTitle(kCaption + QStringLiteral(" строки шапки")); break;
    case SpecialPlace::BodyColumn: setWindowTitle(kCaption + QStringLiteral(" графы")); break;
    // The cell is neither in a head row nor in a body column, so the dialog stays empty under the
    // plain caption.
    case SpecialPlace::Nothing: return;
    }
    SetChoice(SpecialChoiceOf(SpecialCode(*Book, CurrentRow, CurrentCol)));
}

void TfmSpecial::apply()
{
    if (Book)
        ApplySpecialIdentification(*Book, CurrentRow, CurrentCol, Choice());
}

void TfmSpecial::btOKClick()
{
    apply();
    accept();
}

// This button changes the workbook: it writes the empty choice to the place and then rejects.
// Escape goes to reject() directly and leaves the workbook alone, so the opener can't tell the two
// apart by the result code.
void TfmSpecial::btCancelClick()
{
    SetChoice({});
    apply();
    reject();
}
