// The "Импорт данных" window design shared by the reference imports
// (TImportDataFM) and the patients' import (TFromImportFM): the source box,
// the source, destination and link lists with their buttons, and the bottom
// row. Each window connects its own commands to the actions.
#pragma once

#include <QString>

#include <optional>

class QAction;
class QDialog;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

struct ImportWindowLayout
{
    QLineEdit *edSource = nullptr;
    QListWidget *lxSourceData = nullptr;
    QListWidget *lxDestData = nullptr;
    QListWidget *lxImportData = nullptr;
    QProgressBar *pbImport = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnClose = nullptr;
    QAction *acLoadSource = nullptr;
    QAction *acLink = nullptr;
    QAction *acDelete = nullptr;
    QAction *acClear = nullptr;
    QAction *acAddUserField = nullptr;
    QAction *acImport = nullptr;
    QAction *acClose = nullptr;
    QAction *acHelp = nullptr;

    // Builds the design into `dialog`: the buttons trigger their actions,
    // "Импорт" follows its action's enabling, "Закрыть" rejects the dialog
    // and "Справка" opens the help contents.
    void BuildImportWindow(QDialog &dialog);

    // The hourglass over a load or an import; off also clears what an
    // error left behind.
    static void SetBusyCursor(bool on);

    // The workbook "Загрузить" reads: the file dialog with the workbook
    // kinds; empty when the user cancels.
    static std::optional<QString> ChooseWorkbook();
};
