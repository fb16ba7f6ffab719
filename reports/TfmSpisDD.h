// "Создание списка ДД в формате XML": the list dialog of the dispanserisation
// and dispensary-observation lists. With DialogUseMode 4 (the fill of an
// "SQLM" table) it selects the persons for one insurer and writes them into
// the body of the open table; with 3 (the XML job of the "DBF" button) it
// only collects the file's parameters.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QVariantMap>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDatamod;
namespace platform::sheet { class Workbook; }
namespace platform::ui { class NullableDateEdit; }

class TfmSpisDD : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    TfmSpisDD(TDatamod &datamod, platform::sheet::Workbook &book, QWidget *owner = nullptr);

    QLineEdit *edYear = nullptr;
    QLineEdit *edKvartal = nullptr;
    QLineEdit *edSMO = nullptr;
    QLabel *lbSMO = nullptr;
    QComboBox *cbVid = nullptr;
    QRadioButton *rgShema[4] = {};
    QFrame *pnDN = nullptr;
    QFrame *pn4xml = nullptr;
    QLineEdit *edNfile = nullptr;
    platform::ui::NullableDateEdit *DateSpis = nullptr;
    QPushButton *bOK = nullptr;
    QPushButton *bClear = nullptr;

    // The field checks; false (after the message) when the value is refused.
    bool edYearExit();
    bool DateSpisExit();
    bool edKvartalExit();
    bool edSMOExit();
    void edSMOPick();
    void bOKClick();

    // The statement of the list and its bound values (mode 4).
    QString ListStatement(QVariantMap *params) const;
    int Scheme() const;
    // A telephone as the list keeps it: no "-", blanks, ",", ";" or brackets,
    // at most 11 characters (12 after a "+").
    static QString ListTelephone(QString text);

private:
    void fill();

    TDatamod &m_dm;
    platform::sheet::Workbook &m_book;
};
