// The head of the report windows that ask for a period: the date pair
// ("Начало периода", "Конец периода"; a date once set stays set), and where the window asks for them
// an ICD-10 code range ("МКБ  с" … "по", ICD fields) and a doctor (caption,
// code box, name label in a panel of their own). Every part is named, so
// windows and tests find it by the names they always used.
#pragma once

#include "platform/ui/kit/DateBox.h"

#include <QDate>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace platform::ui::kit {

class IcdField;

struct PeriodHeadParts
{
    const char *start = "DateEhStart";
    const char *finish = "DateEhFinish";
    // The ICD range: both names, or none for no range.
    const char *icdFrom = nullptr;
    const char *icdTo = nullptr;
    // The ICD boxes keep the window's own shaping instead of the mask.
    bool icdMasked = true;
    // The doctor: a code box name, or none for no doctor.
    const char *doctorCode = nullptr;
    const char *doctorPanel = "pnDoctor";
    const char *doctorCaptionName = "lbDoctors";
    QString doctorCaption = QStringLiteral("Врач");
    // The doctor's name label; none: no label.
    const char *doctorName = nullptr;
};

class PeriodHead : public QWidget
{
public:
    explicit PeriodHead(QWidget *parent, const PeriodHeadParts &parts = {});

    DateBox *Start = nullptr;
    DateBox *Finish = nullptr;
    QLineEdit *IcdFrom = nullptr;
    QLineEdit *IcdTo = nullptr;
    IcdField *IcdFromField = nullptr;
    IcdField *IcdToField = nullptr;
    QFrame *DoctorPanel = nullptr;
    QHBoxLayout *DoctorRow = nullptr; // for the window's own buttons
    QLabel *DoctorCaption = nullptr;
    QLineEdit *DoctorCode = nullptr;
    QLabel *DoctorName = nullptr;

    void SetPeriod(const QDate &start, const QDate &finish);
    // The dates; invalid while a box is empty (only before a date is set:
    // a date once set is put back when the box is emptied).
    QDate StartDate() const;
    QDate FinishDate() const;
    // The codes as stored: trimmed, an ICD code without a bare point.
    QString DoctorCodeText() const;
    QString IcdFromCode() const;
    QString IcdToCode() const;
};

} // namespace platform::ui::kit
