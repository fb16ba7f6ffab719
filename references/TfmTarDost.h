// "Тариф доступности медпомощи": the current and the previous tariff of
// care availability with their entry dates, in the clinic-wide settings row
// (cdsSystemOptions). The row is edited from activation on and stored when
// the window closes; without REF_REGISTER_EDIT it is only shown.
#pragma once

#include <QDialog>

class QLineEdit;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class NullableDateEdit; }

class TfmTarDost : public QDialog
{
    Q_OBJECT
public:
    explicit TfmTarDost(QWidget *parent = nullptr);
    ~TfmTarDost() override;

    QLineEdit *edTarifd = nullptr;                          // "Текущий"
    platform::ui::NullableDateEdit *dtTarifdDat = nullptr;  // "Введен:"
    QLineEdit *edTarpred = nullptr;                         // "Предыдущий"
    platform::ui::NullableDateEdit *dtTarpredDat = nullptr; // "Введен:"

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool editing() const;

    platform::db::ClientDataSet *m_ds = nullptr;
    bool m_activated = false;
};

extern TfmTarDost *fmTarDost;
