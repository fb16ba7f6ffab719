// "Лечение онкологического заболевания": the oncology record (a ZNO row) of
// the current visit (CallerModeCode 5, written at once) or of the current
// stay (6, posted only: the stay's save writes it). The opener points and
// opens the oncology dataset first.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QHash>

class QAction;
class QComboBox;
class QDate;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class NullableDateEdit; }

class TStacServFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TStacServFM(QWidget *parent = nullptr);

    void acSaveExecute();
    void acCancelExecute();
    void bDeleteClick();

    QAction *acSave = nullptr, *acCancel = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr, *bDelete = nullptr;
    QComboBox *cbPovod = nullptr, *cbMetast = nullptr, *cbTipD = nullptr, *cbOtkaz = nullptr, *cbKons = nullptr,
              *cbTipusl = nullptr, *cbHirTip = nullptr, *cbLekTer = nullptr, *cbCikl = nullptr, *cbLush = nullptr;
    QLineEdit *edStad = nullptr, *edTumor = nullptr, *edNodus = nullptr, *edMetas = nullptr, *edSOD = nullptr,
              *edKodP = nullptr, *edKodR = nullptr, *edKodP2 = nullptr, *edKodR2 = nullptr, *edKfr = nullptr,
              *edWei = nullptr, *edHei = nullptr, *edBSA = nullptr, *edLPUfirst = nullptr, *edPPTR = nullptr,
              *edUSLF = nullptr;
    QLineEdit *edLekrn[4] = {}, *edSh[4] = {};
    platform::ui::NullableDateEdit *dteDiag = nullptr, *dteDSfirst = nullptr, *dteDN = nullptr,
                                   *dteOtkaz = nullptr, *dteCons = nullptr;
    platform::ui::NullableDateEdit *dteINJ[4] = {};

protected:
    void Showing() override;

private:
    platform::db::ClientDataSet &zno() const;
    bool visitMode() const;
    void activate();
    // The save's message, then the focus; always false.
    bool refuse(const QString &text, QWidget *focus);
    bool rulesPass();
    bool store();

    bool m_activated = false;
};
