/*
 * Shows the rows of a register answer in a grid and copies the chosen one into the patient dataset
 * behind the main window's card. The opener fills cdsXML and then calls PrepareGrid; a double
 * click or Enter runs DBGrid1DblClick, which copies through CopyPerson and closes the window with
 * OK. CopyPerson puts cdsPatient into edit or append mode according to TfomsSearchActive, fills
 * its columns, closes cdsXML and finally has the main window refresh its card. Nothing is posted
 * here, so the row is still pending when the copy ends. The small helpers at the top turn absent
 * or unreadable answer fields into empty values instead of errors.
 */
#include "patients/TfmFind3char.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/FundSocialStatus.h"
#include "patients/StatusPanelBar.h"
#include "patients/TfmMain.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/RowColours.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

using platform::db::ClientDataSet;
using platform::db::Field;
namespace kit = platform::ui::kit;

namespace {

// 15191807 as the platform wrote colours: blue in the high byte.
const QColor kCodoutColour(255, 206, 231);

// Rows the fund marks "да" in codout on the grid's colour, others silver;
// a selected row stays blue.
kit::RowLook codoutRow(const ClientDataSet &rows, int row)
{
    // The value is read by row number because painting covers rows other than the dataset's
    // current one. An answer without a codout field paints every row silver.
    const Field *f = rows.FindField(QStringLiteral("codout"));
    const bool marked = f && rows.ValueAt(row, f->Index()).toString().trimmed() == QStringLiteral("да");
    kit::RowLook look;
    look.background = marked ? kCodoutColour : QColor(Qt::lightGray);
    look.highlight = QColor(Qt::blue);
    look.highlightedText = QColor(Qt::white);
    return look;
}

// Reads the current row. A field the answer lacks gives an empty string, so callers need not know
// which fields arrived.
QString text(const ClientDataSet &xml, const char *name)
{
    const Field *f = xml.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// A date of the answer: a date field, or a text "dd.mm.yyyy" (also with
// the time after it, or in ISO form); invalid when empty or unreadable.
QDate date(const ClientDataSet &xml, const char *name)
{
    const Field *f = xml.FindField(QString::fromLatin1(name));
    if (!f || f->IsNull())
        return {};
    const QVariant v = f->Value();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Only the part before the first blank is parsed: "05.03.1960 0:00:00" becomes "05.03.1960".
    // The second format takes days and months without a leading zero, such as "5.3.1960".
    const QString t = v.toString().trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid())
            return d;
    }
    return {};
}

// An invalid date empties the column rather than leaving it alone, so in update mode a date
// missing from the answer also removes the one on the card.
void setDate(ClientDataSet &p, const char *column, const QDate &d)
{
    Field &f = p.FieldByName(QString::fromLatin1(column));
    if (d.isValid())
        f.SetAsDate(d);
    else
        f.Clear();
}

// An integer code of the answer, nullopt when empty or not a number.
std::optional<int> integer(const ClientDataSet &xml, const char *name)
{
    // The flag keeps a real 0 apart from no number: "0" gives 0, while "", "12a" or a value too
    // large for int give nullopt, on which callers leave the column as it was.
    bool ok = false;
    const int v = text(xml, name).trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Numbers of the old eight-digit policies issued before May 2011 carry the
// series in their first two digits.
QString FundPolicyNumber(const QString &number, const QDate &policyBegin)
{
    // "12345678" with a policy begun on 01.03.2010 gives "345678". With a begin date of 01.05.2011
    // or later, with no date, or with any other length the number is returned whole.
    if (number.size() == 8 && policyBegin.isValid() && policyBegin < QDate(2011, 5, 1))
        return number.mid(2, 6);
    return number;
}

} // namespace

// The dataset and the grid are created as children of the window and are destroyed with it. The
// grid is not bound to cdsXML yet, because the dataset has no fields until the opener defines
// them.
TfmFind3char::TfmFind3char(TfmMain &main, QWidget *parent)
    : platform::ui::kit::Window(parent), m_main(main)
{
    setObjectName(QStringLiteral("fmFind3char"));
    setWindowTitle(QStringLiteral("Поиск в базе данных ТФОМС"));
    cdsXML = new ClientDataSet(this);
    cdsXML->setObjectName(QStringLiteral("cdsXML"));
    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new platform::ui::DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new kit::RowColours(DBGrid1, codoutRow));
    layout->addWidget(DBGrid1);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    resize(700, 300);
}

TfmFind3char::~TfmFind3char() = default;

// Must run after cdsXML is open: the columns are built from the fields found in it, and a field
// missing from the answer is simply left out. On a closed dataset the column setup is skipped.
void TfmFind3char::PrepareGrid()
{
    DBGrid1->setDataSet(cdsXML);
    auto *model = DBGrid1->gridModel();
    if (!model || !cdsXML->Active())
        return;
    QVector<platform::ui::DataSetGridModel::Column> columns;
    const std::pair<const char *, int> shown[] = {{"firstname", 100}, {"name", 80},   {"secname", 80}, {"datebday", 60},
                                                  {"spolicy", 0},     {"npolicy", 150}, {"codout", 0}};
    for (const auto &[name, width] : shown)
        if (const Field *f = cdsXML->FindField(QString::fromLatin1(name))) {
            platform::ui::DataSetGridModel::Column c;
            c.fieldName = f->FieldName();
            c.width = width;
            columns << c;
        }
    model->setColumns(columns);
}

void TfmFind3char::keyPressEvent(QKeyEvent *event)
{
    // Enter is handled before QDialog sees it, since QDialog would use it to press a default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        DBGrid1DblClick();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmFind3char::DBGrid1DblClick()
{
    // With no rows the window stays open. CopyPerson closes cdsXML, so this check also stops a
    // second call from copying again.
    if (!cdsXML->Active() || cdsXML->IsEmpty())
        return;
    CopyPerson();
    accept();
}

void TfmFind3char::CopyPerson()
{
    // Without an open patient dataset the copy ends here, before anything in the main window has
    // been changed.
    TDatamod *dm = Datamod;
    ClientDataSet *p = dm ? dm->cdsPatient : nullptr;
    if (!p || !p->Active())
        return;
    ClientDataSet &xml = *cdsXML;
    const bool update = TfomsSearchActive == 1;

    if (m_main.pnlPatientInfo && !m_main.pnlPatientInfo->isEnabled())
        m_main.pnlPatientInfo->setEnabled(true);
    m_main.PatientCardState = TfmMain::CardNew;
    // The id has to be taken before the Delete and Append below move the dataset off the current
    // patient; an empty list gives 0.
    m_main.ReturnPatientId = p->IsEmpty() ? 0 : p->FieldByName(QStringLiteral("IDP")).AsInteger();

    if (update) {
        p->Edit();
    } else {
        // One-patient mode shows one row: it leaves the local list only.
        if (!m_main.PatientListMode && !p->IsEmpty()) {
            p->Delete();
            // Folds the deletion into the base data, so that no pending delete is left to be sent
            // to the database with later updates.
            p->MergeChangeLog();
        }
        p->Append();
        // Blanks whatever the append may have preset. Only data fields are cleared, as calculated
        // and lookup fields hold no stored value.
        for (int i = 0; i < p->FieldCount(); ++i)
            if (p->Fields(i).Kind() == platform::db::FieldKind::Data)
                p->Fields(i).Clear();
    }
    const auto set = [p](const char *column) -> Field & { return p->FieldByName(QString::fromLatin1(column)); };

    // Each block skips what it cannot take; a failure elsewhere ends the
    // copy, keeping what was copied.
    try {
        set("LAST_NAME").SetAsString(text(xml, "FIRSTNAME"));
        set("FIRST_NAME").SetAsString(text(xml, "NAME"));
        set("MIDDLE_NAME").SetAsString(text(xml, "SECNAME"));
        set("FULL_ADDRESS").SetAsString(text(xml, "NPNAME"));
        // An address already on the card is kept during an update; a new patient's column was just
        // cleared, so it takes the answer's.
        if (set("FAKT_ADRES").AsString().isEmpty())
            set("FAKT_ADRES").SetAsString(text(xml, "ADRESS_F"));
        setDate(*p, "BIRTHDAY", date(xml, "DATEBDAY"));

        // This block has its own catch, so a failure here loses the remaining policy and clinic
        // values but not the address, dates and documents copied further down.
        try {
            set("POLICY_SERIA").SetAsString(text(xml, "SPOLICY"));
            set("POLICY_NUM").SetAsString(FundPolicyNumber(text(xml, "NPOLICY"), date(xml, "DPOLICY")));
            if (const auto company = integer(xml, "CMOCOD"))
                set("COMPANY_KOD").SetAsInteger(*company);
            static const char *const kinds[] = {"Старый", "Временный", "Новый ОМС", "Электронн", "В сост УЭК",
                                                "Цифровой"};
            // Codes count from 1 and the array from 0: 1 gives "Старый", 6 gives "Цифровой". Any
            // other code leaves VPOLICY untouched, and the range test keeps the index inside the
            // array.
            if (const auto kind = integer(xml, "VPOLIC"); kind && *kind >= 1 && *kind <= 6)
                set("VPOLICY").SetAsString(QString::fromUtf8(kinds[*kind - 1]));
            // Copies a clinic code and, if it is the current clinic's own, also sets UPDATE_DATE
            // from the system options. It runs for both clinic columns, and a match in either one
            // is enough to set the date.
            const auto clinic = [&](const char *source, const char *column) {
                const auto code = integer(xml, source);
                if (!code)
                    return;
                set(column).SetAsInteger(*code);
                if (*code != CurrentLpuCode)
                    return;
                ClientDataSet *options = dm->dataSet(QStringLiteral("cdsSystemOptions"));
                if (options && !options->Active())
                    options->Open();
                if (options && !options->IsEmpty())
                    setDate(*p, "UPDATE_DATE", options->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).AsDate());
            };
            clinic("SPOLREF", "MY_HOSPITAL_KOD");
            clinic("SWCONREF", "GIN_HOSP_KOD");
        } catch (const std::exception &) {
        }

        try {
            // A code that is empty or not a whole number, such as a house "12а", is skipped and
            // its column keeps its value.
            const std::pair<const char *, const char *> codes[] = {{"COATODIST", "REGION_KOD"},
                                                                   {"STRETREF", "STREET_KOD"},
                                                                   {"NPREF", "NAS_PUNKT_KOD"},
                                                                   {"HOUSE", "HOUSE_NUMBER"},
                                                                   {"FLAT", "FLAT_NUMBER"}};
            for (const auto &[source, column] : codes)
                if (const auto v = integer(xml, source))
                    set(column).SetAsInteger(*v);
            set("KORPUS_NAME").SetAsString(text(xml, "KORPUS"));
        } catch (const std::exception &) {
        }

        // The clearing loop left these columns null in a new row, so they start at 0; an update
        // keeps the patient's own values.
        if (!update)
            for (const char *column : {"IS_DEAD", "IS_AG", "IS_MI", "IS_PREG", "DISTRICT_KOD"})
                set(column).SetAsInteger(0);
        setDate(*p, "POLICE_DATE_END", date(xml, "ENDPOLICY"));
        setDate(*p, "POLICE_DATE_BEGIN", date(xml, "DPOLICY"));

        // "112-233-445 95": the blank before the check digits becomes "-".
        if (const QString snils = text(xml, "SNILS").trimmed(); snils.size() == 14)
            set("SNILS_KOD").SetAsString(snils.left(11) + QLatin1Char('-') + snils.mid(12, 2));
        set("ENP").SetAsString(text(xml, "enp"));

        try {
            ClientDataSet *settlements = dm->dataSet(QStringLiteral("cdsNPunkt"));
            if (settlements && !settlements->Active())
                settlements->Open();
            // Relies on the address block above having run, since NAS_PUNKT_KOD comes from NPREF
            // there. A settlement named "г. ..." counts as urban, any other as rural; a code not
            // found in the list leaves LOCALITY_NAME unchanged.
            const Field &settlement = set("NAS_PUNKT_KOD");
            if (settlements && !settlement.IsNull()
                && settlements->Locate(QStringLiteral("F_KOD"), settlement.AsInteger()))
                set("LOCALITY_NAME").SetAsString(
                    settlements->FieldByName(QStringLiteral("F_NAME")).AsString().toUpper().startsWith(QStringLiteral("Г."))
                        ? QStringLiteral("Городская")
                        : QStringLiteral("Сельская"));
        } catch (const std::exception &) {
        }

        // Case and surrounding blanks are ignored. Any value other than the two Cyrillic letters
        // leaves GENDER as it was.
        const QString sex = text(xml, "POL").trimmed().toUpper();
        if (sex == QStringLiteral("М"))
            set("GENDER").SetAsString(QStringLiteral("Мужской"));
        else if (sex == QStringLiteral("Ж"))
            set("GENDER").SetAsString(QStringLiteral("Женский"));

        // The document is named a passport only when a series is present; otherwise all three
        // document columns stay as they are.
        if (const QString series = text(xml, "PASP_SER"); !series.trimmed().isEmpty()) {
            set("DOCUMENT_NAME").SetAsString(QStringLiteral("паспорт"));
            set("DOCUMENT_SERIA_NAME").SetAsString(series);
            if (const auto number = integer(xml, "PASP_NUM"))
                set("DOCUMENT_NUMBER").SetAsInteger(*number);
        }

        // Only a new patient takes the fund's status; an unknown one stays
        // empty.
        if (!update) {
            if (const auto status = FundSocialStatus(text(xml, "STATUS")))
                set("SOCIAL_STATUS_KOD").SetAsInteger(*status);
            else
                set("SOCIAL_STATUS_KOD").Clear();
        }
    } catch (const std::exception &) {
    }
    // Reached after a failed copy too. No answer field may be read below this point.
    xml.Close();

    if (!update) {
        try {
            // The id is drawn outside the copying block, so a partly copied new patient still gets
            // one.
            StoredProc *gen = dm->storedProc(QStringLiteral("spIDPatient"));
            gen->ExecProc();
            const int idp = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            set("IDP").SetAsInteger(idp);
            ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
            // The patient code repeats the id only when AUTO_KOD is 1. This dataset is not opened
            // on demand, so while it is closed KOD_PATIENT stays unset here.
            if (initial && initial->Active() && !initial->IsEmpty()
                && initial->FieldByName(QStringLiteral("AUTO_KOD")).AsInteger() == 1)
                set("KOD_PATIENT").SetAsString(QString::number(idp));
        } catch (const platform::db::Error &e) {
            set("IDP").SetAsInteger(0);
            platform::ui::kit::showError(QStringLiteral("Не удалось рассчитать код пациента\n"), e,
                                         platform::db::ErrorSeparators{});
        }
        m_main.SetMainPanel(6, QString());
        m_main.SetMainPanel(8, QString());
        m_main.PatientCardState = TfmMain::CardNew;
    }

    // The refresh comes last, once the row holds its final values, in both modes.
    m_main.LoadDateBoxes();
    m_main.ShowPatientRefNames();
    if (!m_main.PatientListMode)
        if (auto *line = m_main.findChild<QLabel *>(QStringLiteral("pnlPatInfo")))
            line->setText(QStringLiteral("   НЕ ПРИКРЕПЛЕН"));
}
