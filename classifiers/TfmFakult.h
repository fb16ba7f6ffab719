// "Факультеты": the faculties of the institutions (FAKULT, read through the
// data module's cdsFak and written by the faculty routines), with the
// faculty card TfmInputFak; a picker for the card's faculty box, filtered
// by the patient's institution.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmInputFak : public QDialog
{
    Q_OBJECT
public:
    explicit TfmInputFak(QWidget *parent = nullptr);

    bool AddMode = true;
    QStringList Codes;  // every faculty's code, in list order
    QStringList Names;  // their names, upper-cased
    int CurrentIndex = -1; // the changed faculty's place in Codes; -1 new

    QLabel *laName = nullptr;
    QLineEdit *edName = nullptr;
    QWidget *pnlOld = nullptr;
    QLabel *laOldName = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edDist = nullptr;
    QLineEdit *edVuz = nullptr;
    QLabel *laVuzName = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;

    // The card: `oldName` empty for a new faculty. On OK the code, the
    // institution and district (0 when blank) and the name come back.
    bool Execute(const QString &oldName, QString &code, int &institution, int &district, QString &newName);

    void UpdateSave();
    bool edVuzExit();
    void bSaveClick();

private:
    void textChanged();
    QString m_openName;
    QString m_openCode;
    QString m_openVuz;
    bool m_distEdited = false;
    bool m_filling = false;
};

class TfmFakult : public QDialog
{
    Q_OBJECT
public:
    explicit TfmFakult(QWidget *parent = nullptr);
    ~TfmFakult() override;

    // The institution code whose faculties show; empty for all.
    QString VuzFilter;
    bool OpenedFromMenu = true;

    platform::ui::DataGrid *dbgFak = nullptr;
    QLabel *StatusBar1 = nullptr; // the current faculty's institution
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acFilter = nullptr;      // "Фильтр по региону": by an institution
    QAction *acFilterOnOff = nullptr; // the filter switch
    QAction *acFind = nullptr;
    QAction *acImport = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExit = nullptr;

    platform::db::ClientDataSet *faculties() const;
    void PrepareGrid();
    void FormActivate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acFilterExecute();
    void acFilterOnOffExecute(bool on);
    void acFindExecute();
    void acImportExecute();
    void acSelectExecute();
    void ShowInstitution();
    void UpdateActions();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void hookScroll(bool on);
    void setFilter(int institution);
    // The card over the list: all codes and names, the current row's place.
    bool card(bool add, int id, QString &code, QString &name, int &institution, int &district);
    bool m_activated = false;
    bool m_importing = false;
    QString m_searchText;
    std::function<void(platform::db::ClientDataSet &)> m_oldScroll;
};

// The faculty link of the card: editMode 1 browses, 0 picks; true on OK as
// a picker (cdsFak on the chosen row).
bool ShowFaculties(QWidget *parent, int editMode, const QString &vuzCode);
