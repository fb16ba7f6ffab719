// The book of the patients' work places (WORKING_PLACES over the data
// module's cdsWPlaces): an entry panel bound to the row, the territory
// filter, search, and the pop-up commands that move every patient from one
// work place to another. Also the work-place picker of the patient card.
#pragma once

#include "references/CodeBookWindow.h"

#include <functional>

class QLineEdit;
class QMenu;

class TWPlacesFM : public CodeBookWindow
{
    Q_OBJECT
public:
    explicit TWPlacesFM(QWidget *parent = nullptr);

    int CopiedCode() const { return m_copyCode; }

    // ---- Handlers (the actions and keys call them) ----
    void acSaveExecute() override;
    void acRegionFilterExecute();
    void ApplyRegionFilter(int regionCode);
    void acCopyExecute();
    void acAssignExecute();
    void UpdateActions() override;

protected:
    bool StartAdd() override;
    bool StartEdit() override;

private:

    QMenu *pmWPlaces = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edNameShort = nullptr;
    QLineEdit *edInn = nullptr;
    QLineEdit *edKpp = nullptr;
    QLineEdit *edFcc = nullptr;
    QLineEdit *edOkpo = nullptr;
    QLineEdit *edKopf = nullptr;
    QLineEdit *edOkved = nullptr;
    QAction *acRegionFilter = nullptr;
    QAction *acCopy = nullptr;
    QAction *acAssign = nullptr;

    int m_copyCode = 0;
    QString m_copyName;
};
