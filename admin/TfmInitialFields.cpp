// The initial-values window's coded, doctor, ICD-10 and date fields: name
// labels, checks on Enter and on leaving, pickers, the Enter order.
#include "admin/TfmInitial.h"

#include "core/InitialFieldChecks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QValidator>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;
namespace checks = InitialFieldChecks;
namespace kit = platform::ui::kit;

namespace {

// Name of the dynamic property that holds the F_ID of the doctor behind a box, 0 when there is
// none. edDoctor, edSpec and edVrach carry it; edHirurg and edLaborAn do not, and ShowNames tells
// the two groups apart by whether the property is valid.
const char *const kTag = "doctorKey";

// The picker of a field by its column ("DOCTOR" for the plain doctor-code
// field); a field nobody registered a picker for opens nothing.
InitialPicker pickerFor(const QString &column)
{
    // An empty function stands for "no picker", so callers must test the result before calling it.
    // The returned lambda keeps its own copy of the column name and can outlive the argument.
    if (!registry().HasPicker(column))
        return {};
    return [column](QWidget *owner) { return registry().Pick(column, owner); };
}
const QString kDepartmentMissing = QStringLiteral("Код отделения отсутствует в справочнике отделений");

// Makes the row writable before a field is set. A row already in Edit or Insert keeps its state,
// so several fields can be written in turn under one edit. A null or closed dataset is ignored
// without a word, so a caller that goes on to write has to test for it first.
void ensureEdit(ClientDataSet *ds)
{
    if (ds && ds->Active() && ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert)
        ds->Edit();
}

// Code fields are typed as on the Latin layout: Russian keys give their
// Latin characters.
class LatinCodeValidator : public QValidator
{
public:
    LatinCodeValidator(int maxLength, bool upper, QObject *parent)
        : QValidator(parent), m_max(maxLength), m_upper(upper)
    {
    }
    State validate(QString &input, int &) const override
    {
        // Qt passes the text by reference, so the converted characters replace the typed ones in
        // the box. The conversion comes before the length test, which therefore judges the final
        // text.
        input = kit::latinOfKeys(input);
        if (m_upper)
            input = input.toUpper();
        // A maximum of 0 means no limit. With 6, a seventh character is Invalid and the keystroke
        // is refused. An unfinished code is Acceptable, because whether it exists is decided by
        // the later lookup.
        return m_max > 0 && input.size() > m_max ? Invalid : Acceptable;
    }

private:
    int m_max;
    bool m_upper;
};

void errorBox(const QString &text)
{
    platform::ui::messages().show(
        platform::ui::Message{platform::ui::kErrorCaption, text, platform::ui::MessageIcon::Error});
}

void plainErrorBox(const QString &text)
{
    platform::ui::messages().show(platform::ui::Message{platform::ui::kErrorCaption, text});
}

// Tells codeName whether the typed text has to become a number before it is compared with the
// reference book's key.
bool isIntegerType(platform::db::FieldType t)
{
    using platform::db::FieldType;
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt;
}

// A code outside 0 to 2, or the empty text of a list with nothing selected, gives an empty string,
// which blanks the label.
QString caseText(const QString &code)
{
    if (code == QLatin1String("0"))
        return QStringLiteral("Острое заболевание");
    if (code == QLatin1String("1"))
        return QStringLiteral("Диагноз установлен ранее");
    if (code == QLatin1String("2"))
        return QStringLiteral("Диагноз установлен впервые");
    return QString();
}

// Runs `work` with a flag set, restoring it afterwards even on an exception.
template <class F>
void flagged(bool &flag, F &&work)
{
    // The earlier value is kept rather than assuming false: if a flagged call runs inside another,
    // the inner one puts back true and the outer one is still protected when it returns.
    const bool before = flag;
    flag = true;
    struct Restore {
        bool &f;
        bool v;
        ~Restore() { f = v; }
    } restore{flag, before};
    work();
}

} // namespace

// Called when the widgets already exist. The order inside matters: m_coded is filled first,
// because buildCodedFields makes hooks that point into it.
void TfmInitial::buildFieldBehaviour()
{
    auto c = [](QLineEdit *e, QLabel *l, const char *column, const char *book, const char *code,
                const char *name) {
        return Coded{e, l, QString::fromLatin1(column), QString::fromLatin1(book), QString::fromLatin1(code),
                     QString::fromLatin1(name)};
    };
    // The hooks keep pointers to these elements, so the vector must not be resized or refilled
    // once buildCodedFields has run. The book name also selects behaviour: cdsIndices marks the
    // ICD-10 fields, and both cdsIndices and cdsInd are exempt from the digits-only rule below.
    m_coded = {
        c(edRegion, lbRegion, "REGION_KOD", "cdsRegions", "F_KOD", "F_NAME"),
        c(edNasPunkt, lbNasPunkt, "NAS_PUNKT_KOD", "cdsNPunkt", "F_KOD", "F_NAME"),
        c(edDistrict, lbDistrict, "DISTRICT_KOD", "cdsDistricts", "F_KOD", "F_NAME"),
        c(edWorkPlace, lbWorkPlace, "WORKING_PLACE_KOD", "cdsWPlaces", "KOD", "NAME"),
        c(edCompany, lbCompany, "COMPANY_KOD", "cdsInsur", "F_KOD", "F_NAME"),
        c(edMyHospital, lbMyHospital, "MY_HOSPITAL_KOD", "cdsHospital", "F_KOD", "F_NAME"),
        c(edPurpose, lbPurpose, "PURPOSE", "cdsVisitPurpopes", "F_KOD", "F_NAME"),
        c(edWhereServ, lbWhereServ, "WHERE_SERV_KOD", "cdsVisitPlaceService", "F_KOD", "F_NAME"),
        c(edPayment, lbPayment, "PAYMENT", "cdsPaymentKind", "F_KOD", "F_NAME"),
        c(edResult, lbResult, "RESULT_KOD", "cdsResult", "F_KOD", "F_NAME"),
        c(edMkb, lbMkb, "MKB_KOD", "cdsIndices", "KOD_ALT", "DISPLAY_NAME"),
        c(edMkbServ, lbMkbServ, "MKB_SERV", "cdsIndices", "KOD_ALT", "DISPLAY_NAME"),
        c(edMkbSt, lbMkbSt, "MKB_ST", "cdsIndices", "KOD_ALT", "DISPLAY_NAME"),
        c(edKodServ, lbKodServ, "KOD_SERV", "cdsInd", "KOD_ALT", "DISPLAY_NAME"),
        c(edKodOper, lbKodOper, "KOD_OPER", "cdsInd", "KOD_ALT", "DISPLAY_NAME"),
        c(edOtdel, lbOtdel, "OTDEL", "cdsDepart", "F_KOD", "F_NAME"),
        c(edLpuS, lbLpuS, "LPU_S", "cdsHospital", "F_KOD", "F_NAME"),
        c(edOurStacHosp, lbOurStacHosp, "OUR_STAC_HOSP_KOD", "cdsHospital", "F_KOD", "F_NAME"),
        c(edStacOtdel, lbStacOtdel, "STAC_OTDEL", "cdsOtdel", "KOD", "NAME"),
        c(edStacProfilk, lbStacProfilk, "STAC_PROFILK", "cdsProfilk", "F_KOD", "F_NAME"),
        c(edPayAn, lbPayAn, "PAY_AN", "cdsPaymentKind", "F_KOD", "F_NAME"),
    };
    for (const Coded &f : m_coded)
        f.edit->setObjectName(QStringLiteral("ed_") + f.column);

    // ICD-10 codes: upper case, at most 6 characters.
    for (QLineEdit *e : {edMkb, edMkbServ, edMkbSt})
        e->setValidator(new LatinCodeValidator(6, true, e));
    // The 0 and false switch off the length limit and the upper-casing, so just the conversion of
    // Russian keys remains.
    edKodOper->setValidator(new LatinCodeValidator(0, false, edKodOper));
    // Columns of whole numbers take digits only, as the old data-aware edits
    // did; the plain doctor-code field is checked on leaving instead.
    const QRegularExpression digits(QStringLiteral("\\d*"));
    // These doctor boxes are named by hand because they have no entry in m_coded. The pattern used
    // below also matches empty text, so a numeric box can still be emptied.
    QList<QLineEdit *> numeric{edSpec, edVrach, edHirurg, edLaborAn};
    for (const Coded &f : m_coded)
        if (f.book != QLatin1String("cdsIndices") && f.book != QLatin1String("cdsInd"))
            numeric << f.edit;
    for (QLineEdit *e : numeric)
        e->setValidator(new QRegularExpressionValidator(digits, e));

    // Setting the property, even to 0, is what makes it valid. ShowNames and checkDoctor rely on
    // these boxes having it from the start.
    edDoctor->setProperty(kTag, qint64(0));
    for (QLineEdit *e : {edSpec, edVrach})
        e->setProperty(kTag, qint64(0));

    buildCodedFields();
    buildKeys();

    connect(cbCase, &QComboBox::currentTextChanged, this, &TfmInitial::showCase);
}

// Finds the entry by its edit box, or null for a box outside m_coded, such as a doctor field.
// checkDepartment, checkPayAn and checkKodOper dereference the result untested, so the entries of
// edOtdel, edPayAn and edKodOper must stay in the table.
TfmInitial::Coded *TfmInitial::coded(QObject *watched)
{
    for (Coded &c : m_coded)
        if (c.edit == watched)
            return &c;
    return nullptr;
}

TfmInitial::Doctor TfmInitial::doctorKind(QObject *watched) const
{
    if (watched == edDoctor)
        return Doctor::Visit;
    if (watched == edSpec)
        return Doctor::Services;
    if (watched == edVrach)
        return Doctor::Stac;
    if (watched == edHirurg)
        return Doctor::Surgeon;
    if (watched == edLaborAn)
        return Doctor::Analysis;
    return Doctor::None;
}

// Gives a reference dataset of the data module, opened on first use. Null means that there is no
// data module, no such dataset, or that opening failed; in the last case the user has already seen
// the error. Each caller has to allow for null.
ClientDataSet *TfmInitial::book(const QString &name)
{
    ClientDataSet *ds = Datamod ? Datamod->dataSet(name) : nullptr;
    if (!ds)
        return nullptr;
    if (!ds->Active()) {
        try {
            ds->Open();
        } catch (const platform::db::Error &e) {
            platform::ui::error(e.message());
            return nullptr;
        }
    }
    return ds;
}

// Looks a code up by the type of the key column. For an integer key "007" is searched as 7, while
// "7a" or a number too long for 64 bits gives nullopt. For other types the text is searched as it
// stands. An unavailable book also gives nullopt, so a caller can't tell it from an unknown code.
std::optional<QString> TfmInitial::codeName(const Coded &c, const QString &text)
{
    ClientDataSet *ds = book(c.book);
    if (!ds)
        return std::nullopt;
    QVariant code(text);
    if (const platform::db::Field *f = ds->FindField(c.codeField); f && isIntegerType(f->DataType())) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        code = n;
    }
    return checks::lookupName(*ds, c.codeField, c.nameField, code);
}

namespace {
QString columnText(ClientDataSet *ds, const QString &column)
{
    return ds->FieldByName(column).AsString().trimmed();
}
} // namespace

void TfmInitial::ShowNames()
{
    ClientDataSet *ds = row();
    if (!ds || !ds->Active())
        return;
    for (Coded &c : m_coded) {
        QString text = columnText(ds, c.column);
        // Stored ICD-10 codes go through the same normalisation as typed ones in checkIcd, so both
        // ways lead to the same name.
        if (c.book == QLatin1String("cdsIndices")) {
            const checks::IcdCode icd = checks::normalizeIcd(text);
            text = icd.blank() ? QString() : icd.code;
        }
        // A stored code that isn't found just leaves the label blank. No box appears, since this
        // runs on loading the row and not on the user's input.
        c.label->setText(text.isEmpty() ? QString() : codeName(c, text).value_or(QString()));
    }
    showCase();

    // `by` is the doctor field that the column refers to: DOCTOR holds the key F_ID, the other
    // columns hold the code F_KOD. takeDoctor and pickDoctor write by the same split, so a change
    // has to be made in all of them.
    struct DoctorField { QLineEdit *edit; QLabel *label; const char *column, *by; };
    const DoctorField doctors[] = {{edDoctor, lbDoctor, "DOCTOR", "F_ID"},
                                   {edSpec, lbSpec, "SPEC", "F_KOD"},
                                   {edVrach, lbVrach, "VRACH", "F_KOD"},
                                   {edHirurg, lbHirurg, "HIRURG", "F_KOD"},
                                   {edLaborAn, lbLaborAn, "LABOR_AN", "F_KOD"}};
    ClientDataSet *cdsDoctor = nullptr;
    for (const DoctorField &d : doctors) {
        const qlonglong value = ds->FieldByName(QString::fromLatin1(d.column)).AsLargeInt();
        d.label->clear();
        if (d.edit->property(kTag).isValid())
            d.edit->setProperty(kTag, qint64(0));
        // This box shows the doctor's code while its column holds the key, so its text is emptied
        // here and filled again below from the doctor found.
        if (d.edit == edDoctor)
            edDoctor->clear();
        // Zero or less means no doctor. cdsDoctor is opened only once a column has a positive
        // value, so a row without doctors doesn't open it here.
        if (value <= 0)
            continue;
        if (!cdsDoctor && !(cdsDoctor = book(QStringLiteral("cdsDoctor"))))
            return;
        if (!cdsDoctor->Locate(QString::fromLatin1(d.by), value))
            continue;
        d.label->setText(checks::doctorLongName(*cdsDoctor));
        const QString code = cdsDoctor->FieldByName(QStringLiteral("F_KOD")).AsString();
        if (d.edit == edDoctor)
            edDoctor->setText(code);
        if (d.edit->property(kTag).isValid())
            d.edit->setProperty(kTag, cdsDoctor->FieldByName(QStringLiteral("F_ID")).AsLargeInt());
    }
}

void TfmInitial::showCase()
{
    lbCase->setText(caseText(cbCase->currentText()));
}

// Null when the page has no registered button. moveTo accepts that, so callers can pass the result
// straight on.
QPushButton *TfmInitial::saveButton(QWidget *page) const
{
    return m_saveButtons.value(page);
}

// A null or disabled target leaves the focus where it is. So a step towards a save button that is
// switched off does nothing.
void TfmInitial::moveTo(QWidget *target)
{
    if (target && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

// ---- checks ----

bool TfmInitial::checkCode(Coded &c)
{
    const QString text = c.edit->text().trimmed();
    if (text.isEmpty()) {
        // An empty service code keeps its label.
        if (c.column != QLatin1String("KOD_SERV"))
            c.label->clear();
        return true;
    }
    // A found name goes to the label only; this check doesn't write the column. When the code is
    // missing, the typed text and the old label remain, the focus returns to the box, and false
    // tells the caller to go no further.
    if (const auto name = codeName(c, text)) {
        c.label->setText(*name);
        return true;
    }
    errorBox(checks::kCodeMissing);
    c.edit->setFocus(Qt::OtherFocusReason);
    return false;
}

// Normalises the text, looks up the result and then, if a point was dropped, brings the box and
// the row to the normalised code. A blank code is accepted and clears the label.
bool TfmInitial::checkIcd(Coded &c)
{
    const checks::IcdCode icd = checks::normalizeIcd(c.edit->text());
    bool found = true;
    if (icd.blank()) {
        c.label->clear();
    } else if (const auto name = codeName(c, icd.code)) {
        c.label->setText(*name);
    } else {
        errorBox(checks::kCodeMissing);
        c.edit->setFocus(Qt::OtherFocusReason);
        // No early return here: the correction of a dropped point below has to run for an unknown
        // code too.
        found = false;
    }
    // The box still shows the text with the point, while the lookup used the code without it. The
    // column and the box are both set, so that what is shown, stored and checked is one code.
    if (icd.pointDropped) {
        ClientDataSet *ds = row();
        if (ds && ds->Active()) {
            ensureEdit(ds);
            ds->FieldByName(c.column).SetValue(icd.code);
        }
        c.edit->setText(icd.code);
    }
    return found;
}

// Differs from checkCode in its message, which has no caption, and in clearing the label when the
// code is missing. Empty text passes. A passed check sends the focus to cbDirectS, wherever it was
// heading when it left edOtdel.
bool TfmInitial::checkDepartment()
{
    Coded &c = *coded(edOtdel);
    const QString text = edOtdel->text().trimmed();
    if (!text.isEmpty()) {
        const auto name = codeName(c, text);
        if (!name) {
            platform::ui::messages().show(platform::ui::Message{QString(), kDepartmentMissing});
            lbOtdel->clear();
            edOtdel->setFocus(Qt::OtherFocusReason);
            return false;
        }
        lbOtdel->setText(*name);
    } else {
        lbOtdel->clear();
    }
    moveTo(cbDirectS);
    return true;
}

// The shared code check, followed by the step to edLaborAn. After a refusal the step is skipped,
// because checkCode has just put the focus back into edPayAn.
bool TfmInitial::checkPayAn()
{
    Coded &c = *coded(edPayAn);
    if (!checkCode(c))
        return false;
    moveTo(edLaborAn);
    return true;
}

// Empty text returns before checkCode, which would clear the label; here the label of an emptied
// operation code stays.
bool TfmInitial::checkKodOper()
{
    if (edKodOper->text().trimmed().isEmpty())
        return true;
    return checkCode(*coded(edKodOper));
}

// Searches the doctors by F_KOD and sets the short name, without writing the row. The text must
// fit an int: 3000000000 fails the conversion and is reported as a missing code, the same as an
// unavailable book. Empty text passes and moves on to the save button.
bool TfmInitial::checkLaborAn()
{
    const QString text = edLaborAn->text().trimmed();
    if (text.isEmpty()) {
        lbLaborAn->clear();
        moveTo(saveButton(tsOther));
        return true;
    }
    ClientDataSet *doctors = book(QStringLiteral("cdsDoctor"));
    bool ok = false;
    const int code = text.toInt(&ok);
    if (doctors && ok && doctors->Locate(QStringLiteral("F_KOD"), code)) {
        lbLaborAn->setText(checks::doctorShortName(*doctors));
        moveTo(saveButton(tsOther));
        return true;
    }
    lbLaborAn->clear();
    errorBox(checks::kCodeMissing);
    edLaborAn->setFocus(Qt::OtherFocusReason);
    return false;
}

// Puts a doctor into the row, the box, the property and the label together. It is meant for Visit,
// Services and Stac: any other kind would fall through to edVrach and VRACH.
void TfmInitial::takeDoctor(Doctor kind, qint64 key, int code)
{
    ClientDataSet *ds = row();
    ClientDataSet *doctors = book(QStringLiteral("cdsDoctor"));
    // Leaving before the first change keeps the box, the property and the row in agreement when
    // the row or the book is unavailable.
    if (!ds || !ds->Active() || !doctors)
        return;
    QLineEdit *edit = kind == Doctor::Visit ? edDoctor : kind == Doctor::Services ? edSpec : edVrach;
    QLabel *label = kind == Doctor::Visit ? lbDoctor : kind == Doctor::Services ? lbSpec : lbVrach;
    const char *column = kind == Doctor::Visit ? "DOCTOR" : kind == Doctor::Services ? "SPEC" : "VRACH";
    ensureEdit(ds);
    // With key 57 and code 12, Visit stores 57 in DOCTOR and Services stores 12 in SPEC. In both
    // cases the box shows 12 and the property holds 57.
    ds->FieldByName(QString::fromLatin1(column)).SetValue(kind == Doctor::Visit ? QVariant(key) : QVariant(code));
    edit->setText(QString::number(code));
    edit->setProperty(kTag, key);
    label->setText(doctors->Locate(QStringLiteral("F_ID"), key) ? checks::doctorLongName(*doctors) : QString());
}

// Leave check of edDoctor, edSpec and edVrach. Empty text removes the doctor; other text goes to
// matchDoctorCode, and the outcome decides between a message with the focus put back, taking the
// doctor, or nothing. As in takeDoctor, a kind other than Visit or Services is treated as Stac.
void TfmInitial::checkDoctor(Doctor kind)
{
    QLineEdit *edit = kind == Doctor::Visit ? edDoctor : kind == Doctor::Services ? edSpec : edVrach;
    QLabel *label = kind == Doctor::Visit ? lbDoctor : kind == Doctor::Services ? lbSpec : lbVrach;
    const QString column = QString::fromLatin1(kind == Doctor::Visit      ? "DOCTOR"
                                               : kind == Doctor::Services ? "SPEC"
                                                                          : "VRACH");
    ClientDataSet *ds = row();
    if (!ds || !ds->Active())
        return;
    if (edit->text().trimmed().isEmpty()) {
        // A non-zero key means that a doctor was recorded and has now been erased. With 0 there is
        // nothing to remove, so passing through an empty box doesn't put the row into edit.
        if (edit->property(kTag).toLongLong() != 0) {
            label->clear();
            ensureEdit(ds);
            ds->FieldByName(column).Clear();
            edit->setProperty(kTag, qint64(0));
        }
        return;
    }
    ClientDataSet *doctors = book(QStringLiteral("cdsDoctor"));
    if (!doctors)
        return;
    // The callback lets the matching ask the user through the column's own picker. It returns true
    // only if a row was picked and found, and it then leaves cdsDoctor standing on that row. No
    // registered picker counts as no choice.
    const checks::DoctorMatch m = checks::matchDoctorCode(*doctors, edit->text(), [&] {
        const InitialPicker picker = pickerFor(column);
        if (!picker)
            return false;
        const std::optional<InitialPick> picked = picker(this);
        return picked && doctors->Locate(QStringLiteral("F_ID"), picked->key);
    });
    switch (m.kind) {
    case checks::DoctorMatch::NotNumber:
        plainErrorBox(checks::kNotNumber);
        edit->setFocus(Qt::OtherFocusReason);
        break;
    case checks::DoctorMatch::NotFound:
        plainErrorBox(checks::kDoctorMissing);
        edit->setFocus(Qt::OtherFocusReason);
        break;
    case checks::DoctorMatch::Taken:
        takeDoctor(kind, m.key, m.code);
        break;
    // After a cancelled choice the typed text stays, and neither a message nor a change to the row
    // follows.
    case checks::DoctorMatch::Cancelled:
        break;
    }
}

// A refused date is emptied after the message, and the focus returns to it. The caller holds
// m_inCheck meanwhile, so the focus changes caused by the box don't start the check again.
void TfmInitial::checkDate(NullableDateEdit *date)
{
    const auto error = checks::dateError(date->value());
    if (!error)
        return;
    platform::ui::messages().show(platform::ui::Message{platform::ui::kErrorCaption, *error});
    date->setNull();
    date->setFocus(Qt::OtherFocusReason);
}

// ---- pickers ----

QWidget *TfmInitial::afterPick(const Coded &c, bool picked) const
{
    // Also serves as the Enter order: most Next hooks in buildCodedFields call this with picked =
    // true, so a changed target here affects both the picker and Enter. The targets down to PAY_AN
    // apply even when the picker was cancelled.
    const QString &k = c.column;
    if (k == QLatin1String("REGION_KOD"))
        return cbLocality;
    if (k == QLatin1String("NAS_PUNKT_KOD"))
        return edDistrict;
    if (k == QLatin1String("DISTRICT_KOD"))
        return edWorkPlace;
    if (k == QLatin1String("WORKING_PLACE_KOD"))
        return edCompany;
    if (k == QLatin1String("COMPANY_KOD"))
        return edMyHospital;
    if (k == QLatin1String("MY_HOSPITAL_KOD"))
        return chAutoKod;
    if (k == QLatin1String("PURPOSE"))
        return edWhereServ;
    if (k == QLatin1String("WHERE_SERV_KOD"))
        return edPayment;
    if (k == QLatin1String("PAYMENT"))
        return edResult;
    if (k == QLatin1String("RESULT_KOD"))
        return edDoctor;
    if (k == QLatin1String("OTDEL"))
        return cbDirectS;
    if (k == QLatin1String("LPU_S"))
        return saveButton(tsServices);
    if (k == QLatin1String("PAY_AN"))
        return edLaborAn;
    // The rest move only when something was picked.
    if (!picked)
        return nullptr;
    if (k == QLatin1String("KOD_SERV"))
        return deDateN;
    if (k == QLatin1String("STAC_PROFILK"))
        return saveButton(tsStac);
    if (k == QLatin1String("KOD_OPER"))
        return edHirurg;
    if (k == QLatin1String("MKB_KOD"))
        return cbCase;
    if (k == QLatin1String("MKB_SERV"))
        return edOtdel;
    if (k == QLatin1String("MKB_ST"))
        return edVrach;
    return nullptr; // OUR_STAC_HOSP_KOD, STAC_OTDEL stay
}

void TfmInitial::pick(Coded &c)
{
    const InitialPicker picker = pickerFor(c.column);
    if (!picker)
        return;
    book(c.book); // the pickers show the data module's dataset: open it first
    std::optional<InitialPick> picked;
    // While the picker is open the focus moves away from this window. The flag makes the leave
    // hooks of the date fields return at once instead of checking.
    flagged(m_inCheck, [&] { picked = picker(this); });
    if (picked) {
        ClientDataSet *ds = row();
        if (ds && ds->Active()) {
            try {
                ensureEdit(ds);
                ds->FieldByName(c.column).SetAsString(picked->code);
            } catch (const platform::db::Error &e) {
                platform::ui::error(e.message());
            }
        }
        c.label->setText(picked->name);
    }
    // Outside the test for a picked row on purpose: afterPick itself decides which columns move on
    // after Cancel, and a null answer keeps the focus in place.
    moveTo(afterPick(c, picked.has_value()));
}

// Runs the picker for a doctor field and stores the choice by kind. Visit, Services and Stac go
// through takeDoctor; Surgeon and Analysis write their F_KOD here and have no key property to set.
void TfmInitial::pickDoctor(Doctor kind)
{
    const QString column = QString::fromLatin1(kind == Doctor::Visit      ? "DOCTOR"
                                               : kind == Doctor::Services ? "SPEC"
                                               : kind == Doctor::Stac     ? "VRACH"
                                               : kind == Doctor::Surgeon  ? "HIRURG"
                                                                          : "LABOR_AN");
    const InitialPicker picker = pickerFor(column);
    ClientDataSet *doctors = book(QStringLiteral("cdsDoctor"));
    if (!picker || !doctors)
        return;
    std::optional<InitialPick> picked;
    flagged(m_inCheck, [&] { picked = picker(this); });
    // False both after Cancel and when the picked key is not in cdsDoctor. When true, the dataset
    // stands on the doctor, and the fields read below depend on that position.
    const bool found = picked && doctors->Locate(QStringLiteral("F_ID"), picked->key);
    ClientDataSet *ds = row();
    const int code = found ? doctors->FieldByName(QStringLiteral("F_KOD")).AsInteger() : 0;
    switch (kind) {
    case Doctor::Visit:
    case Doctor::Services:
    case Doctor::Stac:
        if (found)
            takeDoctor(kind, picked->key, code);
        // The move happens after Cancel as well. The surgeon and analysis branches leave the focus
        // alone.
        moveTo(kind == Doctor::Visit ? static_cast<QWidget *>(edMkb)
               : kind == Doctor::Services ? static_cast<QWidget *>(edMkbServ)
                                          : static_cast<QWidget *>(saveButton(tsStac)));
        break;
    case Doctor::Surgeon:
        if (found && ds && ds->Active()) {
            ensureEdit(ds);
            ds->FieldByName(column).SetValue(code);
            QString name = doctors->FieldByName(QStringLiteral("F_LAST_NAME")).AsString().trimmed();
            const int speciality = doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
            // The professions are opened only for a positive code. If the book or the entry is
            // missing, the label shows the last name without the " - " part.
            if (ClientDataSet *prof = speciality > 0 ? book(QStringLiteral("cdsProfession")) : nullptr) {
                if (const auto s = checks::lookupName(*prof, QStringLiteral("F_KOD"), QStringLiteral("F_NAME"),
                                                      speciality))
                    name += QStringLiteral(" - ") + *s;
            }
            lbHirurg->setText(name);
        }
        break;
    case Doctor::Analysis:
        if (found && ds && ds->Active()) {
            ensureEdit(ds);
            ds->FieldByName(column).SetValue(code);
            lbLaborAn->setText(checks::doctorShortName(*doctors));
        }
        break;
    case Doctor::None:
        break;
    }
}

// ---- keys and focus ----

QWidget *TfmInitial::afterCase() const
{
    QPushButton *save = saveButton(tsVisit);
    // moveTo would ignore a disabled save button and leave the user in the case list, so the
    // page's exit button is the way on then.
    return save && save->isEnabled() ? static_cast<QWidget *>(save) : m_exitButtons.value(tsVisit);
}

void TfmInitial::deleteDate(NullableDateEdit *date)
{
    // The row is put into edit before the date is emptied. Only three dates reach this method
    // through onDelete, so the last branch below stands for deSmpSel.
    ensureEdit(row());
    date->setNull();
    moveTo(date == deDateVisit ? static_cast<QWidget *>(edPurpose)
           : date == deVisitsSel ? static_cast<QWidget *>(deSmpSel)
                                 : static_cast<QWidget *>(chShowPrintSetup));
}

// Tells the fields apart by address, which is also what makes the casts to the date and combo
// types correct. A new field with a Delete hook needs a branch here, otherwise the key does
// nothing to it.
void TfmInitial::onDelete(QWidget *f)
{
    if (f == deDateVisit || f == deVisitsSel || f == deSmpSel) {
        deleteDate(static_cast<NullableDateEdit *>(f));
        return;
    }
    if (f == cbGender || f == cbDocument || f == cbLocality) {
        auto *combo = static_cast<QComboBox *>(f);
        combo->hidePopup();
        combo->setCurrentIndex(-1);
        ClientDataSet *ds = row();
        if (ds && ds->Active()) {
            ensureEdit(ds);
            const char *column = f == cbGender ? "GENDER" : f == cbDocument ? "DOCUMENT_NAME" : "LOCALITY_NAME";
            // Resetting the list to no selection is followed by an explicit write of an empty
            // string to its column. These lists keep the focus, unlike cbCase below, which moves
            // on.
            ds->FieldByName(QString::fromLatin1(column)).SetValue(QString());
        }
        return;
    }
    if (f == cbCase) {
        cbCase->setCurrentIndex(-1);
        lbCase->clear();
        moveTo(afterCase());
    }
}

// ---- the kit's pieces on the fields ----

void TfmInitial::buildCodedFields()
{
    // Iterates by reference so that the address taken below is that of the element in m_coded and
    // not of a copy that ends with each pass.
    for (Coded &c : m_coded) {
        Coded *code = &c; // m_coded is filled once, before this
        // ICD-10 codes keep their own shape (upper case, six characters).
        auto *field = c.book == QLatin1String("cdsIndices") ? new kit::IcdField(c.edit, c.label, false)
                                                            : new kit::CodedField(c.edit, c.label);
        m_fields.push_back(field);
        const QString &k = c.column;
        // The check after the pick is needed because pick may already have moved the focus on.
        // `code` and `field` are captured by value, as the loop variables are gone when the hook
        // runs.
        field->Pick = [this, code, field] {
            pick(*code);
            checkAfterPick(field);
        };
        // F3 in the settlement opens nothing; a double click does.
        field->PickOnF3 = c.edit != edNasPunkt;
        // Off unless a branch below turns it on: OTDEL, KOD_OPER and PAY_AN, then STAC_OTDEL and
        // STAC_PROFILK.
        field->CheckOnLeave = false;
        if (c.book == QLatin1String("cdsIndices")) {
            field->Check = [this, code] { return checkIcd(*code); };
            field->Next = [this, code] { return afterPick(*code, true); };
        } else if (k == QLatin1String("NAS_PUNKT_KOD")) {
            // Enter is the form's (its Enter order).
            field->CheckOnEnter = false;
        } else if (k == QLatin1String("OTDEL") || k == QLatin1String("KOD_OPER") || k == QLatin1String("PAY_AN")) {
            // Checked on leaving only; Enter is the form's.
            field->CheckOnEnter = false;
            field->CheckOnLeave = true;
            field->Check = k == QLatin1String("OTDEL")      ? std::function<bool()>([this] { return checkDepartment(); })
                           : k == QLatin1String("KOD_OPER") ? std::function<bool()>([this] { return checkKodOper(); })
                                                            : std::function<bool()>([this] { return checkPayAn(); });
        } else if (k == QLatin1String("OUR_STAC_HOSP_KOD")) {
            // Enter keeps the focus and checks nothing.
            field->CheckOnEnter = false;
            // A null target means that Enter moves nowhere.
            field->Next = [] { return nullptr; };
        } else {
            field->Check = [this, code] { return checkCode(*code); };
            const bool stays = k == QLatin1String("STAC_OTDEL") || k == QLatin1String("STAC_PROFILK");
            field->CheckOnLeave = stays;
            // Enter and the picker differ for some fields. STAC_PROFILK stays put on Enter but
            // goes to the save button after a pick; KOD_SERV goes to edSpec on Enter but to
            // deDateN after a pick.
            if (stays)
                field->Next = [] { return nullptr; };
            else if (k == QLatin1String("KOD_SERV"))
                field->Next = [this] { return edSpec; };
            else
                field->Next = [this, code] { return afterPick(*code, true); };
        }
    }

    // The doctor fields: Enter is the form's, the check runs on leaving.
    struct DoctorField { QLineEdit *edit; QLabel *label; Doctor kind; };
    const DoctorField doctors[] = {{edDoctor, lbDoctor, Doctor::Visit},
                                   {edSpec, lbSpec, Doctor::Services},
                                   {edVrach, lbVrach, Doctor::Stac},
                                   {edHirurg, lbHirurg, Doctor::Surgeon},
                                   {edLaborAn, lbLaborAn, Doctor::Analysis}};
    for (const DoctorField &d : doctors) {
        auto *field = new kit::CodedField(d.edit, d.label);
        m_fields.push_back(field);
        const Doctor kind = d.kind;
        field->Pick = [this, kind, field] {
            pickDoctor(kind);
            checkAfterPick(field);
        };
        // That leaves edSpec and edVrach without F3.
        field->PickOnF3 = kind == Doctor::Visit || kind == Doctor::Surgeon || kind == Doctor::Analysis;
        field->CheckOnEnter = false;
        // The surgeon must stay out of the leave check: checkDoctor would take that kind for Stac
        // and work on edVrach and VRACH instead of edHirurg.
        field->CheckOnLeave = kind != Doctor::Surgeon;
        // The checks put the focus back themselves on a refusal.
        field->Check = [this, kind] {
            if (kind == Doctor::Analysis)
                checkLaborAn();
            else
                checkDoctor(kind);
            return true;
        };
    }
}

// A picker moving the focus on leaves the field: its leave check runs
// then, as on any other way out.
void TfmInitial::checkAfterPick(kit::CodedField *field)
{
    // If the focus is still in the box, or nowhere in the application, the check is left for a
    // real exit. For example, picking the visit's doctor moves to edMkb, so the check of edDoctor
    // runs here.
    QWidget *now = QApplication::focusWidget();
    if (field->CheckOnLeave && now && now != field->Code())
        field->RunCheck();
}

bool TfmInitial::awayFromWindow() const
{
    return !isVisible() || !isActiveWindow() || QApplication::activePopupWidget();
}

void TfmInitial::buildKeys()
{
    // All five dates need the Enter step on their inner edits, while the Delete key and the limit
    // check further down cover just three of them.
    QList<NullableDateEdit *> dates{deDateVisit, deVisitsSel, deSmpSel, deDateN, deDateK};
    auto *order = new kit::EnterOrder(this);
    const auto step = [&](QWidget *from, kit::EnterOrder::Target to) {
        order->step(from, to);
        // A date's inner edit stands for its date.
        if (dates.contains(from))
            if (auto *inner = from->findChild<QLineEdit *>())
                order->step(inner, to);
    };
    const auto to = [](QWidget *target) { return kit::EnterOrder::Target([target] { return target; }); };
    // Fixed Enter steps. Fields whose CheckOnEnter is off, such as edNasPunkt, edOtdel and the
    // doctor boxes, take their order from here and not from a Next hook. edKodOper and edHirurg
    // name each other, so Enter goes back and forth between the two.
    const std::pair<QWidget *, QWidget *> plain[] = {
        {cbGender, cbDocument}, {cbDocument, edRegion}, {cbLocality, edNasPunkt},
        {edNasPunkt, edDistrict}, {chAutoKod, chCheckMedcard}, {chFindEnt, chCheckMedcard},
        {chCheckMedcard, edWPlace}, {edWPlace, edWPlace1}, {edWPlace1, edWPlace2},
        {edWPlace2, edAddToWorkPlace}, {chChFull, chCh18}, {chDealDamage, chFindEnt},
        {edReceptSeria, cbLocality}, {deDateVisit, edPurpose}, {edDoctor, edMkb}, {cbObr, chTipSchedule},
        {deDateN, deDateK}, {deDateK, edKodServ}, {edSpec, edMkbServ}, {edOtdel, cbDirectS},
        {cbDirectS, edLpuS}, {cbStacHelpType, edStacOtdel}, {edKodOper, edHirurg}, {edHirurg, edKodOper},
        {deVisitsSel, chSmpActive}, {deSmpSel, chShowPrintSetup}, {chSmpActive, deSmpSel},
        {chShowPrintSetup, chListPatients}, {edPayAn, edLaborAn}, {chListPatients, cbCurrentFind},
        // Enter in the child-age box stays there.
        {chCh18, nullptr}};
    for (const auto &[from, target] : plain)
        step(from, to(target));
    // The button is looked up when Enter is pressed, not now, so this doesn't depend on the
    // buttons being registered before buildKeys runs.
    step(edAddToWorkPlace, [this] { return saveButton(tsPatient); });
    step(edVrach, [this] { return saveButton(tsStac); });
    step(edLaborAn, [this] { return saveButton(tsOther); });
    // The condition for going to deDateAn is that the save button of tsOther exists and is enabled
    // at that moment.
    step(cbCurrentFind, kit::when([this] {
        QPushButton *save = saveButton(tsOther);
        return save && save->isEnabled();
    }, deDateAn));
    step(cbCase, [this] { return afterCase(); });

    // Delete empties a date or a list.
    for (QWidget *f : std::initializer_list<QWidget *>{deDateVisit, deVisitsSel, deSmpSel, cbGender, cbDocument,
                                                      cbLocality, cbCase}) {
        const kit::Hook empty = [this, f] {
            onDelete(f);
            return true;
        };
        // A key press goes to whichever widget has the focus, so a date needs the hook both on
        // itself and on its inner edit.
        kit::onKey(f, Qt::Key_Delete, empty);
        if (auto *date = qobject_cast<NullableDateEdit *>(f))
            if (auto *inner = date->findChild<QLineEdit *>())
                kit::onKey(inner, Qt::Key_Delete, empty);
    }

    // Arrows and the blank move between these check boxes without ticking them.
    const std::pair<QWidget *, QWidget *> moves[] = {
        {chCh18, chChFull}, {chChFull, chFindEnt}, {chShowPrintSetup, chListPatients}, {chListPatients, cbCurrentFind}};
    for (const auto &[from, target] : moves) {
        QWidget *next = target; // clang before 16 cannot capture a structured binding
        // Space would normally toggle a check box; returning true marks the key as handled before
        // that happens. If the next widget is disabled the focus stays, and the key still does
        // nothing to the box.
        for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Space})
            kit::onKey(from, key, [this, next] {
                moveTo(next);
                return true;
            });
    }

    // The dates of the visit, of the visits' and the calls' selection: the
    // caret at the start on entering, the limit checked on leaving.
    for (NullableDateEdit *date : {deDateVisit, deVisitsSel, deSmpSel}) {
        kit::caretToStartOnFocus(date);
        kit::onFocusOut(date, [this, date] {
            // Another window coming up (a box, a list) is not leaving the date.
            if (m_inCheck || kit::CodedField::Busy() || awayFromWindow())
                return;
            // Focus passing between a date and its inner edit stays in the field.
            if (QWidget *now = QApplication::focusWidget(); now && (now == date || date->isAncestorOf(now)))
                return;
            // checkDate may open a message box and set the focus, and both can bring this hook up
            // again. The flag makes such a nested call return at the first test.
            flagged(m_inCheck, [&] { checkDate(date); });
        });
    }

    kit::layoutOnEntering(edKodOper, 409);
}

// Silences the fields before the window goes, so that losing the focus then opens no message box.
// The earlier CheckOnLeave values are not kept, and nothing here can restore them.
void TfmInitial::detachFieldHooks()
{
    for (kit::CodedField *field : m_fields)
        field->CheckOnLeave = false;
    // An empty hook replaces the one set in buildKeys: the caret and limit hooks of the dates and
    // the keyboard layout hook of edKodOper.
    for (QWidget *w : std::initializer_list<QWidget *>{deDateVisit, deVisitsSel, deSmpSel, edKodOper}) {
        kit::onFocusIn(w, {});
        kit::onFocusOut(w, {});
    }
}
