/*
 * Lets the user pick a doctor or room from the list of absent subjects and either inserts it as a
 * new element or puts it in place of the current element's subject. The constructor builds the
 * controls and, for a replacement, reads the element. The list itself is opened when the dialog is
 * shown, and that also decides whether OK is available. Pressing OK writes to the database, offers
 * to copy a timetable after an insertion, and closes the dialog with ChosenSubject set. A refusal
 * of the main write is reported and leaves the dialog open.
 */
#include "schedule/TScheduleEditorElementForm.h"

#include "schedule/ScheduleCommands.h"
#include "schedule/ScheduleData.h"
#include "schedule/ScheduleGridPainting.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleEditorForm.h"

#include "core/ApplicationError.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

using platform::db::ClientDataSet;

TScheduleEditorElementForm::TScheduleEditorElementForm(TScheduleEditorForm *editor, const QString &currentCaption,
                                                       int elementId, bool replace)
    : QDialog(editor), ReplaceMode(replace), ElementId(elementId), m_editor(editor), m_currentCaption(currentCaption)
{
    setObjectName(QStringLiteral("ScheduleEditorElementForm"));
    if (replace) {
        try {
            // The row is read before the user chooses anything and goes back to
            // ReplaceElementSubject with the new values, so the write carries the element's state
            // as it was on opening. An insertion has no existing row to read.
            m_read = editor->Data().ReadElement(elementId);
        } catch (const std::exception &e) {
            ShowApplicationError(e);
        }
    }
    setWindowTitle(replace ? QStringLiteral("Замена элемента расписания") : QStringLiteral("Вставка элемента расписания"));

    lbCurrent = new QLabel(currentCaption, this);
    lbCurrent->setObjectName(QStringLiteral("lbCurrent"));
    lbCurrent->setEnabled(replace);   // greyed when inserting
    lbPrompt = new QLabel(replace ? QStringLiteral("Выберите элемент для замены:")
                                  : QStringLiteral("Выберите новый элемент для вставки в расписание:"),
                          this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));

    Absent = new ClientDataSet(this);
    Absent->setObjectName(QStringLiteral("cdsAbsent"));
    DBGrid = new platform::ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Colours a row by SUBJ_KIND: "0" gives the doctor colour, and any other value, an empty one
    // included, gives the room colour. The first column of the weekly grid uses the same rule, so
    // keep the two in step.
    DBGrid->setItemDelegate(new ScheduleGridDelegate(
        DBGrid,
        [](const ClientDataSet &rows, int row) -> std::optional<ScheduleColorKey> {
            return ScheduleRowText(rows, row, QStringLiteral("SUBJ_KIND")) == QLatin1String("0")
                     ? ScheduleColorKey::Doctor
                     : ScheduleColorKey::Room;
        },
        false));
    DBGrid->setDataSet(Absent);
    DBGrid->gridModel()->setColumns({{QStringLiteral("SUBJECT"), QStringLiteral("Врач / Кабинет")}});

    cbInternet = new QCheckBox(QStringLiteral("Отобразить в Интернете"), this);
    cbInternet->setObjectName(QStringLiteral("cbInternet"));
    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbInternet);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbCurrent);
    layout->addWidget(lbPrompt);
    layout->addWidget(DBGrid, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TScheduleEditorElementForm::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowScheduleHelp(objectName()); });
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, btnHelp, &QPushButton::click);
    // The double click goes through btnOK instead of calling okClicked() directly, so it is
    // ignored whenever OK is disabled, for example with an empty list.
    platform::ui::kit::onDoubleClick(DBGrid->viewport(), [this] {
        if (btnOK->isEnabled())
            btnOK->click();
        return true;
    });
    resize(480, 400);
}

void TScheduleEditorElementForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    try {
        m_editor->Data().OpenAbsent(*Absent);
        RestoreGridColumnWidths(DBGrid);
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
    // Worked out after the try block, so a list that could not be opened counts as having no rows:
    // the check box is cleared, OK is disabled, and the dialog can still be cancelled.
    const bool rows = Absent->Active() && !Absent->IsEmpty();
    // The initial flag comes from the editor's current row, for an insertion too: a new element
    // starts with the setting of the one it was opened from.
    cbInternet->setChecked(rows && scheduleText(*m_editor->Week, QStringLiteral("INTERNET")) == QLatin1String("1"));
    btnOK->setEnabled(rows);
}

void TScheduleEditorElementForm::hideEvent(QHideEvent *event)
{
    closeScheduleList(DBGrid, *Absent);
    QDialog::hideEvent(event);
}

void TScheduleEditorElementForm::okClicked()
{
    if (!Absent->Active() || Absent->IsEmpty())
        return;
    // The chosen row's values are taken out once, because the questions, the write, the timetable
    // copy and ChosenSubject must all refer to the same row.
    const int subject = Absent->FieldByName(QStringLiteral("ID_SUBJECT")).Value().toInt();
    const QString kind = scheduleText(*Absent, QStringLiteral("SUBJ_KIND"));
    const QString chosen = scheduleText(*Absent, QStringLiteral("SUBJECT"));
    const QString internet = cbInternet->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    ScheduleData &data = m_editor->Data();
    try {
        if (ReplaceMode) {
            // Answering "no" returns without accept(), so the dialog stays open and another
            // subject can be picked.
            if (!AskConfirmation(QStringLiteral("Вы действительно хотите заменить \"") + m_currentCaption
                                 + QStringLiteral("\"\r\nна \"") + chosen + QStringLiteral("\"?")))
                return;
            data.ReplaceElementSubject(ElementId, subject, kind, internet, m_read);
        } else {
            data.InsertElement(subject, kind, internet);
        }
    } catch (const std::exception &e) {
        ShowApplicationError(e);
        // accept() is not reached, so the caller sees no chosen subject unless a later attempt
        // succeeds.
        return;
    }
    // The new element stands whatever becomes of the copy.
    if (!ReplaceMode && ElementId != 0
        && AskConfirmation(QStringLiteral("Скопировать расписание текущего элемента \"") + m_currentCaption
                           + QStringLiteral("\"\r\nв расписание ") + QStringLiteral("нового элемента \"") + chosen
                           + QStringLiteral("\"?"))) {
        // A failed copy is only reported and control still reaches accept(): the element is
        // already inserted, and keeping the dialog open would invite inserting it again. No id
        // comes back from the insertion here, so the new element is named by subject and kind,
        // while ElementId is the source. An ElementId of 0 means the editor had no current
        // element, so there is nothing to copy.
        try {
            data.CopyElementTimetable(subject, kind, ElementId);
        } catch (const std::exception &e) {
            ShowApplicationError(e);
        }
    }
    // Set only once the main write has succeeded; the editor uses this caption to find the row
    // after reloading.
    ChosenSubject = chosen;
    accept();
}
