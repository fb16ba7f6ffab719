// "Настройка периодов": the minimum intervals between a preparation and the
// ones given after it. It holds a transaction on the main connection from its
// opening to confirm ("Подтвердить") or cancel ("Отменить").
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QDialog>

class QAction;
namespace platform::ui { class DataGrid; }

class TfrmPeriodSetting : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPeriodSetting(QWidget *owner = nullptr);
    ~TfrmPeriodSetting() override;

    platform::ui::DataGrid *grdPrep = nullptr;
    platform::ui::DataGrid *grdPeriod = nullptr;
    platform::db::ClientDataSet cdsPrep;
    platform::db::ClientDataSet cdsPeriod;   // over IMUN_PERIOD_PREP
    QAction *acConfirm = nullptr;
    QAction *acCancel = nullptr;
    QAction *acAddPrep = nullptr;            // "Добавить препараты"

    void ConfirmClick();
    void CancelClick();
    void AddPrepClick();

    void reject() override;

private:
    void openPeriods();
    void applyPeriods();
    void endTransaction(bool commit);

    bool m_ownTransaction = false;
};
