/*
 * Builds the date pair of a report period and, on request, an ICD range and a doctor row in one
 * two-column grid. The constructor makes the optional parts only when PeriodHeadParts names them;
 * the pointers of the others stay null. The text getters test those pointers and answer an empty
 * string, so a caller can ask without knowing which parts exist.
 */
#include "platform/ui/kit/PeriodHead.h"

#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace platform::ui::kit {

namespace {
// An empty box gives an invalid QDate, so a caller can tell it by isValid().
QDate dateOf(const DateBox *box)
{
    return box->isNull() ? QDate() : box->date();
}
} // namespace

PeriodHead::PeriodHead(QWidget *parent, const PeriodHeadParts &parts)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PeriodHead"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(label(this, "lbStart", QStringLiteral("Начало периода")), 0, 0);
    grid->addWidget(label(this, "lbFinish", QStringLiteral("Конец периода")), 0, 1);
    Start = dateBox(this, parts.start);
    Finish = dateBox(this, parts.finish);
    grid->addWidget(Start, 1, 0);
    grid->addWidget(Finish, 1, 1);
    // A period needs both ends.
    keepDateSet(Start);
    keepDateSet(Finish);
    // Next free grid row. The dates fill rows 0 and 1; an ICD range takes rows 2 and 3 and so
    // moves the doctor panel from row 2 to row 4.
    int row = 2;

    // One name alone builds no range.
    if (parts.icdFrom && parts.icdTo) {
        grid->addWidget(label(this, "lbMKB", QStringLiteral("МКБ  с")), row, 0);
        grid->addWidget(label(this, "lbMKBTo", QStringLiteral("по")), row, 1);
        IcdFrom = lineEdit(this, parts.icdFrom, 6);
        IcdTo = lineEdit(this, parts.icdTo, 6);
        grid->addWidget(IcdFrom, row + 1, 0);
        grid->addWidget(IcdTo, row + 1, 1);
        IcdFromField = new IcdField(IcdFrom, nullptr, parts.icdMasked);
        IcdToField = new IcdField(IcdTo, nullptr, parts.icdMasked);
        row += 2;
    }

    if (parts.doctorCode) {
        DoctorPanel = new QFrame(this);
        if (parts.doctorPanel)
            DoctorPanel->setObjectName(QString::fromLatin1(parts.doctorPanel));
        DoctorRow = new QHBoxLayout(DoctorPanel);
        DoctorRow->setContentsMargins(0, 0, 0, 0);
        DoctorCaption = label(DoctorPanel, parts.doctorCaptionName, parts.doctorCaption);
        DoctorCode = lineEdit(DoctorPanel, parts.doctorCode);
        DoctorRow->addWidget(DoctorCaption);
        // The spare width goes to the name label when there is one, otherwise to the code box.
        DoctorRow->addWidget(DoctorCode, parts.doctorName ? 0 : 1);
        if (parts.doctorName) {
            DoctorName = label(DoctorPanel, parts.doctorName);
            DoctorRow->addWidget(DoctorName, 1);
        }
        grid->addWidget(DoctorPanel, row, 0, 1, 2);
    }
}

void PeriodHead::SetPeriod(const QDate &start, const QDate &finish)
{
    Start->setValue(start);
    Finish->setValue(finish);
}

QDate PeriodHead::StartDate() const
{
    return dateOf(Start);
}

QDate PeriodHead::FinishDate() const
{
    return dateOf(Finish);
}

QString PeriodHead::DoctorCodeText() const
{
    return DoctorCode ? DoctorCode->text().trimmed() : QString();
}

QString PeriodHead::IcdFromCode() const
{
    return IcdFrom ? IcdField::StoredCode(IcdFrom->text()) : QString();
}

QString PeriodHead::IcdToCode() const
{
    return IcdTo ? IcdField::StoredCode(IcdTo->text()) : QString();
}

} // namespace platform::ui::kit
