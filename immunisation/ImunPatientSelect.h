// "Выбор пациента": the patient search of the manual plan entries. The
// result is the chosen patients as (id, "surname name patronymic (birthday)").
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QDialog>
#include <QPair>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;
class PopulationCodeFields;
namespace platform::ui { class DataGrid; }

class TfrmPatSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPatSelect(QWidget *owner);
    ~TfrmPatSelect() override;

    QLineEdit *txtFam = nullptr, *txtName = nullptr, *txtOtch = nullptr, *txtSubGroup = nullptr;
    PopulationCodeFields *codes = nullptr;
    platform::db::ClientDataSet cdsResult;
    platform::ui::DataGrid *grdResult = nullptr;
    QPushButton *btnFind = nullptr, *btnSelect = nullptr, *btnSelectAll = nullptr;

    QVector<QPair<int, QString>> Result;

    void FindClick();
    void SelectClick();
    void SelectAllClick();

private:
    QPair<int, QString> resultRow(int row) const;
};
