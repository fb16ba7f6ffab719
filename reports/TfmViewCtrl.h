// The control-kinds window of the Ministry file (form fmViewCtrl, "Список
// видов контроля файла МЗ РФ"): the kinds of CONTROL.DBF (the data module's
// taCtrl) in a TMyDBGrid, the object and the year; "Выполнить контроль"
// checks the keys against MEDCTAT.DBF (the catalogue's hdsDBFm), runs the
// Ministry's control program and offers its findings in the protocol window.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
class TDatamod;
class TMyDBGrid;
namespace platform::dbf { class DbfTable; }
namespace platform::ui { class DbfTableModel; }

class TfmViewCtrl : public QDialog
{
    Q_OBJECT
public:
    // taCtrl open; `medstat` is opened here when the file is there.
    TfmViewCtrl(TDatamod &datamod, platform::dbf::DbfTable &medstat, QWidget *parent = nullptr);

    TMyDBGrid *DBG = nullptr;
    QLineEdit *EditOb = nullptr;       // "Объект:"
    QLineEdit *EditGod = nullptr;      // "Год:"
    QPushButton *bnCtrl = nullptr;     // "Выполнить контроль"
    QPushButton *bnCancel = nullptr;   // "Отмена"
    QToolButton *SpeedButton1 = nullptr;  // "Просмотр сообщений об ошибках"

    void bnCtrlClick();
    // The findings of ERR0.TXT in the protocol window.
    void SpeedButton1Click();
    void bnCancelClick();

private:
    void FormCreate();

    TDatamod &m_dm;
    platform::dbf::DbfTable &m_medstat;
    platform::ui::DbfTableModel *m_model = nullptr;
    QString m_home;
};
