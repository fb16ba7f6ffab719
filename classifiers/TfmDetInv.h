// "Ребенок-инвалид": the main impairment (NARUSH) and the leading
// limitation (OGRAN) of the current patient's PATIENT_CONST_PARAMS row,
// which the opener has put into insert or edit state in the data module's
// cdsPatientConstParams. "Сохранить" stores the row, "Закрыть" cancels it;
// the close box leaves it to the opener.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
namespace platform::db { class ClientDataSet; }

class TfmDetInv : public QDialog
{
    Q_OBJECT
public:
    explicit TfmDetInv(QWidget *parent = nullptr);

    QLineEdit *edNarush = nullptr;
    QLabel *laNarush = nullptr;
    QLineEdit *edOgran = nullptr;
    QLabel *laOgran = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;
    // The two lists (F_ID, F_KOD, F_NAME), the dialog's own.
    platform::db::ClientDataSet *cdsNarush = nullptr;
    platform::db::ClientDataSet *cdsOgran = nullptr;

    void FormShow();
    void bSaveClick();
    void bCancelClick();
    void edNarushDblClick();
    void edOgranDblClick();
    bool edNarushExit();
    bool edOgranExit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    platform::db::ClientDataSet *params() const;
    void pick(bool impairment);
    bool check(bool impairment);
    bool m_shown = false;
};

// Opens the patient's PATIENT_CONST_PARAMS row (a new one with IDP and
// today's DATE_INPUT when he has none, else the row in edit) and shows the
// dialog; false when there is no current patient.
bool ShowDisabledChild(QWidget *parent);
