// The name dialog of the reference books: asks for an element's name and,
// where wanted, its code, refusing a code that another element holds.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TChangeParamsFM : public QDialog
{
    Q_OBJECT
public:
    explicit TChangeParamsFM(QWidget *parent = nullptr);

    // The F_KOD of every element as text, in dataset order, and the
    // element's own position in it (-1 when adding).
    QStringList CodesList;
    int OwnIndex = -1;

    // Runs the dialog; true when the user saved. `newName` is the name as
    // typed; with the code shown `code` is the code typed.
    bool Execute(const QString &oldName, QString &newName, bool showCode, int &code);

    // The check "Сохранить" runs before closing (also for tests): true
    // when the dialog may close with OK.
    bool CheckCode();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void edChange();
    void btnSaveClick();
    bool codeValid(int *value = nullptr) const;

    QWidget *pnOldName = nullptr;
    QLabel *lbOldName = nullptr;
    QLabel *lbName = nullptr;
    QLineEdit *edName = nullptr;
    QWidget *pnKod = nullptr;
    QLineEdit *edKod = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    bool m_showCode = false;
};
