// "Распределение домов по участкам": the odd and even house lists side by
// side, each with its toolbar, its grid of houses (unsaved rows in bold
// fuchsia), its panel for one house and its panel for the district of
// several houses; under them the save "Сохранить в БД" with its progress.
#pragma once

#include "houses/HouseLists.h"
#include "platform/ui/data/GridPrinter.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolBar;
class QWidget;
class TDatamod;
namespace platform::ui { class DataGrid; }

class THousesOnDistrictsFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit THousesOnDistrictsFM(TDatamod &dm, QWidget *owner = nullptr);
    ~THousesOnDistrictsFM() override;

    houses::HouseLists &Lists() { return *m_lists; }

    bool JobRunning = false;
    houses::HouseEditMode HouseEditMode = houses::HouseEditMode::Add;
    bool SaveOnActivate = false;

    // One list's controls; odd on the left, even on the right.
    struct Side {
        bool odd = true;
        QLabel *header = nullptr;
        QToolBar *toolbar = nullptr;
        QAction *acAdd = nullptr, *acChange = nullptr, *acDelete = nullptr, *acPrint = nullptr, *acClose = nullptr;
        platform::ui::DataGrid *grid = nullptr;
        QWidget *pnlSeveral = nullptr;  // pnlForOddHouses / pnlForEvenHouses
        QLineEdit *edSeveralDistrict = nullptr;
        QPushButton *btnSeveralSave = nullptr, *btnSeveralClose = nullptr;
        QWidget *pnlDeal = nullptr;     // pnlDealOdd / pnlDealEven
        QLineEdit *edStreet = nullptr, *edHouse = nullptr, *edBuilding = nullptr, *edDistrict = nullptr;
        QPushButton *btnDealSave = nullptr, *btnDealClose = nullptr;
        QStringList sortFields;         // the grid's sort markers, in order
        QVector<bool> sortDescending;
    };
    Side &OddSide() { return m_odd; }
    Side &EvenSide() { return m_even; }
    Side &SideOf(bool odd) { return odd ? m_odd : m_even; }

    QProgressBar *prbProgress = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnRefresh = nullptr;

    // What the window does once it shows: binds the lists, applies the sort
    // markers, goes to the first rows and, with SaveOnActivate, saves.
    void Activate();
    // The idle-time update rule of the commands and panels.
    void UpdateActions() override;
    // "Сохранить в БД" and the refresh that follows it.
    void Save();
    void RefreshLists();

    // The toolbar's commands of a side.
    void AddHouse(bool odd);
    void ChangeHouse(bool odd);
    void DeleteHouse(bool odd);
    void PrintList(bool odd);
    // "Запомнить" of a side's panels.
    void SaveOneHouse(bool odd);
    void SaveSeveralHouses(bool odd);
    void CloseDealPanel(bool odd);
    void CloseSeveralPanel(bool odd);

    // The pickers of the code edits (F3, double click).
    void PickDistrict(QLineEdit *edit);
    void PickStreet(QLineEdit *edit);

    // Sorts a side's list by its markers (fields, ascending unless marked).
    void ApplySort(bool odd);
    // The rows selected in a side's grid, as bookmarks of its list.
    QVector<platform::db::Bookmark> SelectedRows(bool odd) const;

    // The list's print and the deleted house's patients: the preview by
    // default; tests print elsewhere.
    std::function<void(platform::ui::GridPrinter &)> PrintPreview;
    std::function<void(QDialog &)> ShowPatients;

protected:
    void Showing() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildSide(Side &side, QWidget *parent);
    void openDealPanel(bool odd, houses::HouseEditMode mode);
    void showError(const QString &sentence, const std::exception &e, const QString &separator = QStringLiteral("\n"));
    void headerClicked(bool odd, int section);
    void afterListChange(bool odd);

    TDatamod &m_dm;
    std::unique_ptr<houses::HouseLists> m_lists;
    Side m_odd, m_even;
    bool m_bound = false;
    bool m_activated = false;
};
