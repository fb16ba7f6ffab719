// The full lists: "Полный список застрахованных" (TfmFull, the fund's
// full.dbf) and "Полный список федеральных льготников" (TfmFulldlo,
// full_dlo.dbf). One design: the whole list in a read-only grid, a search by
// name or policy into a found list, and "Регистрация" prefilling the main
// window's new patient; the insured window also registers in bulk (sbKV).
#pragma once

#include "registers/FullListSearch.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>

#include <memory>

class QAction;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolButton;

namespace platform::dbf { class DbfTable; }

namespace registers { class FullListModel; }

class TfmFullList : public platform::ui::kit::Window
{
    Q_OBJECT
    // Before hdsFull, which may refer to it.
    std::unique_ptr<platform::dbf::DbfTable> m_ownTable;

public:
    // `table`: the main window's DBF table the list is read through (not
    // owned); nullptr gives the window one of its own.
    TfmFullList(registers::FullListKind kind, platform::dbf::DbfTable *table, QWidget *parent);
    ~TfmFullList() override;

    const registers::FullListKind Kind;
    // Rows appended by the last search; 0 while the full list is shown.
    int FoundCount = 0;
    // The found persons (closed: empty while the full list is shown).
    QVector<registers::FoundRow> cdsF;
    platform::dbf::DbfTable &hdsFull;

    QLineEdit *edLN = nullptr, *edFN = nullptr, *edMN = nullptr, *edSer = nullptr, *edNum = nullptr;
    QAction *acFind = nullptr, *acFullList = nullptr, *acRegInPatients = nullptr;
    QPushButton *btFind = nullptr, *btFullList = nullptr, *btRegInPatients = nullptr;
    QToolButton *sbKV = nullptr;
    QProgressBar *pbKV = nullptr;
    QTableView *dbgFullDB = nullptr;

    // Opens the list afresh (done once when the window is first shown).
    void FormActivate();
    // The actions' enabling.
    void actFullDBUpdate();
    void acFindExecute();
    void acFullListExecute();
    void acRegInPatientsExecute();
    void sbKVClick();

    // What the grid shows: the number of rows, and a cell's text.
    int GridRowCount() const;
    QString GridText(int row, const QString &field) const;
    // Whether the grid draws the row highlighted (a CODOUT that is not blank).
    bool GridRowHighlighted(int row) const;

protected:
    // The list's file (folder and name), or empty after saying it is missing.
    virtual QString ListFile() = 0;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void buildWindow();
    void nameBoxes();
    registers::FullListQuery query() const;
    const registers::FoundRow *currentFound() const;

    registers::FullListModel *m_model = nullptr;
    bool m_activated = false;
};

class TfmFull : public TfmFullList
{
    Q_OBJECT
public:
    explicit TfmFull(platform::dbf::DbfTable *table = nullptr, QWidget *parent = nullptr);

protected:
    QString ListFile() override;
};

class TfmFulldlo : public TfmFullList
{
    Q_OBJECT
public:
    TfmFulldlo(const QString &path, platform::dbf::DbfTable *table = nullptr, QWidget *parent = nullptr);

protected:
    QString ListFile() override;

private:
    QString m_path;
};

// "Полный файл ТФОМС": finds full.dbf, says so when it is missing, else
// shows TfmFull modally.
void ShowFullList(QWidget *parent);
// The federal privileged list over `path`, shown modally.
void ShowFederalPrivilegedList(QWidget *parent, const QString &path);
