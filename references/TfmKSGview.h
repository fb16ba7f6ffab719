// The generic viewer, picker and DBF reloader of the federal and regional
// reference tables ("Просмотр справочника"). Callers talk to it through the
// globals of qelCommon: ViewerTableName (the key) or DialogUseMode 3 (the
// materials tariffs) in; the row picked comes back from ShowReferenceViewer.
#pragma once

#include "core/Registry.h"

#include <QDialog>

#include <optional>

class QAction;
class QProgressBar;
class QPushButton;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmKSGview : public QDialog
{
    Q_OBJECT
public:
    // With the key "STOMUSL" the rows are open at once, so that a caller
    // may use cdsDis as a look-up without showing the window.
    explicit TfmKSGview(QWidget *parent = nullptr);
    ~TfmKSGview() override;

    platform::db::ClientDataSet *cdsDis = nullptr;
    platform::ui::DataGrid *DBGrid3 = nullptr;
    QWidget *pnBottom = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *bClose = nullptr;
    QPushButton *bLoad = nullptr;
    QAction *acZamkod = nullptr;
    // The code and name of the row picked (a double click); the name stays
    // empty for a book without one.
    PickedRow Picked;

    // The statement the key shows; empty for a key the viewer does not know.
    static QString QueryOf(const QString &key);

    void FormActivate();
    void bLoadClick();
    void DBGrid3DblClick();
    void acZamkodExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

public slots:
    void done(int result) override;

private:
    void openRows();
    void reopenRows();
};

extern TfmKSGview *fmKSGview;

// The callers' protocol: the viewer shown modally in `parent` with the
// globals as they are, freed afterwards; the row picked, nullopt when none
// was.
std::optional<PickedRow> ShowReferenceViewer(QWidget *parent);
