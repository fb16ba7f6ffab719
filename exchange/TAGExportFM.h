// "Экспорт данных": the period of input dates of an export. The branch and
// ambulance-call exports use it too, with their own caption and label.
#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
namespace platform::ui { class NullableDateEdit; }

class TAGExportFM : public QDialog
{
    Q_OBJECT
public:
    explicit TAGExportFM(QWidget *parent = nullptr);
    ~TAGExportFM() override;

    // "Начать экспорт" only while both dates are set and in order.
    void ActionListUpdate();

    QLabel *lbInfo = nullptr;
    platform::ui::NullableDateEdit *dteLowBound = nullptr;
    platform::ui::NullableDateEdit *dteHighBound = nullptr;
    QPushButton *btBegin = nullptr;
    QPushButton *btCancel = nullptr;
    QAction *acBeginExport = nullptr;
};

// The one instance while a command shows it.
extern TAGExportFM *AGExportFM;
