// "Пациенты с удаленным домом": the patients of a house just deleted from
// the houses list, whose districts were cleared, with their print.
#pragma once

#include "platform/ui/data/GridPrinter.h"

#include <QDialog>

#include <functional>

class QPushButton;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class THousePatientsFM : public QDialog
{
    Q_OBJECT
public:
    explicit THousePatientsFM(QWidget *owner = nullptr);

    // The caller's patients (LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY).
    void SetPatients(platform::db::ClientDataSet *patients);
    // The print: the grid fitted to the page width, Arial, margins of 2 mm.
    platform::ui::GridPrinter &Printer() { return m_printer; }

    platform::ui::DataGrid *dbgPatients = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;

    // What "Напечатать" does; the preview by default, a test's own print
    // otherwise (the font is 10 points while it runs).
    std::function<void(platform::ui::GridPrinter &)> PrintPreview;

private:
    void print();

    platform::ui::GridPrinter m_printer;
};
