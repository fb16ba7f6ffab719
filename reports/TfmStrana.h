// " Формирование отчета" of the "STRN" table: the care of foreign citizens
// in a period by country, payment kind and a third key of the kind of care
// named in B21 ("Амб", "КС", "ДС", "СМП"), one line per group.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QDialog>

class QProgressBar;
class QPushButton;
class TDatamod;
namespace platform::sheet { class Workbook; }
namespace platform::ui { class NullableDateEdit; }

class TfmStrana : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    TfmStrana(TDatamod &datamod, platform::sheet::Workbook &book, QWidget *owner = nullptr);

    platform::ui::NullableDateEdit *DateEhStart = nullptr;
    platform::ui::NullableDateEdit *DateEhFinish = nullptr;
    QPushButton *bnExecute = nullptr;
    QPushButton *bnCancel = nullptr;
    QProgressBar *ProgrBar = nullptr;

    // The previous calendar month.
    void FormActivate(const QDate &today);
    void bnExecuteClick();

    // The payment word of a payment code (empty outside 1..5) and a
    // country's name (the code itself when the list has no entry).
    static QString PaymentWord(int code);
    static QString CountryName(int code);

private:
    TDatamod &m_dm;
    platform::sheet::Workbook &m_book;
};
