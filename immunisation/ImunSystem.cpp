/*
 * Converts values, dates and day counts between the forms the immunisation windows show and those
 * they store, links combo box items to their keys, and holds a transaction on a shared connection.
 * The conversions and combo box helpers keep nothing between calls. HeldTransaction keeps one
 * flag, set when Start really began a transaction; Commit and Rollback act only under that flag,
 * so a transaction already open at Start is left to whoever opened it.
 */
#include "immunisation/ImunSystem.h"

#include "platform/db/Connection.h"
#include "platform/db/Value.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

#include "platform/db/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QRegularExpression>

#include <cmath>

namespace {

// Day 0 of both SplitDays and JoinDays; the two undo each other only while they count from the
// same date.
const QDate kOrigin(1899, 12, 30);

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        // Numeric is not a built-in Qt type and has no constant to use as a case label, so it is
        // compared by its meta type.
        return value.metaType() == QMetaType::fromType<platform::db::Numeric>();
    }
}

} // namespace

QString SqlLiteral(const QVariant &value, bool quoted)
{
    const QString null = QStringLiteral("NULL");
    if (quoted) {
        if (!value.isValid() || value.isNull())
            return null;
        const QString text = value.toString();
        if (text.isEmpty())
            return null;
        QString doubled = text;
        doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + doubled + QLatin1Char('\'');
    }
    if (!value.isValid() || value.isNull())
        return null;
    if (isNumber(value)) {
        bool ok = true;
        const double d = value.metaType() == QMetaType::fromType<platform::db::Numeric>()
            ? value.value<platform::db::Numeric>().toDouble() : value.toDouble(&ok);
        // The limit keeps the rounding below inside the range of qint64, which ends near 9.22e18;
        // NaN and infinity become NULL too.
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e18)
            return null;
        // Rounding comes before the sign test: 2.5 gives 3, -0.4 gives 0, and -0.6 becomes -1 and
        // so NULL. A numeric 0 is written as 0, unlike the text "0" further down.
        const qint64 whole = std::llround(d);
        return whole < 0 ? null : QString::number(whole);
    }
    const QString text = value.toString();
    if (text.isEmpty() || text == QLatin1String("0"))
        return null;
    // This text goes into the statement without quotes, so it has to look like a plain number:
    // "12.5" and "-3" pass, while "1,5" and "1e5" give NULL.
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return plainNumber.match(text).hasMatch() ? text : null;
}

QString DateToSqlText(const QDate &date)
{
    if (!date.isValid())
        return {};
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    for (QChar &c : text)
        if (!c.isDigit())
            c = QLatin1Char('.');
    return text;
}

bool IsDigitKey(QChar key)
{
    return key == QChar(8) || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

// Takes out whole years by an average of 365.25 days, then whole months by a twelfth of that,
// stepping back by the calendar each time. For 400 the date is 03.02.1901: one year back leaves 35
// days, one month back leaves 4, so the result is 1, 1, 4.
YearsMonthsDays SplitDays(int days)
{
    YearsMonthsDays r;
    QDate d = kOrigin.addDays(days);
    r.years = int(std::floor(kOrigin.daysTo(d) / 365.25));
    d = d.addYears(-r.years);
    r.months = int(std::floor(kOrigin.daysTo(d) / 30.4375));
    d = d.addMonths(-r.months);
    r.days = int(kOrigin.daysTo(d));
    return r;
}

// Adds in the reverse order of SplitDays, because month lengths make the order matter: 1, 1, 4
// goes over 03.01.1900 and 03.02.1900 to 03.02.1901, which is day 400 again.
int JoinDays(int years, int months, int days)
{
    const QDate d = kOrigin.addDays(days).addMonths(months).addYears(years);
    return int(kOrigin.daysTo(d));
}

void ShowPlainMessage(const QString &text)
{
    platform::ui::Message box;
    box.caption = platform::ui::kit::applicationTitle();
    box.text = text;
    platform::ui::messages().show(box);
}

platform::ui::DataSetGridModel::Column GridColumn(const char *field, const char *title, bool editable)
{
    platform::ui::DataSetGridModel::Column c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.editable = editable;
    return c;
}

void FillChoices(QComboBox *box, const platform::db::ClientDataSet &rows, const char *key, const char *name)
{
    box->clear();
    if (rows.Active()) {
        const int k = rows.FieldByName(QString::fromLatin1(key)).Index();
        const int n = rows.FieldByName(QString::fromLatin1(name)).Index();
        for (int r = 0, count = rows.RecordCount(); r < count; ++r)
            box->addItem(rows.ValueAt(r, n).toString(), rows.ValueAt(r, k));
    }
    // A combo box chooses its first item by itself when items are added to an empty one; without
    // this reset ChosenKey would return a key nobody picked.
    box->setCurrentIndex(-1);
}

// Keys are compared as whole numbers, so the integer type they are held in does not matter. The
// first match wins, and a null or unknown key clears the choice.
void ChooseKey(QComboBox *box, const QVariant &key)
{
    int found = -1;
    if (!key.isNull())
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toLongLong() == key.toLongLong()) {
                found = i;
                break;
            }
    box->setCurrentIndex(found);
}

QVariant ChosenKey(const QComboBox *box)
{
    return box->currentIndex() < 0 ? QVariant() : box->itemData(box->currentIndex());
}

HeldTransaction::HeldTransaction(platform::db::Connection &db, bool startNow) : m_db(db)
{
    if (startNow)
        Start();
}

HeldTransaction::~HeldTransaction()
{
    Rollback();
}

bool HeldTransaction::Active() const
{
    // Both tests are needed: the flag tells that this object began a transaction, the connection
    // that one is still open.
    return m_own && m_db.inTransaction();
}

void HeldTransaction::Start()
{
    if (m_own || !m_db.isConnected() || m_db.inTransaction())
        return;
    m_db.startTransaction();
    m_own = true;
}

void HeldTransaction::Commit()
{
    if (!Active()) {
        // Nothing of ours is open, so there is nothing to commit; clearing the flag lets a later
        // Start begin anew.
        m_own = false;
        return;
    }
    m_db.commit();
    // Cleared only after the commit has returned. When it throws, the flag stays set, and a later
    // Rollback or the destructor can still end the transaction.
    m_own = false;
}

void HeldTransaction::Rollback()
{
    if (Active())
        m_db.rollback();
    m_own = false;
}

double NumberOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<platform::db::Numeric>())
        return value.value<platform::db::Numeric>().toDouble();
    return value.toDouble();
}

QString DecimalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Up to 12 significant digits without trailing zeros: 0.50 becomes "0,5".
    QString t = QString::number(NumberOf(value), 'g', 12);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}
