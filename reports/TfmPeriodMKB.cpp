/*
 * Asks for a period, an ICD range, a district and, depending on the table, a doctor, a work place
 * and a work kind, then starts a selection or leaves the values to the opener. FormActivate
 * presets the dialog; after that the coded fields tie typing, the pick from a reference and the
 * check against a data set together. bnExecuteClick writes the period into Book and branches on
 * the global CurrentTableCode: "SQLN" runs the selection here, while "SQLM" leaves its values in
 * CallerModeCode and Choice(). Book has to be set before showing, and m_running blocks closing and
 * a second start while a selection runs.
 */
#include "reports/TfmPeriodMKB.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "reports/IcdSelection.h"
#include "reports/ReportTable.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"

#include <QShowEvent>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;
using reports::CurrentTableCode;
using reports::IcdBoundCode;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

namespace {

const QString kNoSuchCode = QStringLiteral("Такой код отсутствует в справочнике");

// An ICD-10 bound as the code mask takes it: a letter, two digits, a point
// and two digits, upper case; a letter typed on the Russian layout gives
// the Latin letter of its key, and the point comes by itself after the
// third character.
class IcdBoundValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Gives no Intermediate state: the letter and the digits are optional in the pattern, so an
    // empty or half-typed bound is already Acceptable. Whether the code exists is left to
    // CheckIcdBound.
    State validate(QString &input, int &pos) const override
    {
        input = kit::latinOfKeys(input).toUpper();
        // Typing "K251" has '1' at index 3, so the text becomes "K25.1". The cursor, if it stood
        // behind the insertion, moves along from 4 to 5; otherwise the next character would land
        // before the last one.
        if (input.size() > 3 && input.at(3) != QLatin1Char('.')) {
            input.insert(3, QLatin1Char('.'));
            if (pos > 3)
                ++pos;
        }
        static const QRegularExpression shape(QStringLiteral("^[A-Z]?(\\d(\\d(\\.\\d{0,2})?)?)?$"));
        // Six characters is the full form, as in "K25.12". The size is taken before trimming, so
        // trailing blanks count towards it.
        return input.size() <= 6 && shape.match(input.trimmed()).hasMatch() ? Acceptable : Invalid;
    }
};

// The bound as the mask's text ("K25.  ", "   .  "), the form the table
// window's "SQLM" run takes.
QString maskedBound(const QString &code)
{
    // The result is six characters whatever the input: the head is padded or cut to three and the
    // tail to two, so "K25.1" gives "K25.1 ". Without a point the whole code is the head.
    QString head = code;
    QString tail;
    if (const int point = code.indexOf(QLatin1Char('.')); point >= 0) {
        head = code.left(point);
        tail = code.mid(point + 1);
    }
    return head.leftJustified(3, QLatin1Char(' '), true) + QLatin1Char('.') + tail.leftJustified(2, QLatin1Char(' '), true);
}

// Opens the data set on first use and leaves it open. The result is null when there is no data
// module or no such data set, so callers test it before Locate.
ClientDataSet *openedDataSet(const char *name)
{
    ClientDataSet *ds = Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

void noSuchCode()
{
    ui::error(kNoSuchCode);
}

// A title of the patient card (the clinic and the user's initial values
// make it), or the usual one.
QString cardTitle(QString CurrentPatient::CardTitles::*title, const QString &fallback)
{
    // The pointer to member lets one function serve all three captions that FormActivate sets.
    const QString text = currentPatient().Titles().*title;
    return text.isEmpty() ? fallback : text;
}

} // namespace

TfmPeriodMKB::TfmPeriodMKB(QWidget *parent)
    : kit::Window(parent)
{
    setObjectName(QStringLiteral("fmPeriodMKB"));
    setWindowTitle(QStringLiteral("Выборка по МКБ"));
    auto *layout = new QVBoxLayout(this);

    // The period, the ICD range and the doctor the template may ask for.
    kit::PeriodHeadParts parts;
    // The names given here become the fields of the head; the mask is off because
    // IcdBoundValidator shapes the bounds further down.
    parts.icdFrom = "edNMKB";
    parts.icdTo = "edVMKB";
    parts.icdMasked = false;
    parts.doctorCode = "edKodDoctor";
    Head = new kit::PeriodHead(this, parts);
    layout->addWidget(Head);
    // These are aliases of widgets that Head built, kept so that the rest of the class can work on
    // plain members.
    DateEhStart = Head->Start;
    DateEhFinish = Head->Finish;
    edNMKB = Head->IcdFrom;
    edVMKB = Head->IcdTo;
    lbDoctors = Head->DoctorCaption;
    edKodDoctor = Head->DoctorCode;

    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    lbUch = kit::label(this, "lbUch", QStringLiteral("Участок"));
    grid->addWidget(lbUch, 0, 0);
    edUch = kit::lineEdit(this, "edUch");
    grid->addWidget(edUch, 0, 1);
    // Both stay hidden until FormActivate finds a doctor cell in the workbook.
    lbDoctors->hide();
    edKodDoctor->hide();

    pnVFD = new QWidget(this);
    pnVFD->setObjectName(QStringLiteral("pnVFD"));
    auto *panel = new QGridLayout(pnVFD);
    panel->setContentsMargins(0, 0, 0, 0);
    laWorkP = kit::label(pnVFD, "laWorkP", QStringLiteral("Место работы"));
    edWorkP = kit::lineEdit(pnVFD, "edWorkP");
    lbWorkP = kit::label(pnVFD, "lbWorkP");
    laWKind = kit::label(pnVFD, "laWKind", QStringLiteral("Вид работы"));
    edWKind = kit::lineEdit(pnVFD, "edWKind");
    lbWKind = kit::label(pnVFD, "lbWKind");
    panel->addWidget(laWorkP, 0, 0);
    panel->addWidget(edWorkP, 0, 1);
    panel->addWidget(lbWorkP, 0, 2);
    panel->addWidget(laWKind, 1, 0);
    panel->addWidget(edWKind, 1, 1);
    panel->addWidget(lbWKind, 1, 2);
    layout->addWidget(pnVFD);
    pnVFD->hide();

    ProgrBar = new QProgressBar(this);
    ProgrBar->setObjectName(QStringLiteral("ProgrBar"));
    layout->addWidget(ProgrBar);

    auto *buttons = new QHBoxLayout;
    bnExecute = kit::button(this, "bnExecute", QStringLiteral("Выполнить"));
    bnCancel = kit::button(this, "bnCancel", QStringLiteral("Закрыть"));
    buttons->addStretch();
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    layout->addLayout(buttons);
    connect(bnExecute, &QPushButton::clicked, this, [this] { bnExecuteClick(); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The dates: Enter goes from the start to the end and on to the district.
    kit::onEnter(DateEhStart, [this] {
        kit::EnterOrder::moveTo(DateEhFinish);
        return true;
    });
    kit::onEnter(DateEhFinish, [this] {
        kit::EnterOrder::moveTo(edUch);
        return true;
    });

    // The ICD bounds: Latin keys and layout from the head's fields, the
    // shape from the bound validator.
    for (kit::IcdField *coded : {Head->IcdFromField, Head->IcdToField}) {
        QLineEdit *field = coded->Code();
        // setValidator does not take ownership, so the field is made the parent and the validator
        // goes away with it.
        field->setValidator(new IcdBoundValidator(field));
        coded->Pick = [this, field] { pickIcd(field); };
        coded->Check = [this, field] { return CheckIcdBound(field); };
        // The lower bound leads to the upper one, and the upper one back to the start date.
        // pickIcd moves the focus in the same order.
        coded->Next = [this, field]() -> QWidget * {
            return field == edNMKB ? static_cast<QWidget *>(edVMKB) : DateEhStart;
        };
    }

    m_district = new kit::CodedField(edUch);
    m_district->Pick = [this] { pickDistrict(); };
    m_district->Check = [this] { return CheckDistrict(); };
    // With no district the doctor is asked for when the template shows that field; a given
    // district skips the doctor and goes straight to the button.
    m_district->Next = [this]() -> QWidget * {
        if (edUch->text().trimmed().isEmpty() && edKodDoctor->isVisible())
            return edKodDoctor;
        return bnExecute;
    };
    // District and doctor are alternatives, so entering the district field drops a doctor code
    // typed before. The Busy test keeps the code while a coded field is at work.
    kit::onFocusIn(edUch, [this] {
        if (!kit::CodedField::Busy())
            edKodDoctor->clear();
    });
    kit::onEnter(edKodDoctor, [this] {
        kit::EnterOrder::moveTo(bnExecute);
        return true;
    });

    m_workPlace = new kit::CodedField(edWorkP, lbWorkP);
    m_workPlace->Pick = [this] { pickWorkPlace(); };
    m_workPlace->Check = [this] { return CheckWorkPlace(); };
    m_workPlace->Next = [this]() -> QWidget * { return edWKind; };

    // The work kind leads on to the district, so a typed "SQLN" entry runs work place, work kind,
    // district, button.
    m_workKind = new kit::CodedField(edWKind, lbWKind);
    m_workKind->Pick = [this] { pickWorkKind(); };
    m_workKind->Check = [this] { return CheckWorkKind(); };
    m_workKind->Next = [this]() -> QWidget * { return edUch; };
}

bool TfmPeriodMKB::isSqln() const
{
    return CurrentTableCode == QLatin1String("SQLN");
}

void TfmPeriodMKB::Showing()
{
    FormActivate();
}

// Presets the previous calendar month: on 15.03.2024 the period is 01.02.2024 to 29.02.2024, and
// in January it falls back to December of the year before. The date is a parameter, so another day
// can stand in for today.
void TfmPeriodMKB::FormActivate(const QDate &today)
{
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    DateEhStart->setDate(first);
    DateEhFinish->setDate(QDate(first.year(), first.month(), first.daysInMonth()));

    // Sheet 1 is a mere placeholder when there is no workbook, since the test on Book below keeps
    // it from being used. Text in row 30, column 3 asks for the doctor, and column 2 of that row
    // holds the caption.
    const int s = Book ? Book->Sheet() : 1;
    const bool doctor = Book && !Book->TextSRC(s, 30, 3).isEmpty();
    lbDoctors->setVisible(doctor);
    edKodDoctor->setVisible(doctor);
    if (doctor)
        lbDoctors->setText(Book->TextSRC(s, 30, 2));

    // The captions are set again on every showing because they come from the current patient card
    // titles. They also travel to the selection as filter captions.
    lbUch->setText(cardTitle(&CurrentPatient::CardTitles::district, QStringLiteral("Участок")));
    laWorkP->setText(cardTitle(&CurrentPatient::CardTitles::workPlace, QStringLiteral("Место работы")));
    laWKind->setText(cardTitle(&CurrentPatient::CardTitles::workKind, QStringLiteral("Вид работы")));

    pnVFD->setVisible(isSqln());
    if (isSqln())
        edWorkP->setFocus();
}

// An empty bound passes as an open end of the range. Otherwise the code must be found in
// cdsIndices, and a data set that can't be had counts as a missing code.
bool TfmPeriodMKB::CheckIcdBound(QLineEdit *field)
{
    if (field->text().trimmed().endsWith(QLatin1Char('.')))
        field->setText(IcdBoundCode(field->text()));
    const QString code = IcdBoundCode(field->text());
    if (!code.isEmpty()) {
        ClientDataSet *indices = openedDataSet("cdsIndices");
        if (!indices || !indices->Locate(QStringLiteral("KOD_ALT"), code)) {
            noSuchCode();
            return false;
        }
    }
    // The order is compared when the upper bound is checked, as plain text. Equal bounds pass and
    // "K25.1" is above "K25", so the range K25 to K25.1 is accepted, while K25.1 to K25 is
    // refused.
    if (field == edVMKB) {
        const QString lower = IcdBoundCode(edNMKB->text());
        // An open bound is no range to compare.
        if (!code.isEmpty() && !lower.isEmpty() && QString::compare(code, lower, Qt::CaseSensitive) < 0) {
            ui::error(QStringLiteral("Верхняя граница меньше нижней"));
            return false;
        }
    }
    return true;
}

// The code is looked up as a number, so "007" finds district 7 and text that is no number is
// refused like an unknown code.
bool TfmPeriodMKB::CheckDistrict()
{
    const QString code = edUch->text().trimmed();
    if (code.isEmpty())
        return true;
    ClientDataSet *districts = openedDataSet("cdsDistricts");
    bool number = false;
    const int kod = code.toInt(&number);
    if (!districts || !number || !districts->Locate(QStringLiteral("F_KOD"), kod)) {
        noSuchCode();
        return false;
    }
    // The tooltip is more than a hint: bnExecuteClick reads the district name for the "SQLN"
    // filters from it.
    edUch->setToolTip(districts->FieldByName(QStringLiteral("F_NAME")).AsString());
    // The work place is looked at again with the district; a refused one
    // takes the focus.
    if (!CheckWorkPlace())
        QMetaObject::invokeMethod(edWorkP, [this] { edWorkP->setFocus(); }, Qt::QueuedConnection);
    // The district passes even if the work place was refused. The focus change is queued so that
    // it comes after the move that leaving this field sets off.
    return true;
}

// Runs on leaving its own field and again from CheckDistrict. A refused code is cleared together
// with its name, unlike in the other checks, so the next check sees an empty field and passes.
bool TfmPeriodMKB::CheckWorkPlace()
{
    const QString code = edWorkP->text().trimmed();
    if (code.isEmpty())
        return true;
    ClientDataSet *places = openedDataSet("cdsWPlaces");
    bool number = false;
    const int kod = code.toInt(&number);
    if (!places || !number || !places->Locate(QStringLiteral("KOD"), kod)) {
        noSuchCode();
        edWorkP->clear();
        lbWorkP->clear();
        return false;
    }
    lbWorkP->setText(places->FieldByName(QStringLiteral("NAME")).AsString());
    return true;
}

// A refused code stays in the field to be corrected. Note the column names: F_KOD and F_NAME here,
// KOD and NAME for work places.
bool TfmPeriodMKB::CheckWorkKind()
{
    const QString code = edWKind->text().trimmed();
    if (code.isEmpty())
        return true;
    ClientDataSet *kinds = openedDataSet("cdsWorkKind");
    bool number = false;
    const int kod = code.toInt(&number);
    if (!kinds || !number || !kinds->Locate(QStringLiteral("F_KOD"), kod)) {
        noSuchCode();
        return false;
    }
    lbWKind->setText(kinds->FieldByName(QStringLiteral("F_NAME")).AsString());
    return true;
}

// Closing the reference without a choice leaves the field, its tooltip and the focus as they were.
void TfmPeriodMKB::pickIcd(QLineEdit *field)
{
    const auto picked = registry().Pick(QStringLiteral("MKB_KOD"), this);
    if (!picked)
        return;
    field->setText(picked->code);
    field->setToolTip(picked->name);
    kit::EnterOrder::moveTo(field == edNMKB ? static_cast<QWidget *>(edVMKB) : DateEhStart);
}

void TfmPeriodMKB::pickDistrict()
{
    // The reference window is reached through a registered link; with none registered the key does
    // nothing.
    const auto open = registry().Link(links::ReferenceBookWindow);
    if (!open)
        return;
    ReferenceBookCall call;
    call.book = QStringLiteral("Участки");
    call.editMode = 0;
    call.caption = lbUch->text();
    // Takes over the code alone; the name reaches the tooltip through CheckDistrict.
    if (const auto picked = open(this, call))
        edUch->setText(picked->code);
}

void TfmPeriodMKB::pickWorkPlace()
{
    openedDataSet("cdsWPlaces");
    if (const auto picked = registry().Pick(QStringLiteral("WORKING_PLACE_KOD"), this)) {
        edWorkP->setText(picked->code);
        lbWorkP->setText(picked->name);
    }
    // The focus moves on even when nothing was picked, whereas pickWorkKind stays in its field
    // then.
    kit::EnterOrder::moveTo(edWKind);
}

void TfmPeriodMKB::pickWorkKind()
{
    openedDataSet("cdsWorkKind");
    const auto picked = registry().Pick(QStringLiteral("WORK_KIND"), this);
    if (!picked)
        return;
    edWKind->setText(picked->code);
    lbWKind->setText(picked->name);
    // A picked work kind goes straight to the button; a typed one goes on to the district by way
    // of Next.
    kit::EnterOrder::moveTo(bnExecute);
}

// Reads the widgets as they stand, so it has to be called while the dialog exists and before
// another showing presets the dates again.
PeriodMkbChoice TfmPeriodMKB::Choice() const
{
    PeriodMkbChoice choice;
    choice.district = edUch->text().trimmed();
    choice.doctorCode = edKodDoctor->text().trimmed();
    choice.mkbFrom = maskedBound(IcdBoundCode(edNMKB->text()));
    choice.mkbTo = maskedBound(IcdBoundCode(edVMKB->text()));
    choice.start = DateEhStart->date();
    choice.finish = DateEhFinish->date();
    return choice;
}

void TfmPeriodMKB::bnExecuteClick()
{
    // The progress callback processes events, so a second start could arrive in the middle of a
    // selection.
    if (m_running)
        return;
    // The period goes to row 21, columns 3 and 4 of the current sheet for either table, before the
    // selection starts.
    if (Book) {
        const int s = Book->Sheet();
        Book->SetTextSRC(s, 21, 3, DateEhStart->date().toString(QStringLiteral("dd.MM.yyyy")));
        Book->SetTextSRC(s, 21, 4, DateEhFinish->date().toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (CurrentTableCode == QLatin1String("SQLM")) {
        const QString district = edUch->text().trimmed();
        // 99 stands for no district given; district "5" gives 5.
        CallerModeCode = district.isEmpty() ? 99 : district.toInt();
    } else if (isSqln() && Book && Datamod) {
        // Each filter goes out as code, caption and name, taken from the field, its label and the
        // place where the check left the name.
        reports::SqlnFilters filters;
        filters.start = DateEhStart->date();
        filters.finish = DateEhFinish->date();
        filters.district = edUch->text();
        filters.districtCaption = lbUch->text();
        filters.districtName = edUch->toolTip();
        filters.workPlace = edWorkP->text();
        filters.workPlaceCaption = laWorkP->text();
        filters.workPlaceName = lbWorkP->text();
        filters.workKind = edWKind->text();
        filters.workKindCaption = laWKind->text();
        filters.workKindName = lbWKind->text();
        kit::WaitCursor wait;
        bnExecute->setEnabled(false);
        bnCancel->setEnabled(false);
        // Set before the run, because the callback below lets window events in while it lasts.
        m_running = true;
        const reports::CommandOutcome outcome =
            reports::RunSqlnSelection(*Datamod, *Book, filters, platform::ui::showBox, [this](int position, int maximum) {
                // The maximum is kept at 1 or more because a progress bar with a range of 0 to 0
                // turns into a busy indicator. The position is capped to it: 7 of 5 shows as 5.
                ProgrBar->setMaximum(std::max(1, maximum));
                ProgrBar->setValue(std::min(position, std::max(1, maximum)));
                QCoreApplication::processEvents();
            });
        for (const platform::ui::Message &box : outcome.boxes)
            platform::ui::showBox(box);
        // CloseQuery answers false while the flag is set, so it is cleared before the accept()
        // below.
        m_running = false;
        bnExecute->setEnabled(true);
        bnCancel->setEnabled(true);
    }
    // Reached for other table codes as well, and after a selection whatever boxes it brought.
    accept();
}

bool TfmPeriodMKB::CloseQuery()
{
    // The window's messages are processed during a selection: no closing then.
    return !m_running;
}
