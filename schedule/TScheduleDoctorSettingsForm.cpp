/*
 * Edits the two reminder choices of the doctor's window: the constructor fills the boxes from the
 * stored settings, and only "ОК" writes them back. The caller gets no values from the dialog and
 * has to read the settings again after it closes.
 */
#include "schedule/TScheduleDoctorSettingsForm.h"

#include "schedule/ScheduleShared.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TScheduleDoctorSettingsForm::TScheduleDoctorSettingsForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ScheduleDoctorSettingsForm"));
    setWindowTitle(QStringLiteral("Установки расписания"));

    auto *group = new QGroupBox(QStringLiteral("При наступлении времени приёма"), this);
    group->setObjectName(QStringLiteral("gbTime"));
    cbMove = new QCheckBox(QStringLiteral("Переместить курсор на пациента"), group);
    cbMove->setObjectName(QStringLiteral("cbMove"));
    cbWarn = new QCheckBox(QStringLiteral("Вывести предупреждение о приёме"), group);
    cbWarn->setObjectName(QStringLiteral("cbWarn"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(cbMove);
    groupLayout->addWidget(cbWarn);

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    const ScheduleDoctorSettings settings = ReadScheduleDoctorSettings();
    cbMove->setChecked(settings.move);
    cbWarn->setChecked(settings.warn);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        // The braces fill the structure by position, move first and warn second. Both are flags,
        // so swapping them would compile and exchange the two choices. Writing comes before
        // accept(), so the new values are stored by the time exec() returns.
        WriteScheduleDoctorSettings({cbMove->isChecked(), cbWarn->isChecked()});
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // F1 is a shortcut of the dialog here, as there is no menu or command to carry it.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { ShowScheduleHelp(objectName()); });
}
