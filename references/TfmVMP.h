// "Высокотехнол. медпомощь (ВМП)": the kinds of high-tech care (VMP) over
// the data module's shared FcdsTarifusl, which its opener points at VMP;
// read-only apart from the reload from the fund's VMP.DBF. As the stay
// card's picker, OK leaves the chosen kind the dataset's current row.
#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolBar;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmVMP : public QDialog
{
    Q_OBJECT
public:
    explicit TfmVMP(QWidget *parent = nullptr);
    ~TfmVMP() override;

    platform::db::ClientDataSet *DataSet() const { return m_ds; }

    void ActionListUpdate();
    void acExcelExecute();
    // Enter or a double click in the grid: the result 1.
    void acSelectExecute();
    // Esc: the result 2.
    void reject() override;

    platform::ui::DataGrid *dbgStandart = nullptr;
    QPlainTextEdit *meMetod = nullptr;
    QPlainTextEdit *meMKB = nullptr;
    QPlainTextEdit *meModel = nullptr;
    QLineEdit *edGR = nullptr;
    QProgressBar *PrBar = nullptr;
    QToolBar *tbVMP = nullptr;
    QAction *acExcel = nullptr;
    QAction *acSelect = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    platform::db::ClientDataSet *m_ds = nullptr;
    bool m_activated = false;
};
