// The entry dialog of one analysis, for the analyses list's add and change:
// name, code, output form, laboratory, group and tariff. It writes nothing;
// the list stores what it returns on OK.
#pragma once

#include "platform/ui/kit/Window.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfmInputAn : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmInputAn(QWidget *parent = nullptr);

    // The analysis being changed (its own code passes the duplicate
    // check); 0 when adding.
    int OwnId = 0;

    // Fills the boxes, shows the dialog modally and on OK gives back what
    // was typed. The code and group/laboratory must be whole numbers and
    // the tariff a number: a text that is not throws the conversion error
    // its caller reports.
    bool Execute(const QString &oldName, QString &name, QString &outForm, double &tariff, int &group, int &lab,
                 int &code);

    QLabel *laName = nullptr;
    QLineEdit *edName = nullptr;
    QWidget *pnOldName = nullptr;
    QLabel *laOldName = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edOutForm = nullptr;
    QLineEdit *edLab = nullptr;
    QLabel *laLab = nullptr;
    QLineEdit *edGroup = nullptr;
    QLabel *laGroup = nullptr;
    QLineEdit *edTarif = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;

    void bSaveClick();
    // Leaving the laboratory and group boxes; false when the focus stays.
    bool edLabExit();
    bool edGroupExit();
    void PickLab();
    void PickGroup();

    static inline const QString kCodeUsed = QStringLiteral("Найден анализ с тем же кодом");

private:
    void Load(const QString &oldName, const QString &outForm, double tariff, int group, int lab, int code);
    void UpdateSave();
    void CheckNumbers();
    bool m_checking = false;
};
