/*
 * Opens the outpatient windows modally and makes them reachable by name through the Registry. The
 * openers check that the data they depend on is there, prepare the dataset where needed and run
 * the window; a false result usually means that it did not open. They share the global Datamod and
 * the current patient, whose key is passed as a query parameter, and some also leave a mode in
 * shared state before the window is created. RegisterOutpatient ties the openers to commands,
 * which get only a parent widget, and to links, some of which also carry a mode.
 */
#include "outpatient/RegisterOutpatient.h"

#include "core/CurrentPatient.h"
#include "core/ExceptionText.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "outpatient/THospitalListFM.h"
#include "outpatient/TReceptsFM.h"
#include "outpatient/TfmCallsHome.h"
#include "outpatient/TfmIssl.h"
#include "outpatient/TfmKartaMO.h"
#include "outpatient/TfmParent.h"
#include "outpatient/api/OutpatientLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

#include <QDate>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace {

// Despite its name, it returns true for any answer other than Yes. No is the default button, so a
// quick Enter lets the opening continue.
bool askedNo(const QString &text)
{
    return ui::messages().show(ui::Message{ui::kConfirmCaption, text, ui::MessageIcon::Question,
                                           ui::MessageButton::Yes | ui::MessageButton::No, ui::MessageButton::No})
           != ui::MessageButton::Yes;
}

// The main window's questions; a Yes refuses the opening.
bool mainWindowRefuses(const ShownPatientRow &p)
{
    // Both questions depend on this code: the first is skipped from 996 upwards, the second is
    // asked for 923 only. Answering No to the first still lets the second be asked.
    const int privilege = p.FieldByName(QStringLiteral("PRIVILEGE_KOD")).AsInteger();
    if (p.FieldByName(QStringLiteral("SNILS_BAD")).AsString().left(5) == QStringLiteral("ОТКАЗ") && privilege < 996
        && !askedNo(QStringLiteral("Пациент отказался от ДЛО. Выписывать льготный рецепт нельзя \r Отказываем?")))
        return true;
    const QDate birthday = p.FieldByName(QStringLiteral("BIRTHDAY")).AsDate();
    // Only calendar years are subtracted: a child born at any time in 2020 brings up the question
    // from 1 January 2024, when the difference becomes 4.
    if (privilege == 923 && birthday.isValid() && QDate::currentDate().year() - birthday.year() > 3
        && !askedNo(QStringLiteral("Пациенту уже более 3-х лет! \r Отказать?")))
        return true;
    return false;
}

} // namespace

bool OpenRecepts(QWidget *parent, int mode)
{
    TDatamod *dm = Datamod;
    const ShownPatientRow p = currentPatient().RowOf(dm);
    if (!dm || !p.Has())
        return false;
    // The questions belong to mode 1; other modes go straight to the list. A refusal leaves
    // RegistryMode and the dataset untouched.
    if (mode == 1 && mainWindowRefuses(p))
        return false;
    RegistryMode = mode;
    ClientDataSet *recepts = dm->dataSet(QStringLiteral("cdsRecepts"));
    try {
        // The dataset is closed before the parameter changes and opened again after it, so the
        // rows are fetched for the current patient and not kept from an earlier one.
        recepts->Close();
        recepts->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = currentPatient().Key();
        recepts->Open();
        // An empty list is of use only to someone who may add to it. Without the edit right the
        // user gets a message and no window; with it the empty window opens.
        if (recepts->IsEmpty() && !CurrentUser.RECEPTS_LG_EDIT) {
            ui::messages().show(ui::Message{QStringLiteral("Сообщение"), QStringLiteral("Льготных рецептов нет")});
            recepts->Close();
            return false;
        }
        {
            // The inner block destroys the window before the dataset is closed, so the window
            // never outlives the rows it works on.
            TReceptsFM window(*dm, parent);
            window.exec();
        }
        // Whatever the closing could not write was shown there.
        recepts->Close();
    } catch (const std::exception &e) {
        recepts->Close();
        platform::ui::kit::showError(QStringLiteral("Ошибка при открытии льготных рецептов"), e);
        return false;
    }
    return true;
}

bool OpenHospitalList(QWidget *parent, bool fromVisit)
{
    TDatamod *dm = Datamod;
    const ShownPatientRow p = currentPatient().RowOf(dm);
    if (!dm || !p.Has())
        return false;
    ClientDataSet *list = dm->dataSet(QStringLiteral("FcdsHList"));
    try {
        THospitalListFM window(*dm, parent);
        // The handler holds a reference to the local window, so it must not stay attached after
        // the window is gone. It is set before Open so that a scroll raised while opening already
        // reaches the window.
        list->AfterScroll = [&window](ClientDataSet &) { window.FcdsHospListAfterScroll(); };
        window.setWindowTitle(QStringLiteral("%1 - %2").arg(window.windowTitle(),
                                                             QStringList{p.FieldByName(QStringLiteral("LAST_NAME")).AsString(),
                                                                         p.FieldByName(QStringLiteral("FIRST_NAME")).AsString(),
                                                                         p.FieldByName(QStringLiteral("MIDDLE_NAME")).AsString()}
                                                                 .join(QLatin1Char(' '))));
        // Set before exec, so the window knows from the start whether the visit editor or the stay
        // card opened it.
        window.FromVisit = fromVisit;
        list->Close();
        list->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = currentPatient().Key();
        list->Open();
        window.exec();
        list->AfterScroll = nullptr;
    } catch (const std::exception &e) {
        // A failure skips the normal detach above, so it is repeated here; otherwise a later
        // scroll of FcdsHList would call into a destroyed window. The list itself is not closed
        // here on either path.
        list->AfterScroll = nullptr;
        platform::ui::kit::showError(QStringLiteral("Ошибка при открытии больничных листов"), e);
        return false;
    }
    return true;
}

bool OpenCallsHome(QWidget *parent, int mode)
{
    TDatamod *dm = Datamod;
    if (!dm)
        return false;
    // The mode is stored on the current patient as well as passed to the window, and it stays
    // stored even when the opening is refused below.
    currentPatient().HomeCallCloseMode = mode;
    ClientDataSet *calls = dm->dataSet(QStringLiteral("FcdsCallsHome"));
    try {
        // Closing needs a patient row and at least one open call. The query is rerun for the
        // current key, and without a result the function returns false with no message, so a
        // caller may try it after any visit save.
        if (mode == links::HomeCallClose) {
            // Only a patient with an open call has one to close.
            ClientDataSet *open = dm->dataSet(QStringLiteral("FsdsCallsHomeOpen"));
            if (!currentPatient().RowOf(*dm).Has() || !open)
                return false;
            const QVariant idp = currentPatient().Key();
            open->Close();
            open->Params().ParamByName(QStringLiteral("P_IDP")).Value = idp;
            open->Open();
            if (open->IsEmpty())
                return false;
        }
        TfmCallsHome window(*dm, mode, parent);
        window.exec();
    } catch (const std::exception &e) {
        // A failure may leave the journal in the middle of an edit or insert. Cancel drops that
        // unfinished row before the error is shown; a closed dataset or one merely browsing needs
        // nothing.
        if (calls && calls->State() != platform::db::DataSetState::Browse && calls->Active())
            calls->Cancel();
        platform::ui::kit::showError(QStringLiteral("Ошибка при открытии журнала вызовов на дом"), e);
        return false;
    }
    return true;
}

bool OpenKartaMO(QWidget *parent)
{
    TDatamod *dm = Datamod;
    if (!dm || !dm->FcdsMO || !currentPatient().RowOf(*dm).Has())
        return false;
    try {
        // The opener left the patient's cards open; a stale set is read afresh.
        ClientDataSet *cards = dm->PatientData(dm->FcdsMO);
        // The pointer is replaced by what ReopenPatientData returns, and the key field, the guard
        // and the window below must all use that set.
        if (!cards->Active())
            cards = dm->ReopenPatientData(cards);
        // The table has no key: a card is written by its ID.
        cards->KeyFields = QStringLiteral("ID");
        // Declared before the window and therefore destroyed after it, so the guard covers the
        // window's whole life, also when an exception leaves the block.
        TDatamod::PatientDataShown shown(*dm, {cards});
        TfmKartaMO window(*dm, parent);
        window.exec();
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при открытии карты медосмотра"), e);
        return false;
    }
    return true;
}

// Depends on the visit dataset, not on the patient row: cdsVisit must be open and hold a row.
// Unlike the other openers, false may also mean that the window was shown and then dismissed.
bool OpenIssl(QWidget *parent)
{
    TDatamod *dm = Datamod;
    if (!dm || !dm->cdsVisit || !dm->cdsVisit->Active() || dm->cdsVisit->IsEmpty())
        return false;
    TfmIssl window(*dm, parent);
    return window.exec() == QDialog::Accepted;
}

// True says only that the window was shown; the result of exec is not passed on.
bool OpenParent(QWidget *mainWindow)
{
    TDatamod *dm = Datamod;
    if (!dm || !currentPatient().RowOf(*dm).Has())
        return false;
    TfmParent window(*dm, mainWindow);
    window.exec();
    return true;
}

// The names and link identifiers are what callers look up, so renaming one here breaks its callers
// without a compile error for the string names. The registered functions keep no state of their
// own and read the current patient at the time of the call.
void RegisterOutpatient(Registry &registry)
{
    // The visit editor's and the stay card's "Больничный лист".
    registry.RegisterCommand(QStringLiteral("THospitalListFM"), [](QWidget *parent) { return OpenHospitalList(parent, true); });
    // Same window as the command above; only the fromVisit flag differs, which is why the stay
    // card has its own name.
    registry.RegisterCommand(QStringLiteral("THospitalListFMFromStay"),
                             [](QWidget *parent) { return OpenHospitalList(parent, false); });
    // The fixed mode 1 brings in the refusal and age questions; the link below passes on whatever
    // mode its caller gives.
    registry.RegisterCommand(QStringLiteral("acAddRecept"), [](QWidget *parent) { return OpenRecepts(parent, 1); });
    // The visit editor's acShowRecepts opens it through the link.
    registry.SetLink(links::PreferentialRecepts, [](QWidget *parent, int mode) { return OpenRecepts(parent, mode); });
    // "Вызов на дом" of the main window browses; the visit save closes a
    // call through the link.
    registry.RegisterCommand(QStringLiteral("acCallsHome"), [](QWidget *parent) {
        currentPatient().HomeCallCloseMode = links::HomeCallBrowse;
        return OpenCallsHome(parent, currentPatient().HomeCallCloseMode);
    });
    // The visit editor's "Исследования ДД" for a preventive examination.
    registry.RegisterCommand(QStringLiteral("TfmKartaMO"), OpenKartaMO);
    // Its "Исследования ДД" for the doctors whose codes begin "33" or "34";
    // the editor is the parent, the window sits beside it.
    registry.RegisterCommand(QStringLiteral("TfmIssl"), OpenIssl);
    // The main window's sbDop.
    registry.SetLink(links::PatientRepresentative, OpenParent);
    // With the closing mode this returns false when the patient has no open call, so the caller
    // must accept that no window appeared.
    registry.SetLink(links::HomeCallJournal, [](QWidget *parent, int mode) { return OpenCallsHome(parent, mode); });
}
