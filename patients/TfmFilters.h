// "Описание фильтров для пациентов": the current user's named conditions
// over the patient list (MYFILTERS through the data module's cdsFilter).
// Ticks and deletions are stored at once, a new or edited filter by
// "Сохранить"; on closing, the ticked conditions joined with " and " become
// PatientFilterText, which the main window applies to its list.
#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
namespace platform::db { class ClientDataSet; }

class TfmFilters : public QDialog
{
    Q_OBJECT
public:
    explicit TfmFilters(QWidget *parent = nullptr);

    QListWidget *clbF = nullptr;     // the filters, ticked while in force
    QListWidget *lbFields = nullptr; // the patient list's fields under their captions
    QListWidget *lbValues = nullptr; // the values the chosen field holds
    QLineEdit *edName = nullptr;     // NAME
    QLineEdit *edText = nullptr;     // TEXT_F
    QLineEdit *edFilter = nullptr;   // the combined condition, read-only
    QAction *acAdd = nullptr;
    QAction *acDel = nullptr;
    QAction *acCopy = nullptr;
    QAction *acSave = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;

    void FormActivate();
    void acAddExecute();
    void acDelExecute();
    void acCopyExecute();
    // False when the row was refused (no name or no condition).
    bool acSaveExecute();
    void bCancelClick();
    void clbFClick(int index);
    void clbFClickCheck(int index, bool ticked);
    void edNameExit();
    void acFiltersUpdate();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    platform::db::ClientDataSet *filters() const;
    bool pendingRow() const;
    int newFilterId();
    QListWidgetItem *addItem(const QString &name, bool ticked);
    void rebuildCombined();
    void showFieldValues();
    void insertIntoCondition(const QString &text);
    bool apply();
    bool m_changed = false;
    bool m_activated = false;
    bool m_filling = false;
    // The list item of the row being inserted, once its name was given.
    QListWidgetItem *m_newItem = nullptr;
};
