// "Отделения": the inpatient departments (OTDEL) on cdsOtdel, their load
// from the fund's OTDELS.DBF, and the department picker of hospital stays.
#pragma once

#include "references/TfmDolgBase.h"

class QGroupBox;

class TfmOtdel : public TfmDolgBase
{
    Q_OBJECT
public:
    explicit TfmOtdel(QWidget *parent = nullptr);
    ~TfmOtdel() override;

    int EditMode = 0; // 0 a picker, 1 the book's editor

    QLineEdit *edExtKod = nullptr;
    QLineEdit *edPlBoln = nullptr;
    QLineEdit *edPlBeds = nullptr;
    QLineEdit *edPlBdays = nullptr;
    QLineEdit *edPlPat = nullptr;
    QLineEdit *edSrdlit = nullptr;

protected:
    void LoadFromDbf(const QString &path) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QGroupBox *gbPlan = nullptr;
    bool m_layoutRestored = false;
};
