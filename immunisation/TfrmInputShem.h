// "Редактор шаблонов": a user's input templates and their lines, each line
// the values of one vaccination that the card adds from its template panel.
// The editor holds a transaction from its opening to its close, renewed at
// every confirm; closing undoes what was not confirmed.
#pragma once

#include "immunisation/ImunSystem.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class ImageColumn;
class NumberBox;
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfrmInputShem : public QDialog
{
    Q_OBJECT
public:
    TfrmInputShem(QWidget *owner, int userKey);
    ~TfrmInputShem() override;
    static TfrmInputShem *CreateEditor(QWidget *owner, int userKey);

    platform::db::ClientDataSet cdsTemplates, cdsLines, cdsUnits, cdsComplexes, cdsKinds, cdsPreps;
    platform::ui::DataGrid *grdTemplates = nullptr;   // "Список схем"
    platform::ui::DataGrid *grdLines = nullptr;       // "Состав схемы"
    ImageColumn *UseColumn = nullptr;                 // "*"
    // "Значения" of the current line.
    QComboBox *cbComplex = nullptr, *cbKind = nullptr, *cbPrep = nullptr, *cbUnit = nullptr;
    platform::ui::NullableDateEdit *deDate = nullptr;
    NumberBox *edDose = nullptr;
    QLineEdit *edSeria = nullptr;
    QPushButton *btnFill = nullptr;                   // "..."
    QAction *acAdd = nullptr, *acDelete = nullptr, *acConfirm = nullptr, *acClose = nullptr;

    platform::ui::DataGrid *FocusedGrid() const { return m_focused; }
    void SetFocusedGrid(platform::ui::DataGrid *grid) { m_focused = grid; }

    void AddClick();
    void DeleteClick();
    void ConfirmClick();
    void CloseClick();
    void FillClick();
    void reject() override { CloseClick(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openLines();
    void showLine();
    void complexChosen(bool fromUser);
    void setLineValue(const char *field, const QVariant &value);
    void reopenAll();

    int m_user;
    std::unique_ptr<HeldTransaction> m_transaction;
    platform::ui::DataGrid *m_focused = nullptr;
    bool m_showing = false;
    QStringList m_refusals;
};
