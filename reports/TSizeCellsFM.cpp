/*
 * Asks for one number, a row height or a column width, and hands it back through the shared
 * variables CellSizeValue and CellSizeChanged. FormActivate fills the field from the selection's
 * first row or column on each show event. Apply and Enter pass through readField, which writes
 * CellSizeValue only for a readable number; Cancel and Escape clear CellSizeChanged. The caller
 * must set CellDialogText before the dialog is shown.
 */
#include "reports/TSizeCellsFM.h"

#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"
#include "reports/CellDialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace reports;

TSizeCellsFM *SizeCellsFM = nullptr;

TSizeCellsFM::TSizeCellsFM(platform::sheet::Workbook &book, QWidget *owner)
    : QDialog(owner)
    , m_book(book)
{
    using namespace platform::ui::kit;
    setObjectName(QStringLiteral("SizeCellsFM"));
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_label = label(this, "Label1");
    EditKol = lineEdit(this, "EditKol", 10);
    row->addWidget(m_label);
    row->addWidget(EditKol);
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
    // textEdited fires for the user's typing but not for setText, so filling the field in
    // FormActivate does not count as a change.
    connect(EditKol, &QLineEdit::textEdited, this, [] { CellSizeChanged = true; });
    EditKol->installEventFilter(this);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
}

void TSizeCellsFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TSizeCellsFM::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own Escape would reject without clearing CellSizeChanged, so an edit already typed
    // would still look wanted.
    if (event->key() == Qt::Key_Escape) {
        CancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TSizeCellsFM::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the field is its own: the default button would close the dialog after a bad number.
    if (watched == EditKol && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditKolEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSizeCellsFM::FormActivate()
{
    // Any text other than MrowH means a column width.
    const bool row = CellDialogText == QLatin1String("MrowH");
    setWindowTitle(row ? QStringLiteral("Высота строки") : QStringLiteral("Ширина колонки"));
    m_label->setText(row ? QStringLiteral("Высота строки в миллиметрах:")
                         : QStringLiteral("Ширина колонки (количество символов):"));
    CellSizeValue = row ? RowHeightMillimetres(m_book.RowHeight(m_book.SelStartRow()))
                        : ColWidthCharacters(m_book.ColWidth(m_book.SelStartCol()));
    // A decimal comma is shown, so 12.5 appears as 12,5.
    EditKol->setText(QString::number(CellSizeValue).replace(QLatin1Char('.'), QLatin1Char(',')));
    CellSizeChanged = false;
    EditKol->setFocus();
    EditKol->selectAll();
}

bool TSizeCellsFM::readField()
{
    double value = 0;
    if (!ReadDecimal(EditKol->text(), value)) {
        platform::ui::error(QStringLiteral("Ширина строки должна быть числом"));
        EditKol->setFocus();
        return false;
    }
    CellSizeValue = value;
    return true;
}

// CellSizeChanged is left as typing set it, so applying an untouched field reports no change.
void TSizeCellsFM::ApplyClick()
{
    readField();
    accept();
}

// Unlike ApplyClick, this reports a change even when the number was not edited.
void TSizeCellsFM::EditKolEnter()
{
    CellSizeChanged = true;
    if (readField())
        accept();
}

void TSizeCellsFM::CancelClick()
{
    CellSizeChanged = false;
    reject();
}
