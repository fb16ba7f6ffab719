// The patient list, its quick search and filter.
#include "patients/TfmMain.h"

#include "platform/db/dataset/DataSource.h"
#include "core/Registry.h"
#include "dispensary/api/AnalysesLink.h"
#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/VisitRoutines.h"
#include "core/qelCommon.h"
#include "patients/PatientQuickSearch.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

namespace {

// Dead patients in italics; patients the last insured refresh did not find
// (or of another clinic) highlighted.
class PatientGridDelegate : public QStyledItemDelegate
{
public:
    // The date comes through a function and not as a value, so the delegate, made once in
    // BuildList, paints with whatever RefreshListLook last put into m_listLastUpdateDate.
    PatientGridDelegate(std::function<QDate()> lastUpdate, QObject *parent)
        : QStyledItemDelegate(parent), m_lastUpdate(std::move(lastUpdate))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const ClientDataSet *ds = platform::ui::DataSetGridModel::rowDataSet(index);
        if (!ds)
            return;
        // The look is worked out while the row is painted. A change of the date alone repaints
        // nothing, which is why RefreshListLook updates the viewport.
        const PatientRowLook look =
            PatientRowLookAt(*ds, index.row(), IsHospitalWorkplace, CurrentLpuCode, m_lastUpdate());
        if (look.italic)
            option->font.setItalic(true);
        if (look.highlighted) {
            // Text and Highlight share the blue, so such a row has blue letters when unselected,
            // and a blue bar with pale yellow letters when selected.
            option->backgroundBrush = look.background;
            option->palette.setColor(QPalette::Text, Qt::blue);
            option->palette.setColor(QPalette::Highlight, Qt::blue);
            option->palette.setColor(QPalette::HighlightedText, QColor(255, 255, 128));
        }
    }

private:
    std::function<QDate()> m_lastUpdate;
};

// The current patient's marks under the list (suffix "") or on the
// one-patient panel ("One"), hidden until the update routine shows them.
QHBoxLayout *PatientMarks(QWidget *parent, const QString &suffix)
{
    // The labels belong to parent, while the row is returned without one and the caller must put
    // it into a layout. The suffix keeps the names apart within one window: imPatientD stands
    // under the list, imPatientDOne on the one-patient panel.
    auto *row = new QHBoxLayout;
    const auto mark = [&](const QString &name, const QString &text, const QString &hint, const char *colour) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(name + suffix);
        l->setToolTip(hint);
        l->setStyleSheet(QStringLiteral("font-weight: bold; color: ") + QLatin1String(colour));
        l->hide();
        row->addWidget(l);
    };
    mark(QStringLiteral("imPatientIsAG"), QStringLiteral("АГ"), QStringLiteral("В регистре гипертоников"), "red");
    mark(QStringLiteral("imPatientD"), QStringLiteral("D"), QStringLiteral("Диспансерное наблюдение по АГ"), "blue");
    mark(QStringLiteral("imPatientisDead"), QStringLiteral("✝"), QStringLiteral("Пациент умер"), "black");
    row->addStretch(1);
    return row;
}

} // namespace

// Call this after BuildActions and BuildMenus: it connects acFilter, acRefreshPatients, pmFindFam
// and pmFindKod, and an action that does not exist yet is passed over silently, leaving its
// command unconnected. The side panel returned has the list shown and the one-patient panel
// hidden; ShowOnePatientPanel swaps them.
QWidget *TfmMain::BuildList()
{
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("pnlLeft"));
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);

    // The list with its quick search.
    pnlPatients = new QWidget(side);
    pnlPatients->setObjectName(QStringLiteral("pnlPatients"));
    auto *listLayout = new QVBoxLayout(pnlPatients);
    listLayout->setContentsMargins(2, 2, 2, 2);
    auto *searchRow = new QHBoxLayout;
    cbFind = new QComboBox(pnlPatients);
    cbFind->setObjectName(QStringLiteral("cbFind"));
    // The order of the items is a rule: the chosen index is stored as the search kind and compared
    // with PatientSearchKind, so items and enum values must keep the same order.
    cbFind->addItems({QStringLiteral("Поиск по ФАМИЛИИ"), QStringLiteral("Поиск по КОДУ")});
    edFindText = new QLineEdit(pnlPatients);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    // The search kind lives in this property and QuickSearchKind reads it from here, so code that
    // moves the combo box has to set both.
    edFindText->setProperty("Tag", 0);
    searchRow->addWidget(cbFind);
    searchRow->addWidget(edFindText, 1);
    listLayout->addLayout(searchRow);
    dbgPatients = new platform::ui::DataGrid(pnlPatients);
    dbgPatients->setObjectName(QStringLiteral("dbgPatients"));
    dbgPatients->horizontalHeader()->setSectionsClickable(false); // the list keeps its name order
    dbgPatients->setItemDelegate(new PatientGridDelegate([this] { return m_listLastUpdateDate; }, dbgPatients));
    listLayout->addWidget(dbgPatients, 1);
    prbForUpdate = new QProgressBar(pnlPatients);
    prbForUpdate->setObjectName(QStringLiteral("prbForUpdate"));
    // The hidden flag of this bar doubles as state: BulkUpdateRunning reports an update while the
    // bar is not hidden, so it must start out hidden.
    prbForUpdate->hide();
    listLayout->addWidget(prbForUpdate);
    listLayout->addLayout(PatientMarks(pnlPatients, QString()));
    sideLayout->addWidget(pnlPatients, 1);

    // The one-patient panel; its search is a command of its own.
    pnlOnePatient = BuildOnePatientPanel(side);
    // The cast relies on BuildOnePatientPanel giving its panel a QVBoxLayout with at least one
    // item. Both insertions go before the last item: with 5 items the marks take index 4, the
    // count becomes 6, and the attachment line takes index 5, just above the old last item.
    auto *oneLayout = static_cast<QVBoxLayout *>(pnlOnePatient->layout());
    oneLayout->insertLayout(oneLayout->count() - 1, PatientMarks(pnlOnePatient, QStringLiteral("One")));
    auto *attachment = new QLabel(pnlOnePatient);
    attachment->setObjectName(QStringLiteral("pnlPatInfo"));
    attachment->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    oneLayout->insertWidget(oneLayout->count() - 1, attachment);
    pnlOnePatient->hide();
    sideLayout->addWidget(pnlOnePatient, 1);

    // The signal fires on a user's choice but not on setCurrentIndex, so SetQuickSearchKind can
    // move the combo box without calling cbFindChange again.
    connect(cbFind, &QComboBox::activated, this, &TfmMain::cbFindChange);
    connect(edFindText, &QLineEdit::textChanged, this, &TfmMain::edFindTextChange);
    kit::onFocusIn(edFindText, [] { SwitchKeyboardLayout(419); });
    for (const int key : {Qt::Key_F9, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // The key's modifiers are the application's while it is delivered.
        kit::onKey(edFindText, key, [this, key] { return edFindTextKeyDown(key, QGuiApplication::keyboardModifiers()); });
    }
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        kit::onKey(dbgPatients, key, [this, key] { return dbgPatientsKeyDown(key); });

    if (acFilter) {
        connect(acFilter, &QAction::triggered, this, &TfmMain::acFilterExecute);
        MarkOwnCommand(acFilter);
    }
    if (acRefreshPatients) {
        connect(acRefreshPatients, &QAction::triggered, this, &TfmMain::acRefreshPatientsExecute);
        MarkOwnCommand(acRefreshPatients);
    }
    if (QAction *fam = actionNamed(QStringLiteral("pmFindFam"))) {
        connect(fam, &QAction::triggered, this, &TfmMain::pmFindFamClick);
        MarkOwnCommand(fam);
    }
    if (QAction *kod = actionNamed(QStringLiteral("pmFindKod"))) {
        connect(kod, &QAction::triggered, this, &TfmMain::pmFindKodClick);
        MarkOwnCommand(kod);
    }
    ConnectOnePatientPanel();
    return side;
}

void TfmMain::SetAttachmentLine(const QString &text)
{
    if (auto *line = findChild<QLabel *>(QStringLiteral("pnlPatInfo")))
        line->setText(text);
}

// Puts the patient data set behind the grid, taking the one dsPatients points to or else
// cdsPatient. Repeated calls do no harm: once the grid shows that data set the method returns
// early, and the columns and the typed search text are left alone.
void TfmMain::BindList()
{
    if (!Datamod || !dbgPatients)
        return;
    DataSource *source = Datamod->dataSource(QStringLiteral("dsPatients"));
    ClientDataSet *patients = source && source->DataSet() ? source->DataSet() : Datamod->cdsPatient;
    const auto *model = dbgPatients->gridModel();
    if (!patients || (model && model->dataSet() == patients))
        return;
    // The data set must be set before the columns. SetQuickSearchKind calls BindList again, and
    // that inner call stops because the model already holds this data set; in the other order the
    // two would call each other without end.
    dbgPatients->setDataSet(patients);
    SetQuickSearchKind(QuickSearchKind(), true);
}

int TfmMain::QuickSearchKind() const
{
    return edFindText ? edFindText->property("Tag").toInt() : 0;
}

// Brings the combo box, the stored kind and an emptied search box into line. With withColumn the
// second grid column follows too: the patient's code for a search by code, otherwise the birthday.
void TfmMain::SetQuickSearchKind(int kind, bool withColumn)
{
    if (!edFindText)
        return;
    cbFind->setCurrentIndex(kind);
    edFindText->setProperty("Tag", kind);
    edFindText->clear();
    if (!withColumn)
        return;
    BindList();
    if (auto *model = dbgPatients->gridModel()) {
        const bool byCode = kind == int(PatientSearchKind::Code);
        const platform::ui::DataSetGridModel::Column second =
            byCode ? platform::ui::DataSetGridModel::Column{QStringLiteral("KOD_PATIENT"), QStringLiteral("Код")}
                   : platform::ui::DataSetGridModel::Column{QStringLiteral("BIRTHDAY"), QStringLiteral("Дата рожд")};
        const auto columns = model->columns();
        if (columns.size() == 2 && columns[1].fieldName == second.fieldName)
            return;
        // RecNo counts from 1 and grid rows from 0: below, record 5 selects row 4, and a RecNo of
        // 0 selects nothing.
        model->setColumns({{QStringLiteral("FIO"), QStringLiteral("ФИО")}, second});
        // A new set of columns drops the grid's selection: show the current row again.
        if (const ClientDataSet *ds = model->dataSet(); ds && ds->Active() && ds->RecNo() > 0)
            dbgPatients->selectRow(ds->RecNo() - 1);
        QHeaderView *header = dbgPatients->horizontalHeader();
        header->setStretchLastSection(false);
        if (header->count() > 1) {
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        }
    }
}

void TfmMain::ShowOnePatientPanel(bool show)
{
    if (!pnlPatients || !pnlOnePatient)
        return;
    pnlPatients->setVisible(!show);
    pnlOnePatient->setVisible(show);
}

// In list mode the search box is emptied and focused. Otherwise OnePatientSearchField picks the
// field, from 0 for ledLast to 3 for edFindMedCard; an index outside that range or a null field
// leaves the focus where it is.
void TfmMain::FocusPatientSearch()
{
    if (PatientListMode && pnlPatients && !pnlPatients->isHidden()) {
        if (edFindText->isEnabled()) {
            edFindText->clear();
            edFindText->setFocus();
        }
        return;
    }
    QLineEdit *const fields[] = {ledLast, ledSeriaPolice, edFindKodOne, edFindMedCard};
    if (OnePatientSearchField >= 0 && OnePatientSearchField < 4 && fields[OnePatientSearchField])
        fields[OnePatientSearchField]->setFocus();
}

bool TfmMain::BulkUpdateRunning() const
{
    return prbForUpdate && !prbForUpdate->isHidden();
}

// Reads the last update date once and keeps it, so that the delegate need not ask for it with each
// painted row. Without Datamod the date becomes null.
void TfmMain::RefreshListLook()
{
    m_listLastUpdateDate = Datamod ? PatientRoutines(*Datamod).LastUpdateDate() : QDate();
    BindList();
    if (dbgPatients)
        dbgPatients->viewport()->update();
}

// ---- Quick search ------------------------------------------------------------

void TfmMain::cbFindChange(int index)
{
    SetQuickSearchKind(index, true);
    edFindText->setFocus();
}

void TfmMain::pmFindFamClick()
{
    cbFind->setCurrentIndex(0);
    edFindText->setProperty("Tag", 0);
    FocusPatientSearch();
}

void TfmMain::pmFindKodClick()
{
    cbFind->setCurrentIndex(1);
    edFindText->setProperty("Tag", 1);
    FocusPatientSearch();
}

// Searching while typing works for surnames; a code waits for Enter in edFindTextKeyDown. A blank
// text leaves the current patient alone. FINDENT equal to 1 turns this search off, while a
// missing, closed or empty cdsInitialValues leaves it on.
void TfmMain::edFindTextChange(const QString &text)
{
    if (!Datamod || QuickSearchKind() != int(PatientSearchKind::Surname) || text.trimmed().isEmpty())
        return;
    ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
    if (initial && initial->Active() && !initial->IsEmpty()
        && initial->FieldByName(QStringLiteral("FINDENT")).AsInteger() == 1)
        return; // this user searches on Enter only
    try {
        LocatePatientByName(*Datamod->cdsPatient, text);
    } catch (const platform::db::Error &e) {
        platform::ui::error(e.message());
    }
}

bool TfmMain::edFindTextKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Other bits, such as the keypad flag, are dropped so that the exact comparison below asks for
    // Ctrl+Shift without Alt. Plain F9 fails it and falls through to the final false.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (key == Qt::Key_F9 && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // A sweep that deletes visits: only for those who may edit visits.
        if (Datamod && CurrentUser.VISITS_EDIT)
            routines::ShowWriteError(VisitRoutines(*Datamod).DeleteVisitsDuplicatingPregnancy());
        return true;
    }
    if (kit::isEnterKey(key)) {
        const QString text = edFindText->text().trimmed();
        if (!text.isEmpty() && Datamod) {
            try {
                if (QuickSearchKind() == int(PatientSearchKind::Code))
                    LocatePatientByCode(*Datamod->cdsPatient, text);
                else
                    LocatePatientByName(*Datamod->cdsPatient, text);
            } catch (const platform::db::Error &e) {
                platform::ui::error(e.message());
            }
        }
        dbgPatients->setFocus();
        return true;
    }
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// Escape returns true even when the card is not being viewed, though acExit is triggered only
// then. For Enter the two commands are independent: a user with VISITS_EDIT and UserType 4 can get
// both in turn.
bool TfmMain::dbgPatientsKeyDown(int key)
{
    const bool viewing = PatientCardState == CardViewing;
    if (key == Qt::Key_Escape) {
        if (viewing && acExit)
            acExit->trigger();
        return true;
    }
    if (!kit::isEnterKey(key))
        return false;
    // The visit and laboratory commands run once their windows are built.
    if (viewing && CurrentUser.VISITS_EDIT)
        if (QAction *newVisit = actionNamed(QStringLiteral("acNewVisit")); newVisit && IsCommandAvailable(newVisit))
            newVisit->trigger();
    // A laboratory user opens the analyses (or the fixed analysis's results).
    if (CurrentUser.UserType == 4)
        if (QAction *lab = actionNamed(QStringLiteral("acAnalys")); lab && lab->isEnabled() && IsCommandAvailable(lab))
            if (const auto open = registry().Link(links::AnalysesFromPatientList)) {
                open(this);
                FocusPatientSearch();
            }
    return true;
}

// ---- Filter and refresh ------------------------------------------------------

void TfmMain::SetPatientFilter(bool userFilterOn, bool clinicConditionOn)
{
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    if (!patients)
        return;
    // From here both ways out must call EnableControls, or the grid would stay cut off from the
    // data set. The text is declared outside the try block so that the error message can quote it.
    patients->DisableControls();
    QString text;
    try {
        patients->SetFiltered(false);
        const bool hypertension = acAGFilter && acAGFilter->isChecked();
        text = BuildPatientFilterText(PatientFilterText, userFilterOn, clinicConditionOn, CurrentLpuCode, hypertension);
        // Syntax first, so a refused text is caught even on a closed list.
        if (!text.isEmpty())
            platform::db::FilterExpression::parse(text);
        patients->SetFilter(text);
        // An empty text means no filter, so Filtered goes off and acFilter loses its tick below,
        // even if the user has just turned it on.
        patients->SetFiltered(!text.isEmpty());
    } catch (const platform::db::Error &e) {
        patients->SetFilter(QString());
        patients->EnableControls();
        if (acFilter)
            acFilter->setChecked(false);
        platform::ui::error(QStringLiteral("Фильтр списка пациентов не применен, список показан полностью.\r")
                            + QStringLiteral("Фильтр: ") + text + QLatin1Char('\r') + e.message());
        return;
    }
    patients->EnableControls();
    if (acFilter)
        acFilter->setChecked(patients->Filtered());
    // No row to scroll to: the card must not go on showing the last patient.
    if (patients->Active() && patients->IsEmpty()) {
        ClearRefLabels();
        ClearDateBoxes();
    }
}

void TfmMain::acFilterExecute()
{
    // A checkable action has turned its tick over already; one that is not
    // was never ticked, so it turns on.
    if (!acFilter->isCheckable()) {
        acFilter->setCheckable(true);
        acFilter->setChecked(true);
    }
    // The tick passed in is a wish: SetPatientFilter may take it back when the filter is refused
    // or comes out empty. The lines below therefore read acFilter again instead of remembering the
    // value.
    SetPatientFilter(acFilter->isChecked(), CurrentLpuId > 0);
    if (mFilter && mFilter != acFilter) {
        mFilter->setCheckable(true);
        mFilter->setChecked(acFilter->isChecked());
    }
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    stbMainFM->setPanelText(1, QString::number(patients && patients->Active() ? patients->RecordCount() : 0));
}

void TfmMain::acRefreshPatientsExecute()
{
    ClientDataSet *patients = Datamod ? Datamod->cdsPatient : nullptr;
    if (!patients)
        return;
    // The card and the visits follow nothing while the list is read again.
    const ClientDataSet::Handler afterScroll = patients->AfterScroll;
    const ClientDataSet::Handler beforeScroll = patients->BeforeScroll;
    patients->AfterScroll = nullptr;
    patients->BeforeScroll = nullptr;
    // Closing loses the position, so the patient is remembered by IDP and not by row number, which
    // may differ after the reread. A closed or empty list gives a null value, which leads to First
    // below.
    const QVariant idp = patients->Active() && !patients->IsEmpty()
        ? patients->FieldByName(QStringLiteral("IDP")).Value()
        : QVariant();
    dbgPatients->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The list read again.
    QString failure;
    try {
        patients->Close();
        patients->Open();
    } catch (const platform::db::Error &e) {
        failure = e.message();
    }
    // The handlers return before the row is looked for, even after a failed Open, since the move
    // made by Locate or First is what refreshes the card. If IDP 57 is still listed, that row is
    // current again; if not, the first row is.
    patients->AfterScroll = afterScroll;
    patients->BeforeScroll = beforeScroll;
    // The after-scroll handler refreshes the card of the row moved to.
    try {
        if (!patients->Active() || patients->IsEmpty())
            ClearRefLabels();
        else if (idp.isNull() || !patients->Locate(QStringLiteral("IDP"), idp))
            patients->First();
    } catch (const platform::db::Error &e) {
        if (failure.isEmpty())
            failure = e.message();
    }
    // The grid and the cursor back; a failure shown.
    dbgPatients->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        platform::ui::error(failure);
}

// Calls may nest and must come in pairs. Two calls with true count 1, 2, and the flag is saved and
// painting stopped at 1. Of two calls with false, the first gives 1 and changes nothing, the
// second gives 0 and restores both.
void TfmMain::QuietPatientListForExchange(bool quiet)
{
    m_exchangeQuiet += quiet ? 1 : -1;
    if (quiet && m_exchangeQuiet == 1) {
        m_exchangeUpdateHandler = UpdateHandlerAttached;
        UpdateHandlerAttached = false;
        dbgPatients->setUpdatesEnabled(false);
    } else if (!quiet && m_exchangeQuiet == 0) {
        UpdateHandlerAttached = m_exchangeUpdateHandler;
        BindList();
        dbgPatients->setUpdatesEnabled(true);
    }
    // A false call without its partner brings the count to -1; neither branch runs, and the count
    // returns to 0 so that the next pair works.
    if (m_exchangeQuiet < 0)
        m_exchangeQuiet = 0;
}
