// "Найденные пациенты. Enter - выбор": the patients the one-patient search
// found, to choose one (double click or Enter: OK; Esc: Cancel). The caller
// binds the grid to its result list before showing it.
#pragma once

#include "platform/ui/kit/Window.h"

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TFindPatFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TFindPatFM(QWidget *parent = nullptr);

    platform::ui::DataGrid *dbgFindPatients = nullptr;

    // dsFind3: the result list shown, in its current order.
    void SetFound(platform::db::ClientDataSet *found);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
