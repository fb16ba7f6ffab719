/*
 * Edits two numbers of the loop settings, kept through ScheduleData, and the default slot
 * interval, kept by ReadScheduleInterval and WriteScheduleInterval. The constructor reads both
 * sources into the fields and keeps the settings as read in m_read. okClicked parses and limits
 * the numbers, saves them together with m_read, offers to fill added weeks, and writes the
 * interval last.
 */
#include "schedule/TScheduleEditorSettingsForm.h"

#include "schedule/ScheduleData.h"
#include "schedule/ScheduleShared.h"

#include "platform/db/Errors.h"

#include <QFormLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Quotes the text as typed, spaces included, although the parsing trims it.
void notAnInteger(const QString &text)
{
    ShowErrorMessage(QLatin1Char('"') + text + QStringLiteral("\" не является целым числом!"));
}

} // namespace

TScheduleEditorSettingsForm::TScheduleEditorSettingsForm(QWidget *owner, ScheduleData &data)
    : QDialog(owner), m_data(data)
{
    setObjectName(QStringLiteral("ScheduleEditorSettingsForm"));
    setWindowTitle(QStringLiteral("Установки редактора"));

    const ScheduleLoopSettings loop = data.ReadLoopSettings();
    m_read = loop;
    HospitalCode = loop.hospitalCode;
    OldLoop = loop.loop;
    // A null acc2 counts as one week.
    BookingWeeks = loop.acc2.isNull() ? 1 : loop.acc2.toInt();

    edLoop = new QLineEdit(QString::number(OldLoop), this);
    edLoop->setObjectName(QStringLiteral("edLoop"));
    edWeeks = new QLineEdit(QString::number(BookingWeeks), this);
    edWeeks->setObjectName(QStringLiteral("edWeeks"));
    dtpInterval = new QTimeEdit(this);
    dtpInterval->setObjectName(QStringLiteral("dtpInterval"));
    dtpInterval->setDisplayFormat(QStringLiteral("HH:mm"));
    // Keeps a zero interval from being chosen; the period dialog also refuses to split by less
    // than a minute.
    dtpInterval->setMinimumTime(QTime(0, 1));
    dtpInterval->setTime(ReadScheduleInterval());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Цикл (недель в расписании):"), edLoop);
    form->addRow(QStringLiteral("Недель, доступных для записи"), edWeeks);
    form->addRow(QStringLiteral("Интервал по-умолчанию:"), dtpInterval);

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TScheduleEditorSettingsForm::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowScheduleHelp(objectName()); });
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, btnHelp, &QPushButton::click);
}

void TScheduleEditorSettingsForm::okClicked()
{
    bool ok = false;
    // Conversion fails on empty text, on anything but a whole number and on a value too large for
    // int; ok tells this apart from an entered 0.
    const int loop = edLoop->text().trimmed().toInt(&ok);
    if (!ok) {
        notAnInteger(edLoop->text());
        edLoop->setFocus();
        return;
    }
    int weeks = edWeeks->text().trimmed().toInt(&ok);
    if (!ok) {
        notAnInteger(edWeeks->text());
        // The loop text has already parsed as a number, so it replaces the bad entry and a second
        // OK can get through.
        edWeeks->setText(edLoop->text());
        edWeeks->setFocus();
        return;
    }
    // Raised to 1 first and capped by the loop second, so the result does not exceed the loop:
    // with a loop of 4, an entry of 0 becomes 1 and 6 becomes 4.
    weeks = std::max(weeks, 1);
    if (weeks > loop)
        weeks = loop;
    try {
        // The new length is saved before Expand runs. Going from 2 to 4 weeks asks the question
        // and calls Expand(2, 4); an equal or shorter loop is only saved. If Expand throws, the
        // save call has already returned.
        m_data.SaveLoopSettings(loop, weeks, m_read);
        if (loop > OldLoop
            && AskConfirmation(QStringLiteral("Заполнить добавленные недели расписанием из предыдущих недель?")))
            m_data.Expand(OldLoop, loop);
    } catch (const platform::db::Error &e) {
        ShowErrorMessage(e.message());
        return;
    }
    // Reached only when the database calls raised no error, so a refused save leaves the stored
    // interval as it was. Seconds are dropped.
    WriteScheduleInterval(QTime(dtpInterval->time().hour(), dtpInterval->time().minute()));
    accept();
}
