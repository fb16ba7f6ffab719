// "Поиск в базе данных ТФОМС": the persons the fund's register search
// found (cdsXML, filled by the opener). The chosen person is copied into the
// main window's card, as a new patient or over the current one; storing the
// card is then the main window's, as for any card edit.
#pragma once

#include "platform/ui/kit/Window.h"

class TfmMain;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmFind3char : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmFind3char(TfmMain &main, QWidget *parent = nullptr);
    ~TfmFind3char() override;

    // The answer, one row per person; its field names are compared without
    // regard to case. The opener defines and fills it.
    platform::db::ClientDataSet *cdsXML = nullptr;
    // 1: the chosen person updates the current patient ("Поиск в ТФОМС");
    // 0: he becomes a new patient (the one-patient search).
    int TfomsSearchActive = 0;
    platform::ui::DataGrid *DBGrid1 = nullptr;

    // Binds the grid to cdsXML once the opener has filled it.
    void PrepareGrid();
    // Copies the person of the current row and closes with OK.
    void DBGrid1DblClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CopyPerson();
    TfmMain &m_main;
};
