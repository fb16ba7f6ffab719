// The sheet loads. A load that replaces a book first reads the whole body:
// a row blank in every column it reads is no record; a record without its
// key, or with a key read before, or a body with no record keeps the old
// book with one message ("… не загружен: …, прежние данные сохранены").
// Only then does it delete and insert, in one transaction of the main
// connection, so that a load that fails leaves the old book in place;
// rows reported and skipped stay skipped, and a load none of whose rows
// was stored keeps the old book too.
#include "reports/ReportSheetLoads.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/LoadRefusals.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportProgress.h"
#include "reports/ReportTable.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using platform::db::Connection;
using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::Params;
using platform::sheet::Workbook;
using platform::ui::Message;

namespace reports {

bool SheetLoadAllowed() { return CurrentUser.DB_UPDATE; }

int CellInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

double CellDecimal(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || t.isEmpty())
        throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

namespace {

int firstBodyRow() { return LastHeadRow + 1; }

QString cell(const Workbook &book, int row, int col) { return book.TextRC(row, col); }

QString kindName(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->kindName();
    return QStringLiteral("Exception");
}

QString messageOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

Message saveError(const std::exception &e)
{
    Message m;
    m.caption = QStringLiteral("ОШИБКА");
    m.text = QStringLiteral("Ошибка сохранения :") + kindName(e) + QStringLiteral("  ") + messageOf(e);
    m.icon = platform::ui::MessageIcon::Error;
    return m;
}

Message appError(const std::exception &e) { return platform::ui::errorBox(messageOf(e)); }

std::optional<CommandOutcome> refused()
{
    if (SheetLoadAllowed())
        return std::nullopt;
    return CommandOutcome::stopped(platform::ui::warningBox(QStringLiteral("Недостаточно прав для загрузки справочников")));
}

// A load whose rows were all refused: the old book stays, and the text
// says why.
struct KeptBook : std::exception
{
    explicit KeptBook(QString t) : text(std::move(t)) {}
    const char *what() const noexcept override { return "book kept"; }
    QString text;
};

// One transaction of the main connection around `work`; on failure it is
// rolled back, `afterRollback` puts the generators right and the error's
// box (`report`'s, a kept book its own text) goes into `boxes`. A
// generator left wrong is said too: the next keys of the book would
// collide with its rows.
bool inTransaction(Connection &c, const std::function<void()> &work, const std::function<void()> &afterRollback,
                   const std::function<Message(const std::exception &)> &report, QList<Message> &boxes)
{
    std::optional<platform::db::OwnTransaction> tx;
    try {
        tx.emplace(c);
        work();
        tx->commit();
        return true;
    } catch (const std::exception &e) {
        tx.reset();  // only the load's own transaction
        QString restoreError;
        if (afterRollback) {
            try {
                afterRollback();
            } catch (const std::exception &failed) {
                restoreError = messageOf(failed);
            }
        }
        if (const auto *kept = dynamic_cast<const KeptBook *>(&e))
            boxes << platform::ui::errorBox(kept->text);
        else
            boxes << report(e);
        if (!restoreError.isEmpty())
            boxes << platform::ui::errorBox(QStringLiteral("Не удалось восстановить счетчик ключей справочника после "
                                                           "отмены загрузки:\n")
                                            + restoreError);
        return false;
    }
}

qint64 maxKey(Connection &c, const QString &table, const QString &column)
{
    return c.scalar(QStringLiteral("select max(%1) from %2").arg(column, table)).toLongLong();
}

// A generator set back to the highest key its table holds.
std::function<void()> restoreGenerator(Connection &c, const QString &generator, const QString &table,
                                       const QString &column)
{
    return [&c, generator, table, column] { c.setGenerator(generator, maxKey(c, table, column)); };
}

// The key a tree procedure gives back.
QVariant procResult(Connection &c, const QString &sql, const Params &params)
{
    const auto r = c.query(sql, params);
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Процедура не вернула ключ"));
    return r.value(0, QStringLiteral("F_ID_REF"));
}

const QString kRefIns = QStringLiteral("EXECUTE PROCEDURE REF_INS(?, ?, ?, ?)");
const QString kIndIns = QStringLiteral("EXECUTE PROCEDURE IND_INS(?, ?, ?, ?, ?)");

// Every cell the load reads, columns B to `lastColumn`, empty: no record.
bool blankRow(const Workbook &book, int row, int lastColumn)
{
    for (int col = 2; col <= lastColumn; ++col)
        if (!cell(book, row, col).trimmed().isEmpty())
            return false;
    return true;
}

// A whole number is one key however it is written ("07" is 7).
QString integerKey(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? QString::number(value) : text.trimmed();
}

QString rowShown(int row) { return QStringLiteral("строка %1").arg(row); }

// The body of a load that replaces its book, read whole before the book is
// touched; `key` gives a row's key (empty: none) and `keyName` names it in
// the message. False, with the one message in `boxes`, when the book is to
// stay.
bool checkBody(const Workbook &book, int lastColumn, const QString &keyName,
               const std::function<QString(int)> &key, const QString &lead, QVector<int> *records,
               QList<Message> &boxes)
{
    LoadRefusals refusals;
    for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
        if (blankRow(book, r, lastColumn))
            continue;
        refusals.tried();
        if (refusals.keyed(key(r), keyName, rowShown(r)) && records)
            records->push_back(r);
    }
    if (!refusals.keepOld())
        return true;
    boxes << platform::ui::errorBox(refusals.message(lead));
    return false;
}

} // namespace

CommandOutcome LoadServicesWithTariff(TDatamod &datamod, Workbook &book, const platform::ui::ShowBox &ask)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    const int tariffCol = book.ActiveCol();
    if (tariffCol < 5) {
        out.boxes << platform::ui::informationBox(QStringLiteral("Встаньте в колонку с тарифами!"));
        return out;
    }
    if (ask(platform::ui::questionBox(QStringLiteral("Загрузить тарифы ") + cell(book, LastHeadRow, tariffCol)
                                      + QStringLiteral(" ?")))
        != platform::ui::MessageButton::Yes)
        return out;
    Connection &c = datamod.SQLConnection1;
    const bool ok = inTransaction(
        c,
        [&] {
            QVariant section = 0;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                const QString b = cell(book, r, 2);
                if (!b.trimmed().isEmpty()) {
                    section = procResult(c, kRefIns, Params{QVariant(), 1, b.left(200), 0});
                    continue;
                }
                const double tariff = CellDecimal(cell(book, r, tariffCol));
                c.execute(kIndIns, Params{section, cell(book, r, 4).left(150), cell(book, r, 3).left(15), tariff,
                                         QVariant()});
            }
        },
        {}, saveError, out.boxes);
    if (ok)
        out.boxes << platform::ui::informationBox(QStringLiteral("Справочник медицинских усдуг дополнен!"));
    out.done = ok;
    return out;
}

CommandOutcome LoadServicesSection(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    Connection &c = datamod.SQLConnection1;
    const bool ok = inTransaction(
        c,
        [&] {
            const QVariant top = procResult(c, kRefIns, Params{QVariant(), 1, cell(book, LastHeadRow, 2).left(200), 0});
            QVariant section = top;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                const QString b = cell(book, r, 2);
                if (!b.trimmed().isEmpty())
                    section = procResult(c, kRefIns, Params{QVariant(), top, b.left(200), 0});
                const QString code = cell(book, r, 3);
                if (!code.trimmed().isEmpty())
                    c.execute(kIndIns,
                             Params{section, cell(book, r, 4).left(150), code.left(20), QVariant(), QVariant()});
            }
        },
        {}, saveError, out.boxes);
    if (ok)
        out.boxes << platform::ui::informationBox(QStringLiteral("Справочник медицинских услуг дополнен!"));
    out.done = ok;
    return out;
}

CommandOutcome LoadDentalServices(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    Connection &c = datamod.SQLConnection1;
    // A service is known by its short code (B): the services of a visit
    // find it by that.
    QVector<int> records;
    if (!checkBody(book, 5, QStringLiteral("KODMVP"), [&](int r) { return integerKey(cell(book, r, 2)); },
                   QStringLiteral("Справочник стоматологов не загружен"), &records, out.boxes))
        return out;
    QVector<Params> rows;
    try {
        for (int r : std::as_const(records))
            rows.push_back(Params{{QStringLiteral("P_KOD"), CellInteger(cell(book, r, 2))},
                                  {QStringLiteral("P_KODRF"), cell(book, r, 3)},
                                  {QStringLiteral("P_NAME"), cell(book, r, 4).left(150)},
                                  {QStringLiteral("P_UET"), CellDecimal(cell(book, r, 5))}});
    } catch (const std::exception &e) {
        out.boxes << saveError(e);
        return out;
    }
    const bool ok = inTransaction(
        c,
        [&] {
            platform::db::deleteDerived(c, QStringLiteral("STOMUSL"), QString(), {}, "the book the checked sheet replaces");
            const QString insert = QStringLiteral(
                "insert into STOMUSL (KODMVP,KODRF,NAMEUSL,UET) values (:P_KOD, :P_KODRF, :P_NAME, :P_UET)");
            for (const Params &p : std::as_const(rows))
                c.execute(insert, p);
        },
        {}, saveError, out.boxes);
    if (ok)
        out.boxes << platform::ui::informationBox(QStringLiteral("Справочник стоматологов дополнен!"));
    out.done = ok;
    return out;
}

CommandOutcome LoadMkb(TDatamod &datamod, Workbook &book, const ReportProgress &progress)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    const QString lead = QStringLiteral("Справочник MKB не загружен");
    // The records are the code rows (D), each known by its code (E); the
    // class and block rows between them only shape the tree.
    {
        LoadRefusals codes;
        for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
            if (cell(book, r, 4).trimmed().isEmpty())
                continue;
            codes.tried();
            codes.keyed(cell(book, r, 5).left(15), QStringLiteral("KOD_ALT"), rowShown(r));
        }
        if (codes.keepOld()) {
            out.boxes << platform::ui::errorBox(codes.message(lead));
            return out;
        }
    }
    Connection &c = datamod.SQLConnection1;
    ProgressRun bar(progress, book.LastRow() - LastHeadRow);
    const auto restore = [&c] {
        restoreGenerator(c, QStringLiteral("GEN_REFERENCE_ID"), QStringLiteral("REFERENCE"), QStringLiteral("ID_REF"))();
        restoreGenerator(c, QStringLiteral("GEN_INDICES_ID"), QStringLiteral("INDICES"), QStringLiteral("ID_INDICES"))();
    };
    const QString mkbIns = QStringLiteral("EXECUTE PROCEDURE MKB_INS(?, ?, ?, ?)");
    const bool ok = inTransaction(
        c,
        [&] {
            platform::db::deleteDerived(c, QStringLiteral("INDICES"), QString(), {}, "the book the checked sheet replaces");
            platform::db::deleteDerived(c, QStringLiteral("REFERENCE"), QStringLiteral("ID_REF>1"), {},
                                        "the book the checked sheet replaces");
            // The load rebuilds the whole reference from the sheet: the
            // root's bound is reset before the tree is grown again.
            platform::db::writeDerived(c, QStringLiteral("REFERENCE"), QStringLiteral("N_RIGHT = 2"), QString(), {},
                                       "the reference load resets its tree's bounds");
            c.setGenerator(QStringLiteral("GEN_REFERENCE_ID"), 2);
            c.setGenerator(QStringLiteral("GEN_INDICES_ID"), 1);
            QVariant klass = 0, parent = 0;
            LoadRefusals codes;
            int stored = 0;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                const QString b = cell(book, r, 2), cc = cell(book, r, 3), d = cell(book, r, 4);
                const bool code = !d.trimmed().isEmpty();
                if (code)
                    codes.tried();
                try {
                    if (!b.trimmed().isEmpty())
                        klass = parent = procResult(c, mkbIns, Params{QVariant(), 1, b.left(150), 0});
                    if (!cc.trimmed().isEmpty())
                        parent = procResult(c, mkbIns, Params{QVariant(), klass, cc.left(150), 0});
                    if (code) {
                        c.execute(QStringLiteral("EXECUTE PROCEDURE INDICES_INS(?, ?, ?, ?, ?)"),
                                 Params{parent, d.left(150), cell(book, r, 5).left(15), QVariant(), QVariant()});
                        ++stored;
                    }
                } catch (const std::exception &e) {
                    out.boxes << platform::ui::informationBox(QString::number(r));
                    if (code)
                        codes.refuse(rowShown(r), messageOf(e));
                }
                bar.step();
            }
            if (stored == 0)
                throw KeptBook(codes.message(lead));
        },
        restore, saveError, out.boxes);
    if (ok)
        out.boxes << platform::ui::informationBox(QStringLiteral("Справочник MKB загружен!"));
    out.done = ok;
    return out;
}

CommandOutcome LoadDrugs(TDatamod &datamod, Workbook &book, const ReportProgress &progress)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    const QString lead = QStringLiteral("Справочник ЛС не загружен");
    // A drug is known by its name (C) and the ministry's code (B, 0 when empty).
    const auto drugKey = [&book](int r) {
        const QString name = cell(book, r, 3).trimmed();
        const QString code = cell(book, r, 2).trimmed();
        return name.isEmpty() ? QString()
                              : name + QLatin1Char(' ') + (code.isEmpty() ? QStringLiteral("0") : integerKey(code));
    };
    if (!checkBody(book, 24, QStringLiteral("DISPLAY_NAME"), drugKey, lead, nullptr, out.boxes))
        return out;
    Connection &c = datamod.SQLConnection1;
    auto bar = std::make_unique<ProgressRun>(progress, book.LastRow() - LastHeadRow);
    // The groups book by code, for the group's name.
    QHash<int, QString> groups;
    const QString insert = QStringLiteral(
        "insert into DRUGS (ID_DRUGS, KOD_MINISTRY, DISPLAY_NAME, DOSE_NAME_RUSSIAN, DOSE_NAME_LATIN, C_MNN, "
        "MNN_NAME_RUSSIAN, MNN_NAME_LATIN, LF_R, LF_L, FIRM_COUNTRY_NAME, C_FARG, DATE_B, DATE_END, REF_PRICE, "
        "COMMENT, DRUG_GROUPS_KOD, DRUG_GROUPS_NAME, TRADE_NAME_LATIN, IS_PRIVILEGE, C_TRN, C_LF, KATEG, FLAG_BK) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const bool ok = inTransaction(
        c,
        [&] {
            const auto rows = c.query(QStringLiteral("select KOD, NAME from DRUG_GROUPS"));
            for (const auto &row : rows.rows)
                groups.insert(row.at(0).toInt(), row.at(1).toString());
            platform::db::deleteDerived(c, QStringLiteral("DRUGS"), QString(), {}, "the book the checked sheet replaces");
            c.setGenerator(QStringLiteral("GEN_DRUGS_ID"), 0);
            LoadRefusals drugs;
            int stored = 0;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                if (blankRow(book, r, 24)) {
                    bar->step();
                    continue;
                }
                drugs.tried();
                const QVariant key = c.scalar(QStringLiteral("select F_ID from DRUGS_GEN_ID"));
                // A row that fails is reported and its record dropped.
                try {
                    const auto t = [&](int col) { return cell(book, r, col).trimmed(); };
                    const auto date = [&](int col) {
                        const QString shown = book.FormattedTextRC(r, col).trimmed();
                        if (shown.isEmpty())
                            return QVariant();
                        const QDate d = QDate::fromString(shown, QStringLiteral("dd.MM.yyyy"));
                        if (!d.isValid())
                            throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid date").arg(shown));
                        return QVariant(d);
                    };
                    const int ministry = t(2).isEmpty() ? 0 : CellInteger(t(2));
                    const QVariant farg = t(13).isEmpty() ? QVariant() : QVariant(CellInteger(t(13)));
                    const double price = !t(16).isEmpty() && ministry != 0 ? CellDecimal(t(16)) : 0.0;
                    const int group = CellInteger(t(18));
                    const bool known = groups.contains(group);
                    Params p{key, ministry, t(3), t(5), t(6), CellInteger(t(7)), t(8), t(9), t(10), t(11), t(12),
                             farg, date(14), date(15), price, cell(book, r, 17).left(99),
                             known ? QVariant(group) : QVariant(), known ? QVariant(groups.value(group)) : QVariant(),
                             t(19), CellInteger(t(20)), CellInteger(t(21)), CellInteger(t(22)), t(23),
                             t(24) == QStringLiteral("ИСТИНА") ? 1 : 0};
                    c.execute(insert, p);
                    ++stored;
                } catch (const std::exception &e) {
                    out.boxes << platform::ui::informationBox(QString::number(r));
                    drugs.refuse(rowShown(r), messageOf(e));
                }
                bar->step();
            }
            if (stored == 0)
                throw KeptBook(drugs.message(lead));
        },
        restoreGenerator(c, QStringLiteral("GEN_DRUGS_ID"), QStringLiteral("DRUGS"), QStringLiteral("ID_DRUGS")),
        appError, out.boxes);
    bar.reset();  // the bar goes before the closing message
    if (ok)
        out.boxes << platform::ui::informationBox(QStringLiteral("Справочник ЛС загружен!"));
    out.done = ok;
    return out;
}

CommandOutcome LoadProfessions(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    const QString lead = QStringLiteral("Справочник специальностей не загружен");
    // A speciality is known by its code (C), which the table holds once.
    if (!checkBody(book, 7, QStringLiteral("KOD"), [&book](int r) { return integerKey(cell(book, r, 3)); }, lead,
                   nullptr, out.boxes))
        return out;
    Connection &c = datamod.SQLConnection1;
    int counter = 0;
    int highest = 0;
    const bool ok = inTransaction(
        c,
        [&] {
            platform::db::deleteDerived(c, QStringLiteral("PROFESSION"), QString(), {}, "the book the checked sheet replaces");
            const QString insert = QStringLiteral(
                "Insert into PROFESSION (ID, KOD, KODD, VISIT_PAYMENT, TARIFIN, NAME, IS_PAYED_BY_OMS)VALUES(:PID,"
                ":PKOD, :PKODD, :PVISIT_PAYMENT, :PTARIFIN, :PNAME, :PIS_PAYED_BY_OMS)");
            LoadRefusals professions;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                if (blankRow(book, r, 7))
                    continue;
                ++counter;
                professions.tried();
                try {
                    for (int col : {3, 7, 5, 6, 4})
                        if (cell(book, r, col).isEmpty())
                            book.SetTextRC(r, col, QStringLiteral("0"));
                    c.execute(insert, Params{{QStringLiteral("PID"), counter},
                                             {QStringLiteral("PKOD"), CellInteger(cell(book, r, 3))},
                                             {QStringLiteral("PKODD"), CellInteger(cell(book, r, 7))},
                                             {QStringLiteral("PVISIT_PAYMENT"), CellInteger(cell(book, r, 5))},
                                             {QStringLiteral("PTARIFIN"), CellInteger(cell(book, r, 6))},
                                             {QStringLiteral("PNAME"), cell(book, r, 2)},
                                             {QStringLiteral("PIS_PAYED_BY_OMS"), CellInteger(cell(book, r, 4))}});
                    highest = counter;
                } catch (const std::exception &e) {
                    out.boxes << platform::ui::informationBox(QString::number(counter))
                              << platform::ui::informationBox(cell(book, r, 2));
                    professions.refuse(rowShown(r), messageOf(e));
                }
            }
            if (highest == 0)
                throw KeptBook(professions.message(lead));
        },
        {}, appError, out.boxes);
    if (!ok)
        return out;
    // The fixed value would collide with the keys just loaded.
    c.setGenerator(QStringLiteral("GEN_PROF_ID"), std::max(100, highest));
    out.boxes << platform::ui::informationBox(QStringLiteral("Справочник специальностей загружен"));
    out.done = true;
    return out;
}

namespace {

struct HarmBook
{
    QString table, keyColumn, generator;
    int generatorValue;
    QString insert;
    std::function<Params(const Workbook &, int)> row;
    QString done;
    QString lead;
};

CommandOutcome loadHarmBook(TDatamod &datamod, Workbook &book, const HarmBook &h)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    // A row is known by its key (B).
    QVector<int> records;
    if (!checkBody(book, 5, h.keyColumn, [&book](int r) { return integerKey(cell(book, r, 2)); }, h.lead, &records,
                   out.boxes))
        return out;
    // Every row converts before the book is touched.
    QVector<Params> rows;
    qint64 highest = 0;
    try {
        for (int r : std::as_const(records)) {
            rows.push_back(h.row(book, r));
            highest = std::max<qint64>(highest, CellInteger(cell(book, r, 2)));
        }
    } catch (const std::exception &e) {
        out.boxes << appError(e);
        return out;
    }
    Connection &c = datamod.SQLConnection1;
    const bool ok = inTransaction(
        c,
        [&] {
            platform::db::deleteDerived(c, h.table, QString(), {}, "the book the checked sheet replaces");
            for (const Params &p : std::as_const(rows))
                c.execute(h.insert, p);
        },
        {}, appError, out.boxes);
    if (!ok)
        return out;
    c.setGenerator(h.generator, std::max<qint64>(h.generatorValue, highest));
    out.boxes << platform::ui::informationBox(h.done);
    out.done = true;
    return out;
}

} // namespace

CommandOutcome LoadHarmSections(TDatamod &datamod, Workbook &book)
{
    return loadHarmBook(datamod, book,
                        {QStringLiteral("WORK_CONDITION"), QStringLiteral("ID_REF"), QStringLiteral("GEN_WC_ID"), 44,
                         QStringLiteral("insert into WORK_CONDITION (ID_REF, N_LEFT, N_RIGHT, DISPLAY_NAME) "
                                        "values (?, ?, ?, ?)"),
                         [](const Workbook &b, int r) {
                             return Params{CellInteger(cell(b, r, 2)), CellInteger(cell(b, r, 3)),
                                           CellInteger(cell(b, r, 4)), cell(b, r, 5)};
                         },
                         QStringLiteral("Справочник разделов вредных факторов загружен"),
                         QStringLiteral("Справочник разделов вредных факторов не загружен")});
}

CommandOutcome LoadHarmFactors(TDatamod &datamod, Workbook &book)
{
    return loadHarmBook(datamod, book,
                        {QStringLiteral("WC_DATA"), QStringLiteral("ID_DATA"), QStringLiteral("GEN_WC_DATA_ID"), 159,
                         QStringLiteral("insert into WC_DATA (ID_DATA, REF_ID, F_NAME, F_KOD) values (?, ?, ?, ?)"),
                         [](const Workbook &b, int r) {
                             return Params{CellInteger(cell(b, r, 2)), CellInteger(cell(b, r, 3)), cell(b, r, 4),
                                           cell(b, r, 5)};
                         },
                         QStringLiteral("Справочник вредных факторов загружен"),
                         QStringLiteral("Справочник вредных факторов не загружен")});
}

CommandOutcome RunSqlBatch(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    Connection &c = datamod.SQLConnection1;
    const QString first = cell(book, 22, 2);
    if (!first.trimmed().isEmpty()) {
        try {
            c.execute(first);
        } catch (const std::exception &e) {
            out.boxes << appError(e);
            return out;
        }
    }
    for (int r = 101; r <= book.LastRow(); ++r) {
        const QString text = cell(book, r, 2);
        if (text.trimmed().isEmpty())
            continue;
        try {
            c.execute(text);
        } catch (const std::exception &) {
            out.boxes << platform::ui::informationBox(QString::number(r));
        }
    }
    out.boxes << platform::ui::informationBox(QStringLiteral("Загрузка завершена"));
    out.done = true;
    return out;
}

} // namespace reports
