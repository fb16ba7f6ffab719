// "Клинико-статистические группы": the KSG groups over the data module's
// cdsStandart (its opener points qryStandart at KSG), their reload from
// KSG.DBF, the reference viewer on the grouper's other tables and the KSG
// rates window. Groups are not edited by hand.
#pragma once

#include <QDialog>

class QAction;
class QProgressBar;
class QPushButton;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmKSG : public QDialog
{
    Q_OBJECT
public:
    explicit TfmKSG(QWidget *parent = nullptr);
    ~TfmKSG() override;

    platform::db::ClientDataSet *DataSet() const { return m_ds; }
    platform::ui::DataGrid *Grid() const { return grid; }

    // "Импорт из DBF": asks for the file, then LoadFile.
    void acExcelExecute();
    void LoadFile(const QString &path);
    // A viewer button: the reference viewer on `key` without a pick.
    void OpenViewer(const QString &key);
    // "Тариф и коэф": the rates window.
    void sbKsgsprClick();

    QAction *acExcel = nullptr;
    QAction *acExit = nullptr;
    QPushButton *sbKsgspr = nullptr;
    QProgressBar *pbLoad = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reopen();

    platform::db::ClientDataSet *m_ds = nullptr;
    platform::ui::DataGrid *grid = nullptr;
    bool m_activated = false;
};

extern TfmKSG *fmKSG;
