// "Карта учета углубленной диспансеризации": the in-depth dispanserisation
// card (PAT_KARTA_UDD, card type 8) on the frame of TfmDDExam.
#pragma once

#include "dispensary/TfmDDExam.h"

class TfmDD18 : public TfmDDExam
{
    Q_OBJECT
public:
    TfmDD18(TDatamod &dm, DispCardRoutines &routines, QWidget *parent = nullptr);

protected:
    int AgePurpose() const override { return 7; }
    QStringList UnmarkedControls() const override;
    QStringList ZeroOnNewCard() const override;
    void NewCardDates(const QDate &visitDate) override;
    void ReattachDates(int stage) override;
    bool ReattachEmptiesFirstDiagnosis() const override { return true; }
    bool SaveChecks() override;
    int PrintKind() const override;
};
