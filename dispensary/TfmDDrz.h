// "Диспансеризация репродуктивного здоровья": the reproductive-health card
// (PAT_KARTA_DRZ, card type 9) on the frame of TfmDDExam, its women's or
// men's examinations chosen by the patient's sex.
#pragma once

#include "dispensary/TfmDDExam.h"

class TfmDDrz : public TfmDDExam
{
    Q_OBJECT
public:
    TfmDDrz(TDatamod &dm, DispCardRoutines &routines, QWidget *parent = nullptr);

protected:
    int AgePurpose() const override { return 171; }
    QStringList UnmarkedControls() const override;
    QStringList ZeroOnNewCard() const override;
    void NewCardDates(const QDate &visitDate) override;
    void ReattachDates(int stage) override;
    bool ReattachEmptiesFirstDiagnosis() const override { return true; }
    bool SaveChecks() override;
    void Activating() override;
    int PrintKind() const override;

private:
    // The closing doctor date: the gynaecologist's, the urologist's for a man.
    QString ClosingDate() const;
};
