/*
 * Shows a day count as years, months and days and writes the edited value back as days. SetTarget
 * names where the count lives and has to come before the dialog is shown, because showing it is
 * what fills the boxes through ReadTarget and SplitDays. Enter in a box or the button leads to
 * AddClick, which joins the boxes with JoinDays, writes the target and closes with OK.
 */
#include "immunisation/TfrmConvertDate.h"

#include "immunisation/ImunSystem.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;
using platform::db::Field;

namespace {

// Lets through only backspace and digits of the typed characters; editing
// keys without text (arrows, Delete) are the box's own.
class DigitKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key before the box sees it. Control characters such as Tab or
    // Enter are not printable and pass, so moving on and confirming still work.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            if (!text.isEmpty() && text.at(0).isPrint() && !IsDigitKey(text.at(0)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// An empty box counts as 0, as does text that is not a number, so filling one box is enough: a
// lone 1 under months gives JoinDays(0, 1, 0), which is 31.
int boxValue(const QLineEdit *box)
{
    return box->text().trimmed().toInt();
}

} // namespace

TfrmConvertDate::TfrmConvertDate(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmConvertDate"));
    setWindowTitle(QStringLiteral("Перевод даты"));
    edtYears = kit::lineEdit(this, "edtYears", 4);
    edtMonths = kit::lineEdit(this, "edtMonths", 4);
    edtDays = kit::lineEdit(this, "edtDays", 5);
    // One filter serves all three boxes; as a child of the dialog it is freed with it.
    auto *filter = new DigitKeys(this);
    for (QLineEdit *box : {edtYears, edtMonths, edtDays}) {
        box->installEventFilter(filter);
        kit::onEnter(box, [this] {
            AddClick();
            return true;
        });
    }
    btnAdd = kit::button(this, "btnAdd", QStringLiteral("Добавить "), true);
    btnAdd->setDefault(true);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmConvertDate::AddClick);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Лет"), edtYears);
    form->addRow(QStringLiteral("Месяцев"), edtMonths);
    form->addRow(QStringLiteral("Дней"), edtDays);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(btnAdd);
}

void TfrmConvertDate::SetTarget(QLineEdit *edit)
{
    m_edit = edit;
}

void TfrmConvertDate::SetTarget(platform::ui::DataGrid *grid)
{
    m_grid = grid;
}

void TfrmConvertDate::SetTarget(Field *field)
{
    m_field = field;
}

void TfrmConvertDate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ReadTarget();
}

// Finds the field under the grid's current cell anew at each call, so reading and writing both
// follow the cell current at that time. Without a current cell the first column is taken; a closed
// dataset or a column without a field name gives nullptr.
Field *TfrmConvertDate::gridField() const
{
    if (!m_grid || !m_grid->gridModel())
        return nullptr;
    auto *ds = m_grid->gridModel()->dataSet();
    const int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0;
    const QString name = m_grid->gridModel()->fieldAt(column);
    return ds && ds->Active() && !name.isEmpty() ? ds->FindField(name) : nullptr;
}

// The line edit goes before the grid, and the grid before the field. Once a grid is set the field
// is not tried, even when the grid yields none; writeTarget keeps the same order.
QString TfrmConvertDate::targetText() const
{
    if (m_edit)
        return m_edit->text();
    if (Field *f = m_grid ? gridField() : m_field)
        return f->AsString();
    return {};
}

void TfrmConvertDate::ReadTarget()
{
    const QString text = targetText().trimmed();
    if (text.isEmpty())
        return;
    bool ok = false;
    const int days = text.toInt(&ok);
    // Text that is not a whole number leaves the boxes as they were, as an empty target does. A
    // target of "31" shows 0, 1 and 0.
    if (!ok)
        return;
    const YearsMonthsDays ymd = SplitDays(days);
    edtYears->setText(QString::number(ymd.years));
    edtMonths->setText(QString::number(ymd.months));
    edtDays->setText(QString::number(ymd.days));
}

// Without a usable target nothing is written, and AddClick still closes the dialog with OK.
void TfrmConvertDate::writeTarget(int days)
{
    if (m_edit) {
        m_edit->setText(QString::number(days));
        return;
    }
    if (Field *f = m_grid ? gridField() : m_field)
        f->SetAsInteger(days);
}

void TfrmConvertDate::AddClick()
{
    // Written before accept(), so the caller finds the new value in place once exec() returns.
    writeTarget(JoinDays(boxValue(edtYears), boxValue(edtMonths), boxValue(edtDays)));
    accept();
}
