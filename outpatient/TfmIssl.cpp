/*
 * Edits a visit's eighteen investigation dates, kept as one fixed-width string in the DOCTOR_INFO
 * field of cdsVisit. FormActivate unpacks that string into the date editors, then lets the
 * patient's row, the visit purpose and the doctor code override some of them. Slots are numbered
 * from 1, and the number fixes the place in kSlotInfo, in m_slots and in the string alike.
 * bSaveClick packs the editors back through CodedText and leaves the dataset in edit or insert
 * state, without posting it. RememberedInvestigations holds a string of the same layout, written
 * by bMemClick and read back by bSetClick.
 */
#include "outpatient/TfmIssl.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "visits/api/VisitEditorLinks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

struct SlotInfo
{
    // Object name of the editor; the label takes it without the first letter, so "dBlood" gives
    // "laBlood".
    const char *name;
    const char *caption;  // the field's own label
    const char *shown;    // the label this window gives it; null: its own
};

// Row order is the storage order: row k - 1 describes slot k. Moving a row would show stored dates
// under another investigation.
const SlotInfo kSlotInfo[TfmIssl::kSlots] = {
    {"dBlood", "Клинический анализ крови", "Дата осмотра врачом"},
    {"dUrine", "Клинический анализ мочи", "Дата измерения роста и веса"},
    {"dCholest", "Холестерин крови", nullptr},
    {"dSugar", "Сахар крови", nullptr},
    {"dNVP", "Холестерин липопротеидов низкой плотности сыворотки крови", nullptr},
    {"dTrigl", "Триглицериды сыворотки крови", nullptr},
    {"dOnkoW", "Онкомаркер СА-125 (женщинам)", "Дата проведения экспресс-анализа крови"},
    {"dOnkoM", "Онкомаркер PSI (мужчинам)", "Дата проведения спирометрии"},
    {"dEKG", "Электрокардиография", "Дата тестирования на АПК"},
    {"dFluo", "Флюорография", "Дата проведения скрининга сердца"},
    {"dMG", "Маммография", "Дата проведения ангиологического скрининга"},
    {"dKreat", "Уровень креатинина в крови", nullptr},
    {"dMocha", "Уровень мочевой кислоты в крови", nullptr},
    {"dBilir", "Уровень билирубина в крови", nullptr},
    {"dAmila", "Уровень амилазы в крови", nullptr},
    {"dBelok", "Уровень общего белка в крови", nullptr},
    {"dMazok", "Цитологическое исследование мазка", nullptr},
    {"dShitovid", "УЗИ щитовидной железы", nullptr},
};

// The slots on the always hidden panel.
bool onBloodPanel(int k)
{
    // Hidden slots still hold values and are saved with the rest. The other eight (1, 2, 7 to 11,
    // 18) must all appear in the visible grid's list in buildWindow, or they get no place in a
    // layout.
    return (k >= 3 && k <= 6) || (k >= 12 && k <= 17);
}

// Reads a control of the visit editor through the link registry. With no link registered the text
// is empty, so the purpose and doctor code tests in FormActivate simply do not match.
QString editorText(const char *control)
{
    const auto editor = registry().Link(links::VisitEditorText);
    return editor ? editor(QString::fromLatin1(control), false).trimmed() : QString();
}

} // namespace

namespace issl {

// Cuts out one ten-character piece: slot 3 starts at offset 20. A string too short for the slot,
// or a piece that is no date, gives an invalid QDate, which setSlot turns into an empty editor.
QDate SlotDate(const QString &codedText, int slot)
{
    const QString piece = codedText.mid((slot - 1) * TfmIssl::kSlotWidth, TfmIssl::kSlotWidth);
    return piece.size() == TfmIssl::kSlotWidth ? QDate::fromString(piece, kDateFormat) : QDate();
}

// Full years by the average year length, fraction dropped: 14610 days give 40, 14609 give 39. An
// unknown date gives 0, which over39 takes as not over 39.
int AgeAt(const QDate &birthday, const QDate &day)
{
    if (!birthday.isValid() || !day.isValid())
        return 0;
    return int(double(birthday.daysTo(day)) / 365.25);
}

} // namespace issl

TfmIssl::TfmIssl(TDatamod &dm, QWidget *parent) : Window(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmIssl"));
    setWindowTitle(QStringLiteral("Исследования"));
    buildWindow();
}

void TfmIssl::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *visible = new QGridLayout;
    pnlBlood = new QWidget(this);
    pnlBlood->setObjectName(QStringLiteral("pnlBlood"));
    auto *blood = new QGridLayout(pnlBlood);
    blood->setContentsMargins(0, 0, 0, 0);
    for (int k = 1; k <= kSlots; ++k) {
        const SlotInfo &info = kSlotInfo[k - 1];
        // The parent decides visibility: children of pnlBlood vanish with it, while the rest are
        // laid out by the second loop below.
        QWidget *owner = onBloodPanel(k) ? pnlBlood : static_cast<QWidget *>(this);
        auto *edit = new NullableDateEdit(owner);
        edit->setObjectName(QString::fromLatin1(info.name));
        auto *label = new QLabel(QString::fromUtf8(info.caption), owner);
        label->setObjectName(QStringLiteral("la") + QString::fromLatin1(info.name).mid(1));
        label->setBuddy(edit);
        m_slots[k - 1] = edit;
        m_labels[k - 1] = label;
        if (onBloodPanel(k)) {
            const int row = blood->rowCount();
            blood->addWidget(label, row, 0);
            blood->addWidget(edit, row, 1);
        }
    }
    auto *heading = kit::label(this, "laHeading", QStringLiteral("Даты исследований"));
    visible->addWidget(heading, 0, 0, 1, 2);
    // In the order Enter walks them.
    for (const int k : {1, 2, 9, 10, 11, 7, 8, 18}) {
        const int row = visible->rowCount();
        visible->addWidget(m_labels[k - 1], row, 0);
        visible->addWidget(m_slots[k - 1], row, 1);
    }
    root->addLayout(visible);
    root->addWidget(pnlBlood);
    pnlBlood->hide();

    bSave = kit::button(this, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(this, "bCancel", QStringLiteral("Отмена"));
    bMem = kit::button(this, "bMem", QStringLiteral("Запомнить"));
    bSet = kit::button(this, "bSet", QStringLiteral("Подставить"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bMem);
    buttons->addWidget(bSet);
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    root->addLayout(buttons);

    connect(bSave, &QPushButton::clicked, this, &TfmIssl::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bMem, &QPushButton::clicked, this, &TfmIssl::bMemClick);
    connect(bSet, &QPushButton::clicked, this, &TfmIssl::bSetClick);
    kit::onFocusOut(slot(1), [this] { dBloodExit(); });

    // Returns a function that looks at the widgets when called, because FormActivate enables and
    // hides slots after this wiring. The QList copy is needed since an initializer_list does not
    // keep its elements alive.
    const auto firstEnabled = [this](std::initializer_list<QWidget *> targets) {
        return [targets = QList<QWidget *>(targets)]() -> QWidget * {
            for (QWidget *w : targets)
                if (w->isEnabled() && !w->isHidden())
                    return w;
            return nullptr;
        };
    };
    auto *order = new kit::EnterOrder(this);
    order->chain({slot(1), slot(2), slot(9), slot(10), slot(11)});
    // With slots 7 and 8 both disabled, Enter goes from slot 11 straight to bSave.
    order->step(slot(11), firstEnabled({slot(7), slot(8), bSave}));
    order->step(slot(7), firstEnabled({slot(8), bSave}));
    order->step(slot(8), firstEnabled({slot(18), bSave}));
    order->step(slot(18), bSave);
}

void TfmIssl::setSlot(int k, const QString &text)
{
    setSlot(k, issl::SlotDate(text, k));
}

void TfmIssl::setSlot(int k, const QDate &date)
{
    slot(k)->setValue(date.isValid() ? QVariant(date) : QVariant());
}

QDate TfmIssl::fluorography() const
{
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    if (!p.Has())
        return {};
    return p.FieldByName(QStringLiteral("DATE_FLUO")).AsDate();
}

// Age is taken on the visit date, not today, and 40 full years are needed. No patient, or no open
// visit row, counts as false.
bool TfmIssl::over39() const
{
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    const ClientDataSet *v = m_dm.cdsVisit;
    if (!p.Has() || !v || !v->Active() || v->IsEmpty())
        return false;
    return issl::AgeAt(p.FieldByName(QStringLiteral("BIRTHDAY")).AsDate(),
                       v->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate())
           > 39;
}

// An empty slot is written as kEmptySlot, which must be exactly kSlotWidth long; otherwise every
// later slot would be read from a shifted offset.
QString TfmIssl::CodedText() const
{
    QString text;
    text.reserve(kSlots * kSlotWidth);
    for (const NullableDateEdit *edit : m_slots)
        text += edit->isNull() ? QString(kEmptySlot) : edit->date().toString(kDateFormat);
    return text;
}

void TfmIssl::Showing()
{
    // Once per showing: a box over the window does not run it again.
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

// The order of the steps matters, as later ones overwrite earlier ones: stored dates first, then
// the patient's fluorography, then the sex and age rules, and last the doctor code rule.
void TfmIssl::FormActivate()
{
    // Beside the visit editor, which opens the window with itself as parent.
    if (QWidget *editor = parentWidget() ? parentWidget()->window() : nullptr)
        move(editor->x() + 400, editor->y());

    const ClientDataSet *v = m_dm.cdsVisit;
    if (v && v->Active() && !v->IsEmpty()) {
        const platform::db::Field &info = v->FieldByName(QStringLiteral("DOCTOR_INFO"));
        if (!info.IsNull())
            for (int k = 1; k <= kSlots; ++k)
                setSlot(k, info.AsString());
    }
    const QString purpose = editorText("edDBVisitPurpose");
    // The date in the patient's row replaces the one stored with the visit, except for purpose 15.
    if (const QDate fluo = fluorography(); fluo.isValid() && purpose != QLatin1String("15"))
        setSlot(10, fluo);
    bSet->setEnabled(!RememberedInvestigations.trimmed().isEmpty());

    // Closes the three slots that depend on sex, then reopens those that fit: a woman of 45 gets 7
    // and 17 with 8 cleared, a woman of 30 only 17, a man of 45 only 8 with 7 cleared. A slot that
    // is disabled but not cleared keeps its loaded date, and CodedText still saves it.
    if (purpose == QLatin1String("10")) {
        for (const int k : {7, 8, 17})
            slot(k)->setEnabled(false);
        const QString gender = currentPatient().RowOf(m_dm).Gender().trimmed();
        const bool older = over39();
        if (gender == QStringLiteral("Мужской") && older) {
            slot(8)->setEnabled(true);
            slot(7)->setNull();
        }
        if (gender == QStringLiteral("Женский")) {
            slot(17)->setEnabled(true);
            if (older) {
                slot(7)->setEnabled(true);
                slot(8)->setNull();
            }
        }
    }
    const bool thyroid = purpose == QLatin1String("16");
    // Hiding the editor also takes it out of the Enter order, which skips hidden widgets. Its date
    // is kept and saved all the same.
    slot(18)->setVisible(thyroid);
    slotLabel(18)->setVisible(thyroid);

    for (int k = 1; k <= kSlots; ++k)
        if (const char *shown = kSlotInfo[k - 1].shown)
            slotLabel(k)->setText(QString::fromUtf8(shown));
    // For doctor codes beginning with 33 the visit date replaces whatever the steps above put into
    // the visible slots, disabled ones included; only slot 18 is left alone.
    if (editorText("edKodDoctor").startsWith(QLatin1String("33"))) {
        const QDate day = QDate::fromString(editorText("dteDBVisitDate"), kDateFormat);
        setSlot(1, day);
        for (const int k : {2, 9, 10, 11, 7, 8})
            setSlot(k, day);
    }
    adjustSize();
    slot(1)->setFocus();
}

// Copies the date of slot 1 to the hidden slots, except 17, when the focus leaves it. This happens
// even if the date was not changed, so dates loaded there from the visit are replaced. An empty
// slot 1 leaves them as they were.
void TfmIssl::dBloodExit()
{
    NullableDateEdit *first = slot(1);
    // The leaving takes what was typed only after this hook.
    if (first->isTyping() && !first->commitText())
        return;
    if (first->isNull())
        return;
    for (const int k : {3, 4, 5, 6, 12, 13, 14, 15, 16})
        setSlot(k, first->date());
}

void TfmIssl::bSaveClick()
{
    // Text still being typed is not yet the editor's value, so it is committed before CodedText
    // reads it. A refused text stops the save and keeps the window open.
    for (NullableDateEdit *edit : m_slots)
        if (edit->isTyping() && !edit->commitText())
            return;
    ClientDataSet *v = m_dm.cdsVisit;
    // An empty dataset is accepted only outside Browse, as when a new visit is being inserted.
    if (!v || !v->Active() || (v->IsEmpty() && v->State() == DataSetState::Browse))
        return;
    try {
        // Edit is called only when the visit is not already being edited or inserted, so a record
        // in progress is carried on.
        if (v->State() != DataSetState::Edit && v->State() != DataSetState::Insert)
            v->Edit();
        v->FieldByName(QStringLiteral("DOCTOR_INFO")).SetAsString(CodedText());
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при записи дат исследований"), e);
        return;
    }
    accept();
}

void TfmIssl::bMemClick()
{
    RememberedInvestigations = CodedText();
    bSet->setEnabled(true);
}

// Fills the editors from the remembered string but applies the current patient's sex and age anew,
// so slots 7, 8 and 17 are not copied blindly. Nothing reaches the visit until bSaveClick.
void TfmIssl::bSetClick()
{
    const QString &memory = RememberedInvestigations;
    for (int k = 1; k <= 6; ++k)
        setSlot(k, memory);
    slot(7)->setNull();
    slot(8)->setNull();
    // At 39 or younger both slots stay empty. Above that the enabled one is filled; if both are
    // enabled the second block wins, leaving 7 empty and 8 filled.
    if (over39()) {
        if (slot(7)->isEnabled()) {
            setSlot(7, memory);
            slot(8)->setNull();
        }
        if (slot(8)->isEnabled()) {
            slot(7)->setNull();
            setSlot(8, memory);
        }
    }
    setSlot(9, memory);
    setSlot(10, memory);
    // The patient's own fluorography date takes precedence over the remembered one, here whatever
    // the visit purpose.
    if (const QDate fluo = fluorography(); fluo.isValid())
        setSlot(10, fluo);
    for (int k = 11; k <= 16; ++k)
        setSlot(k, memory);
    if (currentPatient().RowOf(m_dm).Gender().trimmed() == QStringLiteral("Женский"))
        setSlot(17, memory);
    setSlot(18, memory);
}
