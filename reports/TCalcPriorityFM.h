// The recalculation-order dialog ("Установка порядка пересчета"): the three
// steps in the order the user moves them to, and "Собрать уровни".
#pragma once

#include <QDialog>

class QCheckBox;
class QListWidget;
class QSpinBox;

class TCalcPriorityFM : public QDialog
{
    Q_OBJECT
public:
    explicit TCalcPriorityFM(QWidget *parent = nullptr);

    // The list in the order of RecalcOrder 1..6.
    void SetOrder(int order);
    int Order() const;
    bool CollectLevels() const;
    // Moves the chosen step one place up (-1) or down (+1).
    void MoveCurrent(int delta);

    QListWidget *lbSteps = nullptr;
    QListWidget *lbNumbers = nullptr;
    QSpinBox *udMove = nullptr;
    QCheckBox *SborUr = nullptr;
};
