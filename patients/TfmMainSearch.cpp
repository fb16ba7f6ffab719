// The one-patient panel and its search, the fund's web search (for a new
// patient from the panel, and for the current patient) and the single
// policy number from the fund's full list.
#include "patients/TfmMain.h"

#include "core/FullListFile.h"
#include "core/CurrentPatient.h"
#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "patients/FundWebSearch.h"
#include "patients/OnePatientSearch.h"
#include "patients/TFindPatFM.h"
#include "patients/TfmFind3char.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

// Finds a patient from the boxes of a small panel, first in the database and then, if nothing is
// found there, in the fund's web service. The panel must be built before it is connected, as the
// connections use its widgets. Keys and buttons lead to acFindOnePatientExecute, which turns the
// boxes into one query, settles on one IDP and passes it to ShowFoundPatient. PatientListMode
// decides whether the result moves a list or becomes the single patient shown, and where the focus
// goes. FundSearchOnly skips the database for one search. Two further commands work on the current
// patient instead.
bool given(const QLineEdit *box)
{
    return box && !box->text().trimmed().isEmpty();
}

// The error boxes of the searches: the sentence, an empty line, the error's
// kind and, on the next line, its message.
const platform::db::ErrorSeparators kSearchSeparators{QStringLiteral("\r\r"), QStringLiteral("\r")};

void tell(const QString &text)
{
    platform::ui::information(text, kit::applicationTitle());
}

// The current patient's own column, empty without a patient.
QString patientText(const ClientDataSet *patients, const char *column)
{
    if (!patients || !patients->Active() || patients->IsEmpty())
        return {};
    // A column the data set lacks gives an empty text too, so callers cannot tell it from a blank
    // value.
    const auto *f = patients->FindField(QString::fromLatin1(column));
    return f ? f->AsString() : QString();
}

} // namespace

// ---- The panel ---------------------------------------------------------------

QWidget *TfmMain::BuildOnePatientPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlOnePatient"));
    auto *layout = new QVBoxLayout(panel);
    // The edit is taken as a reference to a pointer, so the call fills the window's own member.
    // The width is a limit in characters, not a size on screen.
    const auto box = [panel](QFormLayout *form, QLineEdit *&edit, const char *name, const QString &caption,
                             int width) {
        edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(width);
        form->addRow(caption, edit);
    };
    auto *names = new QGroupBox(QStringLiteral(" Поиск по ФИО"), panel);
    auto *namesForm = new QFormLayout(names);
    box(namesForm, ledLast, "ledLast", QStringLiteral("Фамилия"), 30);
    box(namesForm, ledFirst, "ledFirst", QStringLiteral("Имя"), 30);
    box(namesForm, ledMiddle, "ledMiddle", QStringLiteral("Отчество"), 30);
    layout->addWidget(names);
    auto *policy = new QGroupBox(QStringLiteral(" Поиск по полису "), panel);
    auto *policyForm = new QFormLayout(policy);
    box(policyForm, ledSeriaPolice, "ledSeriaPolice", QStringLiteral("Серия"), 10);
    box(policyForm, ledNumberPolice, "ledNumberPolice", QStringLiteral("Номер"), 16);
    layout->addWidget(policy);
    auto *other = new QFormLayout;
    box(other, edFindKodOne, "edFindKodOne", QStringLiteral("Поиск по коду"), 15);
    box(other, edFindMedCard, "edFindMedCard", QStringLiteral("Поиск по номеру мед.карты"), 20);
    dteDateBD = new platform::ui::NullableDateEdit(panel);
    dteDateBD->setObjectName(QStringLiteral("dteDateBD"));
    // Starts without a date, because a date that is set counts as a search criterion.
    dteDateBD->setNull();
    other->addRow(QStringLiteral("Поиск по дате рождения"), dteDateBD);
    layout->addLayout(other);
    auto *buttons = new QHBoxLayout;
    auto *find = new QToolButton(panel);
    find->setObjectName(QStringLiteral("bFindOnePatient"));
    // The action may be missing; the button then stays without a command, and
    // ConnectOnePatientPanel skips the connection as well.
    acFindOnePatient = actionNamed(QStringLiteral("acFindOnePatient"));
    if (acFindOnePatient)
        find->setDefaultAction(acFindOnePatient);
    find->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bFindOnePatient = find;
    bTfoms = new QPushButton(QStringLiteral("ТФОМС"), panel);
    bTfoms->setObjectName(QStringLiteral("bTfoms"));
    // An auto-default button in a dialog would be pressed by Enter, which here belongs to the
    // boxes.
    bTfoms->setAutoDefault(false);
    buttons->addWidget(find);
    buttons->addWidget(bTfoms);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return panel;
}

void TfmMain::ConnectOnePatientPanel()
{
    if (acFindOnePatient) {
        connect(acFindOnePatient, &QAction::triggered, this, [this] { acFindOnePatientExecute(); });
        MarkOwnCommand(acFindOnePatient);
    }
    connect(bTfoms, &QPushButton::clicked, this, [this] { bTfomsClick(); });
    // Connects a named action to a method of the window and marks it as the window's own command.
    // A name without an action is skipped.
    const auto own = [this](const char *name, void (TfmMain::*handler)()) {
        if (QAction *a = actionNamed(QString::fromLatin1(name))) {
            connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
            MarkOwnCommand(a);
        }
    };
    own("acFind3char", &TfmMain::acFind3charExecute);
    own("acTFOMS", &TfmMain::acTFOMSExecute);
    own("acENP", &TfmMain::acENPExecute);

    // Typing a criterion empties the boxes of the other criteria; the
    // birthday is emptied only by a search.
    const QList<QLineEdit *> nameBoxes{ledLast, ledFirst, ledMiddle};
    const QList<QLineEdit *> policyBoxes{ledSeriaPolice, ledNumberPolice};
    // The signal is textEdited, which Qt sends for typing but not for clear or setText, so
    // emptying the other boxes sets off no chain of clearings. Typing a letter in ledLast empties
    // the policy, code and card boxes but leaves ledFirst and ledMiddle, which belong to the same
    // criterion. Typing only spaces clears nothing.
    const auto clearing = [this](QLineEdit *box, QList<QLineEdit *> others) {
        connect(box, &QLineEdit::textEdited, this, [box, others](const QString &) {
            if (box->text().trimmed().isEmpty())
                return;
            for (QLineEdit *o : others)
                o->clear();
        });
    };
    for (QLineEdit *b : nameBoxes)
        clearing(b, policyBoxes + QList<QLineEdit *>{edFindKodOne, edFindMedCard});
    for (QLineEdit *b : policyBoxes)
        clearing(b, nameBoxes + QList<QLineEdit *>{edFindKodOne, edFindMedCard});
    clearing(edFindKodOne, nameBoxes + policyBoxes + QList<QLineEdit *>{edFindMedCard});
    clearing(edFindMedCard, nameBoxes + policyBoxes + QList<QLineEdit *>{edFindKodOne});
    // A change to null is ignored; otherwise emptying the date would also wipe a criterion typed
    // in the text boxes.
    connect(dteDateBD, &platform::ui::NullableDateEdit::valueChanged, this, [this, nameBoxes, policyBoxes] {
        if (dteDateBD->isNull())
            return;
        for (QLineEdit *o : nameBoxes + policyBoxes + QList<QLineEdit *>{edFindKodOne, edFindMedCard})
            o->clear();
    });
    for (QLineEdit *b : {ledLast, ledFirst, ledMiddle, edFindKodOne})
        kit::onFocusIn(b, [] { SwitchKeyboardLayout(419); });

    // Qt has separate codes for the main Enter key (Key_Return) and the keypad one (Key_Enter), so
    // both are registered for each box.
    for (QWidget *b : std::initializer_list<QWidget *>{ledLast, ledFirst, ledMiddle, ledSeriaPolice, ledNumberPolice,
                                                       edFindKodOne, edFindMedCard, dteDateBD})
        for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            kit::onKey(b, key, [this, b, key] { return OnePatientKeyDown(b, key); });

    // Leaving the panel shown over the list brings the list back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus that goes nowhere or to another window, such as a dialog opened by the search,
        // must not hide the panel. Only a widget of this same window outside the panel does.
        if (!PatientListMode || !pnlOnePatient || pnlOnePatient->isHidden() || !now || now->window() != this)
            return;
        if (!pnlOnePatient->isAncestorOf(now))
            ShowOnePatientPanel(false);
    });
}

OnePatientBoxes TfmMain::OnePatientBoxValues() const
{
    OnePatientBoxes b;
    // ledLast stands for the whole panel: while it is null no box has been built, and the result
    // stays at its defaults.
    if (!ledLast)
        return b;
    b.last = ledLast->text();
    b.first = ledFirst->text();
    b.middle = ledMiddle->text();
    b.series = ledSeriaPolice->text();
    b.number = ledNumberPolice->text();
    b.code = edFindKodOne->text();
    b.medCard = edFindMedCard->text();
    // Without a date the birthday keeps its default. The texts are passed on as typed, untrimmed.
    if (!dteDateBD->isNull())
        b.birthday = dteDateBD->date();
    return b;
}

void TfmMain::ClearOnePatientBoxes()
{
    for (QLineEdit *b : {ledLast, ledFirst, ledMiddle, ledSeriaPolice, ledNumberPolice, edFindKodOne, edFindMedCard})
        if (b)
            b->clear();
    if (dteDateBD)
        dteDateBD->setNull();
}

// Returns true when the key has been dealt with and false when it has not. Enter in empty boxes
// walks from surname to first name, middle name, series, number, code, card number and birthday,
// then back to surname. In a filled box that ends a criterion it starts the search instead.
bool TfmMain::OnePatientKeyDown(QWidget *box, int key)
{
    const bool enter = kit::isEnterKey(key);
    const bool esc = key == Qt::Key_Escape;
    const auto to = [](QWidget *w) {
        w->setFocus();
        return true;
    };
    // A box's own Enter searches whatever the command's state: a policy
    // number alone seeks the series "000000".
    const auto search = [this] {
        acFindOnePatientExecute();
        return true;
    };
    const auto emptyEsc = [this, box]() {
        // Esc in an empty box: one-patient mode closes the window, list
        // mode shows the list again.
        if (PatientListMode) {
            ShowOnePatientPanel(false);
            FocusPatientSearch();
        } else {
            close();
        }
        return true;
    };
    // In one-patient mode Enter in an empty first box of a group means a new visit, provided the
    // card is only being viewed and the user may edit visits. The key is used up even if the visit
    // command is missing or disabled, so the focus then stays. In all other cases it moves to the
    // next box.
    const auto addVisitOr = [this, box](QWidget *next) {
        if (!PatientListMode && !given(static_cast<QLineEdit *>(box)) && PatientCardState == CardViewing
            && CurrentUser.VISITS_EDIT) {
            if (QAction *visit = actionNamed(QStringLiteral("acNewVisit")); visit && visit->isEnabled())
                visit->trigger();
            return true;
        }
        next->setFocus();
        return true;
    };

    if (box == ledLast || box == ledSeriaPolice) {
        if (enter)
            return addVisitOr(box == ledLast ? static_cast<QWidget *>(ledFirst) : ledNumberPolice);
        // Esc in a box that holds text is not handled here, so it neither closes the window nor
        // hides the panel.
        if (esc && !given(static_cast<QLineEdit *>(box)))
            return emptyEsc();
        return false;
    }
    if (box == ledFirst)
        return enter ? to(ledMiddle) : false;
    if (box == ledMiddle) {
        if (!enter)
            return false;
        // One filled name box is enough to search: a first name alone does it. Only with all three
        // blank does Enter go on to the policy.
        return !given(ledLast) && !given(ledFirst) && !given(ledMiddle) ? to(ledSeriaPolice) : search();
    }
    if (box == ledNumberPolice)
        return enter ? (given(ledNumberPolice) ? search() : to(edFindKodOne)) : false;
    if (box == edFindKodOne) {
        if (enter)
            return given(edFindKodOne) ? search() : to(edFindMedCard);
        // Unlike the surname and series boxes, this box and the birthday react to Esc only in
        // one-patient mode.
        if (esc && !given(edFindKodOne) && !PatientListMode) {
            close();
            return true;
        }
        return false;
    }
    if (box == edFindMedCard)
        return enter ? (given(edFindMedCard) ? search() : to(dteDateBD)) : false;
    if (box == dteDateBD) {
        if (enter) {
            // Typed text has to become a date before the null test below can be relied on. If it
            // cannot be committed, Enter is used up and the focus stays in the box.
            if (dteDateBD->isTyping() && !dteDateBD->commitText())
                return true;
            return dteDateBD->isNull() ? to(ledLast) : search();
        }
        if (esc && dteDateBD->isNull() && !PatientListMode) {
            close();
            return true;
        }
    }
    return false;
}

void TfmMain::acFind3charExecute()
{
    ShowOnePatientPanel(true);
    FocusPatientSearch();
}

// ---- The search --------------------------------------------------------------

void TfmMain::bTfomsClick()
{
    // Holds for one search: the guard at the end of the search resets it, so the next Enter asks
    // the database again.
    FundSearchOnly = true;
    acFindOnePatientExecute();
}

void TfmMain::acFindOnePatientExecute()
{
    if (!Datamod || !ledLast)
        return;
    TDatamod &dm = *Datamod;
    // The fund's answer lives for this search.
    auto fund = std::make_unique<TfmFind3char>(*this, this);
    // 0 marks a search from the panel; acTFOMSExecute, which asks about the current patient, sets
    // 1.
    fund->TfomsSearchActive = 0;
    SetAttachmentLine(QString());

    OnePatientBoxes boxes = OnePatientBoxValues();
    // The query builder can change the boxes it is given, as with a blank series. The code below
    // must therefore read this copy and not the widgets.
    const OnePatientQuery query = BuildOnePatientQuery(boxes);
    // The series searched ("000000" for a blank one) shows until the end.
    if (ledSeriaPolice->text() != boxes.series)
        ledSeriaPolice->setText(boxes.series);

    // Declared before the guard, which reads it by reference when the search ends.
    QWidget *notFoundBox = nullptr;
    // Runs on every way out from here, including an empty search and an exception. It is declared
    // after the fund form, so it runs while that form still exists and its data can be closed.
    // List mode hides the panel and goes to the surname of a new card, else to the grid.
    // One-patient mode returns to the box whose search failed, else to the usual search box.
    auto end = qScopeGuard([&] {
        fund->cdsXML->Close();
        ClearOnePatientBoxes();
        FundSearchOnly = false;
        if (PatientListMode) {
            ShowOnePatientPanel(false);
            if (PatientCardState == CardNew && edDBLastName)
                edDBLastName->setFocus();
            else if (dbgPatients)
                dbgPatients->setFocus();
        } else if (notFoundBox) {
            notFoundBox->setFocus();
        } else {
            FocusPatientSearch();
        }
    });
    if (query.criterion == OnePatientCriterion::None)
        return;

    try {
        ClientDataSet found;
        found.SetConnection(&dm.SQLConnection1);
        found.SetCommandText(query.sql);
        // Parameters are named by position: the second value, with i = 1, goes to P1. Dates are
        // bound as dates and everything else as text.
        for (int i = 0; i < query.params.size(); ++i) {
            auto &p = found.Params().ParamByName(QStringLiteral("P%1").arg(i));
            const QVariant &v = query.params[i];
            if (v.typeId() == QMetaType::QDate)
                p.SetAsDate(v.toDate());
            else
                p.SetAsString(v.toString());
        }
        // For a fund-only search this data set is never opened, which is why the code below tests
        // Active before counting rows. The wait cursor ends with the block, before any dialog
        // appears.
        if (!FundSearchOnly) {
            kit::WaitCursor wait;
            found.Open();
        }
        if (FundSearchOnly || found.IsEmpty()) {
            const FundServiceAccount account{dm.FundServiceAddress, dm.FundServiceUser, dm.FundServicePassword};
            const bool user = !account.user.isEmpty();
            const auto upper = [](const QString &t) { return t.trimmed().toUpper(); };
            // The name goes before the policy and needs both surname and first name; the middle
            // name may be blank. Without a service user, or with only a code, card number or
            // birthday, neither query is sent and the search falls through to the local result.
            if (user && !boxes.last.trimmed().isEmpty() && !boxes.first.trimmed().isEmpty()) {
                FundSearchForNewPatient(*fund, FundQueryByName(account, upper(boxes.last), upper(boxes.first),
                                                               upper(boxes.middle)));
                return;
            }
            if (user && !boxes.number.trimmed().isEmpty()) {
                FundSearchForNewPatient(*fund, FundQueryByPolicy(account, upper(boxes.series), boxes.number.trimmed()));
                return;
            }
        }

        // Stays 0 until exactly one patient is settled on, by a single hit or by the user's
        // choice.
        int idp = 0;
        if (found.Active() && found.RecordCount() == 1) {
            idp = found.FieldByName(QStringLiteral("IDP")).AsInteger();
        } else if (found.Active() && found.RecordCount() > 1) {
            // Several hits are sorted by full name, ignoring case, before the chooser opens on the
            // first of them.
            found.AddIndex(QStringLiteral("FIO_IND"), QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"),
                           platform::db::IxCaseInsensitive);
            found.SetIndexName(QStringLiteral("FIO_IND"));
            found.First();
            TFindPatFM chooser(this);
            chooser.SetFound(&found);
            // The chooser works on this same data set, so after it is accepted the current row is
            // the chosen one.
            if (chooser.exec() == QDialog::Accepted && !found.IsEmpty())
                idp = found.FieldByName(QStringLiteral("IDP")).AsInteger();
        }
        if (idp <= 0) {
            tell(QStringLiteral("Таких пациентов нет"));
            // Indexed by the criterion's number, so the order must follow OnePatientCriterion:
            // value 1 gives ledSeriaPolice. None has already returned above and never gets here.
            QWidget *const kinds[] = {ledLast, ledSeriaPolice, edFindKodOne, edFindMedCard, dteDateBD};
            notFoundBox = kinds[int(query.criterion)];
            return;
        }
        ShowFoundPatient(idp);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при поиске пациента:"), e, kSearchSeparators);
    }
}

// Makes the found patient current. One-patient mode loads that patient alone and notes a missing
// attachment. List mode moves to the row already in the list, and only at a hospital workplace is
// a patient missing from the list added to it.
void TfmMain::ShowFoundPatient(int idp)
{
    TDatamod &dm = *Datamod;
    ClientDataSet *patients = dm.cdsPatient;
    if (!PatientListMode) {
        MakePatientCurrent(dm, idp);
        // Without a loaded row an invalid date goes into the attachment check, instead of a read
        // from an empty data set.
        const QDate updated = patients->Active() && !patients->IsEmpty()
            ? patients->FieldByName(QStringLiteral("UPDATE_DATE")).AsDate()
            : QDate();
        SetAttachmentLine(IsAttachedPatient(updated, PatientRoutines(dm).LastUpdateDate())
                              ? QString()
                              : QStringLiteral("   НЕ ПРИКРЕПЛЕН"));
        return;
    }
    if (!patients->Active())
        return;
    // Locate runs first and has already moved the list if it succeeds. After a miss, any workplace
    // but a hospital one leaves the list as it is.
    if (patients->Locate(QStringLiteral("IDP"), idp) || !IsHospitalWorkplace)
        return;
    // The hospital list holds its stays' patients only: the one found
    // elsewhere joins the local list, with no write to the database.
    ClientDataSet row;
    row.SetConnection(&dm.SQLConnection1);
    row.SetCommandText(QStringLiteral("select * from PATIENT where IDP = :IDP"));
    row.Params().ParamByName(QStringLiteral("IDP")).SetAsInteger(idp);
    row.Open();
    if (row.IsEmpty())
        return;
    // The handlers are taken off while the row is added, so that Append and Post do not run the
    // reactions meant for a user scrolling or saving. They are kept in copies to be put back.
    const ClientDataSet::Handler beforeScroll = patients->BeforeScroll;
    const ClientDataSet::Handler afterScroll = patients->AfterScroll;
    const ClientDataSet::Handler beforeInsert = patients->BeforeInsert;
    const ClientDataSet::Handler afterPost = patients->AfterPost;
    patients->BeforeScroll = nullptr;
    patients->AfterScroll = nullptr;
    patients->BeforeInsert = nullptr;
    patients->AfterPost = nullptr;
    // Covers an exception during the copying: the half-filled row is cancelled while the handlers
    // are still off, and only then do they return.
    auto restore = qScopeGuard([&] {
        if (patients->State() != DataSetState::Browse)
            patients->Cancel();
        patients->BeforeScroll = beforeScroll;
        patients->AfterScroll = afterScroll;
        patients->BeforeInsert = beforeInsert;
        patients->AfterPost = afterPost;
    });
    patients->Append();
    // Columns are matched by name, so the two data sets may order them differently. Fields that
    // are not plain data are skipped, and a column absent from the source row keeps the value
    // Append gave it.
    for (int i = 0; i < patients->FieldCount(); ++i) {
        platform::db::Field &target = patients->Fields(i);
        if (target.Kind() != platform::db::FieldKind::Data)
            continue;
        if (const platform::db::Field *source = row.FindField(target.FieldName()))
            target.SetValue(source->Value());
    }
    patients->Post();
    // Takes the new row out of the pending changes. Otherwise a later save of the list would try
    // to insert a patient the database already has.
    patients->MergeChangeLog();
    // The row is complete, so the handlers go back now rather than at the end: the Locate and
    // scroll call below need them.
    restore.dismiss();
    patients->BeforeScroll = beforeScroll;
    patients->AfterScroll = afterScroll;
    patients->BeforeInsert = beforeInsert;
    patients->AfterPost = afterPost;
    patients->Locate(QStringLiteral("IDP"), idp);
    // The added row may already be current after Post, in which case Locate does not scroll. The
    // direct call makes whatever follows the current patient catch up.
    if (patients->AfterScroll)
        patients->AfterScroll(*patients);
}

// ---- The fund's web search -------------------------------------------------

bool TfmMain::FundStylesheetPresent()
{
    // Checked before a query is sent, so a missing stylesheet costs no wait for the service.
    if (QFileInfo(QDir(ProgramFolder()).filePath(kFundStylesheetFile)).isFile())
        return true;
    platform::ui::information(FundStylesheetMissingMessage(), kit::applicationTitle());
    return false;
}

void TfmMain::FundSearchForNewPatient(TfmFind3char &fund, const QUrl &url)
{
    if (!FundStylesheetPresent())
        return;
    {
        // The block ends the wait cursor before a message or the result window opens. An error of
        // the query is not caught here but goes to the handler in acFindOnePatientExecute.
        kit::WaitCursor wait;
        RunFundQuery(url, ProgramFolder(), *fund.cdsXML, FundServiceTimeoutMs);
    }
    if (fund.cdsXML->IsEmpty()) {
        tell(QStringLiteral("В базе данных ТФОМС пациент не найден"));
        return;
    }
    fund.PrepareGrid();
    fund.exec();
}

void TfmMain::acTFOMSExecute()
{
    if (!Datamod)
        return;
    TDatamod &dm = *Datamod;
    auto fund = std::make_unique<TfmFind3char>(*this, this);
    SetAttachmentLine(QString());
    // Switches the form's flag and the window's flag together, so the two never differ during this
    // search.
    const auto active = [&fund](bool on) {
        fund->TfomsSearchActive = on ? 1 : 0;
        FundSearchRunning = on;
    };
    active(true);
    auto end = qScopeGuard([&] {
        active(false);
        fund->cdsXML->Close();
        FocusPatientSearch();
    });
    ClientDataSet *patients = dm.cdsPatient;
    // The names come from the current row, trimmed and in upper case, the same form the panel
    // search sends.
    const QString last = patientText(patients, "LAST_NAME").trimmed().toUpper();
    const QString first = patientText(patients, "FIRST_NAME").trimmed().toUpper();
    const QString middle = patientText(patients, "MIDDLE_NAME").trimmed().toUpper();
    const FundServiceAccount account{dm.FundServiceAddress, dm.FundServiceUser, dm.FundServicePassword};
    // Surname, first name and a service user are all required; without one of them the command
    // ends without a message.
    if (last.isEmpty() || first.isEmpty() || account.user.isEmpty())
        return;
    if (!FundStylesheetPresent())
        return;
    try {
        kit::WaitCursor wait;
        RunFundQuery(FundQueryByName(account, last, first, middle), ProgramFolder(), *fund->cdsXML,
                     FundServiceTimeoutMs);
    } catch (const std::exception &e) {
        // The flags drop before the error box opens, not after it is closed. The guard sets them
        // off again later, which changes nothing.
        active(false);
        kit::showError(QStringLiteral("Не удалось отправить запрос в ТФОМС"), e, kSearchSeparators);
        return;
    }
    if (fund->cdsXML->IsEmpty()) {
        tell(QStringLiteral("В базе данных ТФОМС пациент не найден"));
        return;
    }
    fund->PrepareGrid();
    fund->exec();
}

// ---- The single policy number ----------------------------------------------

void TfmMain::acENPExecute()
{
    if (!Datamod)
        return;
    TDatamod &dm = *Datamod;
    ClientDataSet *patients = dm.cdsPatient;
    if (!patients || !patients->Active() || patients->IsEmpty())
        return;
    // The table is a member shared between calls, so it is closed before it is given a new folder
    // and file name.
    CloseFullListTable();
    QString tried;
    const QString path = FindFullListFile(dm.BackupPathTab, &tried);
    if (path.isEmpty()) {
        platform::ui::information(FullListMissingMessage(tried), kit::applicationTitle());
        return;
    }
    platform::dbf::DbfTable &table = *hdsFull;
    try {
        // The path is split in two: for C:/tab/list.dbf the database name is C:/tab and the table
        // name list.dbf.
        table.setDatabaseName(QFileInfo(path).absolutePath());
        table.setTableName(QFileInfo(path).fileName());
        table.open(platform::dbf::DbfTable::Access::ReadOnly, platform::dbf::DbfTable::Share::Shared);
    } catch (const std::exception &) {
        platform::ui::messages().show(platform::ui::Message{platform::ui::kErrorCaption,
                                                            QStringLiteral("Ошибка открытия файла DBF"),
                                                            platform::ui::MessageIcon::Error});
        return;
    }
    // Set only once the table is open; from here every return and exception closes it.
    auto close = qScopeGuard([this] { CloseFullListTable(); });
    const auto [series, number] = FullListPolicyKey(patientText(patients, "POLICY_SERIA"),
                                                    patientText(patients, "POLICY_NUM"));
    // Company codes from 100 up are not looked up: 99 goes on, 100 stops here.
    if (patients->FieldByName(QStringLiteral("COMPANY_KOD")).AsInteger() >= 100)
        return;
    try {
        // Series and number must both match. Without a hit the patient's row is not touched.
        if (!table.locate(QStringLiteral("SPOLICY;NPOLICY"), {series, number}))
            return;
        const QString enp = table.asString(QStringLiteral("ENP")).trimmed();
        // Only a row at rest is switched to editing; one already being edited or inserted keeps
        // its other changes. Nothing is posted here, so the number remains an unsaved change on
        // the card.
        if (patients->State() == DataSetState::Browse)
            patients->Edit();
        patients->FieldByName(QStringLiteral("ENP")).SetAsString(enp);
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка чтения файла ") + QDir::toNativeSeparators(path), e);
    }
}
