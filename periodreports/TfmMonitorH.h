// "Мониторинг госпитализаций": the report day and the planned month, the
// four buttons of the fund's monitoring files (MonitorFiles), packing or
// copying the file written last, the print of the referrals and the merge
// of two files of one kind. Opened modally from the main window.
#pragma once

#include "periodreports/MonitorFiles.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TfmMonitorH : public QDialog
{
    Q_OBJECT
public:
    explicit TfmMonitorH(QWidget *parent = nullptr);
    ~TfmMonitorH() override;

    // The clock of the report day's preset and of the files.
    void SetClock(std::function<QDateTime()> now);
    periodreports::MonitorFiles &Files() { return *m_files; }

    void FormActivate();
    void bNaprClick();
    void bPlanClick();
    void bMestClick();
    void bHospClick();
    void bnSaveDiskClick();
    void bnPrintClick();
    void sbAddClick();
    void sbExecClick();
    void FormClose();

    QDateEdit *dteDay = nullptr;
    QComboBox *cbMonth = nullptr;
    QPushButton *bNapr = nullptr, *bPlan = nullptr, *bMest = nullptr, *bHosp = nullptr, *bnCancel = nullptr;
    QProgressBar *ProgrBar = nullptr;
    QWidget *pnReady = nullptr;
    QPushButton *bnSaveDisk = nullptr, *bnPrint = nullptr;
    QToolButton *sbAdd = nullptr;
    QWidget *pnFiles = nullptr;
    QLineEdit *edF1 = nullptr, *edF2 = nullptr;
    QToolButton *sbOpenR = nullptr, *sbOpen2 = nullptr, *sbExec = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void build();
    void chooseFile(QLineEdit *box);
    void finished(periodreports::MonitorOutcome outcome);
    void run(const std::function<periodreports::MonitorOutcome()> &write);

    std::unique_ptr<periodreports::MonitorFiles> m_files;
    bool m_running = false;
};
