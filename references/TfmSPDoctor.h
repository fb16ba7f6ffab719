// "Врачи": the doctors' list with its speciality and department filters,
// the book's editor and the doctor picker. The filters act on the data
// module's cdsDoctor while the list is open.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QVector>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolBar;
namespace platform::db { class ClientDataSet; struct Bookmark; }
namespace platform::ui { class DataGrid; }

class TfmSPDoctor : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSPDoctor(QWidget *parent = nullptr);
    ~TfmSPDoctor() override;

    int EditMode = 0; // 1 the book's editor, 0 a picker
    // The remembered filter codes; empty while their filter is off.
    QString SpecialityCode;
    QString DepartmentCode;

    // The filter text for the two codes (empty ones left out).
    static QString FilterText(const QString &specialityCode, const QString &departmentCode);

    platform::ui::DataGrid *Grid() const { return grDoctors; }
    // The multi-row selection, readable while the list lives: the selected
    // rows' bookmarks of cdsDoctor in the list's order, and whether every
    // row is selected.
    QVector<platform::db::Bookmark> SelectedBookmarks() const;
    bool AllRowsSelected() const;

    // ---- Handlers ----
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSelectExecute();
    void SelectAll();
    void SpecialityFilterClick();
    void DepartmentFilterClick();
    void ApplyFilter();
    void UpdateActions();

    QCheckBox *cbSpeciality = nullptr;
    QCheckBox *cbDepartment = nullptr;
    QPushButton *btSelectAll = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormActivate();
    bool runCard(int editMode);

    platform::db::ClientDataSet *cdsDoctor = nullptr;
    platform::ui::DataGrid *grDoctors = nullptr;
    QToolBar *tbDoctors = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExit = nullptr;
    QAction *sepSelect = nullptr;
    bool m_activated = false;
};

class Registry;
// links::DoctorsMultiPicker: the list kept by its caller as a picker of
// several doctors.
void RegisterDoctorsMultiPicker(Registry &registry);
