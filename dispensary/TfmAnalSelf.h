// A patient's results of one analysis: one ANALSELF row at a time in a sheet
// whose rows are the analysis's parameters (name, unit, result, norm), the
// header of the result (date, payment kind, cost, department, ICD code,
// researcher), a new result or today's one saved after its checks, the
// navigation through the results, a bar chart of one parameter over the
// first five results, the fixed analysis (CallerModeCode) and the print
// into the analysis's template. The opener (TfmAnalys::acAnalSelfExecute)
// leaves cdsAPar on the parameters and cdsAself on the patient's results,
// on the last one; while the window exists it is the data module's
// analysis-results link, so that moving through cdsAself shows the row.
#pragma once

#include "core/DatamodWindowLinks.h"

#include "platform/chart/BarChart.h"
#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class SheetView; class Workbook; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmAnalSelf : public platform::ui::kit::Window, public TDatamod::AnalysisResultsLink
{
    Q_OBJECT
public:
    TfmAnalSelf(int analysisCode, QWidget *parent = nullptr);
    ~TfmAnalSelf() override;

    // What the opener does around the window: cdsAPar on the analysis's
    // parameters, cdsAself on the patient's results of it (no scroll handler
    // yet), on the last one; and both closed afterwards.
    static void OpenDataSets(int analysisCode, int idp);
    static void CloseDataSets();

    // The first row of the parameters in the sheet and its columns.
    static constexpr int kFirstRow = 11;
    enum SheetColumn { ColChoices = 17, ColChoice = 18, ColField = 19, ColName = 20, ColUnit = 21, ColResult = 22,
                       ColNorm = 23 };

    platform::sheet::SheetView *Book = nullptr;
    platform::ui::NullableDateEdit *dteDate = nullptr;
    QLineEdit *edMKB = nullptr;
    QLabel *laMKB = nullptr;
    QLineEdit *edCost = nullptr;
    QLineEdit *edPayment = nullptr;
    QLabel *laPayment = nullptr;
    QLineEdit *edDepart = nullptr;
    QLabel *laDepart = nullptr;
    QLineEdit *edSpec = nullptr;
    QLabel *laSpec = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;
    QPushButton *bPrior = nullptr;  // "<<"
    QPushButton *bNext = nullptr;   // ">>"
    QPushButton *bAdd = nullptr;    // "Добавить запись"
    QPushButton *bDelete = nullptr; // "Удалить"
    QPushButton *bPrint = nullptr;  // "Печать анализа"
    QCheckBox *cbChart = nullptr;   // "Диаграмма"
    QCheckBox *cbFix = nullptr;     // "Фиксация анализа"
    QListWidget *lbChoices = nullptr;
    platform::ui::DataGrid *dbgDates = nullptr;
    QWidget *chartView = nullptr;        // holds the chart while it is shown
    platform::chart::BarChart chartData; // the current parameter's bars

    bool HeaderChanged = false;
    bool SheetChanged = false;
    int ParamCount() const { return m_paramCount; }
    platform::sheet::Workbook &book() const;
    platform::db::ClientDataSet *results() const;

    // Set-up, once when the window is first shown.
    void FormShow();
    void ShowResultRecord() override;
    void NewResult();
    // The checks, then the row applied and the window closed; false when a
    // check refused it.
    bool bSaveClick();
    void bCancelClick();
    void bDeleteClick();
    void bPriorClick();
    void bNextClick();
    void SelChange();
    void RebuildChart();
    void cbChartClick();
    void cbFixClick();
    void Print();
    // The value list over the current cell; false when the row has none.
    bool ShowChoices();
    void ChooseValue();
    void UpdateActions();

    // Leaving the header boxes; false when the focus stays.
    bool edPaymentExit();
    bool edDepartExit();
    bool edSpecExit();
    bool edMKBExit();
    void PickPayment();
    void PickDepart();
    void PickSpec();
    void PickMKB();

    // "Иванова М.П." of a doctor's code; empty when not found.
    static QString ResearcherName(const QVariant &code);

protected:
    void Showing() override;
    // Every way out asks about unsaved changes first.
    bool CloseQuery() override;

private:
    void TakePicked(const QString &field, const QString &code, QLabel *label, const QString &name);
    void BuildWindow();
    void PrepareSheet();
    void ShowHeaderNames();
    void WriteValuesToRow();
    bool Adding() const;
    bool Changing() const;
    void StandardMessage(const QString &text);
    void CloseAsked();
    // Shows the chart when ticked and there is something to draw, else hides it.
    void ShowChart();

    int m_code;
    int m_paramCount = 0;
    int m_row = kFirstRow;
    bool m_setUp = false;
    bool m_closing = false;
    bool m_loading = false;
    double m_tariff = 0;
    QString m_outForm;
};
