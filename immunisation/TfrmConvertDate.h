// "Перевод даты": a number of days shown as years, months and days, and
// written back. The caller sets exactly one target (an edit box, a grid's
// selected column of its current row — the caller has put the grid's
// dataset into edit mode — or a field behind a data-aware edit), shows the
// window modally and frees it.
#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
namespace platform::db { class Field; }
namespace platform::ui { class DataGrid; }

class TfrmConvertDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConvertDate(QWidget *owner = nullptr);

    void SetTarget(QLineEdit *edit);
    void SetTarget(platform::ui::DataGrid *grid);
    void SetTarget(platform::db::Field *field);

    QLineEdit *edtYears = nullptr;    // "Лет"
    QLineEdit *edtMonths = nullptr;   // "Месяцев"
    QLineEdit *edtDays = nullptr;     // "Дней"
    QPushButton *btnAdd = nullptr;    // "Добавить "

    // Fills the boxes from the target (done when the window shows).
    void ReadTarget();
    // "Добавить ": writes the boxes' sum to the target and closes.
    void AddClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString targetText() const;
    void writeTarget(int days);
    platform::db::Field *gridField() const;

    QPointer<QLineEdit> m_edit;
    QPointer<platform::ui::DataGrid> m_grid;
    platform::db::Field *m_field = nullptr;
};
