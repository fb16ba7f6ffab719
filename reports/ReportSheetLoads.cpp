// The sheet loads. A load that replaces a book first reads the whole body:
// a row blank in every column it reads is no record; a record without its
// key, or with a key read before, or a body with no record keeps the old
// book with one message ("… не загружен: …, прежние данные сохранены").
// Only then does it delete and insert, in the one transaction of the main
// connection the loads' routine starts (each is a load of its list), so
// that a load that fails leaves the old book in place; rows reported and
// skipped stay skipped, and a load none of whose rows was stored keeps the
// old book too.
#include "reports/ReportSheetLoads.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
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

// The one right behind the table loads and the SQL batch; refused() turns its absence into a
// message.
bool SheetLoadAllowed() { return CurrentUser.DB_UPDATE; }

// Strict by intent of the callers that rely on the throw: " 12 " gives 12, while a blank cell,
// "12,5" or a number beyond int throws a conversion error carrying the cell's original text.
int CellInteger(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// Accepts a comma or a point as the decimal sign, so "12,50" gives 12.5. A blank cell throws, as
// does text such as "1,200.5", which has two points after the replacement.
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

// Reads the current sheet of the book, so the loads work on whichever sheet is current when they
// start.
QString cell(const Workbook &book, int row, int col) { return book.TextRC(row, col); }

// A database error gives its own kind; other exceptions share one general name.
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

// An empty result means the command may go on; otherwise the value is the finished outcome to
// return.
std::optional<CommandOutcome> refused()
{
    if (SheetLoadAllowed())
        return std::nullopt;
    return CommandOutcome::stopped(platform::ui::warningBox(QStringLiteral("Недостаточно прав для загрузки справочников")));
}

// One transaction of the main connection around `work`; on failure it is
// rolled back, `afterRollback` puts the generators right and the error's
// box (`report`'s) goes into `boxes`. A
// generator left wrong is said too: the next keys of the book would
// collide with its rows.
bool inTransaction(Connection &c, const std::function<void()> &work, const std::function<void()> &afterRollback,
                   const std::function<Message(const std::exception &)> &report, QList<Message> &boxes)
{
    // Held in an optional so that the catch can end the transaction before it goes on. It is
    // created inside the try, so a transaction that cannot start is reported like a failed load.
    std::optional<platform::db::OwnTransaction> tx;
    try {
        tx.emplace(c);
        work();
        tx->commit();
        return true;
    } catch (const std::exception &e) {
        // The rollback has to come before afterRollback, which may look up the highest key: that
        // must be the key of the restored rows.
        tx.reset();  // only the load's own transaction
        QString restoreError;
        if (afterRollback) {
            // A failure here is caught apart, so it cannot hide the load's own error, whose box is
            // added first.
            try {
                afterRollback();
            } catch (const std::exception &failed) {
                restoreError = messageOf(failed);
            }
        }
        boxes << report(e);
        if (!restoreError.isEmpty())
            boxes << platform::ui::errorBox(QStringLiteral("Не удалось восстановить счетчик ключей справочника после "
                                                           "отмены загрузки:\n")
                                            + restoreError);
        return false;
    }
}

// On an empty table max() is null, which becomes 0.
qint64 maxKey(Connection &c, const QString &table, const QString &column)
{
    return c.scalar(QStringLiteral("select max(%1) from %2").arg(column, table)).toLongLong();
}

// The key a tree procedure gives back.
QVariant procResult(Connection &c, const QString &sql, const Params &params)
{
    // Run as a query, because the new key arrives as a result row. No row is an error: going on
    // without the key would hang the following records under nothing.
    const auto r = c.query(sql, params);
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Процедура не вернула ключ"));
    return r.value(0, QStringLiteral("F_ID_REF"));
}

// In REF_INS the second value is the node the new section goes under and the third its name.
// IND_INS takes the section, the name, the code and the tariff; the places left null are passed as
// empty variants.
const QString kRefIns = QStringLiteral("EXECUTE PROCEDURE REF_INS(?, ?, ?, ?)");
const QString kIndIns = QStringLiteral("EXECUTE PROCEDURE IND_INS(?, ?, ?, ?, ?)");

// Every cell the load reads, columns B to `lastColumn`, empty: no record.
bool blankRow(const Workbook &book, int row, int lastColumn)
{
    // Spaces do not count as content. Columns past lastColumn are not looked at, so notes further
    // right do not make a row a record.
    for (int col = 2; col <= lastColumn; ++col)
        if (!cell(book, row, col).trimmed().isEmpty())
            return false;
    return true;
}

// A whole number is one key however it is written ("07" is 7).
QString integerKey(const QString &text)
{
    // Text that is no whole number is its own key after trimming, and a blank cell stays empty,
    // which the check treats as a missing key.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? QString::number(value) : text.trimmed();
}

QString rowShown(int row) { return QStringLiteral("строка %1").arg(row); }

} // namespace

// Adds sections and priced services from the sheet to the existing reference. Nothing is deleted,
// and all rows go in one transaction, so one bad row undoes the whole addition.
CommandOutcome LoadServicesWithTariff(TDatamod &datamod, Workbook &book, const platform::ui::ShowBox &ask)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    const int tariffCol = book.ActiveCol();
    // Columns B to D hold section, code and name, so a tariff column can start at E, which is 5.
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
            // The section carries over from row to row: a service goes under the last section met
            // above it, or under 0 when there was none.
            QVariant section = 0;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                const QString b = cell(book, r, 2);
                // A row with text in B is a section and nothing else; its other cells are not
                // read.
                if (!b.trimmed().isEmpty()) {
                    section = procResult(c, kRefIns, Params{QVariant(), 1, b.left(200), 0});
                    continue;
                }
                // A row without a section name must have a tariff, since CellDecimal throws on a
                // blank cell and that ends the load.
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

// Adds one new top section, named by cell B of the last head row, with the sheet's sections and
// services beneath it. The load runs in one transaction and deletes nothing.
CommandOutcome LoadServicesSection(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    Connection &c = datamod.SQLConnection1;
    const bool ok = inTransaction(
        c,
        [&] {
            // Sections found in the body are all placed directly under this node, and services
            // that come before the first of them belong to it as well.
            const QVariant top = procResult(c, kRefIns, Params{QVariant(), 1, cell(book, LastHeadRow, 2).left(200), 0});
            QVariant section = top;
            for (int r = firstBodyRow(); r <= book.LastRow(); ++r) {
                const QString b = cell(book, r, 2);
                if (!b.trimmed().isEmpty())
                    section = procResult(c, kRefIns, Params{QVariant(), top, b.left(200), 0});
                // Unlike in the tariff load, one row may both open a section and hold its first
                // service. A row without a code adds no service, and no tariff is stored.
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

namespace {

// The sheet a book is loaded from: the report table's own book (its head's
// last row, the window's progress, and where the rows' own boxes and a
// generator left wrong go), or, with nothing given, a workbook file whose
// head is its first row.
struct ReportSheet
{
    // Points to the caller's open book, or to the workbook SheetFile reads itself.
    Workbook *book = nullptr;
    // 1 suits a workbook file, whose body then starts at row 2; the report table passes its own
    // LastHeadRow.
    int lastHeadRow = 1;
    ReportProgress progress;
    QList<Message> *boxes = nullptr;
    // Filled when putting a generator right fails after a rollback; null when nobody asks for the
    // message.
    QString *restoreError = nullptr;
};

// A book replaced from a sheet. The read takes the sheet and checks its
// body whole; a store that goes on past the rows it cannot store reports
// each by its number and keeps the old book when it stored none.
class SheetFile : public LoadFile
{
public:
    SheetFile(const QString &path, const LoadContext &context)
    {
        // The pointer form of any_cast gives null instead of throwing when the context carries no
        // ReportSheet, and the file at path is read then.
        if (const auto *given = std::any_cast<ReportSheet>(&context.extra)) {
            m_sheet = *given;
        } else {
            int type = 0;
            QString error;
            if (!m_own.Read(path, type, &error))
                throw Error(ErrorKind::File, error);
            // From here m_sheet points into this object, as it does for m_ownBoxes below, so the
            // object must stay where it was built; the loads hold it by unique_ptr.
            m_sheet.book = &m_own;
        }
        if (!m_sheet.boxes)
            m_sheet.boxes = &m_ownBoxes;
    }

    // m_restore is still empty when the store failed before it came to the generators, and then
    // there is nothing to put right. An error in the repair is handed over as text and does not
    // leave this method, so the load's own error stays the one reported.
    void afterRollback(Connection &c) override
    {
        if (!m_restore)
            return;
        try {
            m_restore(c);
        } catch (const std::exception &failed) {
            if (m_sheet.restoreError)
                *m_sheet.restoreError = messageOf(failed);
        }
    }

protected:
    Workbook &book() const { return *m_sheet.book; }
    int firstRow() const { return m_sheet.lastHeadRow + 1; }
    // May be 0 or less for a sheet without a body; ProgressRun raises its maximum to at least 1.
    int bodyRows() const { return book().LastRow() - m_sheet.lastHeadRow; }
    QList<Message> &boxes() const { return *m_sheet.boxes; }
    const ReportProgress &progress() const { return m_sheet.progress; }
    QString at(int row, int col) const { return cell(book(), row, col); }

    // Every row with something in columns B to `lastColumn` is a record,
    // known by `key` (empty: none); the rows taken go to `records`.
    void checkBody(int lastColumn, const QString &keyName, const std::function<QString(int)> &key,
                   QVector<int> *records = nullptr)
    {
        // Runs in the constructors of the derived classes, so the whole body is judged before
        // store deletes anything. Blank rows are skipped without being counted as tried.
        for (int r = firstRow(); r <= book().LastRow(); ++r) {
            if (blankRow(book(), r, lastColumn))
                continue;
            refusals.tried();
            // The row number goes along with the key, so that a refusal can name the row. Rows
            // whose key is refused are not added to records.
            if (refusals.keyed(key(r), keyName, rowShown(r)) && records)
                records->push_back(r);
        }
    }
    // The store stored no row: the rows' refusals keep the old book.
    void keepOldWith(const LoadRefusals &rows) { refusals = rows; }
    // What a rollback does not undo, put right after it (a generator).
    std::function<void(Connection &)> m_restore;

private:
    // Its pointers may refer to m_own and m_ownBoxes below, which live exactly as long as it does.
    ReportSheet m_sheet;
    Workbook m_own;
    QList<Message> m_ownBoxes;
};

// A generator set back to the highest key its table holds.
void restoreKeys(Connection &c, const QString &generator, const QString &table, const QString &column)
{
    // For an emptied or empty table this sets the generator to 0.
    c.setGenerator(generator, maxKey(c, table, column));
}

// These texts are used by the registrations further down while the program starts. Globals of one
// source are initialised in their order, so they have to stay above them.
const QString kDentalLead = QStringLiteral("Справочник стоматологов не загружен");
const QString kMkbLead = QStringLiteral("Справочник MKB не загружен");
const QString kDrugsLead = QStringLiteral("Справочник ЛС не загружен");
const QString kProfessionsLead = QStringLiteral("Справочник специальностей не загружен");

// Replaces the dental services from columns B to E. There is no skipping of rows: a cell that does
// not convert or a row the database rejects fails the load, and the old table stays.
class DentalFile : public SheetFile
{
public:
    DentalFile(const QString &path, const LoadContext &context) : SheetFile(path, context)
    {
        // A service is known by its short code (B): the services of a visit
        // find it by that.
        checkBody(5, QStringLiteral("KODMVP"), [this](int r) { return integerKey(at(r, 2)); }, &m_records);
    }
    void store(Connection &c) override
    {
        // Every row converts before the book is touched; one that does not
        // is said as the save's error.
        QVector<Params> rows;
        // The conversions may throw, and doing them first means a bad number is found before the
        // delete. B and E must be numbers, C is stored as it stands, and D is cut to 150
        // characters.
        for (int r : std::as_const(m_records))
            rows.push_back(Params{{QStringLiteral("P_KOD"), CellInteger(at(r, 2))},
                                  {QStringLiteral("P_KODRF"), at(r, 3)},
                                  {QStringLiteral("P_NAME"), at(r, 4).left(150)},
                                  {QStringLiteral("P_UET"), CellDecimal(at(r, 5))}});
        platform::db::deleteDerived(c, QStringLiteral("STOMUSL"), QString(), {}, "the book the checked sheet replaces");
        const QString insert = QStringLiteral(
            "insert into STOMUSL (KODMVP,KODRF,NAMEUSL,UET) values (:P_KOD, :P_KODRF, :P_NAME, :P_UET)");
        for (const Params &p : std::as_const(rows))
            c.execute(insert, p);
    }

private:
    QVector<int> m_records;
};

// Rebuilds the three-level MKB tree: classes from column B, blocks from C and codes from D with
// their short code in E. Rows that fail are skipped, and the load is given up when no code was
// stored.
class MkbFile : public SheetFile
{
public:
    MkbFile(const QString &path, const LoadContext &context) : SheetFile(path, context)
    {
        // The records are the code rows (D), each known by its code (E); the
        // class and block rows between them only shape the tree.
        for (int r = firstRow(); r <= book().LastRow(); ++r) {
            // Blankness is judged by D here and not by the whole row, so checkBody cannot be used.
            if (at(r, 4).trimmed().isEmpty())
                continue;
            refusals.tried();
            // The key is cut to 15 characters just as it is stored, so two codes that differ only
            // after the fifteenth count as the same.
            refusals.keyed(at(r, 5).left(15), QStringLiteral("KOD_ALT"), rowShown(r));
        }
    }
    void store(Connection &c) override
    {
        ProgressRun bar(progress(), bodyRows());
        // Set before the first generator changes, so a failure at any later point still finds the
        // repair ready. Both generators return to the highest key of the rows the rollback brought
        // back.
        m_restore = [](Connection &db) {
            restoreKeys(db, QStringLiteral("GEN_REFERENCE_ID"), QStringLiteral("REFERENCE"), QStringLiteral("ID_REF"));
            restoreKeys(db, QStringLiteral("GEN_INDICES_ID"), QStringLiteral("INDICES"), QStringLiteral("ID_INDICES"));
        };
        const QString mkbIns = QStringLiteral("EXECUTE PROCEDURE MKB_INS(?, ?, ?, ?)");
        // The codes go before the sections they hang under. Row 1 of REFERENCE, the root, is kept
        // because the classes are inserted beneath it.
        platform::db::deleteDerived(c, QStringLiteral("INDICES"), QString(), {}, "the book the checked sheet replaces");
        platform::db::deleteDerived(c, QStringLiteral("REFERENCE"), QStringLiteral("ID_REF>1"), {},
                                    "the book the checked sheet replaces");
        // The load rebuilds the whole reference from the sheet: the root's
        // bound is reset before the tree is grown again.
        platform::db::writeDerived(c, QStringLiteral("REFERENCE"), QStringLiteral("N_RIGHT = 2"), QString(), {},
                                   "the reference load resets its tree's bounds");
        c.setGenerator(QStringLiteral("GEN_REFERENCE_ID"), 2);
        c.setGenerator(QStringLiteral("GEN_INDICES_ID"), 1);
        // Both keys carry over between rows. A class sets the two of them, a block only parent. So
        // after class 10 and block 11 a code goes under 11, and after the next class 20 it goes
        // under 20 until a block follows.
        QVariant klass = 0, parent = 0;
        LoadRefusals codes;
        int stored = 0;
        for (int r = firstRow(); r <= book().LastRow(); ++r) {
            const QString b = at(r, 2), cc = at(r, 3), d = at(r, 4);
            const bool code = !d.trimmed().isEmpty();
            if (code)
                codes.tried();
            // One row may hold a class, a block and a code, which are stored in that order since
            // each needs the key of the one before.
            try {
                if (!b.trimmed().isEmpty())
                    klass = parent = procResult(c, mkbIns, Params{QVariant(), 1, b.left(150), 0});
                if (!cc.trimmed().isEmpty())
                    parent = procResult(c, mkbIns, Params{QVariant(), klass, cc.left(150), 0});
                if (code) {
                    c.execute(QStringLiteral("EXECUTE PROCEDURE INDICES_INS(?, ?, ?, ?, ?)"),
                              Params{parent, d.left(150), at(r, 5).left(15), QVariant(), QVariant()});
                    ++stored;
                }
            } catch (const std::exception &e) {
                // The box shows the bare row number; the reason is kept in codes, and for code
                // rows alone, because they are what the load counts as records.
                boxes() << platform::ui::informationBox(QString::number(r));
                if (code)
                    codes.refuse(rowShown(r), messageOf(e));
            }
            bar.step();
        }
        // Without a stored code the new tree would be empty, so the collected refusals replace
        // those of the check and the old book is kept.
        if (stored == 0)
            keepOldWith(codes);
    }
};

// Replaces the drug list from columns B to X. Rows that fail are reported and skipped, and the
// load is given up when none was stored.
class DrugsFile : public SheetFile
{
public:
    DrugsFile(const QString &path, const LoadContext &context) : SheetFile(path, context)
    {
        // A drug is known by its name (C) and the ministry's code (B, 0 when
        // empty).
        checkBody(24, QStringLiteral("DISPLAY_NAME"), [this](int r) {
            // Name and code together form the key, so the same name may appear under different
            // codes. A name with "07" in B gives the name and 7, a blank B gives the name and 0,
            // and a row without a name has no key.
            const QString name = at(r, 3).trimmed();
            const QString code = at(r, 2).trimmed();
            return name.isEmpty() ? QString()
                                  : name + QLatin1Char(' ') + (code.isEmpty() ? QStringLiteral("0") : integerKey(code));
        });
    }
    void store(Connection &c) override
    {
        auto bar = std::make_unique<ProgressRun>(progress(), bodyRows());
        // The groups book by code, for the group's name.
        QHash<int, QString> groups;
        const QString insert = QStringLiteral(
            "insert into DRUGS (ID_DRUGS, KOD_MINISTRY, DISPLAY_NAME, DOSE_NAME_RUSSIAN, DOSE_NAME_LATIN, C_MNN, "
            "MNN_NAME_RUSSIAN, MNN_NAME_LATIN, LF_R, LF_L, FIRM_COUNTRY_NAME, C_FARG, DATE_B, DATE_END, REF_PRICE, "
            "COMMENT, DRUG_GROUPS_KOD, DRUG_GROUPS_NAME, TRADE_NAME_LATIN, IS_PRIVILEGE, C_TRN, C_LF, KATEG, FLAG_BK) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The groups are read once into memory, so the loop needs no query per row for the name.
        const auto rows = c.query(QStringLiteral("select KOD, NAME from DRUG_GROUPS"));
        for (const auto &row : rows.rows)
            groups.insert(row.at(0).toInt(), row.at(1).toString());
        // Prepared before the generator is reset, for the same reason as in the MKB load.
        m_restore = [](Connection &db) {
            restoreKeys(db, QStringLiteral("GEN_DRUGS_ID"), QStringLiteral("DRUGS"), QStringLiteral("ID_DRUGS"));
        };
        platform::db::deleteDerived(c, QStringLiteral("DRUGS"), QString(), {}, "the book the checked sheet replaces");
        c.setGenerator(QStringLiteral("GEN_DRUGS_ID"), 0);
        LoadRefusals drugs;
        int stored = 0;
        for (int r = firstRow(); r <= book().LastRow(); ++r) {
            // A blank row still moves the bar, whose maximum counts all body rows.
            if (blankRow(book(), r, 24)) {
                bar->step();
                continue;
            }
            drugs.tried();
            // Taken outside the try: if no key can be had the whole load fails, not just this row.
            // A row that fails later has used up its key, which leaves a gap in the numbers.
            const QVariant key = c.scalar(QStringLiteral("select F_ID from DRUGS_GEN_ID"));
            // A row that fails is reported and its record dropped.
            try {
                const auto t = [&](int col) { return at(r, col).trimmed(); };
                const auto date = [&](int col) {
                    // The date is read as the cell shows it, so the cell's format must give day,
                    // month and year as in 05.03.2020. A blank cell is stored as null, and an
                    // impossible date such as 31.02.2020 drops the row.
                    const QString shown = book().FormattedTextRC(r, col).trimmed();
                    if (shown.isEmpty())
                        return QVariant();
                    const QDate d = QDate::fromString(shown, QStringLiteral("dd.MM.yyyy"));
                    if (!d.isValid())
                        throw Error(ErrorKind::Conversion, QStringLiteral("'%1' is not a valid date").arg(shown));
                    return QVariant(d);
                };
                // A blank code is stored as 0, which matches the 0 used in the key of the check.
                const int ministry = t(2).isEmpty() ? 0 : CellInteger(t(2));
                const QVariant farg = t(13).isEmpty() ? QVariant() : QVariant(CellInteger(t(13)));
                // The price is read just for drugs with a ministry code. With B blank and "12,5"
                // in column 16 the price stored is 0, and the price cell is not even converted.
                const double price = !t(16).isEmpty() && ministry != 0 ? CellDecimal(t(16)) : 0.0;
                // The group must be a number, or the row is dropped. A number missing from
                // DRUG_GROUPS keeps the row but stores null for both the group's code and its
                // name.
                const int group = CellInteger(t(18));
                const bool known = groups.contains(group);
                // The values follow the order of the insert's column list, and a change to one
                // needs the same change to the other. The columns 7, 20, 21 and 22 must hold whole
                // numbers. The last value is 1 for the exact text ИСТИНА and 0 for anything else.
                Params p{key, ministry, t(3), t(5), t(6), CellInteger(t(7)), t(8), t(9), t(10), t(11), t(12),
                         farg, date(14), date(15), price, at(r, 17).left(99),
                         known ? QVariant(group) : QVariant(), known ? QVariant(groups.value(group)) : QVariant(),
                         t(19), CellInteger(t(20)), CellInteger(t(21)), CellInteger(t(22)), t(23),
                         t(24) == QStringLiteral("ИСТИНА") ? 1 : 0};
                c.execute(insert, p);
                // Counted after the insert, so a row the database rejects does not count as
                // stored.
                ++stored;
            } catch (const std::exception &e) {
                boxes() << platform::ui::informationBox(QString::number(r));
                drugs.refuse(rowShown(r), messageOf(e));
            }
            bar->step();
        }
        if (stored == 0)
            keepOldWith(drugs);
    }
};

// Replaces the specialities from columns B to G. The keys are not taken from the generator but
// numbered here, and the generator is moved past them at the end.
class ProfessionsFile : public SheetFile
{
public:
    ProfessionsFile(const QString &path, const LoadContext &context) : SheetFile(path, context)
    {
        // A speciality is known by its code (C), which the table holds once.
        checkBody(7, QStringLiteral("KOD"), [this](int r) { return integerKey(at(r, 3)); });
    }
    void store(Connection &c) override
    {
        platform::db::deleteDerived(c, QStringLiteral("PROFESSION"), QString(), {},
                                    "the book the checked sheet replaces");
        const QString insert = QStringLiteral(
            "Insert into PROFESSION (ID, KOD, KODD, VISIT_PAYMENT, TARIFIN, NAME, IS_PAYED_BY_OMS)VALUES(:PID,"
            ":PKOD, :PKODD, :PVISIT_PAYMENT, :PTARIFIN, :PNAME, :PIS_PAYED_BY_OMS)");
        LoadRefusals professions;
        // counter numbers the non-blank rows, failed ones included, and serves as ID; highest
        // keeps the ID of the last row stored. If the second of three rows fails, the IDs are 1
        // and 3 and highest is 3.
        int counter = 0;
        int highest = 0;
        for (int r = firstRow(); r <= book().LastRow(); ++r) {
            if (blankRow(book(), r, 7))
                continue;
            ++counter;
            professions.tried();
            try {
                // An empty number cell counts as 0, and the 0 is written into the sheet itself, so
                // the user sees it in the open table afterwards. A cell holding just spaces is not
                // empty in this sense and fails the conversion.
                for (int col : {3, 7, 5, 6, 4})
                    if (at(r, col).isEmpty())
                        book().SetTextRC(r, col, QStringLiteral("0"));
                c.execute(insert, Params{{QStringLiteral("PID"), counter},
                                         {QStringLiteral("PKOD"), CellInteger(at(r, 3))},
                                         {QStringLiteral("PKODD"), CellInteger(at(r, 7))},
                                         {QStringLiteral("PVISIT_PAYMENT"), CellInteger(at(r, 5))},
                                         {QStringLiteral("PTARIFIN"), CellInteger(at(r, 6))},
                                         {QStringLiteral("PNAME"), at(r, 2)},
                                         {QStringLiteral("PIS_PAYED_BY_OMS"), CellInteger(at(r, 4))}});
                highest = counter;
            } catch (const std::exception &e) {
                // The first box shows the running number of the record, not the sheet row, and the
                // second its name; the sheet row goes into the refusal.
                boxes() << platform::ui::informationBox(QString::number(counter))
                        << platform::ui::informationBox(at(r, 2));
                professions.refuse(rowShown(r), messageOf(e));
            }
        }
        // Leaves before the generator is touched, so no repair is needed when the old book is
        // kept.
        if (highest == 0) {
            keepOldWith(professions);
            return;
        }
        // The fixed value would collide with the keys just loaded.
        m_restore = [](Connection &db) {
            // After a rollback the old rows count again, so the value is taken from the table and
            // not from the sheet.
            db.setGenerator(QStringLiteral("GEN_PROF_ID"),
                            std::max<qint64>(100, maxKey(db, QStringLiteral("PROFESSION"), QStringLiteral("ID"))));
        };
        // At least 100: with 40 rows stored the generator is set to 100, with 130 to 130.
        c.setGenerator(QStringLiteral("GEN_PROF_ID"), std::max(100, highest));
    }
};

// Describes one of the two harmful-factor books, so that a single class can load both: where the
// rows go, how a sheet row becomes parameters, and what is said at the end.
struct HarmBook
{
    QString name, table, keyColumn, generator;
    // The lowest value the generator may get after a load; a higher key in the table or on the
    // sheet takes its place.
    int generatorValue;
    QString insert;
    // Must give the values in the order of the placeholders in insert. It throws when a number
    // cell does not convert.
    std::function<Params(const Workbook &, int)> row;
    QString done;
    QString lead;
};

// The object is static because HarmFile and the registered load keep references to it. Being local
// to the function, it is built on first use and does not depend on the order of the globals.
const HarmBook &harmSections()
{
    static const HarmBook book{
        QStringLiteral("PR2"), QStringLiteral("WORK_CONDITION"), QStringLiteral("ID_REF"), QStringLiteral("GEN_WC_ID"), 44,
        QStringLiteral("insert into WORK_CONDITION (ID_REF, N_LEFT, N_RIGHT, DISPLAY_NAME) values (?, ?, ?, ?)"),
        [](const Workbook &b, int r) {
            // The tree's bounds N_LEFT and N_RIGHT come ready from columns C and D; unlike in the
            // MKB load, no procedure grows the tree.
            return Params{CellInteger(cell(b, r, 2)), CellInteger(cell(b, r, 3)), CellInteger(cell(b, r, 4)),
                          cell(b, r, 5)};
        },
        QStringLiteral("Справочник разделов вредных факторов загружен"),
        QStringLiteral("Справочник разделов вредных факторов не загружен")};
    return book;
}

// The factors themselves, with the same lifetime rule as harmSections; column C gives the REF_ID
// stored with the factor.
const HarmBook &harmFactors()
{
    static const HarmBook book{
        QStringLiteral("PR3"), QStringLiteral("WC_DATA"), QStringLiteral("ID_DATA"), QStringLiteral("GEN_WC_DATA_ID"), 159,
        QStringLiteral("insert into WC_DATA (ID_DATA, REF_ID, F_NAME, F_KOD) values (?, ?, ?, ?)"),
        [](const Workbook &b, int r) {
            return Params{CellInteger(cell(b, r, 2)), CellInteger(cell(b, r, 3)), cell(b, r, 4), cell(b, r, 5)};
        },
        QStringLiteral("Справочник вредных факторов загружен"),
        QStringLiteral("Справочник вредных факторов не загружен")};
    return book;
}

// Loads either harmful-factor book as its HarmBook says. Like the dental load it skips no rows:
// the first failure ends the load and the old rows stay.
class HarmFile : public SheetFile
{
public:
    HarmFile(const QString &path, const LoadContext &context, const HarmBook &h) : SheetFile(path, context), m_h(h)
    {
        // A row is known by its key (B).
        checkBody(5, h.keyColumn, [this](int r) { return integerKey(at(r, 2)); }, &m_records);
    }
    void store(Connection &c) override
    {
        // Every row converts before the book is touched.
        QVector<Params> rows;
        for (int r : std::as_const(m_records)) {
            // Conversion and the search for the highest key share one loop, because the keys come
            // from the sheet and the generator has to end up no lower than the highest of them.
            rows.push_back(m_h.row(book(), r));
            m_highest = std::max<qint64>(m_highest, CellInteger(at(r, 2)));
        }
        platform::db::deleteDerived(c, m_h.table, QString(), {}, "the book the checked sheet replaces");
        for (const Params &p : std::as_const(rows))
            c.execute(m_h.insert, p);
        // The repair works on its own copy, so it does not depend on this object's reference.
        const HarmBook h = m_h;
        m_restore = [h](Connection &db) {
            db.setGenerator(h.generator, std::max<qint64>(h.generatorValue, maxKey(db, h.table, h.keyColumn)));
        };
        // For WC_DATA, where the lowest value is 159, a highest key of 120 sets the generator to
        // 159 and one of 170 sets it to 170. It runs after the inserts, so a failed insert never
        // reaches it.
        c.setGenerator(m_h.generator, std::max<qint64>(m_h.generatorValue, m_highest));
    }

private:
    // A reference, so the HarmBook has to outlive the file; both come from function statics.
    const HarmBook &m_h;
    QVector<int> m_records;
    qint64 m_highest = 0;
};

// Builds the registration of a load whose class needs nothing but path and context. The file name
// is the load's name with .xlsx, and the File object, with its check of the sheet, is created when
// the load runs and not at registration.
template <class File>
Load sheetLoad(const QString &name, const QString &lead, QStringList tables, const QString &keys)
{
    return {name, name + QStringLiteral(".xlsx"), lead, std::move(tables), false, keys,
            [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
                return std::make_unique<File>(path, context);
            }};
}

// The same for the harmful-factor books, whose class also needs its HarmBook; the lambda keeps a
// reference to it, which the statics allow.
Load harmLoad(const HarmBook &h)
{
    return {h.name, h.name + QStringLiteral(".xlsx"), h.lead, {h.table}, false, h.keyColumn,
            [&h](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
                return std::make_unique<HarmFile>(path, context, h);
            }};
}

// Registered while the program starts. The references are kept so that the commands below can run
// the same loads over the open report table.
const Load &dentalLoad = registerLoad(
    sheetLoad<DentalFile>(QStringLiteral("PR5"), kDentalLead, {QStringLiteral("STOMUSL")}, QStringLiteral("KODMVP")));
const Load &mkbLoad = registerLoad(sheetLoad<MkbFile>(
    QStringLiteral("MKB"), kMkbLead, {QStringLiteral("INDICES"), QStringLiteral("REFERENCE")}, QStringLiteral("KOD_ALT")));
const Load &drugsLoad = registerLoad(sheetLoad<DrugsFile>(QStringLiteral("ZM"), kDrugsLead, {QStringLiteral("DRUGS")},
                                                          QStringLiteral("DISPLAY_NAME, KOD_MINISTRY")));
const Load &professionsLoad = registerLoad(
    sheetLoad<ProfessionsFile>(QStringLiteral("PR1"), kProfessionsLead, {QStringLiteral("PROFESSION")}, QStringLiteral("KOD")));
const Load &harmSectionsLoad = registerLoad(harmLoad(harmSections()));
const Load &harmFactorsLoad = registerLoad(harmLoad(harmFactors()));

// Runs the load over the report table's book; its refusal, its error
// (`report`'s box) and a generator left wrong after a rollback are said
// after the rows' own boxes, the closing box when it loaded.
CommandOutcome runSheetLoad(const Load &load, TDatamod &datamod, Workbook &book, const ReportProgress &progress,
                            const std::function<Message(const QString &kind, const QString &message)> &report,
                            const QString &done)
{
    // The rights are checked before the load is started, so a refused user gets the one warning
    // and the sheet is not even read.
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    QString restoreError;
    LoadContext context;
    // Carries the open book to SheetFile, which then reads no file. The pointers lead to locals of
    // this function, which stay alive until runLoad has returned.
    context.extra = ReportSheet{&book, LastHeadRow, progress, &out.boxes, &restoreError};
    const LoadOutcome loaded = runLoad(load, datamod.SQLConnection1, QString(), context);
    // A refusal already has its full message and is shown as it is, while a failure goes through
    // report, which gives each command its own box. The outcome is marked done for a completed
    // load.
    switch (loaded.result) {
    case LoadOutcome::Result::Loaded:
        out.boxes << platform::ui::informationBox(done);
        out.done = true;
        break;
    case LoadOutcome::Result::Refused:
        out.boxes << platform::ui::errorBox(loaded.message);
        break;
    case LoadOutcome::Result::Failed:
        out.boxes << report(loaded.kind, loaded.message);
        break;
    }
    // Checked apart from the result, since this text comes from the repair after a rollback and
    // not from the load.
    if (!restoreError.isEmpty())
        out.boxes << platform::ui::errorBox(QStringLiteral("Не удалось восстановить счетчик ключей справочника после "
                                                           "отмены загрузки:\n")
                                            + restoreError);
    return out;
}

// The counterpart of saveError for runLoad, which hands back kind and message as text and not as
// an exception.
Message saveErrorBox(const QString &kind, const QString &message)
{
    Message m;
    m.caption = QStringLiteral("ОШИБКА");
    m.text = QStringLiteral("Ошибка сохранения :") + kind + QStringLiteral("  ") + message;
    m.icon = platform::ui::MessageIcon::Error;
    return m;
}

// Takes the kind to fit report's signature and leaves it out of the box.
Message errorBoxOf(const QString &, const QString &message) { return platform::ui::errorBox(message); }

} // namespace

// Passes an empty progress, so no bar is shown; failures get the save-error box with the error's
// kind.
CommandOutcome LoadDentalServices(TDatamod &datamod, Workbook &book)
{
    return runSheetLoad(dentalLoad, datamod, book, {}, saveErrorBox,
                        QStringLiteral("Справочник стоматологов дополнен!"));
}

// The one of the two loads with a bar whose failures are shown with their kind.
CommandOutcome LoadMkb(TDatamod &datamod, Workbook &book, const ReportProgress &progress)
{
    return runSheetLoad(mkbLoad, datamod, book, progress, saveErrorBox, QStringLiteral("Справочник MKB загружен!"));
}

// Failures show the plain message, without the kind.
CommandOutcome LoadDrugs(TDatamod &datamod, Workbook &book, const ReportProgress &progress)
{
    return runSheetLoad(drugsLoad, datamod, book, progress, errorBoxOf, QStringLiteral("Справочник ЛС загружен!"));
}

// May change the open sheet, since the store writes 0 into empty number cells.
CommandOutcome LoadProfessions(TDatamod &datamod, Workbook &book)
{
    return runSheetLoad(professionsLoad, datamod, book, {}, errorBoxOf,
                        QStringLiteral("Справочник специальностей загружен"));
}

CommandOutcome LoadHarmSections(TDatamod &datamod, Workbook &book)
{
    return runSheetLoad(harmSectionsLoad, datamod, book, {}, errorBoxOf, harmSections().done);
}

CommandOutcome LoadHarmFactors(TDatamod &datamod, Workbook &book)
{
    return runSheetLoad(harmFactorsLoad, datamod, book, {}, errorBoxOf, harmFactors().done);
}

// Executes the SQL statements written in column B of the sheet, one per cell. No transaction is
// opened around them here, and a statement that fails does not take back those before it.
CommandOutcome RunSqlBatch(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    CommandOutcome out;
    Connection &c = datamod.SQLConnection1;
    // Cell B22 may hold a statement to run first. If it fails, nothing else is run and its message
    // is returned, as the others may build on it.
    const QString first = cell(book, 22, 2);
    if (!first.trimmed().isEmpty()) {
        try {
            c.execute(first);
        } catch (const std::exception &e) {
            out.boxes << appError(e);
            return out;
        }
    }
    // Starts at the fixed row 101 and takes the rows in sheet order; blank cells are passed over.
    for (int r = 101; r <= book.LastRow(); ++r) {
        const QString text = cell(book, r, 2);
        if (text.trimmed().isEmpty())
            continue;
        try {
            c.execute(text);
        } catch (const std::exception &) {
            // A failed row is reported by its number alone and the batch goes on with the next
            // one.
            out.boxes << platform::ui::informationBox(QString::number(r));
        }
    }
    out.boxes << platform::ui::informationBox(QStringLiteral("Загрузка завершена"));
    // Done means the batch reached its end; rows that failed are told by their boxes and do not
    // change it.
    out.done = true;
    return out;
}

} // namespace reports
