// "Выбор планового периода": the period of a new plan. "Выбрать" keeps the
// dates and closes with OK; any other close cancels.
#pragma once

#include <QDialog>

class QPushButton;
namespace platform::ui { class NullableDateEdit; }

class TfrmCreatPlan : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCreatPlan(QWidget *owner);

    platform::ui::NullableDateEdit *dtStart = nullptr, *dtEnd = nullptr;
    QPushButton *btnSelect = nullptr;

    void accept() override;
};
