// The speciality card: name, codes, service code, care profile and the
// compulsory-insurance flag of one doctors' speciality.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TInputProfFM : public QDialog
{
    Q_OBJECT
public:
    explicit TInputProfFM(QWidget *parent = nullptr);

    // Upper-cased names of all specialities, and this element's position
    // among them (-1 when adding).
    QStringList NamesList;
    int OwnIndex = -1;

    // True when saved; the outputs then hold the card's values, a blank
    // number given as 0.
    bool Execute(const QString &oldName, QString &name, double &careProfile, bool &paidByFund,
                 QString &serviceCode, int &v021, int &v015, int &code);

    // Checks the fields after a change of `changed` (shows its message at
    // once) and enables Save.
    void Validate(QLineEdit *changed);
    void SaveClick();

    QWidget *pnOldName = nullptr;
    QLabel *lbOldName = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edCode = nullptr;
    QLineEdit *edV015 = nullptr;
    QLineEdit *edV021 = nullptr;
    QLineEdit *edUsl = nullptr;
    QLineEdit *edTarifin = nullptr;
    QCheckBox *cbOms = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;

protected:
};
