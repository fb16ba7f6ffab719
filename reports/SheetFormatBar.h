// The format toolbar of a spreadsheet window over its SheetView: font name
// and size, "Ж", "К", "Ч", the alignment buttons, the border button with its
// panel of eight border kinds, the fill colour, "Объединить ячейки" and the
// scale "   Масштаб, %   " (10 to 400). It acts on the selection and shows
// the active cell's format after Sync(). The buttons carry the report-table
// window's names (SBbold, SBleft, SBborder, SBmerge, seZoom ...).
#pragma once

#include <QToolBar>

#include <functional>

class QComboBox;
class QFrame;
class QSpinBox;
class QToolButton;

namespace platform::sheet { class SheetView; class Workbook; struct FontInfo; }

namespace reports {

// A tool button with its name, text and hint that runs `run` when clicked.
QToolButton *NewToolButton(QWidget *parent, const char *name, const QString &text, const QString &hint,
                           std::function<void()> run);

class SheetFormatBar : public QToolBar
{
    Q_OBJECT
public:
    // How the size box behaves. Table: the sizes listed as " 8" ... "36 ",
    // the size kept as typed, Escape restores the last size, a typed
    // non-number keeps the focus in the box, and picking a font applies the
    // size the box shows.
    enum class SizeStyle { Plain, Table };
    SheetFormatBar(platform::sheet::SheetView *view, QWidget *owner, SizeStyle sizeBox = SizeStyle::Plain);

    // The active cell's font, styles, alignment, merge and the scale shown.
    void Sync();
    // Only the font, styles and alignment buttons.
    void SyncFont();
    // Only the scale.
    void SyncScale();
    // What an alignment button refreshes afterwards; Sync() when unset.
    std::function<void()> Resync;
    void HideBorderPanel();
    // A size typed into the size box: 5 to 40, else "Размер шрифта - число от 5 до 40".
    void FontSizeEntered(const QString &text);
    // Escape in the size box: the last size back, the focus to the sheet.
    void FontSizeEscape();
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    // 2 left, 3 centre, 4 right; releasing the pressed button goes back to general.
    void HorizontalAlign(int align, bool press);
    void BorderKindClick(int kind);
    void ZoomEntered(int percent);
    QToolButton *button(const QString &name) const;
    // `widget` placed on the bar before the named button.
    void InsertBefore(const QString &buttonName, QWidget *widget);
    // The font last recorded for the selection: name, size, styles and colour.
    platform::sheet::FontInfo RecordedFont() const;
    QComboBox *FontBox() const { return m_fontBox; }
    QComboBox *SizeBox() const { return m_sizeBox; }

private:
    platform::sheet::Workbook &book() const;
    void applyFont(const QString &name, int points);

    platform::sheet::SheetView *m_view;
    SizeStyle m_sizeKind;
    QComboBox *m_fontBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QSpinBox *m_zoom = nullptr;
    QFrame *m_borderPanel = nullptr;
    QString m_previousSize = QStringLiteral("10");
    int m_borderKind = 1;
    quint32 m_fillColour = 0xFFFFFF;
    quint32 m_fontColour = 0;
};

} // namespace reports
