// "Реестр региональных льготников": builds this month's person and privilege
// files of the regional privileged persons in the program folder, packs them
// into an archive, and shows a file in the main window's DBF viewer.
#pragma once

#include <QDate>
#include <QDialog>

#include <functional>

class QCheckBox;
class QProgressBar;
class QPushButton;

class TfmReeFarm : public QDialog
{
    Q_OBJECT
public:
    explicit TfmReeFarm(QWidget *parent = nullptr);
    ~TfmReeFarm() override;

    // The day of the run (tests fix it).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    void bnExecuteClick();
    void BitBtn1Click();
    void bViewClick();
    void FormClose();

    QCheckBox *cb3g = nullptr;
    QPushButton *bnExecute = nullptr, *BitBtn1 = nullptr, *bView = nullptr, *bnCancel = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();
    bool m_running = false;
};

namespace registries {
// miReestrFarmClick: the window owned by `parent`, shown modally and freed.
bool ShowRegionalPrivilegedRegistry(QWidget *parent);
} // namespace registries
