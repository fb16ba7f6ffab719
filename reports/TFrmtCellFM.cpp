/*
 * Lets the user pick a number format whose text is exchanged through the shared CellDialogText.
 * Each time the window is shown, that text is parsed into a kind row, a decimal count, a red flag
 * and a date sample. Clicks and typing then change only the widgets and two fields, m_decimals and
 * m_redNegatives, and applying builds the text anew from them. Cancelling leaves CellDialogText as
 * it was. The workbook is only read here, for the initial state of the lock box.
 */
#include "reports/TFrmtCellFM.h"

#include "platform/sheet/Workbook.h"
#include "platform/ui/kit/Forms.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace reports;

TFrmtCellFM *FrmtCellFM = nullptr;

namespace {
// White on navy marks the chosen sample, whichever of the two it is. The other two styles are for
// the sample not chosen: red text for the red one, black for the plain one.
const QString kPlainStyle = QStringLiteral("color: white; background: navy;");
const QString kRedStyle = QStringLiteral("color: red; background: palette(window);");
const QString kUnmarkedStyle = QStringLiteral("color: black; background: palette(window);");
} // namespace

TFrmtCellFM::TFrmtCellFM(platform::sheet::Workbook &book, QWidget *owner)
    : QDialog(owner)
    , m_book(book)
{
    using namespace platform::ui::kit;
    setObjectName(QStringLiteral("FrmtCellFM"));
    setWindowTitle(QStringLiteral("Формат ячеек"));
    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body);

    ListBF = new QListWidget(this);
    ListBF->setObjectName(QStringLiteral("ListBF"));
    // The row number serves directly as the format kind in showPanels() and Choice(), so the order
    // of these names must agree with the Format... constants.
    ListBF->addItems(NumberFormatKindNames());
    body->addWidget(ListBF);

    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    m_memo->setMaximumHeight(70);
    right->addWidget(m_memo);

    m_decimalPanel = new QWidget(this);
    m_decimalPanel->setObjectName(QStringLiteral("PanelZ"));
    auto *dec = new QVBoxLayout(m_decimalPanel);
    dec->setContentsMargins(0, 0, 0, 0);
    auto *decRow = new QHBoxLayout;
    m_decimalLabel = label(m_decimalPanel, "LabelZ", QStringLiteral("Число десятичных знаков:  "));
    EditZ = lineEdit(m_decimalPanel, "EditZ", 2);
    EditZ->setMaximumWidth(50);
    decRow->addWidget(m_decimalLabel);
    decRow->addWidget(EditZ);
    decRow->addStretch();
    dec->addLayout(decRow);
    // Nested in the decimals panel, so it can only be seen while that panel is shown too; the
    // fixed kind shows the decimals without it.
    m_negativePanel = new QWidget(m_decimalPanel);
    m_negativePanel->setObjectName(QStringLiteral("PanelOtr"));
    auto *neg = new QVBoxLayout(m_negativePanel);
    neg->setContentsMargins(0, 0, 0, 0);
    neg->addWidget(label(m_negativePanel, "LabelOtr", QStringLiteral("Отрицательные числа:")));
    m_plain = label(m_negativePanel, "Lp", QStringLiteral(" - 12345     "));
    m_plain->setToolTip(QStringLiteral("Не выделять"));
    m_red = label(m_negativePanel, "Lot", QStringLiteral(" - 12345     "));
    m_red->setToolTip(QStringLiteral("Выделять красным"));
    for (QLabel *l : {m_plain, m_red}) {
        // A QLabel has no clicked signal, so presses on the two samples are caught in
        // eventFilter().
        l->installEventFilter(this);
        neg->addWidget(l);
    }
    dec->addWidget(m_negativePanel);
    right->addWidget(m_decimalPanel);

    m_datePanel = new QWidget(this);
    m_datePanel->setObjectName(QStringLiteral("PanelD"));
    auto *date = new QVBoxLayout(m_datePanel);
    date->setContentsMargins(0, 0, 0, 0);
    date->addWidget(label(m_datePanel, "LabelD", QStringLiteral("Образец:")));
    ListD = new QListWidget(m_datePanel);
    ListD->setObjectName(QStringLiteral("ListD"));
    ListD->addItems(DateSampleNames());
    date->addWidget(ListD);
    right->addWidget(m_datePanel);
    right->addStretch();

    CheckLocBox = new QCheckBox(QStringLiteral("Защищаемая ячейка"), this);
    CheckLocBox->setObjectName(QStringLiteral("CheckLoc"));
    outer->addWidget(CheckLocBox);

    auto *buttons = new QHBoxLayout;
    auto *apply = button(this, "BApply", QStringLiteral("Применить"), true);
    apply->setDefault(true);
    auto *cancel = button(this, "BCancel", QStringLiteral("Отменить"));
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addSpacing(40);
    buttons->addWidget(cancel);
    buttons->addStretch();
    outer->addLayout(buttons);

    connect(ListBF, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { ListBFClick(ListBF->row(item)); });
    // Covers moves by keyboard and from code, which itemClicked does not report. A click may run
    // showPanels() twice, which does no harm because it sets everything from the kind alone.
    connect(ListBF, &QListWidget::currentRowChanged, this, [this](int row) { showPanels(row); });
    connect(EditZ, &QLineEdit::editingFinished, this, [this] { storeDecimals(); });
    connect(apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Sized for 96 pixels per inch and scaled to the screen's resolution.
    const QSize base(420, 330);
    // At 120 pixels per inch the scale is 1.25, which gives 525 by 412 after truncation.
    const double scale = logicalDpiX() / 96.0;
    resize(int(base.width() * scale), int(base.height() * scale));
}

void TFrmtCellFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TFrmtCellFM::eventFilter(QObject *watched, QEvent *event)
{
    // The press is only observed: it still goes on to the base class and the label.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_plain || watched == m_red))
        SetRedNegatives(watched == m_red);
    return QDialog::eventFilter(watched, event);
}

void TFrmtCellFM::SetRedNegatives(bool red)
{
    m_redNegatives = red;
    m_plain->setStyleSheet(red ? kUnmarkedStyle : kPlainStyle);
    m_red->setStyleSheet(red ? kPlainStyle : kRedStyle);
}

void TFrmtCellFM::FormActivate()
{
    m_decimals = 0;
    SetRedNegatives(false);
    ListBF->setFocus();
    CheckLocBox->setChecked(m_book.Locked());
    const NumberFormatChoice c = RecogniseNumberFormat(CellDialogText);
    m_decimals = c.decimals;
    EditZ->setText(QString::number(c.decimals));
    SetRedNegatives(c.red);
    ListD->setCurrentRow(c.dateSample);
    // Choice() tells "no sample" by an empty selection, so the selection is cleared explicitly
    // when the text matched no date sample.
    if (c.dateSample < 0)
        ListD->clearSelection();
    ListBF->setCurrentRow(c.kind);
    // setCurrentRow() emits currentRowChanged only when the row really changes. Reopening on the
    // same kind would emit nothing, so the panels are refreshed here directly.
    showPanels(c.kind);
}

void TFrmtCellFM::ListBFClick(int kind)
{
    ListBF->setCurrentRow(kind);
    showPanels(kind);
}

void TFrmtCellFM::showPanels(int kind)
{
    // The numeric kind shows decimals and negatives, the fixed kind only the count under another
    // caption, and the date kind only the samples. Other kinds leave just the explanation.
    const bool decimals = kind == FormatNumeric || kind == FormatFixed;
    m_decimalPanel->setVisible(decimals);
    m_negativePanel->setVisible(kind == FormatNumeric);
    m_decimalLabel->setText(kind == FormatFixed ? QStringLiteral("Количество знаков в числе:")
                                                : QStringLiteral("Число десятичных знаков:  "));
    m_datePanel->setVisible(kind == FormatDate);
    m_memo->setPlainText(NumberFormatExplanation(kind));
}

void TFrmtCellFM::storeDecimals()
{
    bool ok = false;
    const int d = EditZ->text().trimmed().toInt(&ok);
    // "3" gives 3, "-2" gives 0, and empty or non-numeric text also gives 0. The edit box itself
    // is not rewritten.
    m_decimals = ok ? std::max(0, d) : 0;
}

NumberFormatChoice TFrmtCellFM::Choice() const
{
    NumberFormatChoice c;
    // currentRow() is -1 when no row is current; that falls back to kind 0.
    c.kind = std::max(0, ListBF->currentRow());
    c.decimals = m_decimals;
    c.red = m_redNegatives;
    c.dateSample = ListD->selectedItems().isEmpty() ? -1 : ListD->currentRow();
    return c;
}

bool TFrmtCellFM::CheckLoc() const { return CheckLocBox->isChecked(); }

void TFrmtCellFM::ApplyClick()
{
    // Must run before Choice(), which takes m_decimals and not the box, so that text whose
    // editingFinished has not fired yet still counts.
    storeDecimals();
    CellDialogText = BuildNumberFormat(Choice());
    accept();
}
