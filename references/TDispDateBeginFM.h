// The prompt for the date a patient is taken under dispensary observation,
// shown when a diagnosis is saved; the caller reads deDate afterwards (it
// may be empty).
#pragma once

#include "platform/ui/kit/Window.h"

#include <QDialog>

namespace platform::ui { class NullableDateEdit; }
class QPushButton;

class TDispDateBeginFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TDispDateBeginFM(QWidget *parent = nullptr);

    platform::ui::NullableDateEdit *deDate = nullptr;
    QPushButton *btSave = nullptr;

protected:
};
