// "Справочник инфекций": the infections, and for the current one the
// complexes linked to it or to no infection; a double click on a complex
// links or unlinks it. Writes go straight to the database (no transaction
// held): new infections by statement, edits and links through the lists.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QDialog>

class QAction;
class ImageColumn;
namespace platform::ui { class DataGrid; }

class TfrmInfection : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInfection(QWidget *owner = nullptr);

    platform::ui::DataGrid *grdInfection = nullptr;
    platform::ui::DataGrid *grdComplex = nullptr;
    platform::db::ClientDataSet cdsInfection;
    platform::db::ClientDataSet cdsComplex;   // over IMUN_COMPLEX_TO_INF
    ImageColumn *LinkColumn = nullptr;        // "Вкл."
    QAction *acAdd = nullptr;
    QAction *acDelete = nullptr;
    QAction *acApply = nullptr;

    void AddClick();
    void DeleteClick();
    // Sends the infections' pending edits; a refusal discards them all.
    void ApplyClick();
    // Links the current complex to the current infection, or unlinks it.
    void ToggleComplex();

    void done(int result) override;

private:
    void openComplexes();
    void updateApply();

    bool m_reading = false;
};
