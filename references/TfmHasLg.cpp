/*
 * Collects the current patient's privilege codes into an in-memory dataset while the dialog is
 * being constructed, so the result can be picked from or queried without showing the window.
 * Compute reads the patient row and the DISPENSARY texts, PrivilegeCodes turns them into one
 * ordered list, and Compute writes that list to m_list with names looked up in cdsLgota. Codes,
 * LocateCode and PickCurrent all work on m_list, which done closes, so they have to run before the
 * dialog ends.
 */
#include "references/TfmHasLg.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::FieldType;

TfmHasLg *fmHasLg = nullptr;

namespace {
constexpr int kUnderThreeCode = 923;
}

TfmHasLg::TfmHasLg(QLineEdit *kodField, QWidget *owner)
    : QDialog(owner)
    , m_kodField(kodField)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("fmHasLg"));
    setWindowTitle(QStringLiteral("Имеются льготы:"));
    m_list = new ClientDataSet(this);
    m_list->setObjectName(QStringLiteral("cdsHasLg"));
    m_list->AddFieldDef(QStringLiteral("Kod"), FieldType::Integer);
    m_list->AddFieldDef(QStringLiteral("Name"), FieldType::String, 20);
    m_list->CreateDataSet();

    auto *layout = new QVBoxLayout(this);
    grLgota = new platform::ui::DataGrid(this);
    grLgota->setObjectName(QStringLiteral("grLgota"));
    grLgota->setDataSet(m_list);
    grLgota->gridModel()->setColumns({{QStringLiteral("Kod"), QStringLiteral("KOD")},
                                      {QStringLiteral("Name"), QStringLiteral("NAME")}});
    grLgota->horizontalHeader()->setVisible(false);
    grLgota->setSelectionBehavior(QAbstractItemView::SelectRows);
    grLgota->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grLgota, 1);
    lbNone = new QLabel(QStringLiteral("Льготы отсутствуют!"), this);
    lbNone->setObjectName(QStringLiteral("lbNone"));
    layout->addWidget(lbNone);
    connect(grLgota, &QAbstractItemView::doubleClicked, this, &TfmHasLg::PickCurrent);
    resize(260, 220);
    // Runs last because it fills m_list and switches the visibility of the grid and the label,
    // which must exist by now.
    Compute();
}

TfmHasLg::~TfmHasLg()
{
    if (fmHasLg == this)
        fmHasLg = nullptr;
}

QDate TfmHasLg::ThreeYearsAgo(const QDate &today)
{
    // 29.02.2024 less three years would give 29.02.2021, which QDate holds as invalid; taking the
    // 28th keeps the limit a real date.
    const int day = (today.month() == 2 && today.day() == 29) ? 28 : today.day();
    return QDate(today.year() - 3, today.month(), day);
}

QList<int> TfmHasLg::PrivilegeCodes(int privilegeKod, int militaryKod, const QStringList &dispensaryCodes,
                                    const QDate &birthday, const QDate &today)
{
    QList<int> codes;
    if (privilegeKod > 0)
        codes << privilegeKod;
    if (militaryKod > 0)
        codes << militaryKod;
    // With privilege 10, no military code and the texts " 10", "83" and "x" the list becomes 10,
    // 83: the first text is trimmed and already listed, the last fails toInt.
    for (const QString &text : dispensaryCodes) {
        bool ok = false;
        const int code = text.trimmed().toInt(&ok);
        // W1 is free text; what is not a code cannot be a privilege.
        if (ok && !codes.contains(code))
            codes << code;
    }
    // The limit day itself does not count: on 15.03.2024 a birth on 16.03.2021 adds the code, one
    // on 15.03.2021 does not.
    if (birthday.isValid() && birthday > ThreeYearsAgo(today))
        codes << kUnderThreeCode;
    return codes;
}

void TfmHasLg::Compute()
{
    int privilege = 0;
    int military = 0;
    QDate birthday;
    QStringList dispensary;
    // Without a patient row the zeros, the invalid date and the empty text list remain, so no code
    // results and the label is shown instead of the grid.
    if (const ShownPatientRow patient = currentPatient().RowOf(Datamod); patient.Has()) {
        privilege = patient.FieldByName(QStringLiteral("PRIVILEGE_KOD")).AsInteger();
        military = patient.FieldByName(QStringLiteral("MILITARY_KOD")).AsInteger();
        birthday = patient.FieldByName(QStringLiteral("BIRTHDAY")).AsDate();
        ClientDataSet *temp = Datamod->sdsTemp;
        temp->Close();
        temp->SetCommandText(QStringLiteral("SELECT W1 FROM DISPENSARY WHERE IDP=:P_IDP AND W1 <>''"));
        temp->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(currentPatient().Key());
        temp->Open();
        for (temp->First(); !temp->Eof(); temp->Next())
            dispensary << temp->FieldByName(QStringLiteral("W1")).AsString();
        temp->Close();
    }
    ClientDataSet *lgota = Datamod ? Datamod->dataSet(QStringLiteral("cdsLgota")) : nullptr;
    m_list->DisableControls();
    for (int code : PrivilegeCodes(privilege, military, dispensary, birthday, QDate::currentDate())) {
        QVariant name;
        if (lgota && lgota->Active())
            name = lgota->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_NAME"));
        m_list->Append();
        m_list->FieldByName(QStringLiteral("Kod")).SetValue(code);
        // Cut to the 20 characters the Name field was declared with; the name stays empty when
        // cdsLgota is closed or the lookup gives null.
        m_list->FieldByName(QStringLiteral("Name")).SetAsString(name.isNull() ? QString() : name.toString().left(20));
        m_list->Post();
    }
    m_list->First();
    m_list->EnableControls();
    grLgota->setVisible(!m_list->IsEmpty());
    lbNone->setVisible(m_list->IsEmpty());
}

QList<int> TfmHasLg::Codes() const
{
    QList<int> codes;
    const int field = m_list->FieldByName(QStringLiteral("Kod")).Index();
    for (int row = 0; row < m_list->RecordCount(); ++row)
        codes << m_list->ValueAt(row, field).toInt();
    return codes;
}

bool TfmHasLg::LocateCode(int code)
{
    return m_list->Locate(QStringLiteral("Kod"), code);
}

bool TfmHasLg::GridVisible() const
{
    // isVisible would be false for as long as the dialog itself is unshown; isHidden reports what
    // Compute chose.
    return !grLgota->isHidden();
}

void TfmHasLg::PickCurrent()
{
    if (m_list->IsEmpty())
        return;
    // Must precede accept, which leads to done and closes m_list. The QPointer reads as null if
    // the line edit has been destroyed meanwhile.
    if (m_kodField)
        m_kodField->setText(m_list->FieldByName(QStringLiteral("Kod")).AsString());
    accept();
}

void TfmHasLg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_owner)
        move(m_owner->frameGeometry().topLeft() + QPoint(40, 200));
}

void TfmHasLg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PickCurrent();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmHasLg::done(int result)
{
    m_list->Close();
    QDialog::done(result);
}
