// "Схема прививок": the complexes and their steps in order. A step is added
// or edited on the step panel (its values bound into the statement), moved
// up or down, deleted through the steps' view; the step's intervals,
// transitions and the complex's preparations and stop diagnoses have their
// dialogs; the menu "Справочники" opens the immunisation books.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QColor>
#include <QVariantMap>
#include "platform/ui/kit/Window.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class NumberBox;
class ImageColumn;
namespace platform::ui { class DataGrid; }

class TfrmShem : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    enum class PanelMode { Add, Edit };

    explicit TfrmShem(QWidget *owner = nullptr);
    ~TfrmShem() override;

    platform::db::ClientDataSet cdsComplex;   // "Комплексы"
    platform::db::ClientDataSet cdsSteps;     // IMUN_SHEM_ITEMS of the complex
    platform::db::ClientDataSet cdsTargets;   // the other complexes' steps
    platform::ui::DataGrid *grdComplex = nullptr;
    platform::ui::DataGrid *grdSteps = nullptr;
    ImageColumn *MarkColumn = nullptr;
    QLabel *lblComplex = nullptr;
    QMenu *mnuBooks = nullptr;                // "Справочники"

    // The step panel.
    QWidget *pnlStep = nullptr;
    QComboBox *cbVid = nullptr;               // "Вид прививки"
    NumberBox *edMinAge = nullptr;
    NumberBox *edMaxAge = nullptr;
    QCheckBox *chPlan = nullptr;              // hidden, always ticked
    QCheckBox *chEndCmp = nullptr;            // "Переход"
    QComboBox *cbEndTarget = nullptr;
    NumberBox *edEndDays = nullptr;           // "Длительность перехода"
    QCheckBox *chLoop = nullptr;              // "Цикл"
    NumberBox *edLoopLength = nullptr;        // "Период"
    NumberBox *edMaxLoop = nullptr;           // "Ограничение"
    QCheckBox *chRelated = nullptr;           // "Сцепить со следующей"
    QCheckBox *chIsEnd = nullptr;             // "Признак завершения"
    QCheckBox *chDropNil = nullptr;           // "Отбрасывать пустой результат"
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

    QAction *acAdd = nullptr, *acDelete = nullptr, *acEdit = nullptr, *acCrossing = nullptr,
            *acPeriods = nullptr, *acStops = nullptr, *acPreps = nullptr, *acUp = nullptr, *acDown = nullptr;

    PanelMode Mode() const { return m_mode; }
    bool PanelOpen() const;
    // The background of a step's row: (255, 195, 195) for a completion
    // mark, else none (an invalid colour).
    static QColor StepColour(const platform::db::ClientDataSet &steps, int row);

    void AddClick();
    void EditClick();
    void DeleteClick();
    void SaveClick();
    void CancelClick();
    void UpClick();
    void DownClick();
    void CrossingClick();
    void PeriodsClick();
    void StopsClick();
    void PrepsClick();

    void RefreshSteps();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openPanel(PanelMode mode);
    void closePanel();
    void setBrowsing(bool on);
    void endCmpToggled(bool on);
    void openTargets();
    void moveStep(int direction);
    void openBook(int kind);
    QString complexName() const;
    QString kindName() const;
    int currentComplex() const;
    bool hasSteps() const;

    PanelMode m_mode = PanelMode::Add;
    QVariantMap m_stepRead;  // the edited step as the list read it
    QList<QAction *> m_commands;
};

// The editor while it is shown (the transition dialog binds to its steps).
extern TfrmShem *frmShem;
