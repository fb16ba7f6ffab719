// "Фильтр и поиск" over a grid: find a row by one of its visible columns,
// or filter the grid's dataset by a column's exact value.
#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace platform::ui { class DataGrid; }

class TfrmFind : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFind(platform::ui::DataGrid *grid, QWidget *owner = nullptr);

    QTableWidget *grdColumns = nullptr;   // "Name", "Колонка"
    QLineEdit *edtValue = nullptr;        // "Значение"
    QCheckBox *chbWholeWord = nullptr;    // "Слово целеком"
    QCheckBox *chbCase = nullptr;         // "Учитывать регистр"
    QPushButton *btnFind = nullptr;       // "Найти"
    QPushButton *btnFilterOn = nullptr;   // "Включить фильтр"
    QPushButton *btnFilterOff = nullptr;  // "Выключить фильтр"

    // The grid's visible columns listed, the first current, the filter
    // buttons set by the dataset's filter (done when the window shows).
    void Prepare();
    void FindClick();
    void FilterOnClick();
    void FilterOffClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString currentField() const;
    void setFilterButtons(bool filtered);

    QPointer<platform::ui::DataGrid> m_grid;
};
