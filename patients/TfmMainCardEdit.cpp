// The patient card's editing: the lock while a row is edited, filling the
// card from the current patient, adding, saving, cancelling and deleting a
// patient, the clinic picker and the health-group box.
#include "patients/TfmMain.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "core/qelCommon.h"
#include "patients/PatientCardRoutines.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

#include <functional>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;

namespace {

ClientDataSet *patients() { return Datamod ? Datamod->cdsPatient : nullptr; }

bool hasRow(const ClientDataSet *ds) { return ds && ds->Active() && !ds->IsEmpty(); }

// A parameter by position: on the client dataset when it declares it, else
// on its provider's source.
void setParamAt(ClientDataSet *ds, int index, const QVariant &value)
{
    if (ds->Params().Count() > index) {
        ds->Params()[index].Value = value;
        return;
    }
    if (DataSetProvider *p = Datamod->ProviderOf(ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
        p->DataSet()->Params()[index].Value = value;
}

ClientDataSet *reopen(const QString &name, std::initializer_list<std::pair<int, QVariant>> params)
{
    ClientDataSet *ds = Datamod->dataSet(name);
    if (!ds)
        return nullptr;
    ds->Close();
    for (const auto &[index, value] : params)
        setParamAt(ds, index, value);
    ds->Open();
    return ds;
}

void openIfClosed(const QString &name)
{
    if (ClientDataSet *ds = Datamod->dataSet(name); ds && !ds->Active())
        ds->Open();
}

// Restores a dataset handler when the scope ends, also on an error.
class DetachedHandler
{
public:
    explicit DetachedHandler(ClientDataSet::Handler &slot) : m_slot(slot), m_saved(slot) { m_slot = nullptr; }
    ~DetachedHandler() { m_slot = m_saved; }
    DetachedHandler(const DetachedHandler &) = delete;
    DetachedHandler &operator=(const DetachedHandler &) = delete;

private:
    ClientDataSet::Handler &m_slot;
    ClientDataSet::Handler m_saved;
};

QVariant numberOrNull(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? QVariant(value) : QVariant();
}

void showOperationError(const QString &sentence, const platform::db::Error &e)
{
    platform::ui::kit::showError(sentence, e, platform::db::ErrorSeparators{});
}

} // namespace

// ---- Editing lock ------------------------------------------------------------

QList<QAction *> TfmMain::CommandsFrozenWhileEditing() const
{
    QList<QAction *> result;
    std::function<void(QAction *)> add = [&](QAction *a) {
        if (!a || a->isSeparator() || result.contains(a))
            return;
        result << a;
        if (QMenu *sub = a->menu())
            for (QAction *item : sub->actions())
                add(item);
        if (auto *target = qobject_cast<QAction *>(a->property("proxyOf").value<QObject *>()))
            add(target);
    };
    const QList<QAction *> top = menuBar()->actions();
    for (int i = 0; i + 1 < top.size(); ++i)
        if (!mHelp || top[i] != mHelp->menuAction())
            add(top[i]);
    if (tlbPatients) {
        for (QAction *a : tlbPatients->actions()) {
            auto *button = qobject_cast<QToolButton *>(tlbPatients->widgetForAction(a));
            if (a->objectName() == QLatin1String("tbHelp")
                || (button && button->objectName() == QLatin1String("tbHelp")))
                continue;
            add(a);
            if (button) {
                // A button hidden at design keeps its command (and its key).
                add(button->defaultAction());
                if (button->menu())
                    for (QAction *item : button->menu()->actions())
                        add(item);
            }
        }
    }
    // The grid's pop-up and the one-patient search: the grid and the panel
    // are out of reach while a card is edited, and so are their keys.
    if (auto *popup = findChild<QMenu *>(QStringLiteral("pmReAssignData")))
        for (QAction *item : popup->actions())
            add(item);
    add(actionNamed(QStringLiteral("acFindOnePatient")));
    // The actions that stand on no control (commands of menu items, and the
    // workbook import that nothing carries) freeze with the rest.
    for (const char *name : {"acDoctors", "acMedServices", "acVisitPurposes", "acVisitResults", "acReestr",
                             "acFromExcel_Initial"})
        add(actionNamed(QString::fromLatin1(name)));
    return result;
}

void TfmMain::LockForEditing()
{
    UpdateHandlerAttached = false;
    if (edFindText)
        edFindText->setEnabled(false);
    if (cbFind)
        cbFind->setEnabled(false);
    // Each frozen command is disabled itself, not only its menu or button,
    // so that its key does not run it either.
    if (!m_cardLocked) {
        m_cardLocked = true;
        m_frozenCommands.clear();
        for (QAction *a : CommandsFrozenWhileEditing()) {
            m_frozenCommands.append({a, a->isEnabled(), a->property("commandEnabled").toBool()});
            a->setEnabled(false);
            a->setProperty("commandEnabled", false);
        }
    }
    if (acSave)
        acSave->setEnabled(CurrentUser.UserType != 3);
    sbCancel->setEnabled(true);
    if (auto *grid = findChild<QWidget *>(QStringLiteral("dbgPatients")))
        grid->setEnabled(false);
}

void TfmMain::UnlockAfterEditing()
{
    const bool searchOn = !BulkUpdateRunning();
    if (edFindText)
        edFindText->setEnabled(searchOn);
    if (cbFind)
        cbFind->setEnabled(searchOn);
    // The frozen commands get back the states they had; the update
    // routine below then applies what changed meanwhile.
    for (const FrozenCommand &frozen : std::as_const(m_frozenCommands)) {
        if (!frozen.action)
            continue;
        frozen.action->setEnabled(frozen.enabled);
        frozen.action->setProperty("commandEnabled", frozen.commandEnabled);
    }
    m_frozenCommands.clear();
    m_cardLocked = false;
    const QList<QAction *> top = menuBar()->actions();
    for (int i = 0; i + 1 < top.size(); ++i)
        top[i]->setEnabled(true);
    if (acSave)
        acSave->setEnabled(false);
    sbCancel->setEnabled(false);
    if (auto *grid = findChild<QWidget *>(QStringLiteral("dbgPatients")))
        grid->setEnabled(true);
    UpdateHandlerAttached = true;
    // Commands not built yet, or not allowed, go back to disabled at once.
    aclPatientsUpdate();
}

void TfmMain::EditPatientRow()
{
    ClientDataSet *p = patients();
    if (p && p->Active() && !editing(*p))
        p->Edit();
}

// ---- Date boxes --------------------------------------------------------------

void TfmMain::dtePoliceEndDateChange()
{
    if (!m_dateHandlerAttached)
        return;
    EditPatientRow();
}

void TfmMain::ClearDateBoxes()
{
    const bool attached = std::exchange(m_dateHandlerAttached, false);
    for (NullableDateEdit *box : CardDateBoxes())
        box->setNull();
    m_dateHandlerAttached = attached;
}

void TfmMain::LoadDateBoxes()
{
    ClientDataSet *p = patients();
    if (!p || !p->Active())
        return ClearDateBoxes();
    const bool attached = std::exchange(m_dateHandlerAttached, false);
    struct Reattach
    {
        bool &flag;
        bool value;
        ~Reattach() { flag = value; }
    } reattach{m_dateHandlerAttached, attached};
    const char *columns[] = {"BIRTHDAY", "POLICE_DATE_BEGIN", "POLICE_DATE_END", "DATE_FLUO", "INVALID_DATE_SET"};
    const QList<NullableDateEdit *> boxes = CardDateBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setValue(p->FieldByName(QString::fromLatin1(columns[i])).Value());
}

// ---- Filling the card from the current patient -------------------------------

void TfmMain::ClearRefLabels()
{
    for (QLabel *l : {laRegion, laNPunkt, laNPunktKLADR, laInsuarance, laSocialStatus, laLgota, laWPlace, laInvalid,
                      laDistrict, laStreet, laStreetKLADR, laGroupRisk})
        l->clear();
    SetPatientHospName(QString());
    edDBPatientGIN->setToolTip(QString());
    medInvalMKBKod->setVisible(false);
    laMKB->setVisible(false);
    ShareCurrentPatient();
}

// Decodes the current patient into the card: the attachment clinics, the
// look-up labels and the address panel, the health group and category, the
// second SNILS, the unbound date and code boxes and the invalidity ICD-10
// code. A code its book lacks leaves its label empty, without a message.
void TfmMain::ShowPatientRefNames()
{
    // Whatever is shown, the other windows find it in the context.
    auto share = qScopeGuard([this] { ShareCurrentPatient(); });
    ClientDataSet *p = patients();
    if (!p || !p->Active() || (p->State() == DataSetState::Browse && p->IsEmpty()))
        return;
    const auto integer = [p](const char *column) { return p->FieldByName(QString::fromLatin1(column)).AsInteger(); };
    const auto clinicFont = [](QLineEdit *edit, bool own) {
        QFont f = edit->font();
        f.setBold(!own);
        edit->setFont(f);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, own ? QColor(0, 102, 204) : QColor(Qt::red));
        edit->setPalette(pal);
    };

    // Attachment clinics.
    openIfClosed(QStringLiteral("cdsHospital"));
    ClientDataSet *hospital = Datamod->dataSet(QStringLiteral("cdsHospital"));
    const int myHospital = integer("MY_HOSPITAL_KOD");
    SetPatientHospName(QString());
    if (Datamod->cdsOurHospitals && Datamod->cdsOurHospitals->Active()
        && Datamod->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), myHospital))
        SetPatientHospName(Datamod->cdsOurHospitals->FieldByName(QStringLiteral("F_FULL_NAME")).AsString());
    const bool own = myHospital == CurrentLpuCode && myHospital != 0;
    clinicFont(edDBPatientHosp, own);
    // Another clinic by its name in the book "ЛПУ"; so is the own one whose
    // details give no full name.
    if ((!own || edDBPatientHosp->toolTip().trimmed().isEmpty()) && hospital && hospital->Active()
        && hospital->Locate(QStringLiteral("F_KOD"), myHospital))
        SetPatientHospName(hospital->FieldByName(QStringLiteral("F_NAME")).AsString());
    const int ginHospital = integer("GIN_HOSP_KOD");
    edDBPatientGIN->setToolTip(QString());
    if (hospital && hospital->Active() && hospital->Locate(QStringLiteral("F_KOD"), ginHospital))
        edDBPatientGIN->setToolTip(hospital->FieldByName(QStringLiteral("F_NAME")).AsString());
    clinicFont(edDBPatientGIN, ginHospital == CurrentLpuCode && ginHospital != 0);

    // Health group; the category and country boxes too, which no binding
    // keeps.
    openIfClosed(QStringLiteral("cdsHealthGroup"));
    cbHealthGroup->setCurrentIndex(-1);
    if (const int group = integer("HEALTH_GROUP_KOD"); group > 0) {
        ClientDataSet *groups = Datamod->dataSet(QStringLiteral("cdsHealthGroup"));
        const QString name = groups->Lookup(QStringLiteral("F_KOD"), group, QStringLiteral("F_NAME")).toString();
        if (!name.isEmpty())
            cbHealthGroup->setCurrentIndex(cbHealthGroup->findText(name));
    }
    const QVariant category = p->FieldByName(QStringLiteral("IDPF")).Value();
    cbZan->setCurrentIndex(category.isValid() ? cbZan->findData(category.toInt()) : -1);
    const int country = integer("STOM_HOSP_KOD");
    cbStrana->setCurrentIndex(country >= 1 && country <= cbStrana->count() ? country - 1 : -1);

    // The work and study place codes (their names are looked up with
    // the other labels).
    const int workPlace = integer("WORKING_PLACE_KOD");
    edDBWork->setText(workPlace > 0 ? QString::number(workPlace) : QString());
    const int study = integer("VUZ");
    edVUZt->setText(!IsBlank(StudyPlaceCaption) && study > 0 ? QString::number(study) : QString());

    // The names of the coded fields, and the address panel of the patient's
    // territory.
    ShowCodedNames();

    // The mark of a SNILS found invalid.
    edSNILSBAD->setVisible(!p->FieldByName(QStringLiteral("SNILS_BAD")).IsNull());

    // The unbound date boxes.
    LoadDateBoxes();

    // The invalidity ICD-10 box shows only a code the classifier knows.
    medInvalMKBKod->clear();
    medInvalMKBKod->setToolTip(QString());
    medInvalMKBKod->setVisible(false);
    laMKB->setVisible(false);
    ShownInvalMkb.clear();
    const QString mkb = p->FieldByName(QStringLiteral("INVAL_MKB_KOD")).AsString();
    if (!mkb.trimmed().isEmpty()) {
        openIfClosed(QStringLiteral("cdsIndices"));
        ClientDataSet *indices = Datamod->dataSet(QStringLiteral("cdsIndices"));
        if (indices && indices->Locate(QStringLiteral("KOD_ALT"), mkb)) {
            medInvalMKBKod->setVisible(true);
            laMKB->setVisible(true);
            medInvalMKBKod->setText(mkb);
            ShownInvalMkb = mkb.trimmed();
            medInvalMKBKod->setToolTip(indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
        }
    }

    // The previous examination and the age in the plan year.
    ShowPlanningMarks();
}

// ---- Adding a patient ----------------------------------------------------------

void TfmMain::acAddPatientExecute()
{
    ClientDataSet *p = patients();
    if (!p || !p->Active())
        return;
    if (!CurrentUser.PAT_EDIT || editing(*p))
        return;
    BindCard();
    pnlPatientInfo->setEnabled(true);
    PatientCardState = CardNew;
    ReturnPatientId = p->IsEmpty() ? 0 : p->FieldByName(QStringLiteral("IDP")).AsInteger();

    // One-patient mode shows one row: it leaves the local list only.
    if (!PatientListMode && !p->IsEmpty()) {
        p->Delete();
        p->MergeChangeLog();
    }

    // A new row, every data column cleared.
    p->Append();
    for (int i = 0; i < p->FieldCount(); ++i)
        if (p->Fields(i).Kind() == platform::db::FieldKind::Data)
            p->Fields(i).Clear();
    p->FieldByName(QStringLiteral("KORPUS_NAME")).SetAsString(QString());

    // The user's defaults.
    ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
    if (initial && !initial->Active())
        initial->Open();
    const bool haveInitial = hasRow(initial);
    if (haveInitial) {
        for (const char *column : {"GENDER", "DOCUMENT_NAME", "LOCALITY_NAME"}) {
            const QString text = initial->FieldByName(QString::fromLatin1(column)).AsString();
            if (!text.isEmpty())
                p->FieldByName(QString::fromLatin1(column)).SetAsString(text);
        }
        for (const char *column : {"REGION_KOD", "NAS_PUNKT_KOD", "DISTRICT_KOD", "WORKING_PLACE_KOD",
                                   "COMPANY_KOD", "MY_HOSPITAL_KOD"}) {
            const platform::db::Field &value = initial->FieldByName(QString::fromLatin1(column));
            if (!value.IsNull())
                p->FieldByName(QString::fromLatin1(column)).SetAsInteger(value.AsInteger());
        }
    }

    // The new key, and with AUTO_KOD the patient code.
    try {
        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDPatient"));
        gen->ExecProc();
        const int idp = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        p->FieldByName(QStringLiteral("IDP")).SetAsInteger(idp);
        if (haveInitial && initial->FieldByName(QStringLiteral("AUTO_KOD")).AsInteger() == 1)
            p->FieldByName(QStringLiteral("KOD_PATIENT")).SetAsString(QString::number(idp));
    } catch (const platform::db::Error &e) {
        p->FieldByName(QStringLiteral("IDP")).SetAsInteger(0);
        showOperationError(QStringLiteral("Не удалось рассчитать код пациента\n"), e);
    }

    // The card shows the new patient.
    ShowPatientRefNames();
    PatientCardState = CardNew;
    if (!PatientListMode)
        if (auto *line = findChild<QLabel *>(QStringLiteral("pnlPatInfo")))
            line->setText(QStringLiteral("   НЕ ПРИКРЕПЛЕН"));
    edDBLastName->setFocus();
}

// ---- Saving ---------------------------------------------------------------------

void TfmMain::SavePatient()
{
    ClientDataSet *p = patients();
    if (!p || !p->Active())
        return;
    // The right may have gone meanwhile (a quick re-login): the card stays
    // as typed, to be cancelled.
    if (editing(*p) && !CurrentUser.PAT_EDIT) {
        platform::ui::error(QStringLiteral("Нет права на изменение данных пациентов."));
        return;
    }
    // A date still being typed is taken first; a refused one stops the save
    // in its box.
    for (NullableDateEdit *box : CardDateBoxes() + QList<NullableDateEdit *>{dteDateInput, dteDateDok}) {
        if (!box->commitText()) {
            box->setFocus();
            return;
        }
    }
    if (!CheckPatientCard())
        return;

    bool posted = false;
    {
        DetachedHandler beforeScroll(p->BeforeScroll);
        if (editing(*p)) {
            try {
                // What the bound boxes hold goes into the row first, so the
                // values below are not overwritten by them at the post.
                emit p->updateRecordRequested();

                // The unbound boxes and the stamps of the save.
                const char *dateColumns[] = {"BIRTHDAY", "POLICE_DATE_BEGIN", "POLICE_DATE_END", "DATE_FLUO",
                                             "INVALID_DATE_SET"};
                const QList<NullableDateEdit *> boxes = CardDateBoxes();
                for (int i = 0; i < boxes.size(); ++i)
                    p->FieldByName(QString::fromLatin1(dateColumns[i])).SetValue(boxes[i]->value());
                p->FieldByName(QStringLiteral("DATE_INPUT"))
                    .SetAsDate(dteDateInput->isNull() ? QDate::currentDate() : dteDateInput->date());
                p->FieldByName(QStringLiteral("USER_ID")).SetAsInteger(CurrentUser.ID);
                p->FieldByName(QStringLiteral("WORKING_PLACE_KOD")).SetValue(numberOrNull(edDBWork->text()));
                // Without study places in use the box is hidden and empty: the stored one stays.
                if (!IsBlank(StudyPlaceCaption))
                    p->FieldByName(QStringLiteral("VUZ")).SetValue(numberOrNull(edVUZt->text()));
                if (p->State() == platform::db::DataSetState::Edit)
                    SavePlanningDates(*p);

                // 2. A blank registration address is composed from the
                // stored codes' names; it stays blank while they cannot be
                // had, so that a later save composes it whole.
                if (edFullAdr->text().trimmed().isEmpty()) {
                    const QString address = PatientCardRoutines(*Datamod).ComposeFullAddress(*p);
                    if (address.isEmpty())
                        p->FieldByName(QStringLiteral("FULL_ADDRESS")).Clear();
                    else
                        p->FieldByName(QStringLiteral("FULL_ADDRESS")).SetAsString(address);
                }

                // The invalidity ICD-10 code, only with an invalidity.
                QString mkb;
                if (p->FieldByName(QStringLiteral("INVALID_KOD")).AsInteger() >= 1) {
                    mkb = medInvalMKBKod->text().trimmed();
                    if (mkb.endsWith(QLatin1Char('.')))
                        mkb.chop(1);
                    // A box the user left as shown keeps what the row holds, so
                    // a code the classifier lacks is not erased by saving.
                    if (mkb == ShownInvalMkb)
                        mkb = p->FieldByName(QStringLiteral("INVAL_MKB_KOD")).AsString();
                }
                p->FieldByName(QStringLiteral("INVAL_MKB_KOD")).SetAsString(mkb);

                if (PatientCardState != CardNew) {
                    // A stored patient: posted as he stands.
                    posted = routines::ShowWriteError(PatientRoutines(*Datamod).PostPatient());
                } else {
                    // A new patient: his key, the register flags cleared, counted in the list.
                    if (p->FieldByName(QStringLiteral("IDP")).AsInteger() == 0) {
                        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDPatient"));
                        gen->ExecProc();
                        p->FieldByName(QStringLiteral("IDP"))
                            .SetAsInteger(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
                    }
                    for (const char *flag : {"IS_DEAD", "IS_AG", "IS_MI", "IS_PREG", "IS_IMMUN"})
                        p->FieldByName(QString::fromLatin1(flag)).SetAsInteger(0);
                    p->FieldByName(QStringLiteral("IS_UPDATE")).SetAsInteger(1);
                    posted = routines::ShowWriteError(PatientRoutines(*Datamod).PostPatient());
                    if (posted)
                        stbMainFM->setPanelText(1, QString::number(stbMainFM->panelText(1).toInt() + 1));
                }
            } catch (const platform::db::Error &e) {
                // A value the row refuses (a letter in a number box): the row
                // stays in editing with what was typed.
                platform::ui::error(platform::ui::kit::errorText(QStringLiteral("Ошибка при сохранении данных пациента"), e,
                                                                 platform::db::ErrorSeparators{}));
                return;
            }
            // A refused post leaves the date boxes as the row holds them.
            if (!posted)
                LoadDateBoxes();
        }
    }

    // Back to the patient another window asked for.
    if (!posted && ReturnPatientId > 0) {
        if (PatientListMode) {
            p->Locate(QStringLiteral("IDP"), ReturnPatientId);
        } else {
            p->Close();
            p->Open();
        }
    }
    // The focus back to the search.
    FocusPatientSearch();
    ReturnPatientId = 0;

    // The visits and the attachment look of the patient now shown.
    if (p->Active() && !p->IsEmpty()) {
        const int idp = p->FieldByName(QStringLiteral("IDP")).AsInteger();
        ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
        Datamod->ReopenVisits(idp, hasRow(initial) ? initial->FieldByName(QStringLiteral("VISITS_SEL_DATE")).AsString()
                                                   : QString());
        const int myHospital = p->FieldByName(QStringLiteral("MY_HOSPITAL_KOD")).AsInteger();
        QFont f = edDBPatientHosp->font();
        f.setBold(myHospital != CurrentLpuCode);
        edDBPatientHosp->setFont(f);
        QPalette pal = edDBPatientHosp->palette();
        pal.setColor(QPalette::Text, myHospital == CurrentLpuCode ? QColor(0, 102, 204) : QColor(Qt::red));
        edDBPatientHosp->setPalette(pal);
        if (Datamod->FcdsVisitPREG) {
            Datamod->FcdsVisitPREG->Close();
            setParamAt(Datamod->FcdsVisitPREG, 0, idp);
            Datamod->FcdsVisitPREG->Open();
        }
    }
}

// ---- Cancelling -------------------------------------------------------------------

void TfmMain::acCancelUpdateExecute()
{
    ClientDataSet *p = patients();
    if (!p || !p->Active())
        return;
    {
        DetachedHandler beforeScroll(p->BeforeScroll);
        if (editing(*p))
            p->Cancel();
        // A change the database refused (the row was changed by another
        // user meanwhile) is given up too, so the list can be read afresh.
        if (p->RecordUpdateStatus() == platform::db::UpdateStatus::Modified)
            p->RevertRecord();
        if (PatientListMode) {
            if (p->IsEmpty()) {
                ClearRefLabels();
            } else {
                if (ReturnPatientId > 0)
                    p->Locate(QStringLiteral("IDP"), ReturnPatientId);
                ShowPatientRefNames();
            }
        } else {
            ClearRefLabels();
            if (ReturnPatientId > 0) {
                p->Close();
                Datamod->sdsPatient->SetCommandText(QStringLiteral("SELECT * FROM PATIENT WHERE IDP = ")
                                                    + QString::number(ReturnPatientId));
                p->Open();
            }
        }
    }
    // A stale return point would send a later failed save to this patient.
    ReturnPatientId = 0;
    if (!p->IsEmpty())
        FocusPatientSearch();
}

// ---- Deleting ------------------------------------------------------------------------

void TfmMain::acDelPatientExecute()
{
    ClientDataSet *p = patients();
    if (!hasRow(p))
        return;
    if (!CurrentUser.PAT_EDIT || PatientCardState != CardViewing || editing(*p))
        return;
    const int idp = p->FieldByName(QStringLiteral("IDP")).AsInteger();
    try {
        // What the patient has, listed in the question. The data sets are
        // read for this patient, so the list is never one of another row.
        QString found;
        Datamod->ReopenVisits(idp, QString());
        if (!Datamod->cdsVisit->IsEmpty())
            found = QStringLiteral(" - Посещения");
        const auto add = [&found](ClientDataSet *ds, const char *text) {
            if (ds && !ds->IsEmpty())
                found += QStringLiteral("\n") + QString::fromUtf8(text);
        };
        add(reopen(QStringLiteral("cdsServ"), {{0, idp}}), " - Услуги");
        add(reopen(QStringLiteral("cdsDispensary"), {{0, idp}}), " - Диспансерный учет");
        add(reopen(QStringLiteral("cdsRecepts"), {{0, idp}}), " - Льготные рецепты");
        if (CurrentUser.UserType != 4)
            add(reopen(QStringLiteral("FcdsMyAnal"), {{0, idp}}), " - Результаты анализов");
        add(reopen(QStringLiteral("FcdsStac"), {{0, idp}}), " - Госпитализации");
        add(reopen(QStringLiteral("FcdsSMPCalls"), {{1, idp}, {2, idp}}), " - Вызовы СМП");
        if (ClientDataSet *notice = Datamod->dataSet(QStringLiteral("cdsNotice"))) {
            DetachedHandler afterScroll(notice->AfterScroll);
            add(reopen(QStringLiteral("cdsNotice"), {{0, idp}}), " - Извещения");
        }

        if (!found.isEmpty()) {
            // Asked, with what would go.
            const QString question = QStringLiteral("У пациента есть данные:\n") + found + QStringLiteral("\n")
                                     + QStringLiteral("Вы действительно хотите удалить пациента ?\n")
                                     + QStringLiteral("(это приведет у удалению данных)");
            if (platform::ui::confirm(question, platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
                && routines::ShowWriteError(
                    PatientRoutines(*Datamod).DeletePatient(idp, QDate(), PatientRoutines::ShownPatient(*p)))) {
                p->Delete();
                p->MergeChangeLog();
            }
        } else if (platform::ui::confirm(QStringLiteral("Вы действительно хотите удалить пациента ?"),
                                         platform::ui::kConfirmCaption, platform::ui::MessageButton::No)) {
            // The delete: the row leaves the list, or the one-patient list reopens.
            const QVariantMap shown = PatientRoutines::ShownPatient(*p);
            if (!PatientListMode)
                p->Close();
            const bool deleted = routines::ShowWriteError(PatientRoutines(*Datamod).DeletePatient(idp, QDate(), shown));
            if (PatientListMode) {
                if (deleted) {
                    p->Delete();
                    p->MergeChangeLog();
                }
            } else {
                if (deleted)
                    Datamod->sdsPatient->SetCommandText(QStringLiteral("select first 1 * from PATIENT"));
                // A refused delete shows the same patient again.
                p->Open();
            }
        }
    } catch (const platform::db::Error &e) {
        showOperationError(QStringLiteral("Ошибка при удалении пациента"), e);
    }

    // An empty list leaves an empty card.
    if (!p->Active() || p->IsEmpty()) {
        SetHospitalPanel(3, QStringLiteral(" нет пациентов"));
        ClearDateBoxes();
    }
    stbMainFM->setPanelText(1, QString::number(p->Active() ? p->RecordCount() : 0));
    FocusPatientSearch();
}

// ---- Attachment clinic -----------------------------------------------------------

void TfmMain::SetPatientHospName(const QString &name)
{
    edDBPatientHosp->setToolTip(name);
    laPatientHosp->setText(name);
}

void TfmMain::acHospitalSelectExecute()
{
    if (!CurrentUser.PAT_EDIT || !hasRow(patients()))
        return;
    // The clinics book as a picker (the registry's, by the attachment column).
    if (const std::optional<PickedRow> pick = registry().Pick(QStringLiteral("MY_HOSPITAL_KOD"), this)) {
        const int tag = acHospitalSelect ? acHospitalSelect->property("Tag").toInt() : 290;
        QLineEdit *target = tag == 292 ? edDBPatientGIN : edDBPatientHosp;
        EditPatientRow();
        patients()->FieldByName(tag == 292 ? QStringLiteral("GIN_HOSP_KOD") : QStringLiteral("MY_HOSPITAL_KOD"))
            .SetAsInteger(pick->code.toInt());
        if (target == edDBPatientHosp)
            SetPatientHospName(pick->name);
        else
            target->setToolTip(pick->name);
    }
    if (acSave && acSave->isEnabled())
        bSavePatient->setFocus();
}

// ---- Health group -------------------------------------------------------------------

void TfmMain::FillHealthGroups()
{
    if (!Datamod)
        return;
    ClientDataSet *groups = Datamod->dataSet(QStringLiteral("cdsHealthGroup"));
    if (!groups)
        return;
    if (!groups->Active()) {
        for (const char *name : {"cdsWorkKind", "cdsWorkCond", "cdsWCData"})
            openIfClosed(QString::fromLatin1(name));
        groups->Open();
    }
    QSignalBlocker block(cbHealthGroup);
    cbHealthGroup->clear();
    for (int i = 0; i < groups->RecordCount(); ++i)
        cbHealthGroup->addItem(groups->ValueAt(i, groups->FieldByName(QStringLiteral("F_NAME")).Index()).toString());
    cbHealthGroup->setCurrentIndex(-1);
    ClientDataSet *p = patients();
    if (hasRow(p)) {
        const QVariant name = groups->Lookup(QStringLiteral("F_KOD"), p->FieldByName(QStringLiteral("HEALTH_GROUP_KOD")).Value(),
                                             QStringLiteral("F_NAME"));
        if (name.isValid())
            cbHealthGroup->setCurrentIndex(cbHealthGroup->findText(name.toString()));
    }
}

void TfmMain::cbHealthGroupSelect()
{
    ClientDataSet *p = patients();
    ClientDataSet *groups = Datamod ? Datamod->dataSet(QStringLiteral("cdsHealthGroup")) : nullptr;
    if (!p || !p->Active() || !groups || !groups->Active())
        return;
    EditPatientRow();
    p->FieldByName(QStringLiteral("HEALTH_GROUP_KOD"))
        .SetValue(groups->Lookup(QStringLiteral("F_NAME"), cbHealthGroup->currentText(), QStringLiteral("F_KOD")));
}

void TfmMain::miHealthGroupClick()
{
    registry().Run(QStringLiteral("miHealthGroup"), this);
    FillHealthGroups();
}
