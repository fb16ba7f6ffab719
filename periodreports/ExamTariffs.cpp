// Tariffs, age groups and the service element of the examination registry.
#include "periodreports/ExamRegistry.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistryText.h"
#include "periodreports/PeriodRun.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"

#include <cmath>
#include <stdexcept>

namespace periodreports {

using platform::db::Params;
namespace text = examtext;

namespace {

const QDate kNewRules(2019, 5, 6);

const QString kTariffAdultPreventive = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and VOZR=:PVOZR and POL=:PPOL and ISVIH=:PISVIH and OTDEL=:POTD "
    "and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariffStage = QStringLiteral(
    "select * from TARIFDD where DD_TYPE=:PTYPE and DD_STAGE=:PSTAGE and POL=:PPOL and VOZR=:PVOZR and OTDEL=:POTD "
    "and ISVIH=:PISVIH and DATEP<=:PDATEP ORDER BY DATEP desc, VOZR desc");
const QString kTariffMinors = QStringLiteral(
    "select *  from TARIFDD where COD_USL='' and DD_TYPE=5 and (POL=:PPOL or POL=:PPOL2) and GROB=:PGROB "
    "and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariffReproductive = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and VOZR=:PVOZR and POL=:PPOL and OTDEL=:POTD and DATEP<=:PDATEP "
    "ORDER BY DATEP desc");
const QString kServicePrice = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and DD_STAGE=:PSTAGE and COD_USL=:PCOD_USL  and LPU=:PLPU "
    "and OTDEL=:POTD and DATEP<=:PDATEP ORDER BY DATEP desc, VOZR desc");
const QString kServicePriceBySex = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and DD_STAGE=:PSTAGE and COD_USL=:PCOD_USL  and POL=:PPOL "
    "and LPU=:PLPU and OTDEL=:POTD and DATEP<=:PDATEP ORDER BY DATEP desc, VOZR desc");
const QString kServiceTariff = QStringLiteral(
    "select *  from TARIFUSL where COD_USL=:P_CODU and LPU=:PLPU and OKATO_MP=:POKATO and DAT<=:PDAT "
    "ORDER BY DAT desc");

const QVariant kNullInt = QVariant(QMetaType::fromType<int>());
const QVariant kNullText = QVariant(QMetaType::fromType<QString>());

int wholeYears(const QDate &from, const QDate &to)
{
    return int(std::trunc(std::abs(double(from.daysTo(to))) / 365.25));
}

bool oneDayWeekend(const QDate &begin, const QDate &end)
{
    return begin.isValid() && begin == end && begin.dayOfWeek() >= 6;
}

} // namespace

int MonthsBetween(const QDate &a, const QDate &b)
{
    const QDate &early = a <= b ? a : b;
    const QDate &late = a <= b ? b : a;
    int months = 12 * (late.year() - early.year()) + (late.month() - early.month());
    if (late.day() < early.day())
        --months;
    return months;
}

std::optional<int> AgeGroupCodeOf(const QDate &birthday, const QDate &examDate)
{
    if (!birthday.isValid() || !examDate.isValid())
        return std::nullopt;
    const int w = wholeYears(birthday, examDate);
    const int c = examDate.year() - birthday.year();
    if (c < 0)
        return std::nullopt;
    int age = c;
    int r = 0;
    if (c < 3) {
        age = w;
        r = MonthsBetween(birthday, examDate) - 12 * w;
        if (r < 0)
            return std::nullopt;
    }
    if (age == 0)
        return r + 1;
    if (age == 1)
        return r == 12 ? 17 : 13 + r / 3;
    if (age == 2)
        return r == 12 ? 19 : 17;
    if (age <= 17)
        return age + 16;
    if (age <= 19)
        return 0;
    if (age <= 48)
        return 37 + (age - 20) / 3;
    if (age <= 73) {
        if (age % 3 == 0)
            return 47 + (age - 51) / 3;
        // 49, 50, 52, 53, … 73: the ages between the multiples of three.
        static const int others[] = {49, 50, 52, 53, 55, 56, 58, 59, 61, 62, 64, 65, 67, 68, 70, 71, 73};
        for (int i = 0; i < int(std::size(others)); ++i)
            if (others[i] == age)
                return 64 + i;
        return 0;
    }
    if (age <= 99)
        return 55 + (age - 74) / 3;
    return 0;
}

int ExamRegistryRun::AgeGroupCode(const QDate &birthday, const QDate &examDate)
{
    if (const std::optional<int> code = AgeGroupCodeOf(birthday, examDate))
        return *code;
    platform::ui::information(Text(QStringLiteral("LAST_NAME")));
    platform::ui::information(examDate.toString(QStringLiteral("dd.MM.yyyy")));
    platform::ui::information(birthday.toString(QStringLiteral("dd.MM.yyyy")));
    return 0;
}

QString ExamRegistryRun::sex() const
{
    return Text(QStringLiteral("GENDER")) == QStringLiteral("Мужской") ? QStringLiteral("М") : QStringLiteral("Ж");
}

int ExamRegistryRun::department() const
{
    return Int(QStringLiteral("OTDEL")) == 98 ? 98 : 99;
}

double ExamRegistryRun::ExamTariff(int cardType)
{
    const int cardKind = Int(QStringLiteral("DD_TYPE"));
    const QDate begin = Date(QStringLiteral("DAT_B_DD"));
    const QDate end = Date(QStringLiteral("DAT_E_DD"));
    const QDate birthday = Date(QStringLiteral("BIRTHDAY"));
    const bool weekend = oneDayWeekend(begin, end);
    const bool oldRules = begin.isValid() && begin < kNewRules;
    std::optional<double> price;

    if (cardType <= 4 && cardKind == 4) {
        const int h = qMin(begin.year() - birthday.year(), 99);
        PriceQuery p;
        p.set(QStringLiteral("PTYPE"), 4);
        p.set(QStringLiteral("PISVIH"), weekend ? 1 : 2);
        p.set(QStringLiteral("POTD"), department());
        // Old cards were priced by two age bands without the sex; below 18
        // no band applies, so no row is found.
        if (oldRules) {
            p.set(QStringLiteral("PVOZR"), h >= 45 ? QVariant(45) : h >= 18 ? QVariant(18) : kNullInt);
            p.set(QStringLiteral("PPOL"), kNullText);
        } else {
            p.set(QStringLiteral("PVOZR"), h);
            p.set(QStringLiteral("PPOL"), sex());
        }
        p.set(QStringLiteral("PDATEP"), end);
        price = FirstPrice(kTariffAdultPreventive, p);
    } else if (cardType <= 4) {
        PriceQuery p;
        if (Options.orphanChoiceShown) {
            p.set(QStringLiteral("PTYPE"), Options.orphanItem == 0 ? 1 : 2);
            p.set(QStringLiteral("PISVIH"), weekend ? 1 : 0);
            p.set(QStringLiteral("PVOZR"), wholeYears(birthday, begin));
        } else {
            p.set(QStringLiteral("PTYPE"), 3);
            p.set(QStringLiteral("PISVIH"), weekend ? 1 : 2);
            p.set(QStringLiteral("PVOZR"), qMin(end.year() - birthday.year(), 99));
        }
        p.set(QStringLiteral("PSTAGE"), 1);
        p.set(QStringLiteral("PPOL"), sex());
        p.set(QStringLiteral("POTD"), department());
        p.set(QStringLiteral("PDATEP"), oldRules ? QDate(2019, 5, 5) : end);
        price = FirstPrice(kTariffStage, p);
    } else if (cardType == 5) {
        CaseTariff = 0;
        if (cardKind == 5) {
            int group = AgeGroupCode(birthday, begin);
            if (group == 16)
                group = 15;
            PriceQuery p;
            p.set(QStringLiteral("PPOL"), sex());
            p.set(QStringLiteral("PPOL2"), QString());
            p.set(QStringLiteral("PGROB"), group);
            p.set(QStringLiteral("PDATEP"), end);
            price = FirstPrice(kTariffMinors, p);
            if (!price) {
                p.set(QStringLiteral("PPOL"), QString());
                price = FirstPrice(kTariffMinors, p);
            }
        }
    } else if (cardType == 9) {
        const int e = qMin(begin.year() - birthday.year(), 99);
        PriceQuery p;
        p.set(QStringLiteral("PTYPE"), 9);
        p.set(QStringLiteral("PVOZR"), e >= 30 ? QVariant(30) : e >= 18 ? QVariant(18) : kNullInt);
        p.set(QStringLiteral("PPOL"), sex());
        p.set(QStringLiteral("POTD"), department());
        p.set(QStringLiteral("PDATEP"), end);
        price = FirstPrice(kTariffReproductive, p);
    }
    if (!price)
        return 0;
    CaseAmount = *price;
    return *price;
}

void ExamRegistryRun::WriteCaseServices(const QString &performingMoCode, const QString &serviceCode,
                                        const QDate &serviceDate, const QString &specialityCode,
                                        const QString &specialityCodeV021, const QVariant &doctorCode)
{
    PeriodRunState &s = State;
    const QString own = ClinicCode4(HospitalLpuCode, CurrentLpuCode);
    const QString performer = text::code4(performingMoCode);
    const int cardKind = Int(QStringLiteral("DD_TYPE"));
    const QDate begin = Date(QStringLiteral("DAT_B_DD"));
    const bool beforeStart = begin.isValid() && serviceDate.isValid() && begin > serviceDate;

    s.CaseLines << QStringLiteral("<CLS_MUSL>");
    QString usl = serviceCode;
    if (const qsizetype cut = usl.indexOf(QStringLiteral(" ДД")); cut >= 0)
        usl.truncate(cut);
    text::addElement(s.CaseLines, QLatin1StringView("USL"), usl);
    if (usl != QStringLiteral("SCORE_O") && usl != QStringLiteral("SCORE_A") && usl != QStringLiteral("SCORE")
        && usl != QStringLiteral("FELD_VISIT")) {
        QString federal = usl;
        if (usl == QStringLiteral("A09.19.001.002"))
            federal = QStringLiteral("A09.19.001");
        else if (usl == QStringLiteral("A01.30.026 П"))
            federal = QStringLiteral("A01.30.026");
        text::addElement(s.CaseLines, QLatin1StringView("USL_F"), federal);
    }

    // Dates of the year 2000 mark an examination refused or not done.
    QDate written = serviceDate;
    QString comment;
    if (serviceDate.isValid() && serviceDate.year() == 2000) {
        if (serviceDate == QDate(2000, 1, 1)) {
            written = begin;
            comment = QStringLiteral("НЕ ПРОВЕДЕНО");
        } else {
            const int year = begin.isValid() ? begin.year() : 2000;
            written = QDate(year, serviceDate.month(), 1);
            written = written.addDays(qMin(serviceDate.day(), written.daysInMonth()) - 1);
            comment = QStringLiteral("ОТКАЗ");
        }
    }
    text::addElement(s.CaseLines, QLatin1StringView("USL_DAT"), text::isoDate(written));
    text::addElement(s.CaseLines, QLatin1StringView("USL_DAT_OUT"), text::isoDate(written));

    double price = 0;
    if (cardKind == 3 || cardKind == 5 || cardKind == 8) {
        PriceQuery p;
        p.set(QStringLiteral("PTYPE"), cardKind);
        p.set(QStringLiteral("PSTAGE"), Stage);
        p.set(QStringLiteral("PCOD_USL"), serviceCode);
        p.set(QStringLiteral("PLPU"), own.toInt());
        p.set(QStringLiteral("POTD"), cardKind == 3 ? department() : 99);
        p.set(QStringLiteral("PDATEP"), serviceDate);
        std::optional<double> found = FirstPrice(kServicePrice, p);
        if (cardKind == 3) {
            p.set(QStringLiteral("PPOL"), sex());
            if (const std::optional<double> bySex = FirstPrice(kServicePriceBySex, p))
                found = bySex;
        }
        if (cardKind == 8
            && (serviceCode == QStringLiteral("B03.016.003") || serviceCode == QStringLiteral("B03.016.004"))) {
            const Doctor *doctor = FindDoctor(doctorCode);
            PriceQuery u;
            u.set(QStringLiteral("P_CODU"), serviceCode + QStringLiteral(" УД"));
            u.set(QStringLiteral("PLPU"), own.toInt());
            u.set(QStringLiteral("POKATO"), doctor ? doctor->okato : QString());
            u.set(QStringLiteral("PDAT"), serviceDate);
            if (const std::optional<double> tariff = FirstPrice(kServiceTariff, u))
                found = tariff;
        }
        price = found && !beforeStart ? *found : 0;
        ServicesSum += price;
    }
    text::addElement(s.CaseLines, QLatin1StringView("SUMV_USL"), text::amount(price));
    text::addElement(s.CaseLines, QLatin1StringView("USL_KRAT"), QStringLiteral("1"));
    text::addElement(s.CaseLines, QLatin1StringView("USL_OSN"), QStringLiteral("0"));
    const QString external = performer == s.OwnMoCode ? QStringLiteral("0")
                             : beforeStart            ? QStringLiteral("2")
                                                      : QStringLiteral("1");
    text::addElement(s.CaseLines, QLatin1StringView("IS_EXT_USL"), external);
    if (external != QStringLiteral("0")) {
        text::addElement(s.CaseLines, QLatin1StringView("MO_ISP"), performer);
        text::addElement(s.CaseLines, QLatin1StringView("MO_ISP_F"), QStringLiteral("70") + performer);
    }
    text::addElement(s.CaseLines, QLatin1StringView("USL_PRVS"), specialityCode);
    text::addElement(s.CaseLines, QLatin1StringView("USL_PRVS_V021"), specialityCodeV021);
    if (comment.isEmpty()) {
        const Doctor *doctor = FindDoctor(doctorCode);
        s.CaseLines << QStringLiteral("<MR_USL_N>");
        text::addElement(s.CaseLines, QLatin1StringView("MR_N"), QStringLiteral("1"));
        text::addElement(s.CaseLines, QLatin1StringView("PRVS"), specialityCode);
        text::addElement(s.CaseLines, QLatin1StringView("PRVS_V021"), specialityCodeV021);
        text::addElement(s.CaseLines, QLatin1StringView("CODE_MD"), doctor ? doctor->snils : QString());
        s.CaseLines << QStringLiteral("</MR_USL_N>");
    }
    QString notDone = comment.isEmpty() ? QStringLiteral("0")
                      : comment == QStringLiteral("ОТКАЗ") ? QStringLiteral("1")
                                                            : QStringLiteral("2");
    if (serviceCode == QStringLiteral("A06.09.007.001") && beforeStart)
        notDone = QStringLiteral("4");
    text::addElement(s.CaseLines, QLatin1StringView("USL_PR_NEP"), notDone);
    text::addElement(s.CaseLines, QLatin1StringView("COMMENTU"), comment);
    s.CaseLines << QStringLiteral("</CLS_MUSL>");
}

// ---- Look-ups ---------------------------------------------------------------------

void ExamRegistryRun::PriceQuery::set(const QString &name, const QVariant &value)
{
    values.append({name, value});
    key += name;
    key += QLatin1Char('=');
    if (value.isNull()) {
        key += QLatin1Char('~');
    } else {
        switch (value.typeId()) {
        case QMetaType::Int: key += QString::number(value.toInt()); break;
        case QMetaType::QString:
            key += QLatin1Char('\'');
            key += *static_cast<const QString *>(value.constData());
            break;
        case QMetaType::QDate:
            key += QLatin1Char('d');
            key += QString::number(value.toDate().toJulianDay());
            break;
        default: key += QString::number(value.typeId()) + QLatin1Char(':') + value.toString(); break;
        }
    }
    key += QLatin1Char(';');
}

std::optional<double> ExamRegistryRun::FirstPrice(const QString &sql, const PriceQuery &query)
{
    QHash<QString, std::optional<double>> &prices = m_prices[sql];
    if (const auto it = prices.constFind(query.key); it != prices.constEnd())
        return *it;
    Params params;
    for (const auto &[name, value] : query.values)
        params.set(name, value);
    const platform::db::QueryResult r = FirstRow(sql, params);
    std::optional<double> price;
    if (!r.rows.isEmpty())
        price = text::number(r.value(0, QStringLiteral("PRICE")));
    prices.insert(query.key, price);
    return price;
}

platform::db::QueryResult ExamRegistryRun::FirstRow(const QString &sql, const Params &params)
{
    std::shared_ptr<platform::db::Statement> &statement = m_statements[sql];
    if (!statement)
        statement = std::make_shared<platform::db::Statement>(m_dm.SQLConnection1, sql);
    platform::db::QueryResult r;
    statement->execute(params);
    r.columns = statement->columns();
    platform::db::Row row;
    if (statement->fetch(row))
        r.rows.append(std::move(row));
    statement->close();
    return r;
}

// ---- The card row and the doctors ----------------------------------------------

void ExamRegistryRun::SetCards(platform::db::QueryResult rows)
{
    m_cards = std::move(rows);
    m_packedCards = false;
    m_packed.clear();
    m_columns.clear();
    m_unselected.clear();
    m_kin.clear();
    m_kinRead.clear();
    m_diseases.clear();
    m_diseasesRead.clear();
    for (int i = 0; i < m_cards.columns.size(); ++i) {
        const QString name = m_cards.columns[i].name.toUpper();
        if (!m_columns.contains(name))
            m_columns.insert(name, i);
    }
    m_row = m_cards.rows.isEmpty() ? -1 : 0;
}

QString ExamRegistryRun::narrowedSelection(const QString &sql, QSet<QString> &unselected)
{
    const QString all = QStringLiteral("select * ");
    if (!sql.startsWith(all))
        return sql;
    platform::db::Statement statement(m_dm.SQLConnection1, sql);
    statement.prepare();
    // The card's columns come first, then the patient's; a name both carry
    // reads the card's.
    const QVector<platform::db::ColumnInfo> &columns = statement.columns();
    const QString &card = columns.isEmpty() ? QString() : columns.first().relation;
    const QSet<QString> &read = CardColumnsRead();
    QStringList picked;
    QSet<QString> seen;
    for (const platform::db::ColumnInfo &c : columns) {
        const QString name = c.name.toUpper();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        if (!read.contains(name) || c.field.isEmpty()) {
            unselected.insert(name);
            continue;
        }
        picked << (c.relation == card ? QStringLiteral("T1.\"") : QStringLiteral("T2.\"")) + c.field
                      + QLatin1Char('"');
    }
    if (picked.isEmpty()) {
        unselected.clear();
        return sql;
    }
    return QStringLiteral("select ") + picked.join(QStringLiteral(", ")) + QLatin1Char(' ') + sql.mid(all.size());
}

void ExamRegistryRun::ReadCards(const QString &sql, const Params &params)
{
    SetCards({});
    platform::db::Statement cards(m_dm.SQLConnection1, sql);
    cards.execute(params);
    const QVector<platform::db::ColumnInfo> &columns = cards.columns();
    m_layout = platform::db::RowLayout();
    for (const platform::db::ColumnInfo &c : columns)
        m_layout.add(c.type, c.scale);
    m_layout.finish();
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = columns[i].name.toUpper();
        if (!m_columns.contains(name))
            m_columns.insert(name, i);
    }
    // Values go from the client's row buffer straight into the packed rows;
    // a row that does not fit there is converted first, as a fetch would.
    const QVector<platform::db::RawColumn> &raw = cards.rawColumns();
    const bool fits = platform::db::PackedRow::rawFits(raw, m_layout);
    while (cards.fetchRaw()) {
        platform::db::PackedRow row;
        if (!fits || !platform::db::PackedRow::packRaw(cards.rawBuffer(), raw, nullptr, m_layout, row)) {
            platform::db::Row values(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                values[i] = cards.rawValue(i);
            row = platform::db::PackedRow::pack(values, m_layout);
        }
        m_packed.push_back(std::move(row));
    }
    m_packedCards = true;
    m_row = m_packed.empty() ? -1 : 0;
}

QVariant ExamRegistryRun::Value(const QString &column) const
{
    const auto it = m_columns.constFind(column);
    if (it == m_columns.constEnd() && m_unselected.contains(column))
        throw std::logic_error(QStringLiteral("Поле %1 карты не выбрано для реестра").arg(column).toStdString());
    if (it == m_columns.constEnd() || m_row < 0 || m_row >= CardRows())
        return {};
    if (m_packedCards)
        return m_packed[size_t(m_row)].value(it.value(), m_layout);
    return m_cards.rows[m_row].value(it.value());
}

QString ExamRegistryRun::Text(const QString &column) const
{
    const QVariant v = Value(column);
    if (v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<platform::db::Numeric>())
        return text::amount(text::number(v));
    return v.toString();
}

int ExamRegistryRun::Int(const QString &column) const
{
    const QVariant v = Value(column);
    return v.isNull() ? 0 : v.toInt();
}

QDate ExamRegistryRun::Date(const QString &column) const
{
    const QVariant v = Value(column);
    return v.isNull() ? QDate() : v.toDate();
}

const ExamRegistryRun::Doctor *ExamRegistryRun::FindDoctor(const QVariant &code)
{
    if (!m_doctorsRead) {
        m_doctorsRead = true;
        if (platform::db::ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"))) {
            if (!doctors->Active())
                doctors->Open();
            const QStringList names = doctors->FieldNames();
            const int kod = int(names.indexOf(QStringLiteral("F_KOD")));
            const int snils = int(names.indexOf(QStringLiteral("F_SNILS")));
            const int okato = int(names.indexOf(QStringLiteral("F_OKATO")));
            for (int r = 0, n = doctors->RecordCount(); kod >= 0 && r < n; ++r) {
                const QVariant k = doctors->ValueAt(r, kod);
                if (k.isNull() || m_doctors.contains(k.toInt()))
                    continue;
                Doctor d;
                if (snils >= 0 && !doctors->ValueAt(r, snils).isNull())
                    d.snils = doctors->ValueAt(r, snils).toString();
                if (okato >= 0 && !doctors->ValueAt(r, okato).isNull())
                    d.okato = doctors->ValueAt(r, okato).toString();
                m_doctors.insert(k.toInt(), d);
            }
        }
    }
    if (code.isNull())
        return nullptr;
    const auto it = m_doctors.constFind(code.toInt());
    return it == m_doctors.constEnd() ? nullptr : &it.value();
}

} // namespace periodreports
