/*
 * Lets the user search for patients and hands the chosen ones back in Result as pairs of key and
 * display text. FindClick gathers the boxes into a PatientSearch, PatientSearchSelect makes a
 * statement of it, and cdsResult runs it and feeds the grid. The two select buttons turn grid rows
 * into Result through resultRow and close the dialog with OK. Result is filled only there, so it
 * has to be read after the dialog was accepted, and it may then be empty.
 */
#include "immunisation/ImunPatientSelect.h"

#include "core/TDatamod.h"
#include "immunisation/ImunCodeFields.h"
#include "immunisation/ImunPlanRoutines.h"
#include "immunisation/ImunSystem.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

TfrmPatSelect::TfrmPatSelect(QWidget *owner) : QDialog(owner)
{
    // Checked first because the result set below takes the address of the data module's
    // connection.
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmPatSelect"));
    setWindowTitle(QStringLiteral("Выбор пациента"));
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    txtFam = edit("txtFam");
    txtName = edit("txtName");
    txtOtch = edit("txtOtch");
    // With false, the district is taken as typed, without picker or leave check.
    codes = new PopulationCodeFields(this, false);
    txtSubGroup = edit("txtSubGroup");
    // These two links close the gap between the Enter chains below: work place to place of study,
    // then to faculty. Both boxes handle Enter themselves, as their look-up by name has to run
    // before the move.
    codes->AfterWork = [this] { return codes->edVUZt; };
    codes->AfterVuz = [this] { return codes->edDBFakult; };
    auto *order = new kit::EnterOrder(this);
    order->chain({txtFam, txtName, txtOtch, codes->edDBWork});
    // Starts at the faculty, where the second link above arrives, and leads on to the group and
    // the district.
    order->chain({codes->edDBFakult, txtSubGroup, codes->edDBDistrict});

    auto *fields = new QGridLayout;
    const auto row = [&](int r, const QString &caption, QWidget *box, QLabel *name = nullptr) {
        auto *l = new QLabel(caption, this);
        fields->addWidget(l, r, 0);
        fields->addWidget(box, r, 1);
        if (name)
            fields->addWidget(name, r, 2);
    };
    row(0, QStringLiteral("Фамилия"), txtFam);
    row(1, QStringLiteral("Имя"), txtName);
    row(2, QStringLiteral("Отчество"), txtOtch);
    row(3, QStringLiteral("Место работы"), codes->edDBWork, codes->laWPlace);
    row(4, QStringLiteral("Место учебы"), codes->edVUZt, codes->lbVUZ);
    row(5, QStringLiteral("Факультет"), codes->edDBFakult, codes->lbFakult);
    row(6, QStringLiteral("Группа"), txtSubGroup);
    row(7, QStringLiteral("Участок"), codes->edDBDistrict, codes->laDistrict);

    btnFind = new QPushButton(QStringLiteral("Поиск"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    // In a QDialog push buttons are auto-default unless told otherwise, and Enter in a box would
    // then press one of them. Enter is meant for moving between the boxes, so all three buttons
    // switch it off.
    btnFind->setAutoDefault(false);
    btnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setAutoDefault(false);
    btnSelectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnSelectAll->setAutoDefault(false);
    connect(btnFind, &QPushButton::clicked, this, &TfrmPatSelect::FindClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmPatSelect::SelectClick);
    connect(btnSelectAll, &QPushButton::clicked, this, &TfrmPatSelect::SelectAllClick);

    cdsResult.setObjectName(QStringLiteral("cdsResult"));
    cdsResult.SetConnection(&Datamod->SQLConnection1);
    cdsResult.ReadOnly = true;
    grdResult = new platform::ui::DataGrid(this);
    grdResult->setObjectName(QStringLiteral("grdResult"));
    grdResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be picked with Ctrl or Shift; SelectClick takes them all.
    grdResult->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdResult->setDataSet(&cdsResult);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnFind);
    buttons->addStretch();
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnSelectAll);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(grdResult);
    resize(620, 520);
}

TfrmPatSelect::~TfrmPatSelect() = default;

void TfrmPatSelect::FindClick()
{
    PatientSearch search;
    search.lastName = txtFam->text();
    search.firstName = txtName->text();
    search.middleName = txtOtch->text();
    search.workPlace = codes->edDBWork->text();
    search.vuz = codes->edVUZt->text();
    search.district = codes->edDBDistrict->text();
    const auto select = PatientSearchSelect(search);
    // Closed before the condition is tested, so a search without conditions also removes the
    // previous result, and the select buttons cannot return patients of an older search.
    cdsResult.Close();
    if (!select) {
        platform::ui::information(QStringLiteral("Необходимо установить условие поиска."));
        return;
    }
    try {
        // The statement must be set first, since the parameters filled below belong to it, and
        // Open() must come last, when they have their values.
        cdsResult.SetCommandText(select->first);
        auto &params = cdsResult.Params();
        // Values are matched by parameter name, so their order in the statement does not matter.
        for (int i = 0; i < params.Count(); ++i)
            params[i].Value = select->second.value(params[i].Name);
        cdsResult.Open();
    } catch (const std::exception &e) {
        // After a failure the set is left closed, which SelectClick and SelectAllClick take as no
        // result.
        cdsResult.Close();
        kit::showError(QString(), e);
        return;
    }
    // The key IDP has no column here, yet the statement must return it, as resultRow reads it.
    grdResult->gridModel()->setColumns({GridColumn("LAST_NAME", "Фамилия"), GridColumn("FIRST_NAME", "Имя"),
                                        GridColumn("MIDDLE_NAME", "Отчество"),
                                        GridColumn("BIRTHDAY", "Дата рождения"), GridColumn("SNILS_KOD", "СНИЛС")});
}

// Reads the given row by number rather than the current record, so several rows can be read in a
// loop. The text has the form "Иванов Иван Иванович (01.02.2003)".
QPair<int, QString> TfrmPatSelect::resultRow(int row) const
{
    const auto value = [this, row](const char *field) {
        return cdsResult.ValueAt(row, cdsResult.FieldByName(QString::fromLatin1(field)).Index());
    };
    const QString text = value("LAST_NAME").toString() + QStringLiteral(" ") + value("FIRST_NAME").toString()
                         + QStringLiteral(" ") + value("MIDDLE_NAME").toString() + QStringLiteral(" (")
                         + value("BIRTHDAY").toDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(")");
    return {value("IDP").toInt(), text};
}

void TfrmPatSelect::SelectClick()
{
    Result.clear();
    if (cdsResult.Active() && grdResult->selectionModel()) {
        QList<int> rows;
        for (const QModelIndex &index : grdResult->selectionModel()->selectedRows())
            rows << index.row();
        // The selection model does not promise rows in grid order; rows clicked as 5, 2, 3 are
        // returned as 2, 3, 5, the order shown on the screen.
        std::sort(rows.begin(), rows.end());
        for (int row : rows)
            Result << resultRow(row);
    }
    // Closes with OK even when nothing was selected, so the caller must be ready for an empty
    // Result.
    accept();
}

void TfrmPatSelect::SelectAllClick()
{
    Result.clear();
    // Takes the rows of the whole result set, whatever is selected in the grid; with no open
    // result, Result stays empty and the dialog still closes with OK.
    if (cdsResult.Active())
        for (int row = 0; row < cdsResult.RecordCount(); ++row)
            Result << resultRow(row);
    accept();
}
