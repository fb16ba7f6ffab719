/*
 * Builds a dialog in which the user looks through a dataset owned by the data module and picks a
 * row. The grid and the read-only fields below it work on the same dataset, so no chosen key is
 * passed back: the caller reads the result code and then the dataset's current row. The
 * constructor wires everything up, the first show prepares the grid, and the two actions either
 * reload the book from a DBF or close the dialog. Without a dataset the window still opens, but
 * empty and with the reload disabled.
 */
#include "references/TfmVMP.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "references/TfmStandart.h"

#include <QAction>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// The standards window writes this section; this one only reads it.

} // namespace

TfmVMP::TfmVMP(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVMP"));
    setWindowTitle(QStringLiteral("Высокотехнол. медпомощь (ВМП)"));
    // Stays null when there is no data module; the binding, the first show and the reload's
    // enabling each test it.
    m_ds = Datamod ? Datamod->dataSet(QStringLiteral("FcdsTarifusl")) : nullptr;

    acExcel = ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из DBF"));
    acSelect = ui::addWindowAction(this, "acSelect", QStringLiteral("Выбрать"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Of the toolbar only the reload is shown.
    tbVMP = new QToolBar(this);
    tbVMP->setObjectName(QStringLiteral("tbVMP"));
    tbVMP->addAction(acExcel);
    layout->addWidget(tbVMP);

    dbgStandart = new ui::DataGrid(this);
    dbgStandart->setObjectName(QStringLiteral("dbgStandart"));
    layout->addWidget(dbgStandart, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlInfo"));
    auto *form = new QFormLayout(panel);
    // Captures the panel and form by value; the panel owns each memo, so nothing has to be deleted
    // by hand.
    const auto memo = [panel, form](const char *name, const QString &label) {
        auto *e = new QPlainTextEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setMaximumHeight(60);
        form->addRow(label, e);
        return e;
    };
    meMetod = memo("meMetod", QStringLiteral("Метод"));
    meMKB = memo("meMKB", QStringLiteral("МКБ"));
    meModel = memo("meModel", QStringLiteral("Модель"));
    edGR = new QLineEdit(panel);
    edGR->setObjectName(QStringLiteral("edGR"));
    edGR->setReadOnly(true);
    form->addRow(QStringLiteral("ВМП_гр"), edGR);
    layout->addWidget(panel);

    PrBar = new QProgressBar(this);
    PrBar->setObjectName(QStringLiteral("PrBar"));
    PrBar->setTextVisible(false);
    // Hidden from the start; acExcelExecute hands the bar to the reload.
    PrBar->setVisible(false);
    layout->addWidget(PrBar);

    if (m_ds) {
        dbgStandart->setDataSet(m_ds);
        dbgStandart->gridModel()->setColumns({{QStringLiteral("ID_VMP"), QStringLiteral("ID_VMP")},
                                              {QStringLiteral("COD_VMP"), QStringLiteral("Код"), 80},
                                              {QStringLiteral("NAME_K"), QStringLiteral("Название"), 720}});
        // The fields are bound to the grid's own dataset, so they show details of the same record
        // without any code here copying values.
        ui::FieldBinding::bind(meMetod, m_ds, QStringLiteral("METOD_K"));
        ui::FieldBinding::bind(meMKB, m_ds, QStringLiteral("MKB10"));
        ui::FieldBinding::bind(meModel, m_ds, QStringLiteral("MODEL_K"));
        ui::FieldBinding::bind(edGR, m_ds, QStringLiteral("VMP_GR"));
    }
    kit::onEnter(dbgStandart, [this] {
        acSelectExecute();
        return true;
    });
    connect(dbgStandart, &QAbstractItemView::doubleClicked, this, [this] { acSelectExecute(); });
    connect(acExcel, &QAction::triggered, this, &TfmVMP::acExcelExecute);
    connect(acSelect, &QAction::triggered, this, &TfmVMP::acSelectExecute);
    resize(960, 560);
    ActionListUpdate();
}

TfmVMP::~TfmVMP() = default;

void TfmVMP::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown again, so the flag keeps the grid setup
    // to the first one. With no dataset the flag stays false and there is nothing to set up.
    if (m_activated || !m_ds)
        return;
    m_activated = true;
    ShowBookGridFirstTime(m_ds, dbgStandart, 2);
    ActionListUpdate();
    dbgStandart->setFocus();
}

void TfmVMP::ActionListUpdate()
{
    acExcel->setEnabled(m_ds && CurrentUser.REF_REGISTER_EDIT);
}

void TfmVMP::acExcelExecute()
{
    // The method is public and can be called without the action, so the right to edit is checked
    // here too. As the action is disabled when m_ds is null, this also keeps a null dataset from
    // the reload.
    if (!acExcel->isEnabled())
        return;
    ReloadBookFromDbf(QStringLiteral("VMP"), PrBar, m_ds);
    ActionListUpdate();
}

void TfmVMP::acSelectExecute()
{
    done(QDialog::Accepted);
}

void TfmVMP::reject()
{
    // QDialog's own reject would give 0; the override gives 2, so a caller must not test for
    // QDialog::Rejected. Closing the window by its title bar also comes through here.
    done(2);
}
