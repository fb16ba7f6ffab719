// The page-setup dialog "Параметры страницы" over the print target: the
// report-table window's workbook, or the examination-protocol editor's when
// PrintTarget is "EH". Most controls change the sheet at once; "Отмена"
// undoes only the orientation.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace platform::sheet { class SheetView; }

// The view whose workbook the page setup and the preview act on: the
// report-table window's, or with PrintTarget "EH" the spreadsheet "Book" of
// the protocol editor that opened them (nullptr when its window is gone).
platform::sheet::SheetView *PrintTargetView();
// The window whose "Book" is the target while PrintTarget is "EH" (the
// protocol editor, before it shows either dialog).
void SetProtocolEditorOwner(QWidget *owner);
// Whether that is the report-table window's workbook.
bool PrintTargetIsReportTable();

class TPrintDlgFM : public QDialog
{
    Q_OBJECT
public:
    explicit TPrintDlgFM(QWidget *owner = nullptr);
    ~TPrintDlgFM() override;

    QLineEdit *LMargin, *RMargin, *UMargin, *DMargin, *UHeader, *Dfooter;
    QLineEdit *UpFooter, *DownFooter;
    QLineEdit *SpinEdit1;
    QRadioButton *VPage, *HPage;
    QCheckBox *BWPrint, *HCenter, *VCenter, *ViewNet, *ViewUpBorder, *ViewLeftBorder, *ChangeAll;

    // Fills the controls from the target's current sheet and applies them.
    void FormShow();
    // The fields written into the sheet(s); false after a conversion error.
    bool ApplyFields();
    // One arrow of a margin field: 0.05 more, or less while at least 0.05.
    bool MarginArrow(QLineEdit *field, bool up);
    // Leaving the scale field or Enter: clamped to 10..400 and set.
    void ScaleEntered();
    // Page Up / Page Down in the scale field.
    void ScaleKey(int key);
    // The immediate controls (a mouse release on them).
    void OrientationClick(bool landscape);
    void OptionClick(QCheckBox *box);
    // Appends a header code to the focused header or footer field.
    void InsertCode(const QString &code);
    void OkClick();
    void CancelClick();
    // "Печать..." and "Свойства...".
    void PrintClick();
    void PropertiesClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    bool m_openedLandscape = false;
    bool m_chosenLandscape = false;
    void readOrientation();
};

extern TPrintDlgFM *PrintDlgFM;
