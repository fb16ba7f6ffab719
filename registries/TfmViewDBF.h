// "Просмотр файла DBF": the main window's DBF table in a grid, columns hidden
// (F11) and shown again (F12), a second DBF appended, the last registry
// converted into the fund's XML registry, and two XML registries merged.
// The viewer borrows hdsFull; its caller closes it afterwards.
#pragma once

#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
namespace platform::dbf { class DbfTable; }
namespace platform::ui { class DbfTableModel; }

class TfmViewDBF : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewDBF(platform::dbf::DbfTable &hdsFull, QWidget *parent = nullptr);
    ~TfmViewDBF() override;

    // The file the caller's dialog picked, shown when there is no last registry.
    QString ChosenFile;
    // A caption of the caller's in place of the file's path.
    QString Caption;

    void FormActivate();
    void acHideExecute();
    void acAllExecute();
    void sbAddClick();
    void acXMLExecute();
    void sbClearReeClick();
    void sbOpenRClick();
    void sbOpen2Click();
    void sbExecClick();

    QTableView *Grid1 = nullptr;
    QLabel *Label1 = nullptr;
    QToolButton *sbAllCol = nullptr, *SpeedButton1 = nullptr, *sbAdd = nullptr, *sbXML = nullptr,
                *sbClearRee = nullptr;
    QPushButton *bnClose = nullptr;
    QAction *acHide = nullptr, *acAll = nullptr, *acXML = nullptr;
    QWidget *pnFiles = nullptr;
    QLineEdit *edF1 = nullptr, *edF2 = nullptr;
    QToolButton *sbOpenR = nullptr, *sbOpen2 = nullptr, *sbExec = nullptr;
    platform::ui::DbfTableModel *dsDBF = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pickXml(QLineEdit *field);

    platform::dbf::DbfTable &hdsFull;
    // The file to append (code page 866, deleted records hidden).
    std::unique_ptr<platform::dbf::DbfTable> hdsDop;
    bool m_activated = false;
};

namespace registries {
// The information line of the main window's viewer command for the last
// registry run.
QString ViewerInformation();
// acViewDBFExecute: the last registry, or a DBF the user picks, in the viewer.
bool ViewDbfExecute(QWidget *parent);
// The Ministry's file the catalogue made, under its own caption and with no
// registry figures.
bool ViewMinistryFile(QWidget *parent);
} // namespace registries
