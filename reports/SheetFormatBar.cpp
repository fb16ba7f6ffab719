/*
 * Builds the formatting toolbar and carries changes both ways between its controls and the view's
 * workbook. A click or an entry ends in a call on the workbook, and most then hand the focus back
 * to the sheet; the Sync methods read the active cell and set the controls. Font changes write the
 * whole font at once, put together from the font box, the three style buttons, the last accepted
 * size and the last read colour. So SyncFont has to run after the active cell changes, or the next
 * style click writes stale values.
 */
#include "reports/SheetFormatBar.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/ReportEditing.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <utility>

using platform::sheet::SheetView;
using platform::sheet::Workbook;

namespace reports {

namespace {
// Red goes into the lowest byte and blue into the third: pure red is 0x0000FF and pure blue
// 0xFF0000. colourOf must stay its exact reverse.
quint32 bgrOf(const QColor &c) { return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16); }
QColor colourOf(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
} // namespace

QToolButton *NewToolButton(QWidget *parent, const char *name, const QString &text, const QString &hint,
                           std::function<void()> run)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    // An empty `run` leaves the button unconnected, so the caller can attach its own handler, as
    // the bar's checkable buttons do.
    if (run)
        QObject::connect(b, &QToolButton::clicked, b, [run] { run(); });
    return b;
}

SheetFormatBar::SheetFormatBar(SheetView *view, QWidget *owner, SizeStyle sizeBox)
    : QToolBar(owner), m_view(view), m_sizeKind(sizeBox)
{
    const bool table = sizeBox == SizeStyle::Table;
    // A table bar has no last size until SyncFont or an accepted entry sets one.
    if (table)
        m_previousSize.clear();
    setObjectName(QStringLiteral("FormatBar"));
    const auto tool = [this](const char *name, const QString &text, const QString &hint, std::function<void()> run) {
        QToolButton *b = NewToolButton(this, name, text, hint, std::move(run));
        addWidget(b);
        return b;
    };
    const auto toggle = [&](const char *name, const QString &text, const QString &hint, std::function<void(bool)> run) {
        QToolButton *b = tool(name, text, hint, {});
        b->setCheckable(true);
        // Listens to clicked, not toggled: setChecked from the Sync methods doesn't emit clicked,
        // so showing a format never writes it back to the sheet.
        connect(b, &QToolButton::clicked, this, [run](bool on) { run(on); });
        return b;
    };

    m_fontBox = new QComboBox(this);
    m_fontBox->setObjectName(QStringLiteral("cbFont"));
    m_fontBox->setEditable(true);
    // Keeps typed text from being added to the list of families.
    m_fontBox->setInsertPolicy(QComboBox::NoInsert);
    QStringList families = QFontDatabase::families();
    families.sort();
    m_fontBox->addItems(families);
    addWidget(m_fontBox);
    connect(m_fontBox, &QComboBox::activated, this, [this, table] {
        // The table style takes the size shown in the box, even one not yet confirmed; the plain
        // style takes the last accepted size. 10 steps in when neither reads as a size.
        applyFont(m_fontBox->currentText(),
                  FontSizeOf(table ? m_sizeBox->currentText() : m_previousSize).value_or(10));
    });
    m_sizeBox = new QComboBox(this);
    m_sizeBox->setObjectName(QStringLiteral("cbSize"));
    m_sizeBox->setEditable(true);
    m_sizeBox->setInsertPolicy(QComboBox::NoInsert);
    if (table)
        m_sizeBox->addItems({QStringLiteral(" 8"), QStringLiteral(" 9"), QStringLiteral("10"), QStringLiteral("11"),
                             QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
                             QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("28"),
                             QStringLiteral("36 ")});
    else
        for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36})
            m_sizeBox->addItem(QString::number(size));
    addWidget(m_sizeBox);
    connect(m_sizeBox, &QComboBox::activated, this, [this, table](int index) {
        const QString text = m_sizeBox->itemText(index);
        // The plain style sends a picked size through the same check as a typed one.
        if (!table)
            return FontSizeEntered(text);
        if (const auto size = FontSizeOf(text)) {
            // Kept with its padding, such as " 8", so that the box gets the same text back later.
            m_previousSize = text;
            applyFont(m_fontBox->currentText(), *size);
        }
    });
    connect(m_sizeBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { FontSizeEntered(m_sizeBox->lineEdit()->text()); });
    if (table) {
        auto *escape = new QAction(m_sizeBox->lineEdit());
        escape->setShortcut(QKeySequence(Qt::Key_Escape));
        // Limits Escape to the moments when the size field itself has the focus, leaving the key
        // free elsewhere in the window.
        escape->setShortcutContext(Qt::WidgetShortcut);
        m_sizeBox->lineEdit()->addAction(escape);
        connect(escape, &QAction::triggered, this, [this] { FontSizeEscape(); });
    }
    // Enter on a typed font name uses the last accepted size in both styles, unlike picking from
    // the list.
    connect(m_fontBox->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        applyFont(m_fontBox->currentText(), FontSizeOf(m_previousSize).value_or(10));
    });

    toggle("SBbold", QStringLiteral("Ж"), QStringLiteral("Полужирный"), [this](bool on) { SetBold(on); });
    toggle("SBitalic", QStringLiteral("К"), QStringLiteral("Курсив"), [this](bool on) { SetItalic(on); });
    toggle("SBunder", QStringLiteral("Ч"), QStringLiteral("Подчеркнутый"), [this](bool on) { SetUnderline(on); });
    toggle("SBleft", QStringLiteral("Влево"), QStringLiteral("Выравнивание влево"), [this](bool on) { HorizontalAlign(2, on); });
    toggle("SBcenter", QStringLiteral("По центру"), QStringLiteral("Выравнивание по центру"),
           [this](bool on) { HorizontalAlign(3, on); });
    toggle("SBright", QStringLiteral("Вправо"), QStringLiteral("Выравнивание вправо"),
           [this](bool on) { HorizontalAlign(4, on); });
    // Repeats the border kind used last; the panel opened by the next button is where another is
    // chosen.
    tool("SBborder", QStringLiteral("Границы"), QStringLiteral("Границы"), [this] { BorderKindClick(m_borderKind); });
    tool("SBborderDrop", QStringLiteral("▾"), QStringLiteral("Границы"), [this] {
        if (m_borderPanel->isVisible()) {
            m_borderPanel->hide();
            return;
        }
        QToolButton *drop = button(QStringLiteral("SBborderDrop"));
        // The panel is a child of the owner, not of the bar, so the point below the button is
        // converted to the owner's coordinates. This needs the owner to be an ancestor of the
        // button.
        m_borderPanel->move(drop->mapTo(m_borderPanel->parentWidget(), QPoint(0, drop->height())));
        // Puts the panel above its sibling widgets, which could otherwise cover it.
        m_borderPanel->raise();
        m_borderPanel->show();
    });
    m_borderPanel = new QFrame(owner);
    m_borderPanel->setObjectName(QStringLiteral("BorderPanel"));
    m_borderPanel->setFrameShape(QFrame::Box);
    m_borderPanel->setAutoFillBackground(true);
    auto *grid = new QGridLayout(m_borderPanel);
    grid->setContentsMargins(2, 2, 2, 2);
    for (int k = 0; k < int(std::size(kBorderKinds)); ++k) {
        auto *b = new QToolButton(m_borderPanel);
        b->setObjectName(QString::fromLatin1(kBorderKinds[k].button));
        // Drops the first two characters of the object name to get the caption.
        b->setText(QString::fromLatin1(kBorderKinds[k].button).mid(2));
        connect(b, &QToolButton::clicked, this, [this, k] { BorderKindClick(k); });
        // Four buttons to a row: k = 5 lands in row 1, column 1, both counted from 0.
        grid->addWidget(b, k / 4, k % 4);
    }
    m_borderPanel->adjustSize();
    m_borderPanel->hide();
    tool("SBfill", QStringLiteral("Цвет заливки"), QStringLiteral("Цвет заливки"), [this] {
        QColorDialog dialog(colourOf(m_fillColour), window());
        dialog.setWindowTitle(QStringLiteral("Цвет"));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        // Only an accepted dialog changes the remembered colour; the pattern below is applied
        // after either answer.
        if (dialog.exec() == QDialog::Accepted)
            m_fillColour = bgrOf(dialog.selectedColor());
        // White is written as pattern 0, any other colour as pattern 1 with that colour. Yellow,
        // for example, arrives as 0x00FFFF.
        if (m_fillColour == 0xFFFFFF)
            book().SetPattern(0, 0xFFFFFF, 0xFFFFFF);
        else
            book().SetPattern(1, m_fillColour, 0xFFFFFF);
        m_view->setFocus();
    });
    toggle("SBmerge", QStringLiteral("Объединить"), QStringLiteral("Объединить ячейки"), [this](bool on) {
        book().SetMergeCells(on);
        m_view->setFocus();
    });
    addWidget(new QLabel(QStringLiteral("   Масштаб, %   "), this));
    m_zoom = new QSpinBox(this);
    m_zoom->setObjectName(QStringLiteral("seZoom"));
    // These limits are repeated in ZoomEntered, so change both together.
    m_zoom->setRange(10, 400);
    m_zoom->setValue(100);
    addWidget(m_zoom);
    // Fires on Enter or when the box loses focus, so the sheet isn't rescaled at each digit typed.
    connect(m_zoom, &QSpinBox::editingFinished, this, [this] { ZoomEntered(m_zoom->value()); });
}

// The view must have a workbook whenever a control is used or synced, as the pointer isn't tested.
Workbook &SheetFormatBar::book() const { return *m_view->book(); }

QToolButton *SheetFormatBar::button(const QString &name) const
{
    // Searches the whole window, so buttons outside the bar are found too. The result is null for
    // an unknown name, and the methods here use it untested, so the object names given in the
    // constructor must not change alone.
    return window()->findChild<QToolButton *>(name);
}

void SheetFormatBar::InsertBefore(const QString &buttonName, QWidget *widget)
{
    QToolButton *next = button(buttonName);
    for (QAction *a : actions())
        if (widgetForAction(a) == next) {
            insertWidget(a, widget);
            return;
        }
    // Reached when the named button isn't on this bar; the widget then goes to the end.
    addWidget(widget);
}

void SheetFormatBar::HideBorderPanel() { m_borderPanel->hide(); }

void SheetFormatBar::Sync()
{
    SyncFont();
    SyncScale();
    button(QStringLiteral("SBmerge"))->setChecked(book().MergeCells());
}

void SheetFormatBar::SyncScale()
{
    const QSignalBlocker block(m_zoom);
    // The spin box limits what it shows to 10 to 400; the workbook's own scale isn't changed here.
    m_zoom->setValue(book().ViewScale());
}

void SheetFormatBar::SyncFont()
{
    Workbook &b = book();
    const platform::sheet::FontInfo f = b.Font();
    // No control shows the font colour, so it is remembered here for applyFont to write back
    // unchanged.
    m_fontColour = f.color;
    {
        const QSignalBlocker a(m_fontBox), s(m_sizeBox);
        m_fontBox->setEditText(f.name);
        // The workbook counts twentieths of a point: 210 / 20 = 10.5 is shown as 11, and a later
        // style click then writes 11.
        m_previousSize = QString::number(int(std::lround(f.size20 / 20.0)));
        m_sizeBox->setEditText(m_previousSize);
    }
    button(QStringLiteral("SBbold"))->setChecked(f.bold);
    button(QStringLiteral("SBitalic"))->setChecked(f.italic);
    button(QStringLiteral("SBunder"))->setChecked(f.underline);
    const int h = b.HAlign();
    // With an alignment other than 2, 3 or 4, all three buttons are released.
    button(QStringLiteral("SBleft"))->setChecked(h == 2);
    button(QStringLiteral("SBcenter"))->setChecked(h == 3);
    button(QStringLiteral("SBright"))->setChecked(h == 4);
}

platform::sheet::FontInfo SheetFormatBar::RecordedFont() const
{
    platform::sheet::FontInfo f;
    f.name = m_fontBox->currentText();
    const int points = m_previousSize.trimmed().toInt();
    // Turns points back into twentieths: " 8" gives 160. Text that is no positive whole number
    // counts as 10 points.
    f.size20 = (points > 0 ? points : 10) * 20;
    f.bold = button(QStringLiteral("SBbold"))->isChecked();
    f.italic = button(QStringLiteral("SBitalic"))->isChecked();
    f.underline = button(QStringLiteral("SBunder"))->isChecked();
    f.color = m_fontColour;
    return f;
}

// Writes name, size, styles and colour together, so a click on one style also gives the whole
// selection the bar's font name and size. `points` are whole points, not the twentieths of
// FontInfo.
void SheetFormatBar::applyFont(const QString &name, int points)
{
    book().SetFont(name, points, button(QStringLiteral("SBbold"))->isChecked(),
                   button(QStringLiteral("SBitalic"))->isChecked(), button(QStringLiteral("SBunder"))->isChecked(),
                   false, m_fontColour, false, false);
    m_view->setFocus();
}

void SheetFormatBar::FontSizeEntered(const QString &text)
{
    // An emptied box is no error: the last size returns and the sheet is left alone.
    if (text.trimmed().isEmpty()) {
        m_sizeBox->setEditText(m_previousSize);
        return;
    }
    const auto size = FontSizeOf(text);
    if (!size) {
        platform::ui::error(QStringLiteral("Размер шрифта - число от 5 до 40"));
        m_sizeBox->setEditText(m_previousSize);
        bool number = false;
        text.trimmed().toInt(&number);
        // In the table style "abc" keeps the focus here for another try; "50" is a number out of
        // range and doesn't.
        if (!number && m_sizeKind == SizeStyle::Table)
            m_sizeBox->setFocus();
        return;
    }
    m_previousSize = m_sizeKind == SizeStyle::Table ? text : text.trimmed();
    applyFont(m_fontBox->currentText(), *size);
}

void SheetFormatBar::FontSizeEscape()
{
    m_sizeBox->setEditText(m_previousSize);
    m_view->setFocus();
}

void SheetFormatBar::SetBold(bool on)
{
    // Must come before applyFont, which reads the button. After a click it is already set, but a
    // direct call relies on this line.
    button(QStringLiteral("SBbold"))->setChecked(on);
    applyFont(m_fontBox->currentText(), FontSizeOf(m_previousSize).value_or(10));
}

void SheetFormatBar::SetItalic(bool on)
{
    button(QStringLiteral("SBitalic"))->setChecked(on);
    applyFont(m_fontBox->currentText(), FontSizeOf(m_previousSize).value_or(10));
}

void SheetFormatBar::SetUnderline(bool on)
{
    button(QStringLiteral("SBunder"))->setChecked(on);
    applyFont(m_fontBox->currentText(), FontSizeOf(m_previousSize).value_or(10));
}

void SheetFormatBar::HorizontalAlign(int align, bool press)
{
    Workbook &b = book();
    // The call takes all alignment settings at once, so wrapping and vertical alignment are read
    // and passed back to keep them.
    b.SetAlignment(press ? align : 1, b.WordWrap(), b.VAlign(), 0);
    // The three alignment buttons aren't an exclusive group. Without this refresh, pressing right
    // on a left-aligned cell would leave both pressed.
    if (Resync)
        Resync();
    else
        Sync();
    m_view->setFocus();
}

void SheetFormatBar::BorderKindClick(int kind)
{
    if (kind < 0 || kind >= int(std::size(kBorderKinds)))
        return;
    // Remembered so that the main border button applies this kind again on its next click.
    m_borderKind = kind;
    m_borderPanel->hide();
    button(QStringLiteral("SBborder"))->setText(QString::fromLatin1(kBorderKinds[kind].button).mid(2));
    ApplyBorderKind(book(), kBorderKinds[kind]);
    m_view->setFocus();
}

void SheetFormatBar::ZoomEntered(int percent)
{
    // A call from elsewhere can pass any number: 5 becomes 10 and 1000 becomes 400.
    const int value = std::clamp(percent, 10, 400);
    const QSignalBlocker block(m_zoom);
    m_zoom->setValue(value);
    book().SetViewScale(value);
}

} // namespace reports
