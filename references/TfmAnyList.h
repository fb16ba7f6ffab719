// A bare modal list to pick one row from. Its caller either sets the
// statement of sdsW (binding its named parameters rather than composing
// typed text into it) and opens cdsW, or points dsW at a dataset of its
// own; on OK it reads the current row.
#pragma once

#include <QDialog>

class DataSetProvider;
class DataSource;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmAnyList : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAnyList(QWidget *parent = nullptr);
    ~TfmAnyList() override;

    platform::db::ClientDataSet *sdsW = nullptr; // the caller's statement and parameters
    DataSetProvider *dspW = nullptr;
    platform::db::ClientDataSet *cdsW = nullptr; // takes sdsW's statement when it opens
    DataSource *dsW = nullptr;
    platform::ui::DataGrid *grW = nullptr;

    // The field the grid's one column shows.
    void SetColumnField(const QString &fieldName);

protected:

private:
    void bindGrid();
    QString m_field;
};

extern TfmAnyList *fmAnyList;
