// "Задание периода для отчета": the period dialog of the fund's files. The
// opener sets ReportKind (12 the attached-population file, 3..8 the
// examination registries), creates the dialog, shows it modally and frees
// it. "Выполнить" checks the period and the insurer, takes the registry
// number from ACC4, names the file and runs the kind's writer; the dialog
// also merges two registry files, packs or copies the last file and prints
// the registry. The run's values are the plain state `Run` (PeriodRun.h).
#pragma once

#include "periodreports/PeriodRun.h"
#include "reports/api/ReportLinks.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class NullableDateEdit; }
namespace platform::ui::kit { class CodedField; }

namespace periodreports {
// "Сохранить на диск" of a fund file's window: the name asked, the file
// saved, how it went shown.
void SaveRegistryFileAsked(QWidget *parent, const QString &folder, const QString &fileName);
} // namespace periodreports

class TfmPeriod : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPeriod(QWidget *parent = nullptr);
    ~TfmPeriod() override;

    // The writer of the examination registries (kinds 3..8), set by the
    // library of their case writers; while none is set those kinds run
    // nothing (their menu commands stay disabled).
    using ExamWriter = std::function<void(TfmPeriod &)>;
    static void SetExamRegistryWriter(ExamWriter writer);
    static bool HasExamRegistryWriter();

    periodreports::PeriodRunState Run;
    // The open report table that ReportKind 0 fills.
    links::ReportTableContext Table;
    // "SELECT * FROM DISPENSARY WHERE IDP = :P_IDP AND MKB = :P_MKB …" and the
    // case writers' scratch query, made at the first activation.
    platform::db::ClientDataSet *DispensaryLookup = nullptr;
    platform::db::ClientDataSet *sdsWork = nullptr;

    // Handlers.
    void FormActivate();
    void bnExecuteClick();
    void EditSMODblClick();
    bool EditSMOExit();
    void sbAddClick();
    void sbOpenRClick();
    void sbOpen2Click();
    void sbExecClick();
    void bnSaveDiskClick();
    void bnPrintClick();
    void FormClose();

    QLabel *lbMessage = nullptr, *lbStart = nullptr, *lbFinish = nullptr, *lbKodLPU = nullptr, *LSMO = nullptr;
    QDateEdit *DateEhStart = nullptr, *DateEhFinish = nullptr;
    QLineEdit *EditSMO = nullptr;
    QCheckBox *cbInog = nullptr, *cbWeek = nullptr;
    QComboBox *cbVidRee = nullptr;
    QLabel *laSchet = nullptr, *lbSchet = nullptr;
    QLineEdit *edSchet = nullptr;
    platform::ui::NullableDateEdit *dteSchet = nullptr;
    QProgressBar *ProgrBar = nullptr;
    QPushButton *bnExecute = nullptr, *bnCancel = nullptr;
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
    void fillReportTable();
    void chooseMergeFile(QLineEdit *box);
    int kind() const;

    platform::ui::kit::CodedField *m_smo = nullptr;
    bool m_running = false;
};
