/*
 * Applies one arithmetic operation to the numbers of a workbook selection. Each showing of the
 * dialog remembers the selection in m_numbers, and apply() checks the typed number and passes both
 * to ApplyCellOperation. The button and the Enter key share apply() but differ in whether a
 * refused number closes the dialog. The workbook is held by reference, so it has to outlive the
 * dialog.
 */
#include "reports/TCellsOperationsFM.h"

#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace reports;

TCellsOperationsFM *CellsOperationsFM = nullptr;

TCellsOperationsFM::TCellsOperationsFM(platform::sheet::Workbook &book, QWidget *owner)
    : QDialog(owner)
    , m_book(book)
{
    using namespace platform::ui::kit;
    setObjectName(QStringLiteral("CellsOperationsFM"));
    setWindowTitle(QStringLiteral("Операции"));
    auto *outer = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Операции над ячейками"), this);
    box->setObjectName(QStringLiteral("RGOperations"));
    auto *radios = new QVBoxLayout(box);
    m_group = new QButtonGroup(this);
    const QStringList names = CellOperationNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *r = new QRadioButton(names[i], box);
        r->setObjectName(QStringLiteral("RBOperation%1").arg(i));
        // The position in CellOperationNames becomes the button id that Operation() returns, so
        // the order of the names must match the operation constants.
        m_group->addButton(r, i);
        radios->addWidget(r);
    }
    // Checked directly, because SetOperation would use EditNum, which is still null here.
    m_group->button(OperationMultiply)->setChecked(true);
    outer->addWidget(box);
    auto *row = new QHBoxLayout;
    row->addWidget(label(this, "LabelNum", QStringLiteral("Число")));
    EditNum = lineEdit(this, "EditNum", 30);
    EditNum->setText(QStringLiteral("1"));
    row->addWidget(EditNum);
    outer->addLayout(row);
    auto *buttons = new QHBoxLayout;
    auto *apply = button(this, "BApply", QStringLiteral("Применить"));
    apply->setDefault(true);
    auto *cancel = button(this, "BCancel", QStringLiteral("Отменить"));
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    buttons->addStretch();
    outer->addLayout(buttons);
    // idClicked comes from user clicks alone, so the setChecked in SetOperation does not call back
    // into it.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { SetOperation(id); });
    EditNum->installEventFilter(this);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCellsOperationsFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TCellsOperationsFM::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the field keeps the dialog open after a refused number.
    if (watched == EditNum && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is consumed here; passed on, it would press the default button, whose
            // ApplyClick closes the dialog even after a refused number.
            EditEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCellsOperationsFM::FormActivate() { m_numbers = RememberSelection(m_book); }

void TCellsOperationsFM::SetOperation(int operation)
{
    m_group->button(operation)->setChecked(true);
    // Shares are worked out from the selection itself, so the number field is switched off for
    // them.
    EditNum->setEnabled(operation != OperationShare);
}

int TCellsOperationsFM::Operation() const { return m_group->checkedId(); }

bool TCellsOperationsFM::apply()
{
    // Stays 0 for shares, where the field is neither read nor checked.
    double n = 0;
    if (Operation() != OperationShare) {
        const QString text = EditNum->text().trimmed();
        if (text.isEmpty()) {
            platform::ui::error(QStringLiteral("Необходимо ввести число"));
            EditNum->setFocus();
            return false;
        }
        if (!ReadDecimal(text, n)) {
            platform::ui::error(QStringLiteral("Введено не число"));
            EditNum->setFocus();
            return false;
        }
    }
    QString error;
    // A failed calculation is reported but still ends in true; false is kept for a refused number,
    // so Enter closes the dialog here as well.
    if (!ApplyCellOperation(m_book, m_numbers, Operation(), n, &error))
        platform::ui::error(error);
    return true;
}

void TCellsOperationsFM::ApplyClick()
{
    apply();
    accept();
}

void TCellsOperationsFM::EditEnter()
{
    if (apply())
        accept();
}
