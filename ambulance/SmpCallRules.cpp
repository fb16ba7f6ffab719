/*
 * Holds the rules of an ambulance call card apart from its window: the choice lists, time and age
 * arithmetic, the checks before saving, the next call number, the price and the window's stored
 * placement. The checks come in two groups, one that needs only the card and one that also needs
 * the diagnosis code, and both return their findings as a list instead of showing them. Only the
 * call number and the price read the database; the price goes through the module's shared
 * temporary dataset, which it closes again.
 */
#include "ambulance/SmpCallRules.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/IniFile.h"

#include <cmath>

using platform::db::ClientDataSet;

namespace ambulance {

namespace lists {
const QStringList CallParam = {QStringLiteral("Первичный"), QStringLiteral("Повторный"),
                               QStringLiteral("Вызов др.бриг."), QStringLiteral("В пути")};
const QStringList PlaceCall = {QStringLiteral("Станция"), QStringLiteral("По телефону"), QStringLiteral("По рации")};
const QStringList Target = {QStringLiteral("Квартира"),   QStringLiteral("Улица"),  QStringLiteral("Раб.место"),
                            QStringLiteral("Общ.место"),  QStringLiteral("ЛПУ"),    QStringLiteral("Школа"),
                            QStringLiteral("Дошк.учреж."), QStringLiteral("Водоем"), QStringLiteral("Фед. трасса"),
                            QStringLiteral("Другое")};
const QStringList LaterReason = {QStringLiteral("Отсутствие врача"), QStringLiteral("Отс.фельдшера"),
                                 QStringLiteral("Отс.транспорта"), QStringLiteral("Отс. бригады"),
                                 QStringLiteral("Другое")};
const QStringList CallType = {QStringLiteral("Несч.случай"),     QStringLiteral("Внезапное забол."),
                              QStringLiteral("Обострение хрон."), QStringLiteral("Патол. берем."),
                              QStringLiteral("Роды"),             QStringLiteral("План. перевозка"),
                              QStringLiteral("Экстр.перевозка"),  QStringLiteral("Другое")};
const QStringList Trauma = {QStringLiteral("Бытовая"),      QStringLiteral("Производственная"),
                            QStringLiteral("Спортивная"),   QStringLiteral("Уличная"),
                            QStringLiteral("Транспортная"), QStringLiteral("Криминальная"),
                            QStringLiteral("Суицид"),       QStringLiteral("Укус животного"),
                            QStringLiteral("Отравление"),   QStringLiteral("Утопление"),
                            QStringLiteral("Пожар"),        QStringLiteral("Другая")};
const QStringList Difficulties = {
    QStringLiteral("Смерть"),          QStringLiteral("Шок"),             QStringLiteral("Серд. астма"),
    QStringLiteral("Отек легких"),     QStringLiteral("Эмболия"),         QStringLiteral("Асфикция"),
    QStringLiteral("Аспирация"),       QStringLiteral("Ост.кровотеч"),    QStringLiteral("Коллапс"),
    QStringLiteral("Анурия"),          QStringLiteral("Нар.серд.ритма"),  QStringLiteral("Судороги"),
    QStringLiteral("Кома"),            QStringLiteral("Остр.дых.недост."), QStringLiteral("Полиорг.недост."),
    QStringLiteral("Психомот.возб."),  QStringLiteral("Суицид. настрой"), QStringLiteral("Энцефалопатия"),
    QStringLiteral("Токсикоз"),        QStringLiteral("Другое")};
const QStringList Eff = {QStringLiteral("отсутствие"), QStringLiteral("устранено"), QStringLiteral("улучшение"),
                         QStringLiteral("без эффекта")};
const QStringList HowToCar = {QStringLiteral("На носилках"), QStringLiteral("Др. средствами"),
                              QStringLiteral("Самостоятельно")};
const QStringList WhatToDo = {QStringLiteral("повторный выезд"), QStringLiteral("врач поликлиники"),
                              QStringLiteral("Другое")};
const QStringList Effect = {QStringLiteral("Улучшение"), QStringLiteral("Без эффекта"), QStringLiteral("Ухудшение")};
// These entries are used both by position, through the card's resultIndex, and by their exact
// text, as in resultNeedsNoDiagnosis. Reordering or rewording one changes which checks apply to
// it.
const QStringList Result = {
    QStringLiteral("Амбулаторная помощь"), QStringLiteral("Помощь на месте"),    QStringLiteral("Дост.в травм. пункт"),
    QStringLiteral("Доставлен в ЛПУ"),     QStringLiteral("Передан спец. бриг."), QStringLiteral("Отказ от транспорт."),
    QStringLiteral("Смерть в присутств."), QStringLiteral("Смерть в машине СМП"), QStringLiteral("Больной не найден"),
    QStringLiteral("Отказ от помощи"),     QStringLiteral("Адрес не найден"),    QStringLiteral("Ложный вызов"),
    QStringLiteral("Смерть до приб. СМП"), QStringLiteral("Увезен до приб. СМП"), QStringLiteral("Обслужен врачом пол."),
    QStringLiteral("Вызов отменен"),       QStringLiteral("Пациент здоров")};
const QStringList StaffSpec = {QStringLiteral("Общепрофильная"),    QStringLiteral("Фельдшерская"),
                               QStringLiteral("Интенсивной терапии"), QStringLiteral("Психиатрическая"),
                               QStringLiteral("Кардиологическая"),  QStringLiteral("Педиатрическая"),
                               QStringLiteral("Реанимационная"),    QStringLiteral("Неврологическая"),
                               QStringLiteral("Токсикологическая")};
// "Электронн " keeps its trailing blank: it is what the column holds.
const QStringList PolicyKind = {QStringLiteral("Старый"), QStringLiteral("Временный"), QStringLiteral("Новый ОМС"),
                                QStringLiteral("Электронн "), QStringLiteral("В сост УЭК")};
const QStringList AgeUnit = {QStringLiteral("дней"), QStringLiteral("месяцев"), QStringLiteral("лет")};
const QStringList HelpKind = {QStringLiteral("Неотложная"), QStringLiteral("Экстренная")};
} // namespace lists

namespace {
// Seconds are dropped, so times within the same minute count as equal.
int minuteOfDay(const QTime &t) { return t.hour() * 60 + t.minute(); }
} // namespace

// Minutes from one time of day to the next, where an earlier `to` is taken as the following day:
// 23:50 to 00:20 gives 1440 - 1430 + 20 = 30. Equal times give 0, not a full day.
int intervalMinutes(const QTime &from, const QTime &to)
{
    const int a = minuteOfDay(from), b = minuteOfDay(to);
    return b >= a ? b - a : 1440 - a + b;
}

// Unlike intervalMinutes this counts seconds and rounds: 10:00:00 to 10:45:40 is 46 minutes. Past
// midnight the distance is taken from a full day, so 23:50 to 00:20 is 1410 minutes apart and
// gives 1440 - 1410 = 30. The date only has to be valid; without it or either time there is no
// total.
std::optional<int> totalTime(const QDate &callDate, const QTime &call, const QTime &end)
{
    if (!callDate.isValid() || !call.isValid() || !end.isValid())
        return std::nullopt;
    // Whole minutes between the two times, seconds rounded.
    const int minutes = int(std::lround(std::abs(call.secsTo(end)) / 60.0));
    return minuteOfDay(end) < minuteOfDay(call) ? 1440 - minutes : minutes;
}

// Picks the unit by the number of days: up to 31 stay days, 32 to 366 become months and more
// become years, with fractions cut off. So 100 days are 3 months, 366 days are 12 months and 400
// days are 1 year. An invalid date gives no age.
std::optional<Age> AgeAtDate(const QDate &birth, const QDate &date)
{
    if (!birth.isValid() || !date.isValid())
        return std::nullopt;
    const qint64 days = birth.daysTo(date);
    if (days <= 31)
        return Age{int(days), AgeDays};
    if (days > 366)
        return Age{int(days / 365.25), AgeYears};
    return Age{int(days / 30.4375), AgeMonths};
}

int unitDefault(AgeUnit unit)
{
    switch (unit) {
    case AgeDays: return 15;
    case AgeMonths: return 6;
    case AgeYears: return 40;
    default: return 0;
    }
}

// Drops surrounding blanks and one closing dot, so "J06. " becomes "J06".
QString storedMkbCode(const QString &fieldText)
{
    QString code = fieldText.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    // Trimmed again because a blank may have stood before the dot: "J06 ." would otherwise leave
    // "J06 ".
    return code.trimmed();
}

// Results for which a finished call may be saved without a diagnosis code. The comparison is by
// exact text, so these have to match the entries of lists::Result; an empty result is not among
// them and still needs a code.
bool resultNeedsNoDiagnosis(const QString &result)
{
    static const QStringList none = {
        QStringLiteral("Амбулаторная помощь"), QStringLiteral("Больной не найден"),  QStringLiteral("Отказ от помощи"),
        QStringLiteral("Адрес не найден"),     QStringLiteral("Смерть до приб. СМП"), QStringLiteral("Ложный вызов"),
        QStringLiteral("Увезен до приб. СМП"), QStringLiteral("Обслужен врачом пол."), QStringLiteral("Вызов отменен")};
    return none.contains(result);
}

// Gathers every finding instead of stopping at the first, in the order of the tests below, each
// with the field to go to. Refusals and questions are mixed in one list, and Check's kind tells
// them apart.
std::vector<Check> checksBeforeCodes(const CallCard &c, const QDate &today)
{
    std::vector<Check> out;
    const auto refuse = [&out](const QString &text, Field focus, bool stop = false) {
        out.push_back({Check::Refusal, text, focus, stop});
    };
    const auto ask = [&out](const QString &text, Field focus, bool noByDefault) {
        out.push_back({Check::Question, text, focus, false, noByDefault});
    };
    if (!c.call.isValid())
        refuse(QStringLiteral("Не задано время вызова"), Field::CallTime);
    const bool transported = c.resultIndex == kResultToTrauma || c.resultIndex == kResultToClinic;
    if (transported && !c.goTime.isValid())
        refuse(QStringLiteral("Не задано время транспортировки"), Field::GoTime);
    if (c.resultIndex == kResultOutpatient && c.goTime.isValid())
        refuse(QStringLiteral("При амб.помощи не может быть выезда"), Field::GoTime);
    // The start of transport and the arrival belong together: this test and the next one refuse a
    // card that has one without the other.
    if (c.goTime.isValid() && !c.mo.isValid())
        refuse(QStringLiteral("Не задано время прибытия в МО"), Field::Mo);
    if (c.mo.isValid() && !c.goTime.isValid())
        refuse(QStringLiteral("Не задано время начала транспортировки"), Field::Mo);
    // The oldest accepted day is 19999 days back, since the comparison below also refuses the
    // 20000th day itself. Unset dates are not refused here.
    const QDate oldest = today.addDays(-20000);
    if (c.saveDate.isValid() && c.saveDate <= oldest)
        refuse(QStringLiteral("Некорректная дата"), Field::SaveDate);
    if (c.callDate.isValid() && c.callDate <= oldest)
        refuse(QStringLiteral("Некорректная дата"), Field::CallDate);
    if (c.callDate.isValid() && c.callDate > today)
        refuse(QStringLiteral("Дата вызова - в будущем"), Field::CallDate);
    if (c.begin.isValid() && c.end.isValid()) {
        // Since the interval wraps at midnight, a departure entered before the call also shows up
        // here: call 10:00 and departure 09:50 give 1430 minutes and raise the question. Exactly
        // 60 minutes, or 240 of work, pass.
        const int going = intervalMinutes(c.call, c.begin);
        const int working = intervalMinutes(c.begin, c.end);
        if (going > 60)
            ask(QStringLiteral("Между вызовом и выездом более часа.\rЭто правильно?"), Field::Begin, true);
        if (working > 240)
            ask(QStringLiteral("Между выездом и завершением более 4-х часов.\rЭто правильно?"), Field::Begin, true);
        else if (working == 0)
            ask(QStringLiteral("Длительность вызова 0 минут.\rСохранить тем не менее?"), Field::End, true);
    }
    // Yesterday is still accepted without a question, which suits calls entered after midnight:
    // with today the 10th, the 9th passes and the 8th asks. Cards already saved are not asked
    // about this again.
    if (c.adding && c.callDate.isValid() && c.callDate > QDate(1, 1, 1) && c.callDate.addDays(1) < today)
        ask(QStringLiteral("Дата вызова СМП в прошлом.\r\rЭто правильно?"), Field::CallDate, false);
    // Applies to old cards as well as new ones, so a new card more than 366 days back gets this
    // question in addition to the one above.
    if (c.callDate.isValid() && c.callDate.daysTo(today) > 366)
        ask(QStringLiteral("Дата вызова более года назад.\rЭто правильно?"), Field::CallDate, false);
    // A missing unit matters only when an age was entered; a card with no age at all passes.
    if (c.ageUnit == AgeNone && !c.ageText.trimmed().isEmpty())
        refuse(QStringLiteral("Не определена единица измерения возраста"), Field::AgeUnit, true);
    const int age = c.ageText.trimmed().toInt();
    // The limits of 31 days and 12 months are the largest values AgeAtDate gives in those units,
    // so an age it calculated passes these tests.
    if (c.ageUnit == AgeDays && age > 31)
        refuse(QStringLiteral("В месяце не более 31 дня"), Field::AgeUnit, true);
    if (c.ageUnit == AgeMonths && age > 12)
        refuse(QStringLiteral("В году не более 12 месяцев"), Field::AgeUnit, true);
    return out;
}

// The second group, for which the diagnosis code has to be known; it is passed in separately from
// the card. The codes and texts are compared as they are, so `mkb` should already be in its stored
// form.
std::vector<Check> checksAfterCodes(const CallCard &c, const QString &mkb, int baseCallNumber)
{
    std::vector<Check> out;
    // The code is demanded only once the end time is set, so a call still in progress can be saved
    // without a diagnosis.
    if (c.end.isValid() && !resultNeedsNoDiagnosis(c.result) && mkb.isEmpty())
        out.push_back({Check::Refusal, QStringLiteral("Не задан код МКБ"), Field::Mkb});
    if (IsInjuryCode(mkb) && c.trauma.isEmpty())
        out.push_back({Check::Plain, QStringLiteral("Укажите вид травмы "), Field::Trauma});
    if (c.staffSpec.isEmpty())
        out.push_back({Check::Plain, QStringLiteral("Не задана специализация бригады"), Field::StaffSpec});
    if (c.result == kResultToClinicText && c.hospitalCode.trimmed().isEmpty())
        out.push_back({Check::Refusal, QStringLiteral("При госпитализации не заполнено обязательное поле \"ЛПУ\""),
                       Field::HospKod, true});
    // Complications and the effect of treating them go together. A complication needs a real
    // effect, and a real effect needs a complication; kNoComplicationEffect counts as no effect,
    // so it passes only when no complication is given.
    if (!c.difficulties.isEmpty() && (c.eff.isEmpty() || c.eff == kNoComplicationEffect))
        out.push_back({Check::Refusal,
                       QStringLiteral("Не заполнено поле \"Эффективность мероприятий при осложнениях\""), Field::Eff,
                       true});
    if (c.difficulties.isEmpty() && !c.eff.isEmpty() && c.eff != kNoComplicationEffect)
        out.push_back({Check::Refusal, QStringLiteral("Не задан вид осложнений\""), Field::Difficulties, true});
    const QString number = c.callNumber.trimmed();
    // An empty number gets just a remark, while one below baseCallNumber raises a question: with a
    // base of 120, number 119 asks and 120 passes.
    if (number.isEmpty())
        out.push_back({Check::Plain, QStringLiteral("Не задан номер вызова"), Field::CallNumber});
    else if (number.toInt() < baseCallNumber)
        out.push_back({Check::Question, QStringLiteral("Номер вызова найден в БД.\rЭто правильно?"), Field::CallNumber});
    return out;
}

// One more than the highest number since the first of January of today's year, so numbering starts
// again at 1 each year: a highest of 57 gives 58. No value means that the database could not be
// read, which is different from 1 for a year without calls.
std::optional<int> NextCallNumber(TDatamod &dm, const QDate &today, int *highest)
{
    // Set before the query, so the caller finds 0 here both when there are no calls and when the
    // query fails.
    if (highest)
        *highest = 0;
    try {
        const QVariant v = dm.SQLConnection1.scalar(
            QStringLiteral("select Max(CALL_NUMBER) FROM SMP_CALLS WHERE CALL_DATE>=?"), {QDate(today.year(), 1, 1)});
        // Max over no rows is NULL, which is read as no number found yet.
        const int found = v.isNull() ? 0 : v.toInt();
        if (found > 0) {
            if (highest)
                *highest = found;
            return found + 1;
        }
        return 1;
    } catch (const platform::db::Error &) {
        return std::nullopt;
    }
}

// Looks for the price of the given speciality first and for the row with SPEC 0 second; if neither
// exists the price is 0. A speciality missing from cdsProfession is replaced by 0 from the start,
// and so is any speciality while that dataset is closed.
double CallPrice(TDatamod &dm, int speciality, const QDate &callDate)
{
    ClientDataSet *professions = dm.dataSet(QStringLiteral("cdsProfession"));
    int spec = 0;
    if (speciality > 0 && professions && professions->Active()
        && professions->Locate(QStringLiteral("F_KOD"), speciality))
        spec = speciality;
    ClientDataSet &q = *dm.sdsTemp;
    const auto run = [&](int s) -> std::optional<double> {
        // The dataset is shared, so it is closed before its command changes and again once the
        // price has been read.
        q.Close();
        q.SetCommandText(QStringLiteral("select *  from TARIF where OTD=92 and WID=4 and SPEC=:P_SPEC and "
                                        "DATEP<=:PDATEP ORDER BY DATEP desc"));
        q.Params().ParamByName(QStringLiteral("P_SPEC")).SetAsInteger(s);
        q.Params().ParamByName(QStringLiteral("PDATEP")).SetAsDate(callDate);
        q.Open();
        std::optional<double> price;
        if (!q.IsEmpty()) {
            // Rows are sorted with the newest start date first and later ones are left out, so the
            // first row is the tariff in force on the call's day. With tariffs from January and
            // July, a call in May gets January's.
            q.First();
            price = q.FieldByName(QStringLiteral("MTR")).AsFloat();
        }
        q.Close();
        return price;
    };
    // A tariff row whose price is 0 still counts as found, because the test is on the optional and
    // not on the amount; the general row is not tried then.
    if (const auto p = run(spec))
        return *p;
    return run(0).value_or(0.0);
}

// Several stored numbers share one state and unknown ones count as Normal. The way back is
// therefore not exact: 7 is read as Minimized and written again as 2.
ShowState showStateOf(int showCmd)
{
    switch (showCmd) {
    case 2: case 6: case 7: return ShowState::Minimized;
    case 3: return ShowState::Maximized;
    default: return ShowState::Normal;
    }
}

int showCmdOf(ShowState state)
{
    return state == ShowState::Minimized ? 2 : state == ShowState::Maximized ? 3 : 1;
}

namespace {
const QString kSection = QStringLiteral("COMMON");
constexpr int kMinWidth = 500, kMinHeight = 450;
} // namespace

// Each missing key falls back to the window's present value, so a new or partly filled file still
// gives a usable placement.
Placement ReadWindowPlacement(const platform::text::IniFile &ini, const QRect &current, int screenDpi)
{
    Placement p;
    const int stored = ini.ReadInteger(kSection, QStringLiteral("Pixels"), screenDpi);
    int left = ini.ReadInteger(kSection, QStringLiteral("Left"), current.left());
    int top = ini.ReadInteger(kSection, QStringLiteral("Top"), current.top());
    int width = ini.ReadInteger(kSection, QStringLiteral("Width"), current.width());
    int height = ini.ReadInteger(kSection, QStringLiteral("Height"), current.height());
    // Sizes saved at another screen density are converted: a width of 800 saved at 96 becomes 800
    // * 144 / 96 = 1200 at 144. Without a stored density nothing is scaled, and the test for a
    // positive value also prevents a division by zero.
    if (stored > 0 && stored != screenDpi) {
        const auto scale = [&](int v) { return int(qint64(v) * screenDpi / stored); };
        left = scale(left);
        top = scale(top);
        width = scale(width);
        height = scale(height);
    }
    // The minimum is applied after scaling, so it holds in present pixels: 600 saved at 144
    // shrinks to 400 at 96 and is then raised to 500.
    p.normal = QRect(left, top, std::max(width, kMinWidth), std::max(height, kMinHeight));
    p.state = showStateOf(ini.ReadInteger(kSection, QStringLiteral("ShowCmd"), 1));
    return p;
}

// Stores the density together with the rectangle, because ReadWindowPlacement needs it to scale.
// The normal rectangle is written whatever the state, so a maximized window keeps the size it
// returns to.
void WriteWindowPlacement(platform::text::IniFile &ini, const Placement &p, int screenDpi)
{
    ini.WriteInteger(kSection, QStringLiteral("Pixels"), screenDpi);
    ini.WriteInteger(kSection, QStringLiteral("Left"), p.normal.left());
    ini.WriteInteger(kSection, QStringLiteral("Top"), p.normal.top());
    ini.WriteInteger(kSection, QStringLiteral("Width"), p.normal.width());
    ini.WriteInteger(kSection, QStringLiteral("Height"), p.normal.height());
    ini.WriteInteger(kSection, QStringLiteral("ShowCmd"), showCmdOf(p.state));
}

} // namespace ambulance
