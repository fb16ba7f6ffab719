// The format toolbar of a spreadsheet window over its SheetView: font name
// and size, "Ж", "К", "Ч", the alignment buttons, the border button with its
// panel of eight border kinds, the fill colour, "Объединить ячейки" and the
// scale "   Масштаб, %   " (10 to 400). It acts on the selection and shows
// the active cell's format after Sync(). The buttons carry the report-table
// window's names (SBbold, SBleft, SBborder, SBmerge, seZoom ...).
#pragma once

#include <QToolBar>

class QComboBox;
class QFrame;
class QSpinBox;
class QToolButton;

namespace platform::sheet { class SheetView; class Workbook; }

namespace reports {

class SheetFormatBar : public QToolBar
{
    Q_OBJECT
public:
    SheetFormatBar(platform::sheet::SheetView *view, QWidget *owner);

    // The active cell's font, styles, alignment, merge and the scale shown.
    void Sync();
    void HideBorderPanel();
    // A size typed into the size box: 5 to 40, else "Размер шрифта - число от 5 до 40".
    void FontSizeEntered(const QString &text);
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    // 2 left, 3 centre, 4 right; releasing the pressed button goes back to general.
    void HorizontalAlign(int align, bool press);
    void BorderKindClick(int kind);
    void ZoomEntered(int percent);
    QToolButton *button(const QString &name) const;
    QComboBox *FontBox() const { return m_fontBox; }
    QComboBox *SizeBox() const { return m_sizeBox; }

private:
    platform::sheet::Workbook &book() const;
    void applyFont(const QString &name, int points);

    platform::sheet::SheetView *m_view;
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
