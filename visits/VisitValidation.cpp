/*
 * Checks the visit form and the dispensary dates before a save, and derives two figures from body
 * measurements. Both validators walk their rules in a fixed order and stop at the first that
 * fails, returning the field to go back to and, for an outright error, the box to show. Doubtful
 * but possible values are put to the user through the ask callback during the check; when the user
 * declines, the field comes back without a box. Later rules rely on what earlier ones have ruled
 * out, so moving one can change its meaning.
 */
#include "visits/VisitValidation.h"

#include <cstdlib>

namespace visits {

namespace {

using platform::ui::Message;
using platform::ui::MessageButton;
using platform::ui::MessageIcon;

// "Ошибка" without an icon.
Message plainError(const QString &text)
{
    return Message{platform::ui::kErrorCaption, text, MessageIcon::None};
}

bool confirmed(const platform::ui::ShowBox &ask, const QString &text)
{
    // An answer other than Yes counts as a no, so the check stops at the field in question.
    return ask(platform::ui::questionBox(text)) == MessageButton::Yes;
}

bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

bool tooOld(const QDate &date, const QDate &today)
{
    // The limit is 20000 days, about 54 years and nine months: a date exactly that far back is too
    // old, one of 19999 days is not. A null date is not too old; where a date is required, another
    // rule has to say so.
    return date.isValid() && date <= today.addDays(-20000);
}

const QDate kFirstDay(1, 1, 1);
const QDate kYear2000(2000, 1, 1);

} // namespace

qint64 WholeDaysApart(const QDate &a, const QDate &b)
{
    // The order of the arguments does not matter, so a caller that cares about past or future must
    // test that separately. daysTo gives 0 when either date is invalid.
    return std::llabs(a.daysTo(b));
}

Fault<VisitField> ValidateVisit(const VisitFacts &f, const platform::ui::ShowBox &ask)
{
    using Verdict = Fault<VisitField>;
    const auto fault = [](const QString &text, VisitField field) {
        return Verdict{field, platform::ui::errorBox(text)};
    };
    if (tooOld(f.saveDate, f.today))
        return fault(QStringLiteral("Некорректная дата сохранения"), VisitField::SaveDate);
    // The rules below compare this date without testing it again, so its validity has to be
    // settled here. A missing save date, in contrast, passes the test above.
    if (!f.visitDate.isValid())
        return fault(QStringLiteral("Не введена дата посещения"), VisitField::VisitDate);
    if (tooOld(f.visitDate, f.today))
        return fault(QStringLiteral("Некорректная дата посещения"), VisitField::VisitDate);
    // A visit on the day of death itself is allowed.
    if (f.deathDate.isValid() && f.visitDate > f.deathDate)
        return fault(QStringLiteral("Дата посещения позже даты смерти!"), VisitField::VisitDate);
    if ((f.visitKind == 1 || f.visitKind == 2) && f.resultCode == 0)
        return fault(QStringLiteral("Для диспансерного посещения не задан результат"), VisitField::Result);
    if (f.visitDate > f.today)
        return fault(QStringLiteral("Будущее пока недоступно!"), VisitField::VisitDate);
    // Future dates are gone by now, so the distance can only reach back: 60 days pass, 61 ask. The
    // confirmation flag is tested before the question so that a date already confirmed is not
    // asked about again.
    if (WholeDaysApart(f.visitDate, f.today) > 60 && !f.oldVisitDateConfirmed
        && !confirmed(ask, QStringLiteral("Дата посещения более чем двухмесячной давности.\rЭто правильно?")))
        return Verdict{VisitField::VisitDate};
    // The required texts with their messages, tested in this order; one made up of blanks counts
    // as empty. The table holds pointers into the facts, so no text is copied.
    const std::pair<const QString *, std::pair<const char *, VisitField>> empties[] = {
        {&f.handle, {"Отсутствует значение кода обращения", VisitField::HandleId}},
        {&f.purpose, {"Не задана цель посещения", VisitField::Purpose}},
        {&f.place, {"Не определено место обслуживания", VisitField::PlaceService}},
        {&f.payment, {"Не выбран вид оплаты", VisitField::PaymentKind}}};
    for (const auto &[text, message] : empties)
        if (!filled(*text))
            return fault(QString::fromUtf8(message.first), message.second);
    // The specialist is required only below this code; from 99990099 upwards an empty one passes.
    if (!filled(f.doctorCode) && f.lpuCode < 99990099)
        return fault(QStringLiteral("Не определен специалист"), VisitField::DoctorCode);

    if (f.checkSameDay) {
        const bool emergencyPurpose = f.purpose.trimmed() == QLatin1String("99");
        const SameDateVisit *sameDoctor = nullptr;
        // Looks for a visit of the same date by the same doctor; the first match is the one whose
        // emergency mark counts below.
        for (const SameDateVisit &v : f.sameDate)
            if (v.doctorId == f.doctorId) {
                sameDoctor = &v;
                break;
            }
        // With the same doctor found, the save is refused only if neither visit is an emergency:
        // index 1 against a stored 0 passes, and no question about the speciality follows. Purpose
        // 99 skips this refusal and takes the other branch, as does a date without a visit to this
        // doctor.
        if (sameDoctor && !emergencyPurpose) {
            if (f.emergencyIndex == 0 && sameDoctor->emergency == 0)
                return fault(QStringLiteral("Два посещения к одному специалисту в один день не допускаются!"),
                             VisitField::VisitDate);
        } else {
            for (const SameDateVisit &v : f.sameDate) {
                // Without a known doctor there is no speciality to compare, so such a visit is
                // passed over.
                if (!v.doctorKnown)
                    continue;
                if (v.speciality == f.speciality
                    && !confirmed(ask, QStringLiteral("Найдено посещение с такой же датой и профессией врача: \r\"")
                                           + v.doctorName + QStringLiteral("\"\r\rСохранить ?")))
                    return Verdict{VisitField::VisitDate};
                break;
            }
        }
    }

    if (!f.hasDiagnosis)
        return fault(QStringLiteral("Не проставлен диагноз по МКБ"), VisitField::Diseases);

    const QString high = f.high.trimmed(), low = f.low.trimmed();
    // A hypertension visit must have both pressures unless its diagnosis was just saved or its
    // result is 5. The rules after this one hold for all visits: both values may be absent, but
    // one without the other is refused.
    if (f.isAgVisit && !f.agDiagnosisJustSaved && f.resultText.trimmed() != QLatin1String("5")
        && (high.isEmpty() || low.isEmpty())) {
        return Verdict{VisitField::PressureHigh, platform::ui::informationBox(QStringLiteral("Не введено давление"))};
    }
    if (!high.isEmpty() && low.isEmpty())
        return fault(QStringLiteral("Не введено нижнее давление"), VisitField::PressureLow);
    if (high.isEmpty() && !low.isEmpty())
        return fault(QStringLiteral("Не введено верхнее давление"), VisitField::PressureHigh);
    if (!high.isEmpty() && !low.isEmpty()) {
        // toInt gives 0 for a text that is not a whole number, so "abc" is caught by the test for
        // values above zero.
        const int upper = high.toInt(), lower = low.toInt();
        // The focus goes to the first value at fault: 120 over 0 returns to the lower field, 0
        // over 80 to the upper one.
        if (upper <= 0 || lower <= 0)
            return fault(QStringLiteral("Давление должно быть больше нуля"),
                         upper > 0 ? VisitField::PressureLow : VisitField::PressureHigh);
        if (lower >= upper)
            return fault(QStringLiteral("Нижнее давление должно быть меньше верхнего"), VisitField::PressureHigh);
    }

    // A negative kind stands for no choice. It matters only once a policy number is given, just as
    // the case kind below matters only with a result.
    if (filled(f.policyNumber) && f.policyKind < 0) {
        return Verdict{VisitField::PolicyKind, Message{QString(), QStringLiteral("Не задан вид полиса")}};
    }
    if (filled(f.resultText) && f.caseKind < 0)
        return fault(QStringLiteral("Не задан вид обращения"), VisitField::CaseKind);

    if (f.isPregVisit && !f.pregDiagnosisJustSaved) {
        if (!filled(f.weeks))
            return fault(QStringLiteral("Не заполнено обязательное поле \"Срок беременности\""), VisitField::PregWeeks);
        if (!filled(f.weight))
            return fault(QStringLiteral("Не заполнено обязательное поле \"Вес\""), VisitField::PregWeight);
        // From here on an empty field is refused only while its column value is 0; another column
        // value lets it pass. Weeks and weight above have no such exception.
        if (!filled(f.complication) && f.complicationColumn == 0)
            return fault(QStringLiteral("Не заполнено обязательное поле\r\"Оценка осложнений беременности в баллах\""),
                         VisitField::PregComplication);
        if (!filled(f.groupRisk) && f.groupRiskColumn == 0)
            return fault(QStringLiteral("Не заполнено обязательное поле\r \"Группа риска по акушерской патологии\""),
                         VisitField::PregGroupRisk);
        if (!filled(f.estimation) && f.estimationColumn == 0)
            return fault(QStringLiteral("Не заполнено обязательное поле \"Общая оценка состояния...\""),
                         VisitField::PregEstimation);
    }
    return Verdict{};
}

Fault<DispensaryField> ValidateDispensaryDates(const DispensaryFacts &f, bool &pastNextDateConfirmed,
                                               const platform::ui::ShowBox &ask)
{
    using F = DispensaryField;
    using Verdict = Fault<F>;
    // The fields in the order they are tested, which decides where the focus goes when several
    // dates are too old.
    const std::pair<const QDate *, F> dates[] = {
        {&f.next, F::NextVisit}, {&f.last, F::LastVisit}, {&f.begin, F::DispBegin}, {&f.end, F::DispEnd}};
    for (const auto &[date, field] : dates)
        if (tooOld(*date, f.today))
            return Verdict{field, plainError(QStringLiteral("Некорректная дата"))};
    const auto fault = [](const QString &text, F field) { return Verdict{field, platform::ui::errorBox(text)}; };
    // The next four rules leave just two shapes: a next visit with neither end date nor reason, or
    // an end date with its reason and no next visit. The comparisons further down build on that.
    const bool next = f.next.isValid(), last = f.last.isValid(), begin = f.begin.isValid(), end = f.end.isValid();
    if (!next && !end)
        return fault(QStringLiteral("Не указана дата следующего осмотра"), F::NextVisit);
    if (end && !f.hasReason)
        return fault(QStringLiteral("Не указана причина снятия с учета"), F::EndReason);
    if (next && end)
        return fault(QStringLiteral("Одновременно введены даты снятия с учета и следующего осмотра"), F::DispEnd);
    if (next && f.hasReason)
        return fault(QStringLiteral("Одновременно введены дата следующего осмотра и причина снятия с учета"),
                     F::EndReason);
    // The last examination may fall on the very day the patient is taken off the register.
    if (last && end && f.end < f.last)
        return fault(QStringLiteral("Последний осмотр позже даты снятия с учета"), F::LastVisit);
    if (last && f.last > f.today)
        return fault(QStringLiteral("Дата последнего осмотра больше сегодняшней"), F::LastVisit);
    // The next visit has to come after the last one, so equal dates are refused here. Against the
    // begin date equality is fine: a next or last visit on the day of registration passes.
    if (next && last && f.last >= f.next)
        return fault(QStringLiteral("Дата следующего осмотра не больше даты последнего осмотра"), F::NextVisit);
    if (next && begin && f.next < f.begin)
        return fault(QStringLiteral("Дата следующего осмотра меньше даты постановки на учет"), F::NextVisit);
    if (last && begin && f.last < f.begin)
        return fault(QStringLiteral("Дата последнего осмотра меньше даты постановки на учет"), F::LastVisit);
    // Without a begin date there is nothing to compare the end date with.
    if (end && begin && f.end <= f.begin)
        return fault(QStringLiteral("Дата постановки на учет меньше даты снятия с учета"), F::DispBegin);

    if (next && f.next > kFirstDay && f.next < f.today && !pastNextDateConfirmed) {
        if (!confirmed(ask, QStringLiteral("Дата следующего осмотра в прошлом!\rЭто правильно?")))
            return Verdict{F::NextVisit};
        // The flag belongs to the caller and is set only after a Yes, so a repeated check with the
        // same flag does not ask again.
        pastNextDateConfirmed = true;
    }
    // The distance has no sign, hence the separate test for a future date. Exactly 366 days pass
    // and 367 ask.
    if (next && f.next > f.today && WholeDaysApart(f.next, f.today) > 366
        && !confirmed(ask, QStringLiteral("Дата явки более чем через год.\rЭто правильно?")))
        return Verdict{F::NextVisit};
    // The last examination cannot lie in the future here, so this counts days back: 360 pass, 361
    // ask.
    if (last && WholeDaysApart(f.last, f.today) > 360
        && !confirmed(ask, QStringLiteral("Дата последнего осмотра более годовой давности.\rЭто правильно?")))
        return Verdict{F::LastVisit};
    if (begin && f.begin > f.today)
        return Verdict{F::DispBegin, plainError(QStringLiteral("Не могли взять на учет в будущем!"))};
    // Dates beyond the 20000-day limit were refused at the top, so the question concerns those
    // between that limit and the end of 1999.
    if (begin && f.begin > kFirstDay && f.begin < kYear2000
        && !confirmed(ask, QStringLiteral("Неужели так давно ?\rЭто правильно ?")))
        return Verdict{F::DispBegin};
    if (end && f.end > f.today)
        return Verdict{F::DispEnd, plainError(QStringLiteral("Не могли снять с учета в будущем!"))};
    if (end && f.end > kFirstDay && f.end < kYear2000 && !confirmed(ask, QStringLiteral("Неужели так давно?\rЭто правильно?")))
        return Verdict{F::DispEnd};
    return Verdict{};
}

QString HypertensionDegree(const QVariant &systolic, const QVariant &diastolic)
{
    // A null pressure counts as 0. Without a systolic value there is no degree and the text is
    // null; without a diastolic one the thresholds below cannot be met and the answer is
    // "Нормальная".
    const int high = systolic.isNull() ? 0 : systolic.toInt();
    if (high == 0)
        return {};
    const int low = diastolic.isNull() ? 0 : diastolic.toInt();
    // Both values must reach a step's thresholds, tested from the highest down, so the milder of
    // the two decides. 185 over 95 misses 110 and then 100 but meets 140 over 90, which gives
    // "Мягкая"; 150 over 85 stays "Нормальная".
    if (high >= 180 && low >= 110)
        return QStringLiteral("Тяжелая");
    if (high >= 160 && low >= 100)
        return QStringLiteral("Умеренная");
    if (high >= 140 && low >= 90)
        return QStringLiteral("Мягкая");
    return QStringLiteral("Нормальная");
}

std::optional<double> BodyMassIndex(int heightCm, double weightKg)
{
    // A zero height would divide by zero and a zero weight would give an index of 0, so neither
    // yields a figure.
    if (heightCm == 0 || weightKg == 0)
        return std::nullopt;
    // The factor 10000 turns square centimetres into square metres: 65 kg at 170 cm is 65 / 28900
    // * 10000, about 22.5. The height is widened before squaring so that the product cannot
    // overflow an int.
    return weightKg / (static_cast<qint64>(heightCm) * heightCm) * 10000;
}

} // namespace visits
