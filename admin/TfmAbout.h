// The about box: version and the contact lines; created once at start-up and
// shown modally from the main window's "О программе" as often as asked.
#pragma once

#include <QDialog>

class QLabel;
class QFrame;
class QPushButton;

class TfmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget *parent = nullptr);
    ~TfmAbout() override;

    QLabel *Image1 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

extern TfmAbout *fmAbout;
