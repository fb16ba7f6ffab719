// "Задание периода для отчета" of the federal register's orphans' file:
// the two period dates, "Выполнить" and "Закрыть". Opened by the main
// window's "Экспорт ДД детей-сирот в ФР " with ReportKind 13.
#pragma once

#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QProgressBar;
class QPushButton;
class TDatamod;

class TfmPeriod2 : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPeriod2(TDatamod &dm, QWidget *parent = nullptr);

    void FormActivate();
    void bnExecuteClick();
    void FormClose();

    QDateEdit *DateEhStart = nullptr, *DateEhFinish = nullptr;
    QProgressBar *ProgrBar = nullptr;
    QPushButton *bnExecute = nullptr, *bnCancel = nullptr;

    // Fixed by tests.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    int LineLimit;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TDatamod &m_dm;
    bool m_running = false;
};
