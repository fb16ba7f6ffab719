// KLADR reload: settlements and streets from the classifier's DBF files.
// The whole file is read and checked first: a file with no current record,
// a record without its code or a current code met twice keeps the table
// (LoadRefusals' one message). Only what changed is written: a record the table already holds as it is
// stays, a changed one is written over a row of its code (a new code is
// inserted), rows the file no longer has are deleted. Every write runs in
// one transaction, committed only after the last record, so a file that
// breaks off half-way (or a row the database refuses) leaves the old
// classifier in place for everyone. When rows were rewritten or deleted,
// the routine reads the table once more itself, so the old versions are
// collected within its own work and not by the next reader.
#include "core/routines/KladrRoutines.h"
#include "platform/db/RowWrite.h"

#include "core/TDatamod.h"

#include "core/ExceptionText.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageTypes.h"

#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using platform::db::Params;
using platform::db::Statement;
using platform::db::Transaction;
using platform::dbf::DbfTable;

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");
constexpr int kBatchSize = 1000;

struct KladrLoad
{
    QString table;
    QString columns;        // the insert's columns, in the order of its parameters
    QString insertSql;
    QStringList dbfFields;  // in the order of the insert's parameters
    int signPosition;       // 0-based position of the actuality sign in CODE
    QString successText;
    QString errorSentence;
    QString refusalLead;    // "<table> не загружена": the loads' refusal
    bool resetProgressOnError;
};

const KladrLoad &settlements()
{
    static const KladrLoad load{
        QStringLiteral("KLADR"),
        QStringLiteral("DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, OCATD, STATUS_KLADR"),
        QStringLiteral("insert into KLADR (DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, OCATD, "
                       "STATUS_KLADR) values (:P_DISPLAY_NAME, :P_SOCR, :P_CODE, :P_INDEX_KLADR, :P_GNINMB, "
                       ":P_UNO, :P_OCATD, :P_STATUS_KLADR)"),
        {QStringLiteral("NAME"), QStringLiteral("SOCR"), QStringLiteral("CODE"), QStringLiteral("INDEX"),
         QStringLiteral("GNINMB"), QStringLiteral("UNO"), QStringLiteral("OCATD"), QStringLiteral("STATUS")},
        11,
        QStringLiteral("Успешное завершение загрузки таблицы населенных пунктов КЛАДР."),
        QStringLiteral("Ошибка при обновлении таблицы населенных пунктов КЛАДР"),
        QStringLiteral("Таблица населенных пунктов КЛАДР не загружена"),
        false};
    return load;
}

const KladrLoad &streets()
{
    static const KladrLoad load{
        QStringLiteral("KLADRS"),
        QStringLiteral("DISPLAY_NAME, SOCR, CODE"),
        QStringLiteral("insert into KLADRS (DISPLAY_NAME, SOCR, CODE) values (:P_DISPLAY_NAME, :P_SOCR, :P_CODE)"),
        {QStringLiteral("NAME"), QStringLiteral("SOCR"), QStringLiteral("CODE")},
        15,
        QStringLiteral("Успешное завершение обновления таблицы улиц КЛАДР.\n\nНажмите кнопку ОК для загрузки улиц."),
        QStringLiteral("Ошибка при обновлении таблицы улиц КЛАДР"),
        QStringLiteral("Таблица улиц КЛАДР не загружена"),
        true};
    return load;
}

// The hourglass for the routine's length; restored on every way out.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (m_active) {
            QGuiApplication::restoreOverrideCursor();
            m_active = false;
        }
    }

private:
    bool m_active = true;
};

constexpr char kFieldEnd = 0x1F;
constexpr char kNull = 0x1E;

// A record's values as one run of UTF-8 bytes, each value ended by
// kFieldEnd (kNull stands for NULL): equal runs, equal rows.
struct Content
{
    std::string bytes;
    size_t codeOffset = 0, codeLength = 0;

    std::string_view code() const { return std::string_view(bytes).substr(codeOffset, codeLength); }
};

// What the table holds, read once in the reload's own transaction: each
// row's content and record key, in the order of their codes. A classifier
// file comes in the order of its codes too, so the next code is looked for
// first where the last one ended.
class CurrentRows
{
public:
    CurrentRows(Statement &read, int columns, int codeColumn)
    {
        read.execute();
        while (read.fetchRaw()) {
            Row r;
            const std::optional<QByteArrayView> key = read.rawText(0);
            if (!key || key->size() != qsizetype(sizeof r.key))
                throw platform::db::Error(platform::db::ErrorKind::Database,
                                          QStringLiteral("Не прочитан ключ записи таблицы"));
            std::memcpy(r.key, key->data(), sizeof r.key);
            r.offset = m_bytes.size();
            for (int c = 1; c <= columns; ++c) {
                if (c - 1 == codeColumn)
                    r.codeOffset = m_bytes.size();
                if (const std::optional<QByteArrayView> text = read.rawText(c))
                    m_bytes.append(text->data(), size_t(text->size()));
                else if (QVariant v = read.rawValue(c); v.isNull())
                    m_bytes.push_back(kNull);
                else
                    m_bytes.append(v.toString().toStdString());
                if (c - 1 == codeColumn)
                    r.codeLength = m_bytes.size() - r.codeOffset;
                m_bytes.push_back(kFieldEnd);
            }
            r.length = m_bytes.size() - r.offset;
            m_rows.push_back(r);
        }
        m_order.resize(m_rows.size());
        for (int i = 0; i < int(m_rows.size()); ++i)
            m_order[size_t(i)] = i;
        const auto byCode = [this](int a, int b) { return code(a) < code(b); };
        if (!std::is_sorted(m_order.begin(), m_order.end(), byCode))
            std::stable_sort(m_order.begin(), m_order.end(), byCode);
    }

    // The content of the file's current record in the same form, read
    // straight from its bytes: a character field as its displayed text
    // (blanks and NULs at the end dropped, code page 866), any other
    // through the table's text of it.
    static void contentOf(const DbfTable &table, const QList<int> &columns, int codeColumn, Content &out)
    {
        out.bytes.clear();
        for (int i = 0; i < columns.size(); ++i) {
            const int column = columns.at(i);
            if (i == codeColumn)
                out.codeOffset = out.bytes.size();
            if (table.field(column).type == platform::dbf::DbfFieldType::Character) {
                QByteArrayView raw = table.rawView(column);
                while (!raw.isEmpty() && (raw.back() == ' ' || raw.back() == '\0'))
                    raw.chop(1);
                platform::text::appendUtf8(platform::text::CodePage::Cp866, raw, out.bytes);
            } else {
                out.bytes.append(table.asString(column).toStdString());
            }
            if (i == codeColumn)
                out.codeLength = out.bytes.size() - out.codeOffset;
            out.bytes.push_back(kFieldEnd);
        }
    }

    enum class Claim { Kept, Rewrite, Insert };

    // Claims an untouched row of the record's code: one with the same
    // content stays as it is, else another is to be rewritten (its key in
    // `key`); none left: the record is inserted.
    Claim claim(const Content &record, QByteArray &key)
    {
        const auto [from, to] = rangeOf(record.code());
        for (size_t k = from; k < to; ++k) {
            Row &r = m_rows[size_t(m_order[k])];
            if (!r.gone && std::string_view(m_bytes).substr(r.offset, r.length) == record.bytes) {
                r.gone = true;
                return Claim::Kept;
            }
        }
        for (size_t k = from; k < to; ++k) {
            Row &r = m_rows[size_t(m_order[k])];
            if (!r.gone) {
                r.gone = true;
                key = QByteArray(r.key, sizeof r.key);
                return Claim::Rewrite;
            }
        }
        return Claim::Insert;
    }

    // Hands every unclaimed row to `remove`: what the file no longer has.
    template <typename F>
    void takeRest(F remove)
    {
        for (Row &r : m_rows)
            if (!r.gone) {
                r.gone = true;
                remove(QByteArray(r.key, sizeof r.key));
            }
    }

private:
    struct Row {
        char key[8];
        size_t offset = 0, length = 0, codeOffset = 0, codeLength = 0;
        bool gone = false;
    };

    std::string_view code(int row) const
    {
        const Row &r = m_rows[size_t(row)];
        return std::string_view(m_bytes).substr(r.codeOffset, r.codeLength);
    }

    // The places in m_order of the rows of the code.
    std::pair<size_t, size_t> rangeOf(std::string_view wanted)
    {
        size_t from = m_next;
        const bool atHint = from < m_order.size() && code(m_order[from]) == wanted &&
                            (from == 0 || code(m_order[from - 1]) != wanted);
        if (!atHint)
            from = size_t(std::lower_bound(m_order.begin(), m_order.end(), wanted,
                                           [this](int row, std::string_view c) { return code(row) < c; }) -
                          m_order.begin());
        size_t to = from;
        while (to < m_order.size() && code(m_order[to]) == wanted)
            ++to;
        m_next = to;
        return {from, to};
    }

    std::string m_bytes;
    std::vector<Row> m_rows;
    std::vector<int> m_order;  // row numbers by code, arrival order within a code
    size_t m_next = 0;
};

// The actuality sign: "00" in the two characters of the code at the
// load's position.
bool isCurrent(std::string_view code, int position)
{
    for (const char c : code)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(code.data(), qsizetype(code.size())).mid(position, 2) == QLatin1String("00");
    return code.size() >= size_t(position) + 2 && code.substr(size_t(position), 2) == "00";
}

// The file's codes, read before the table is touched: every record must
// hold its code, and a current one must not repeat. A classifier file comes
// in the order of its codes, so a code above the last one read is new; a
// file out of that order is read again with every current code kept.
LoadRefusals checkCodes(DbfTable &table, int codeColumn, int signPosition)
{
    LoadRefusals refusals;
    const auto pass = [&](bool keepAll) {
        std::string code, last;
        std::unordered_set<std::string> seen;
        bool first = true;
        for (table.first(); !table.eof(); table.next()) {
            QByteArrayView raw = table.rawView(codeColumn);
            while (!raw.isEmpty() && (raw.back() == ' ' || raw.back() == '\0'))
                raw.chop(1);
            code.clear();
            platform::text::appendUtf8(platform::text::CodePage::Cp866, raw, code);
            const QString shown = QStringLiteral("запись %1").arg(table.recNo());
            if (QString::fromUtf8(code.data(), qsizetype(code.size())).trimmed().isEmpty()) {
                refusals.tried();
                refusals.refuse(shown, QStringLiteral("в записи нет кода (CODE)"));
                continue;
            }
            if (!isCurrent(code, signPosition))
                continue;
            refusals.tried();
            // Blanks before a code do not make it another.
            const std::string key = code.substr(code.find_first_not_of(' '));
            bool repeated = false;
            if (keepAll) {
                repeated = !seen.insert(key).second;
            } else if (first || key > last) {
                last = key;
                first = false;
            } else if (key == last) {
                repeated = true;
            } else {
                return false; // out of order: read again, keeping every code
            }
            if (repeated)
                refusals.refuse(shown + QLatin1Char(' ') + QString::fromStdString(key),
                                QStringLiteral("код CODE «%1» повторяется в файле").arg(QString::fromStdString(key)));
        }
        return true;
    };
    if (!pass(false)) {
        refusals = LoadRefusals();
        pass(true);
    }
    return refusals;
}

void repaint(KladrRoutines::ProgressBar *progress)
{
    if (progress)
        progress->Repaint();
}

KladrRoutines::ProgressBar *progressOf(const LoadContext &context)
{
    const auto *bar = std::any_cast<KladrRoutines::ProgressBar *>(&context.extra);
    return bar ? *bar : nullptr;
}

// The opened, checked file; the store walks it again, record by record,
// against the table's rows.
class KladrFile : public LoadFile
{
public:
    KladrFile(const KladrLoad &load, const QString &fileName, KladrRoutines::ProgressBar *progress)
        : m_load(load), m_progress(progress)
    {
        const QFileInfo info(fileName);
        m_table.setDatabaseName(info.path());
        m_table.setTableName(info.fileName());
        m_table.open(DbfTable::Access::ReadOnly, DbfTable::Share::Shared);
        for (const QString &name : load.dbfFields) {
            const int index = m_table.fieldIndex(name);
            if (index < 0)
                throw platform::dbf::DbfError(platform::dbf::DbfErrorKind::Field,
                                              QStringLiteral("Поле '%1' не найдено").arg(name));
            m_columns << index;
        }
        repaint(progress);
        m_codeIndex = int(load.dbfFields.indexOf(QStringLiteral("CODE")));
        refusals = checkCodes(m_table, m_columns.at(m_codeIndex), load.signPosition);
    }

    void store(platform::db::Connection &connection) override
    {
        Transaction &tra = *connection.currentTransaction();
        Statement read(tra, QStringLiteral("select RDB$DB_KEY, %1 from %2").arg(m_load.columns, m_load.table));
        CurrentRows current(read, int(m_load.dbfFields.size()), m_codeIndex);
        read.close();
        const QString keyCondition = QStringLiteral("RDB$DB_KEY = CAST(? AS CHAR(8) CHARACTER SET OCTETS)");
        const auto removeRow = [&](const QByteArray &key) {
            // A row the checked file no longer has.
            platform::db::deleteDerived(connection, m_load.table, keyCondition, Params{key},
                                        "address book row the loaded file no longer has");
            ++m_changed;
        };
        // A changed row of a code the table has is rewritten in place: its
        // key stays, and the old version is all the engine has to collect.
        QStringList assignments;
        for (const QString &column : m_load.columns.split(QStringLiteral(", ")))
            if (column != QLatin1String("CODE"))
                assignments << column + QStringLiteral(" = ?");
        const QString assigned = assignments.join(QStringLiteral(", "));
        Statement insert(tra, m_load.insertSql);
        insert.prepare();
        int batch = 0;
        // The texts of a record that is written, as the table shows them.
        QStringList values;
        const auto readValues = [&] {
            values.clear();
            for (int column : m_columns)
                values << m_table.asString(column);
        };
        Content record;
        for (m_table.first(); !m_table.eof(); m_table.next()) {
            CurrentRows::contentOf(m_table, m_columns, m_codeIndex, record);
            if (!isCurrent(record.code(), m_load.signPosition))
                continue;
            QByteArray old;
            switch (current.claim(record, old)) {
            case CurrentRows::Claim::Kept:
                break;
            case CurrentRows::Claim::Insert: {
                readValues();
                Params params;
                for (const QString &v : values)
                    params.append(v);
                insert.execute(params);
                break;
            }
            case CurrentRows::Claim::Rewrite: {
                readValues();
                Params params;
                for (int i = 0; i < values.size(); ++i)
                    if (i != m_codeIndex)
                        params.append(values.at(i));
                params.append(old);
                // A row of the address book rewritten from the loaded file.
                platform::db::writeDerived(connection, m_load.table, assigned, keyCondition, params,
                                           "address book row rewritten from the loaded file");
                ++m_changed;
                break;
            }
            }
            if (++batch == kBatchSize) {
                if (m_progress) {
                    if (m_progress->Position() >= m_progress->Max())
                        m_progress->SetPosition(0);
                    m_progress->StepIt();
                    m_progress->Repaint();
                }
                batch = 0;
            }
        }
        // Rows the file no longer has.
        current.takeRest(removeRow);
        m_table.close();
    }

    void afterCommit(platform::db::Connection &connection) override
    {
        if (m_changed > 0) {
            // The old versions are collected by the first full read: ours.
            repaint(m_progress);
            connection.scalar(QStringLiteral("select count(*) from %1").arg(m_load.table));
        }
    }

private:
    const KladrLoad &m_load;
    KladrRoutines::ProgressBar *m_progress;
    DbfTable m_table;
    QList<int> m_columns;
    int m_codeIndex = 0;
    int m_changed = 0;
};

Load kladrLoad(const KladrLoad &load, const char *file)
{
    return {load.table, QString::fromLatin1(file), load.refusalLead, {load.table}, false, QStringLiteral("CODE"),
            [&load](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
                return std::make_unique<KladrFile>(load, path, progressOf(context));
            }};
}

const Load &settlementsLoad = registerLoad(kladrLoad(settlements(), "KLADR.dbf"));
const Load &streetsLoad = registerLoad(kladrLoad(streets(), "KLDRS.dbf"));

KladrRoutines::Outcome reloadKladr(platform::db::Connection &connection, const Load &registered, const KladrLoad &load,
                                   const QString &fileName, KladrRoutines::ProgressBar *progress)
{
    WaitCursor cursor;
    const LoadOutcome outcome = runLoad(registered, connection, fileName, LoadContext{{}, 0, {}, progress});
    cursor.restore();
    if (outcome.loaded()) {
        if (progress) {
            progress->SetPosition(progress->Max());
            progress->Repaint();
            progress->SetPosition(0);
            progress->Repaint();
        }
        return {true, platform::ui::Message{kMessageCaption, load.successText, platform::ui::MessageIcon::Information,
                                            platform::ui::MessageButton::Ok, platform::ui::MessageButton::Ok}};
    }
    if (progress && load.resetProgressOnError)
        progress->SetPosition(0);
    if (outcome.result == LoadOutcome::Result::Refused)
        return {false, platform::ui::errorBox(outcome.message)};
    return {false, platform::ui::Message{platform::ui::kErrorCaption,
                                         load.errorSentence + QLatin1Char('\n') + outcome.kind + QLatin1Char('\n')
                                             + outcome.message,
                                         platform::ui::MessageIcon::Error, platform::ui::MessageButton::Ok,
                                         platform::ui::MessageButton::Ok}};
}

} // namespace

KladrRoutines::Outcome KladrRoutines::LoadKLADRFromDBF(const QString &fileName, ProgressBar *progress)
{
    return reloadKladr(m_dm.SQLConnection1, settlementsLoad, settlements(), fileName, progress);
}

KladrRoutines::Outcome KladrRoutines::LoadKLADRStreetsFromDBF(const QString &fileName, ProgressBar *progress)
{
    if (auto *streetList = m_dm.dataSet(QStringLiteral("FcdsStreetKLADR")); streetList && streetList->Active())
        streetList->Close();
    return reloadKladr(m_dm.SQLConnection1, streetsLoad, streets(), fileName, progress);
}
