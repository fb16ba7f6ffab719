// The book of work kinds (WORK_KIND over the data module's cdsWorkKind):
// browsing, an entry panel for adding and changing, deletion with a usage
// check, search, the workbook import, and the picker of the patient card.
#pragma once

#include "references/CodeBookWindow.h"

class QLineEdit;

class TWorkKindFM : public CodeBookWindow
{
    Q_OBJECT
public:
    explicit TWorkKindFM(QWidget *parent = nullptr);

    // ---- Handlers (the actions and keys call them) ----
    void acExcelExecute();
    void acSaveExecute() override;
    void edKodExit();
    void UpdateActions() override;

protected:
    bool StartAdd() override;
    bool StartEdit() override;
    void Activate() override;

private:
    QLineEdit *edKod = nullptr;
    QLineEdit *edName = nullptr;
    QAction *acExcel = nullptr;
    bool m_inCodeExit = false;
};
