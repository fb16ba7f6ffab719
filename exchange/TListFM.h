// "Список пациентов без кода ЛПУ": the register patients an export would
// write under the current clinic code; the pregnancy export shows its
// summary in it too. "Сохранить" writes the lines to a text file.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TListFM : public QDialog
{
    Q_OBJECT
public:
    explicit TListFM(QWidget *parent = nullptr);
    ~TListFM() override;

    void SetLines(const QStringList &lines);
    // The summary form: monospaced, no "Экспорт данных", "Закрыть".
    void ShowAsSummary(const QString &caption, const QString &fileName);
    // The save dialog in the program folder; the lines in code page 1251,
    // each ended by CR LF.
    void btPrintClick();
    // Writes the lines as btPrintClick does; false when the file cannot be written.
    bool SaveLines(const QString &path) const;

    QListWidget *lxList = nullptr;
    QPushButton *btContinue = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btPrint = nullptr;
    QString SaveFileName = QStringLiteral("Пациенты без ЛПУ");
};

// The start-up's instance, and each export's own while it runs.
extern TListFM *ListFM;
