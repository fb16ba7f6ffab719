/*
 * Collects year, quarter, insurer, list kind and scheme for a patient list and, when the global
 * DialogUseMode is 4, fills the list into the workbook. Fields are checked as the focus leaves
 * them; bOKClick then either accepts at once for the opener or calls fill(). fill() takes its
 * query from ListStatement, reads the field names from row 31 of the sheet and writes one row per
 * record under the head. Whether pnDN is hidden decides which of two queries is built, so the
 * opener has to set that before OK.
 */
#include "reports/TfmSpisDD.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Keys.h"
#include <QCursor>
#include "platform/ui/kit/WaitCursor.h"
#include "reports/ReportFill.h"
#include "reports/ReportTable.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

TfmSpisDD::TfmSpisDD(TDatamod &datamod, Workbook &book, QWidget *owner) : platform::ui::kit::Window(owner), m_dm(datamod), m_book(book)
{
    setObjectName(QStringLiteral("fmSpisDD"));
    setWindowTitle(QStringLiteral("Создание списка ДД в формате XML"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edYear = edit("edYear");
    edKvartal = edit("edKvartal");
    edSMO = edit("edSMO");
    lbSMO = new QLabel(QStringLiteral("Страховая"), this);
    lbSMO->setObjectName(QStringLiteral("lbSMO"));
    cbVid = new QComboBox(this);
    cbVid->setObjectName(QStringLiteral("cbVid"));
    cbVid->addItems({QStringLiteral("Основной"), QStringLiteral("Уточняющий")});
    form->addRow(QStringLiteral("Год"), edYear);
    form->addRow(QStringLiteral("Квартал"), edKvartal);
    auto *smo = new QHBoxLayout;
    smo->addWidget(edSMO);
    smo->addWidget(lbSMO, 1);
    form->addRow(QStringLiteral("СМО"), smo);
    form->addRow(QStringLiteral("Вид списка"), cbVid);
    layout->addLayout(form);

    auto *scheme = new QGroupBox(QStringLiteral("Схема"), this);
    scheme->setObjectName(QStringLiteral("rgShema"));
    auto *schemeLayout = new QVBoxLayout(scheme);
    const QString schemes[] = {QStringLiteral("Схема 3 года"), QStringLiteral("Схема 1 год"),
                               QStringLiteral("Обе схемы: 3 и 1 год"), QStringLiteral("Профосмотр")};
    // The index in this array is the scheme number that Scheme() returns and ListStatement tests,
    // so the order of the captions matters. The shared parent makes the buttons exclusive.
    for (int i = 0; i < 4; ++i) {
        rgShema[i] = new QRadioButton(schemes[i], scheme);
        schemeLayout->addWidget(rgShema[i]);
    }
    rgShema[0]->setChecked(true);
    layout->addWidget(scheme);

    pnDN = new QFrame(this);
    pnDN->setObjectName(QStringLiteral("pnDN"));
    (new QVBoxLayout(pnDN))->addWidget(new QLabel(QStringLiteral("Список диспансерного наблюдения"), pnDN));
    // The hidden state doubles as a switch: showing this panel turns ListStatement to the
    // dispensary list.
    pnDN->hide();
    layout->addWidget(pnDN);

    pn4xml = new QFrame(this);
    pn4xml->setObjectName(QStringLiteral("pn4xml"));
    auto *xml = new QFormLayout(pn4xml);
    edNfile = edit("edNfile");
    DateSpis = platform::ui::kit::dateBox(pn4xml, "DateSpis");
    xml->addRow(QStringLiteral("Номер файла"), edNfile);
    xml->addRow(QStringLiteral("Дата"), DateSpis);
    pn4xml->hide();
    layout->addWidget(pn4xml);

    auto *buttons = new QHBoxLayout;
    bOK = new QPushButton(QStringLiteral("Выполнить"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bClear = new QPushButton(QStringLiteral("Отменить"), this);
    bClear->setObjectName(QStringLiteral("bClear"));
    buttons->addWidget(bOK);
    buttons->addWidget(bClear);
    layout->addLayout(buttons);
    connect(bOK, &QPushButton::clicked, this, &TfmSpisDD::bOKClick);
    connect(bClear, &QPushButton::clicked, this, &QDialog::reject);

    namespace kit = platform::ui::kit;
    connect(edYear, &QLineEdit::editingFinished, this, [this] { edYearExit(); });
    connect(edNfile, &QLineEdit::editingFinished, this, [this] { edYearExit(); });
    connect(edKvartal, &QLineEdit::editingFinished, this, [this] { edKvartalExit(); });
    kit::onFocusOut(DateSpis, [this] { DateSpisExit(); });
    kit::onFocusOut(edSMO, [this] { edSMOExit(); });
    // An empty insurer clears the name and goes on to the button. Otherwise edSMOExit places the
    // focus: on the button for a known code, back here for an unknown one.
    kit::onEnter(edSMO, [this] {
        if (edSMO->text().trimmed().isEmpty()) {
            lbSMO->clear();
            bOK->setFocus();
            return true;
        }
        edSMOExit();
        return true;
    });
    kit::onKey(edSMO, Qt::Key_F3, [this] {
        edSMOPick();
        return true;
    });
    kit::onDoubleClick(edSMO, [this] {
        edSMOPick();
        return true;
    });
}

// An empty year fails as "no number". Years 2016 to 2114 pass, both ends included, and any refusal
// puts the focus back into the field.
bool TfmSpisDD::edYearExit()
{
    bool ok = false;
    const int year = edYear->text().trimmed().toInt(&ok);
    if (!ok) {
        platform::ui::information(QStringLiteral("Должно быть число!"));
    } else if (year < 2016 || year > 2114) {
        platform::ui::information(QStringLiteral("Неправильно задан год!"));
        ok = false;
    }
    if (!ok)
        edYear->setFocus();
    return ok;
}

// An empty date is turned into an invalid one and refused. Both limits, 01.01.2016 and 01.01.2116,
// are allowed.
bool TfmSpisDD::DateSpisExit()
{
    const QDate d = DateSpis->isNull() ? QDate() : DateSpis->date();
    if (d.isValid() && d >= QDate(2016, 1, 1) && d <= QDate(2116, 1, 1))
        return true;
    DateSpis->setFocus();
    platform::ui::information(QStringLiteral("Неправильно задана дата!"));
    return false;
}

bool TfmSpisDD::edKvartalExit()
{
    const QString text = edKvartal->text().trimmed();
    // The quarter may stay empty; ListStatement then leaves out its condition.
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int quarter = text.toInt(&ok);
    if (!ok) {
        platform::ui::information(QStringLiteral("Должно быть число!"));
        edKvartal->setFocus();
        return false;
    }
    if (quarter < 1 || quarter > 4) {
        platform::ui::information(QStringLiteral("Неправильно задан квартал!"));
        edYear->setFocus();
        return false;
    }
    return true;
}

// Checks the code against cdsInsur, opened on first use, and shows the name beside it. The code is
// looked up as text, and a data set that can't be had is reported like an unknown code.
bool TfmSpisDD::edSMOExit()
{
    const QString code = edSMO->text().trimmed();
    if (code.isEmpty()) {
        lbSMO->clear();
        return true;
    }
    ClientDataSet *insurers = m_dm.cdsInsur;
    if (insurers && !insurers->Active())
        insurers->Open();
    if (insurers && insurers->Locate(QStringLiteral("F_KOD"), code)) {
        lbSMO->setText(insurers->FieldByName(QStringLiteral("F_NAME")).AsString());
        bOK->setFocus();
        return true;
    }
    platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
    edSMO->setFocus();
    return false;
}

void TfmSpisDD::edSMOPick()
{
    // The pick brings the name along, so no lookup is needed here; without a choice nothing
    // changes.
    if (const auto picked = registry().Pick(QStringLiteral("COMPANY_KOD"), this)) {
        edSMO->setText(picked->code);
        lbSMO->setText(picked->name);
        bOK->setFocus();
    }
}

int TfmSpisDD::Scheme() const
{
    for (int i = 0; i < 4; ++i)
        if (rgShema[i]->isChecked())
            return i;
    return 0;
}

// Returns the query text and puts the values of its named parameters into params, which must not
// be null. P_SMO is set for both queries.
QString TfmSpisDD::ListStatement(QVariantMap *params) const
{
    const QString year = edYear->text().trimmed();
    const QString quarter = edKvartal->text().trimmed();
    QString sql;
    // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
    // while the dialog is not on the screen.
    if (pnDN->isHidden()) {
        const int scheme = Scheme();
        // The text opens a bracket around the year conditions that stays open until the insurer
        // condition is added below.
        sql = QStringLiteral("SELECT *  FROM PATIENT WHERE (IS_PREG=%1) AND ((WORK_CONDITION6=:P_YEAR)")
                  .arg(scheme == 3 ? 4 : 3);
        (*params)[QStringLiteral("P_YEAR")] = year;
        // Schemes 0 and 1 split the patients by birth year. For 2024 the limit is 1984: scheme 0
        // takes those born in 1985 or later, scheme 1 those born in 1984 or earlier. Schemes 2 and
        // 3 take both groups.
        if (scheme < 2) {
            sql += scheme == 0 ? QStringLiteral(" and (EXTRACT(year from BIRTHDAY)>:P_YEAR40)")
                               : QStringLiteral(" and (EXTRACT(year from BIRTHDAY)<=:P_YEAR40)");
            (*params)[QStringLiteral("P_YEAR40")] = year.toInt() - 40;
        }
        if (!quarter.isEmpty()) {
            sql += QStringLiteral(" and (WORK_CONDITION5= :P_KVARTAL)");
            (*params)[QStringLiteral("P_KVARTAL")] = quarter;
        }
        sql += QStringLiteral(") and (COMPANY_KOD= :P_SMO)");
    } else {
        // The query of the template comes first and the built-in one stands in for an empty text.
        // Conditions are appended with "and", so a template query has to end inside its WHERE
        // clause.
        sql = reports::TemplateQueryText(m_book);
        if (sql.trimmed().isEmpty())
            sql = QStringLiteral(
                "SELECT T3.POLICY_SERIA,T3.POLICY_NUM,T1.DATE_BEGIN,T1.DATE_LAST,T1.DATE_NEXT,T3.GENDER,T3.ENP,T3.TEL,"
                "T3.Last_Name,T3.FIRST_NAME,T3.MIDDLE_NAME,T3.BIRTHDAY,T3.COMPANY_KOD,T1.MKB,T1.kodvr,T2.snils FROM "
                "DISPENSARY T1 inner join PATIENT T3 on (T3.IDP = T1.IDP) inner join DOCTORS T2 on (T2.KOD = "
                "T1.KODVR) WHERE ((T3.IS_DEAD=0) AND (T1.DATE_END IS NULL))");
        if (!quarter.isEmpty()) {
            // The limit is the first day after the quarter and is itself excluded: quarter 2 of
            // 2024 gives 01.07.2024. Quarter 4 needs its own case, since 4 * 3 + 1 would be month
            // 13; it gives 01.01.2025.
            const int y = year.toInt();
            const int q = quarter.toInt();
            sql += QStringLiteral(" and (T1.DATE_BEGIN< :P_KVEND)");
            (*params)[QStringLiteral("P_KVEND")] = q >= 4 ? QDate(y + 1, 1, 1) : QDate(y, q * 3 + 1, 1);
        }
        sql += QStringLiteral(" and (COMPANY_KOD= :P_SMO)");
    }
    // A code that reads as a number is bound as one, so "007" is sent as 7; other codes go as
    // text.
    const QString smo = edSMO->text().trimmed();
    bool numeric = false;
    const int code = smo.toInt(&numeric);
    (*params)[QStringLiteral("P_SMO")] = numeric ? QVariant(code) : QVariant(smo);
    return sql;
}

// In mode 3 the dialog just gathers values and the opener reads them after the accept. Any mode
// other than 3 and 4 closes it as rejected.
void TfmSpisDD::bOKClick()
{
    if (DialogUseMode == 3) {
        accept();
        return;
    }
    if (DialogUseMode != 4) {
        reject();
        return;
    }
    // Both queries compare with the insurer, so the list is not started without one.
    if (edSMO->text().trimmed().isEmpty()) {
        platform::ui::information(QStringLiteral("Не задана СМО!"));
        edSMO->setFocus();
        return;
    }
    fill();
}

// Strips separators and keeps one number: 12 characters with a leading plus, 11 without. "+7 (000)
// 123-45-67" becomes "+70001234567", and a second number listed after it is cut off.
QString TfmSpisDD::ListTelephone(QString text)
{
    for (const QChar c : {QLatin1Char('-'), QLatin1Char(' '), QLatin1Char(','), QLatin1Char(';'), QLatin1Char('('),
                          QLatin1Char(')')})
        text.remove(c);
    const int keep = text.startsWith(QLatin1Char('+')) ? 12 : 11;
    return text.left(keep);
}

void TfmSpisDD::fill()
{
    using reports::LastHeadRow;
    Workbook &b = m_book;
    platform::ui::kit::WaitCursor wait;
    b.SetTextRC(50, 3, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Row 50, column 4 counts the lists from 1 to 99: an empty cell gives 1, 41 gives 42, and 99
    // starts again at 1. The count moves on before the query, so a failed run uses up a number
    // too.
    int number = b.TextRC(50, 4).trimmed().isEmpty() ? 1 : int(b.NumberRC(50, 4)) + 1;
    if (number >= 100)
        number = 1;
    b.SetNumberRC(50, 4, number);
    const int first = LastHeadRow + 1;
    // Rows of the last list go, except the first one below the head, which serves as the pattern
    // for the new rows.
    if (b.LastRow() > first)
        b.DeleteRange(first + 1, 1, b.LastRow(), 1, sheet::kShiftRows);

    QVariantMap values;
    const QString sql = ListStatement(&values);
    platform::db::Params params;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        params.set(it.key(), it.value());
    platform::db::QueryResult result;
    try {
        result = m_dm.SQLConnection1.query(sql, params);
    } catch (const platform::db::Error &e) {
        platform::ui::Message m;
        m.caption = QStringLiteral("Обработка запроса");
        m.text = QStringLiteral("Ошибка в тексте SQL:  ") + e.message();
        m.icon = platform::ui::MessageIcon::Error;
        platform::ui::messages().show(m);
        // The dialog stays open after a failed query, so the values can be changed and tried
        // again; the old rows are already gone by then.
        return;
    }

    // Row 31 holds the field name for each column and so sets the width of the list. Column 1 is
    // left out.
    const int lastCol = b.LastColForRow(31);
    for (int c = 2; c <= lastCol; ++c) {
        // Clears numbers and texts of the pattern row and leaves cells of other types as they are.
        const int type = std::abs(b.TypeRC(first, c));
        if (type == sheet::kTypeNumber || type == sheet::kTypeText)
            b.ClearRange(first, c, first, c, sheet::kClearValues);
    }
    const int listYear = edYear->text().trimmed().toInt();
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    // Records that would go past the last row the sheet allows are dropped. n counts from 1, the
    // records from 0.
    for (int n = 1; n <= result.rows.size() && LastHeadRow + n <= b.MaxRow(); ++n) {
        const int row = LastHeadRow + n;
        const auto &record = result.rows.at(n - 1);
        // The copy has to come before the values, because the pattern row already holds the first
        // record, which the loop below then overwrites.
        if (n > 1 && lastCol >= 2)
            b.CopyRange(row, 2, row, lastCol, nullptr, 0, first, 2, first, lastCol);
        for (int c = 2; c <= lastCol; ++c) {
            const QString name = b.TextRC(31, c).trimmed();
            if (name.isEmpty())
                continue;
            // The mark "npp" in row 32 asks for the running number. The column still needs some
            // name in row 31, or it is skipped above.
            if (b.TextRC(32, c) == QLatin1String("npp")) {
                b.SetNumberRC(row, c, n);
                continue;
            }
            const int index = result.indexOf(name);
            const QString upper = name.toUpper();
            // Worked out from the birth year, so the query need not return this field. For 2024
            // someone born in 1984 gives 40 and "3", someone born in 1985 gives 39 and "2", the
            // same split as in ListStatement.
            if (upper == QLatin1String("IS_MI")) {
                const int born = record.value(result.indexOf(QStringLiteral("BIRTHDAY"))).toDate().year();
                b.SetTextRC(row, c, listYear - born > 39 ? QStringLiteral("3") : QStringLiteral("2"));
                continue;
            }
            // A name the query doesn't return leaves the cell as it is.
            if (index < 0)
                continue;
            const QVariant v = record.at(index);
            // Dates become date values, for the XML file reads them so.
            if (v.typeId() == QMetaType::QDate)
                b.SetEntryRC(row, c, v.toDate().toString(QStringLiteral("dd.MM.yyyy")));
            else
                b.SetTextRC(row, c, v.isNull() ? QString() : v.toString());
            // These fields replace the plain value written just above. For the gender an exact
            // "Женский" gives "2", and anything else, an empty value included, gives "1".
            if (upper == QLatin1String("GENDER"))
                b.SetTextRC(row, c, v.toString() == QStringLiteral("Женский") ? QStringLiteral("2") : QStringLiteral("1"));
            else if (upper == QLatin1String("TEL"))
                b.SetTextRC(row, c, ListTelephone(b.TextRC(row, c)));
            else if (upper == QLatin1String("KODVR") && doctors) {
                // An error in the doctor lookup is dropped so that one doctor can't stop the whole
                // list.
                try {
                    if (!doctors->Active())
                        doctors->Open();
                    if (doctors->Locate(QStringLiteral("F_KOD"), v)) {
                        // The number goes into the column to the right of the doctor code. The
                        // loop comes to that column next, so a returned field named there in row
                        // 31 replaces it.
                        const QString snils = doctors->FieldByName(QStringLiteral("F_SNILS")).AsString();
                        if (!snils.isEmpty())
                            b.SetTextRC(row, c + 1, snils);
                    }
                } catch (const std::exception &) {
                }
            }
        }
    }
    // A query without records is accepted too and leaves the cleared pattern row.
    accept();
}
