// "Выбор комплекса": scheme steps, patients and a date for entries put into
// a plan by hand. "Выбрать" closes it with OK; the plan window then adds
// the entries (AddEntries).
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QDialog>

class QAction;
class QDateTimeEdit;
class QPushButton;
class QTreeWidget;
namespace platform::ui { class DataGrid; }

class TfrmShemaSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmShemaSelect(QWidget *owner);
    ~TfrmShemaSelect() override;

    platform::db::ClientDataSet cdsShem;
    platform::ui::DataGrid *grdShem = nullptr;
    QDateTimeEdit *dtpStart = nullptr;       // "Дата планируемой прививки"
    QTreeWidget *lvwPat = nullptr;
    QAction *acAddPat = nullptr, *acDelPat = nullptr;
    QPushButton *btnSelect = nullptr;

    // Appends each patient the search returns (duplicates included).
    void AddPatients(const QVector<QPair<int, QString>> &patients);
    void AddPatClick();
    void DelPatClick();
    // The selected steps in the grid's order, with every listed patient;
    // throws on a refused row (those written before it stay).
    void AddEntries(int planId);

    QVector<int> SelectedSteps() const;
    QVector<int> ListedPatients() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateCommands();
};
