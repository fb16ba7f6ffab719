// The examination-protocol editor "Протокол осмотра" (form fmEHealth): one
// workbook document of a visit (VISIT_EH.TABT), a template
// (DH_PATTERNS.PATTERN_BLOB), an ambulance call card (SMP_CALLS.FORMA_BLOB)
// or a service description (SERVICES.OPIS), by ProtocolMode at creation.
// It carries the report-table window's workbook commands over its own
// workbook and fills itself from the patient, visit, service and call.
#pragma once

#include "reports/ProtocolRoutines.h"
#include "reports/api/ReportLinks.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TPrintDlgFM;
namespace reports { class SheetFormatBar; }

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class SheetView; class Workbook; }
namespace platform::ui { class DataGrid; }

class TfmEHealth : public QDialog
{
    Q_OBJECT
public:
    // Loads the document of `call.mode` (ProtocolMode is set to it).
    explicit TfmEHealth(const links::ProtocolEditorCall &call, QWidget *owner = nullptr);
    ~TfmEHealth() override;

    platform::sheet::SheetView *Book = nullptr;
    platform::sheet::Workbook &book() const;
    int Mode() const { return m_keys.mode; }
    const reports::ProtocolKeys &Keys() const { return m_keys; }

    // "Сохранить": false when refused or failed (the message shown).
    bool SaveClick();
    bool SaveAvailable() const;
    // "Список листов": the history panel shown or hidden.
    void HistoryClick();
    bool HistoryShown() const;
    // A row of the history chosen: its protocol shown.
    void HistoryRowChosen();
    platform::db::ClientDataSet *History() const { return m_history.get(); }
    void LoadTemplateClick();
    void StoreAsTemplateClick();
    // Double click (and F3) at a cell: markers and thesaurus rows.
    void BookDblClick(int row, int col);
    void BookSelChange();
    void BookEndEdit();
    // "Загрузить картинку" with the file chosen.
    bool InsertPicture(const QString &path);
    void BoldMarkClick();
    void AccompanyingTextClick();
    void SaveAsClick();
    bool SaveAsFile(const QString &path, int filter);
    void PreviewClick();
    void PageSetupClick();
    void OpenFileClick();
    void EscapeKey();

    QAction *action(const QString &name) const;
    QWidget *HistoryPanel() const { return m_historyPanel; }

    // The open editors, the latest last: the page setup and preview follow
    // the latest, and return to the one before when it closes.
    static TfmEHealth *Current();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void syncFormat();
    void VerticalAlign(int align);
    void FontClick();
    void BookKeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void BookKeyUp(int key);
    QAction *newCommand(QMenu *menu, const char *name, const QString &text, std::function<void()> run = {},
                        const QKeySequence &keys = {});
    void load();
    bool readBlock(const QByteArray &block, bool newWhenEmpty);
    void afterVisitLoad();
    void fillHeader();
    void updateSaveEnabling();
    void becomeTarget();
    void leaveTarget();

    links::ProtocolEditorCall m_call;
    reports::ProtocolKeys m_keys;
    std::unique_ptr<platform::db::ClientDataSet> m_history;
    QWidget *m_historyPanel = nullptr;
    platform::ui::DataGrid *dbgHist = nullptr;
    QLabel *m_status = nullptr;
    TPrintDlgFM *m_pageDialog = nullptr;
    int m_editedVisitId = 0;
    int m_shownVisitId = 0;
    reports::SheetFormatBar *m_formatBar = nullptr;
    bool m_cellEdited = false;
    bool m_editEnded = false;
    int m_editRow = 0, m_editCol = 0;
    // The block the last save stored: closing with the same asks nothing.
    QByteArray m_savedBlock;
    bool m_closing = false;
    bool m_closed = false;
};

extern TfmEHealth *fmEHealth;

namespace reports {
// Opens the editor modally as the link links::ProtocolEditor does.
bool OpenProtocolEditor(QWidget *owner, const links::ProtocolEditorCall &call);
}
