// The dispanserisation card's checks: the save chains of the children's and
// the adult pages, the deviation-flag rule of every examination row, the
// warnings on leaving an editor and the year-2000 mark.
#include "dispensary/TfmDD.h"

#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using platform::db::ClientDataSet;
using platform::ui::NullableDateEdit;

namespace {

bool isSet(const QDate &d) { return d.isValid(); }
// A later-than comparison with an empty side never fails.
bool later(const QDate &a, const QDate &b) { return a.isValid() && b.isValid() && a > b; }
// Strict, like its counterpart: equal dates and an empty side both give false, so a missing date
// never brings up a message about the order of dates.
bool earlier(const QDate &a, const QDate &b) { return a.isValid() && b.isValid() && a < b; }

// A lone dot counts as no code, with or without blanks around it: " . " is empty, while "J18.9" is
// a code. The save checks rely on this to refuse a diagnosis box that only looks filled.
bool emptyCode(const QLineEdit *edit)
{
    const QString t = edit->text().trimmed();
    return t.isEmpty() || t == QLatin1String(".");
}

} // namespace

// ---- Wiring ------------------------------------------------------------------------

void TfmDD::WireRow(Row &row, bool children)
{
    // The doctor and LPU boxes are optional in a row, so each is wired only where the row has one.
    if (row.who)
        WireWho(row.who);
    if (row.lpu)
        WireLpu(row.lpu);
    const QString date = QString::fromLatin1(row.exam->date);
    // The therapist's or paediatrician's and the children's neurologist's
    // dates keep their colour.
    if (date != QLatin1String("TER") && date != QLatin1String("NEVR")) {
        NullableDateEdit *edit = row.date;
        // The colour follows every change of the value, not only the leaving of the editor, so
        // dates set by the program are marked too.
        connect(edit, &NullableDateEdit::valueChanged, this, [this, edit] { MarkYear2000(edit); });
    }
    // The handlers run long after this call has returned, so they keep their own copy of the row
    // instead of the reference.
    const Row copy = row;
    OnLeave(row.date, [this, copy] { DateLeft(copy); });
    if (row.flag) {
        QCheckBox *flag = row.flag;
        OnLeave(flag, [this, copy, flag] { FlagLeft(copy, flag); });
    }
    if (!children) {
        // m_preventive tells for each editor whether the preventive examination shows it. The
        // doctor box shares the date's answer, while the LPU and the flag have their own.
        // Children's rows are left out because WireEditors marks their whole page at once.
        m_preventive.insert(row.date, row.exam->preventiveDate);
        if (row.who)
            m_preventive.insert(row.who, row.exam->preventiveDate);
        if (row.lpu)
            m_preventive.insert(row.lpu, row.exam->preventiveLpu);
        if (row.flag)
            m_preventive.insert(row.flag, row.exam->preventiveFlag);
    }
}

void TfmDD::WireEditors()
{
    for (Row &row : m_adultRows)
        WireRow(row, false);
    for (Row &row : m_childRows)
        WireRow(row, true);
    // The children's page shows nothing in the preventive examination but
    // its "Взят на Д-учет" boxes; the year, stage and total risk neither.
    for (QWidget *w : Controls(true))
        m_preventive.insert(w, false);
    // Must follow the loop over the children's controls: inserting the same key again replaces its
    // value, so the three boxes end up shown although their page was marked hidden just before.
    for (int n = 1; n <= 3; ++n)
        m_preventive.insert(DispensaryBox(n, true), true);
    for (const char *column : {"YEAR_D", "DD_STAGE", "SUM_SSR"})
        m_preventive.insert(Control(QString::fromLatin1(column)), false);

    for (bool children : {false, true}) {
        // The second argument turns on the code check, so only the adult page's doctor box is
        // checked against the directory when it is left.
        WireCardDoctor(ControlAs<QLineEdit>(QStringLiteral("DOCTOR"), children), !children);
        auto *kind = ControlAs<QLineEdit>(QStringLiteral("DD_TYPE"), children);
        OnLeave(kind, [this, kind, children] { KindLeft(kind, children); });
    }
    // The children's codes are looked up on leaving the box, one handler for each of the three.
    // The adult boxes get no such handler here.
    for (int n = 1; n <= 3; ++n)
        OnLeave(Diagnosis(n, true), [this, n] { ChildDiagnosisLeft(n); });
    for (int n = 1; n <= 2; ++n)
        OnLeave(DispensaryBox(n), [this, n] { DispensaryHint(n); });
    OnLeave(Control(QStringLiteral("YEAR_D")), [this] { YearLeft(); });
    // Either editor triggers the calculation, so the index is brought up to date whichever of the
    // two is filled last.
    for (const char *column : {"HEIGHT", "WEIGHT"})
        OnLeave(Control(QString::fromLatin1(column)), [this] { BodyMassIndex(); });
    WirePolicyNumber(Control(QStringLiteral("POLNUM")));
}

// ---- Save checks -------------------------------------------------------------------

bool TfmDD::SaveChecks()
{
    // The page active when the command is given chooses the chain.
    if (pcDD->currentWidget() == tsChild) {
        // Looks editors up on the children's side. Both pages share column names such as DAT_B_DD
        // and TER, so without the true argument the focus would go to the adult page's editor.
        const auto c = [this](const char *column) { return Control(QString::fromLatin1(column), true); };
        if (!isSet(FieldDate(QStringLiteral("DAT_B_DD"))))
            return Refuse(QStringLiteral("Не задана дата начала диспансеризации!"), c("DAT_B_DD")), false;
        if (!isSet(FieldDate(QStringLiteral("DAT_E_DD"))))
            return Refuse(QStringLiteral("Не задана дата окончания диспансеризации!"), c("DAT_E_DD")), false;
        // An empty paediatrician's date passes, because the comparison needs both sides. The end
        // date is known to be filled by now.
        if (later(FieldDate(QStringLiteral("TER")), FieldDate(QStringLiteral("DAT_E_DD"))))
            return Refuse(QStringLiteral("Дата посещения педиатра позже даты окончания!"), c("TER")), false;
        if (FieldValue(QStringLiteral("GR_ZDR")).isNull())
            return Refuse(QStringLiteral("Не задана группа здоровья!"), c("GR_ZDR")), false;
        if (FieldValue(QStringLiteral("PERIOD_R")).toString().trimmed().isEmpty())
            return Refuse(QStringLiteral("Не задан расчетный период!")), false;
        // The code is tested in the editor's text, before WriteDiagnoses is called, so a refusal
        // here comes before that step.
        if (emptyCode(Diagnosis(1, true)))
            return Refuse(QStringLiteral("Не задан код МКБ!"), Diagnosis(1, true)), false;
        WriteDiagnoses(true);
        const bool registered = FieldValue(QStringLiteral("DU1")).toInt() == 1
                                || FieldValue(QStringLiteral("DU2")).toInt() == 1
                                || FieldValue(QStringLiteral("DU3")).toInt() == 1;
        // A null group converts to 0 and is refused as well. The group is asked for only when at
        // least one of the three registration flags is 1.
        if (registered && FieldValue(QStringLiteral("GR_DN")).toInt() <= 0)
            return Refuse(QStringLiteral("Не задана группа диспансерного наблюдения!"), c("GR_DN")), false;
        return true;
    }

    const auto date = [this](const char *column) { return FieldDate(QString::fromLatin1(column)); };
    const auto c = [this](const char *column) { return Control(QString::fromLatin1(column)); };
    const int kind = FieldValue(QStringLiteral("DD_TYPE")).toInt();
    // Without an active patient row the gender stays empty, so neither woman nor man is true and
    // the checks tied to the sex are skipped.
    const ShownPatientRow patient = currentPatient().RowOf(m_dm);
    const QString gender = patient.Active() ? patient.FieldByName(QStringLiteral("GENDER")).AsString() : QString();
    const bool woman = gender == QStringLiteral("Женский");
    const bool man = gender == QStringLiteral("Мужской");
    // Tells whether the card's age is in the list of ages kept with the examination's table row. A
    // column without a row counts as not due, so its date is not demanded.
    const auto inList = [this](const char *dateColumn) {
        const dispcard::ExamRow *row = dispcard::AdultRow(QString::fromLatin1(dateColumn));
        return row && dispcard::AgeInList(CardAge(), QString::fromLatin1(row->ages));
    };
    if (!isSet(date("DAT_B_DD")))
        return Refuse(QStringLiteral("Не задана дата начала диспансеризации!")), false;
    if (!isSet(date("DAT_E_DD")))
        return Refuse(QStringLiteral("Не задана дата окончания диспансеризации!")), false;
    if (!isSet(date("ANKETA")))
        return Refuse(QStringLiteral("Не задана дата анкетирования!")), false;
    if (!isSet(date("TER")))
        return Refuse(QStringLiteral("Не задана дата осмотра терапевтом!")), false;
    // Either of the two dates is enough. DateLeft warns when both are filled, since only one of
    // these examinations is possible.
    if (woman && kind == 3 && !isSet(date("AKUSHER")) && !isSet(date("AKUSHER2")))
        return Refuse(QStringLiteral("Не задана дата осмотра акушером-гинекологом!")), false;
    // An examination is demanded only when all its conditions hold together: for the smear a
    // woman, a card of type 3 and an age from the list. The checks below follow the same pattern
    // with their own conditions.
    if (woman && kind == 3 && inList("UZM") && !isSet(date("UZM")))
        return Refuse(QStringLiteral("Не задана дата взятия мазка!")), false;
    if (woman && kind == 3 && inList("MAMOGR") && !isSet(date("MAMOGR")))
        return Refuse(QStringLiteral("Не задана дата маммографии!")), false;
    if (kind == 3 && inList("KAL") && !isSet(date("KAL")))
        return Refuse(QStringLiteral("Не задана дата исследования кала!")), false;
    if (man && kind == 3 && inList("PROSTAT") && !isSet(date("PROSTAT")))
        return Refuse(QStringLiteral("Не задана дата теста ПСА!")), false;
    // The first and the second therapist's visits are both held to the end date. TER is filled by
    // now, while an empty TER2 passes.
    if (later(date("TER"), date("DAT_E_DD")) || later(date("TER2"), date("DAT_E_DD")))
        return Refuse(QStringLiteral("Дата посещения терапевта позже даты окончания!")), false;
    // These three examinations may fall on the day of the therapist's visit but not after it.
    // SUMAR_SR and ANTROP may also be empty, while ANKETA has been demanded above.
    if (later(date("ANKETA"), date("TER")))
        return Refuse(QStringLiteral("Дата анкетирования позже даты посещения терапевта!")), false;
    if (later(date("SUMAR_SR"), date("TER")))
        return Refuse(QStringLiteral("Дата измерения ССР позже даты посещения терапевта!")), false;
    if (later(date("ANTROP"), date("TER")))
        return Refuse(QStringLiteral("Дата антропометрии позже даты посещения терапевта!")), false;
    if (FieldValue(QStringLiteral("DD_STAGE")).isNull())
        return Refuse(QStringLiteral("Не задана стадия диспансеризации!"), c("DD_STAGE"), tsResult), false;
    if (FieldValue(QStringLiteral("REZ_DISP")).isNull())
        return Refuse(QStringLiteral("Не проставлен результат диспансеризации!"), c("REZ_DISP"), tsResult), false;
    const int group = FieldValue(QStringLiteral("GR_ZDR")).toInt();
    // Exactly the text 98 in PROCENT1 lifts the demand for a health group. Any other text, blank
    // included, needs a group of at least 1, and a null group converts to 0.
    if (qobject_cast<QLineEdit *>(c("PROCENT1"))->text() != QLatin1String("98") && group < 1)
        return Refuse(QStringLiteral("Не задана группа здоровья!"), c("GR_ZDR"), tsResult), false;
    // Groups 31 and 32 are the two variants of the third health group. The registration is read
    // from the first two check boxes themselves, not from the DU fields.
    if ((group == 31 || group == 32) && !DispensaryBox(1)->isChecked() && !DispensaryBox(2)->isChecked())
        return Refuse(QStringLiteral("Для третьей группы здоровья нужна постановка на Д-учет!"), c("GR_ZDR"),
                      tsResult),
               false;
    if (emptyCode(Diagnosis(1)))
        return Refuse(QStringLiteral("Не задан код МКБ!"), Diagnosis(1), tsResult), false;
    // Called only once the first code is known to be filled. The checks below may still refuse, so
    // a refused save can leave this step already done.
    WriteDiagnoses(false);
    if (FieldValue(QStringLiteral("PERIOD_R")).toString().trimmed().isEmpty())
        return Refuse(QStringLiteral("Не задан расчетный период!")), false;
    // The second period is asked for only at DD_STAGE 3. At other stages, or without a stage, it
    // may stay blank.
    if (FieldValue(QStringLiteral("RPERIOD")).toString().trimmed().isEmpty()
        && FieldValue(QStringLiteral("DD_STAGE")).toInt() == 3)
        return Refuse(QStringLiteral("Не задан расчетный период второго этапа!"), c("RPERIOD"), tsEtap2), false;
    const bool registered = FieldValue(QStringLiteral("DU1")).toInt() == 1
                            || FieldValue(QStringLiteral("DU2")).toInt() == 1
                            || FieldValue(QStringLiteral("DU3")).toInt() == 1;
    if (registered && FieldValue(QStringLiteral("GR_DN")).isNull())
        return Refuse(QStringLiteral("Не задана группа диспансерного наблюдения!"), c("GR_DN"), tsResult), false;
    return true;
}

// ---- Leaving an editor -------------------------------------------------------------

void TfmDD::FlagLeft(const Row &row, QCheckBox *flag)
{
    // Nothing to do unless a checked flag has no date behind it: a deviation cannot be recorded
    // for an examination that has no date.
    if (!Editing() || !flag->isChecked() || isSet(FieldDate(QString::fromLatin1(row.exam->date))))
        return;
    platform::ui::messages().show(
        platform::ui::Message{platform::ui::kit::applicationTitle(), QStringLiteral("Не задана дата обследования")});
    // Both the field and the box are reset, so the stored value and the picture agree before the
    // focus moves on.
    SetField(QString::fromLatin1(row.exam->flag), 0);
    flag->setChecked(false);
    const QString column = QString::fromLatin1(row.exam->flag);
    // Only for the therapist and the anthropometry does the focus go back to the date. For other
    // rows the user stays where they went.
    if (column == QLatin1String("YTER") || column == QLatin1String("YANTROP")) {
        row.date->setFocus(Qt::OtherFocusReason);
        FocusLater(row.date);
    }
}

// Runs through OnLeave, after the editor has taken the typed date, so the field already holds the
// new value. Apart from moving the end date it only warns: the date itself is not cleared.
void TfmDD::DateLeft(const Row &row)
{
    if (!Editing())
        return;
    const QString column = QString::fromLatin1(row.exam->date);
    const bool children = row.exam->page == dispcard::Page::Children;
    const QDate value = FieldDate(column);
    const auto say = [this](const QString &text) {
        platform::ui::messages().show(platform::ui::Message{platform::ui::kit::applicationTitle(), text});
    };
    // The focus is set now and once more from the event loop, so that focus changes still under
    // way do not win.
    const auto back = [this, &row] {
        row.date->setFocus(Qt::OtherFocusReason);
        FocusLater(row.date);
    };
    // Comes before the test for the children's page because both pages use the TER column and the
    // end date follows it on both. An empty date needs no test here, as MoveEndDateFrom ignores
    // it.
    if (column == QLatin1String("TER")) {
        MoveEndDateFrom(column);
        return;
    }
    if (children || !isSet(value))
        return;
    // The age is the one shown on the form. Text that is not a number counts as 0.
    const int age = laAge->text().trimmed().toInt();
    if (column == QLatin1String("MAMOGR") && !dispcard::AgeInList(age, QString::fromLatin1(row.exam->ages)))
        say(QStringLiteral("В этом возрасте маммографию не делают"));
    else if (column == QLatin1String("KAL") && !dispcard::AgeInList(age, QString::fromLatin1(row.exam->ages)))
        say(QStringLiteral("Проверьте возраст для этого анализа"));
    else if (column == QLatin1String("ANKETA") && earlier(value, FieldDate(QStringLiteral("DAT_B_DD")))) {
        say(QStringLiteral("Дата анкетирования меньше даты начала диспансеризации!"));
        back();
    } else if (column == QLatin1String("ANTROP") && earlier(value, FieldDate(QStringLiteral("DAT_B_DD")))) {
        say(QStringLiteral("Дата антропометрии меньше даты начала диспансеризации!"));
        back();
    } else if ((column == QLatin1String("AKUSHER") || column == QLatin1String("AKUSHER2"))
               && isSet(FieldDate(QStringLiteral("AKUSHER"))) && isSet(FieldDate(QStringLiteral("AKUSHER2")))) {
        say(QStringLiteral("Возможен только один осмотр - акушера или врача"));
        back();
    } else if (column == QLatin1String("EKG")) {
        // The difference counts calendar years only: a man born in December 1990 and examined in
        // January 2024 gives 34 and gets no message, while 33 does. Without an active patient the
        // birth year is 0 and the difference too large for either message.
        const int y = value.year() - BirthYear();
        if (IsMan() && y < 34)
            say(QStringLiteral("Пациенту меньше 35 лет. Убедитесь, что он впервые проходит ДОГВН"));
        else if (!IsMan() && y < 44)
            say(QStringLiteral("Пациентке меньше 45 лет. Убедитесь, что она впервые проходит ДОГВН"));
    }
}

void TfmDD::MarkYear2000(NullableDateEdit *date)
{
    // An emptied date keeps its palette, as there is no text to colour. The next date entered sets
    // the colour anew.
    const QVariant v = date->value();
    if (v.isNull() || !v.isValid())
        return;
    // Starts from the editor's own palette so that only the text colour changes. The ordinary
    // colour comes from the application, because the editor's own may still be red from an earlier
    // date.
    QPalette palette = date->palette();
    palette.setColor(QPalette::Text, v.toDate().year() == 2000 ? QColor(Qt::red)
                                                                : QApplication::palette(date).color(QPalette::Text));
    date->setPalette(palette);
}

// A reminder only: the box stays checked whether or not an open record is found, and saving is not
// held up.
void TfmDD::DispensaryHint(int n)
{
    if (!DispensaryBox(n)->isChecked())
        return;
    const QString code = dispcard::StoredCode(Diagnosis(n)->text());
    const int idp = currentPatient().Key();
    // The search may throw. It is caught here because this runs from the event loop, which an
    // exception must not pass through.
    try {
        if (!m_routines.HasOpenDispensaryRecord(idp, code))
            platform::ui::messages().show(platform::ui::Message{
                platform::ui::kit::applicationTitle(),
                QStringLiteral("В карте диспансерного наблюдения нет записи о постановке на учет по данному МКБ= ")
                    + code});
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при поиске записи диспансерного учета"), e);
    }
}

// Shows the name for the typed code without storing anything. An empty box clears the name. An
// unknown code brings an error and clears the name, but the typed code stays for correction.
void TfmDD::ChildDiagnosisLeft(int n)
{
    QLineEdit *edit = Diagnosis(n, true);
    QLabel *name = DiagnosisName(n, true);
    const QString code = dispcard::StoredCode(edit->text());
    if (code.isEmpty()) {
        name->clear();
        return;
    }
    QString found;
    if (LocateIcd(code, &found)) {
        name->setText(found);
    } else {
        platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"), QStringLiteral("Ошибка"));
        name->clear();
    }
}

// On the children's page blank, 1 and 2 are accepted. On the adult page type 4 needs visit purpose
// 7 or 11 and type 3 needs 17, so type 3 with purpose 7 is refused. Other adult values pass. The
// refused text stays in the box, and only the focus returns.
void TfmDD::KindLeft(QLineEdit *edit, bool children)
{
    if (!Editing())
        return;
    const QString value = edit->text().trimmed();
    const int purpose = Purpose();
    QString refusal;
    if (children) {
        if (!value.isEmpty() && value != QLatin1String("1") && value != QLatin1String("2"))
            refusal = QStringLiteral("Должна быть цифра 1 или 2");
    } else if ((value == QLatin1String("4") && purpose != 7 && purpose != 11)
               || (value == QLatin1String("3") && purpose != 17)) {
        refusal = QStringLiteral("Тип осмотра не соответствует цели посещения");
    }
    if (!refusal.isEmpty())
        Refuse(refusal, edit);
}

void TfmDD::BodyMassIndex()
{
    if (!Editing())
        return;
    // The namespace must be spelled out, or the name would find this method itself. A null result
    // leaves the WEIGHT_IND already stored.
    const QVariant index = dispcard::BodyMassIndex(FieldValue(QStringLiteral("HEIGHT")), FieldValue(QStringLiteral("WEIGHT")));
    if (!index.isNull())
        SetField(QStringLiteral("WEIGHT_IND"), index);
}
