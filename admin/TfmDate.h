// The date prompt of database administration (caption "Дата"): one date
// field and OK; Esc leaves without OK.
#pragma once

#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;

class TfmDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfmDate(QWidget *parent = nullptr);

    QLineEdit *edDate = nullptr;
    QPushButton *btnOK = nullptr;

    // The date typed, "DD.MM.YYYY"; invalid when the text is not one.
    QDate Date() const;

protected:
    void showEvent(QShowEvent *event) override;
};
