// "Импорт данных" (main window's "Первоначальная загрузка",
// acFromExcel_Initial): patients loaded from a workbook's one named range,
// its columns linked to patient fields. The linking and the import are
// PatientImport's; the window shows the three lists, keeps the actions'
// enabling and reports through "Окно сообщений".
#pragma once

#include "references/ImportWindowLayout.h"
#include "references/PatientImport.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class Registry;

class TFromImportFM : public QDialog, private ImportWindowLayout
{
    Q_OBJECT
public:
    explicit TFromImportFM(QWidget *parent = nullptr);
    ~TFromImportFM() override;

    // The commands, callable from tests as the buttons call them.
    void acLoadSourceExecute();       // "...": the open dialog, then LoadSource
    void LoadSource(const QString &path);
    void acLinkExecute();
    void acDeleteExecute();
    void acClearExecute();
    void acAddUserFieldExecute();
    void acImportExecute();
    void UpdateActions();

    // The lists as shown, and their selection as a click makes it.
    QStringList SourceNames() const { return m_import.SourceNames(); }
    QStringList DestCaptions() const { return m_import.DestCaptions(); }
    QStringList LinkTexts() const { return m_import.LinkTexts(); }
    void SelectSource(int row);
    void SelectDest(int row);
    void SelectLink(int row);
    // Selects the source and the destination by their texts and links them.
    bool LinkByName(const QString &source, const QString &destCaption);
    QProgressBar *ProgressBar() const { return pbImport; }
    QString SourceFile() const;

    // The window's error handler: closes the workbook, restores the cursor
    // and shows the message.
    void HandleImportError(const QString &message);

    // Closing waits for a running import (Esc as well as "Закрыть").
    void reject() override;

private:
    void buildUi();
    void refreshLists();

    PatientImport m_import;
    bool m_running = false;

};

// Registers "acFromExcel_Initial": the window shown modally, the main
// window's patient list read afresh after it.
void RegisterPatientImport(Registry &registry);
