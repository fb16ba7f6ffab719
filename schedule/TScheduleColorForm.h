// "Цвет": the palette index of each of the ten painted keys. "Сброс" makes
// the running program paint with the defaults at once, without writing the
// file; "ОК" stores the boxes and writes all 14 keys; "Отмена" stores nothing.
#pragma once

#include "schedule/ScheduleColors.h"

#include <QDialog>

#include <array>

class QComboBox;
class QPushButton;

class TScheduleColorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TScheduleColorForm(QWidget *owner = nullptr);

    // The ten boxes in the order of ScheduleColorKey (Doctor … Cpecialz).
    static constexpr int kBoxes = 10;
    std::array<QComboBox *, kBoxes> Boxes{};
    QPushButton *btnReset = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QComboBox *Box(ScheduleColorKey key) const { return Boxes[std::size_t(key)]; }

private:
    void showIndexes();
    void changed();
    void reset();
    void ok();
};
