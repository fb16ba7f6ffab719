/*
 * Shows a modal grid of the patients its caller hands over, and prints that grid. The window makes
 * no dataset of its own: SetPatients binds the caller's, which has to live as long as the window
 * uses it. Printing goes through PrintPreview, which can be replaced before the button is pressed.
 */
#include "houses/THousePatientsFM.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

using platform::db::ClientDataSet;
using platform::ui::DataSetGridModel;

THousePatientsFM::THousePatientsFM(QWidget *owner) : QDialog(owner), m_printer(nullptr)
{
    setObjectName(QStringLiteral("HousePatientsFM"));
    setWindowTitle(QStringLiteral("Пациенты с удаленным домом"));
    resize(520, 400);
    auto *layout = new QVBoxLayout(this);
    dbgPatients = new platform::ui::DataGrid(this);
    dbgPatients->setObjectName(QStringLiteral("dbgPatients"));
    layout->addWidget(dbgPatients);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPrint = new QPushButton(QStringLiteral("Напечатать"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnPrint, &QPushButton::clicked, this, &THousePatientsFM::print);
    // The initializer list gives the printer a null grid; the real one takes its place here, once
    // the grid exists, and the settings must follow this assignment.
    m_printer = platform::ui::GridPrinter(dbgPatients);
    m_printer.settings.marginsMm = {2, 2, 2, 2};
    m_printer.settings.fontFamily = QStringLiteral("Arial");
    PrintPreview = [this](platform::ui::GridPrinter &printer) { printer.Preview(this); };
}

void THousePatientsFM::SetPatients(ClientDataSet *patients)
{
    dbgPatients->setDataSet(patients);
    dbgPatients->gridModel()->setColumns({
        {QStringLiteral("LAST_NAME"), QStringLiteral("Фамилия"), 130},
        {QStringLiteral("FIRST_NAME"), QStringLiteral("Имя"), 110},
        {QStringLiteral("MIDDLE_NAME"), QStringLiteral("Отчество"), 130},
        {QStringLiteral("BIRTHDAY"), QStringLiteral("Дата рождения"), 80},
    });
    dbgPatients->setColumnWidth(3, 80);
}

void THousePatientsFM::print()
{
    auto *model = dbgPatients->gridModel();
    ClientDataSet *ds = model ? model->dataSet() : nullptr;
    // Nothing is printed until SetPatients has given the grid a dataset.
    if (!ds)
        return;
    // The grid does not follow the dataset while it prints. The steps below undo this in turn: the
    // row, then the font, then the controls.
    ds->DisableControls();
    const auto here = ds->GetBookmark();
    QFont font = dbgPatients->font();
    font.setPointSize(10);
    dbgPatients->setFont(font);
    m_printer.settings.fontPointSize = 10;
    PrintPreview(m_printer);
    if (ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    // Sets 8 points outright, whatever size the grid had before the print.
    font.setPointSize(8);
    dbgPatients->setFont(font);
    ds->EnableControls();
}
