// The schedule-element picker of the users' dialog: every element of the
// appointment schedule; a double click or Enter picks the current row.
#pragma once

#include <QDialog>

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmElemRasp : public QDialog
{
    Q_OBJECT
public:
    // Shows `elements`, by default the open dialog's (UserParamsFM->dsSim).
    explicit TfmElemRasp(QWidget *parent = nullptr, platform::db::ClientDataSet *elements = nullptr);

    platform::ui::DataGrid *DBGrid1 = nullptr;

public slots:
    void DBGrid1DblClick();
    // True when the key was taken (Enter).
    bool DBGrid1KeyDown(int key);
};
