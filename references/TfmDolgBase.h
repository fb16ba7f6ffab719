// The design the posts and inpatient-departments windows share: a grid on
// the data module's dataset, an edit panel below it that adds or changes
// one row and applies it at once, a usage-checked delete and a DBF load
// that replaces the whole book.
#pragma once

#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QHash>
#include <QVector>

class QAction;
class QFormLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolBar;
class QVBoxLayout;
namespace platform::db { class ClientDataSet; }
namespace platform::ui::kit { class EnterOrder; }
namespace platform::ui { class DataGrid; }

class TfmDolgBase : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    enum class PanelState { Hidden, Adding, Changing };

    PanelState Panel() const { return m_panel; }
    platform::db::ClientDataSet *DataSet() const { return m_ds; }
    platform::ui::DataGrid *Grid() const { return grMain; }

    // ---- Handlers (the actions and keys call them) ----
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acDbfExecute();
    void UpdateActions() override;
    // The window stays while a row is being added or changed.
    void reject() override;

    QLineEdit *edCode = nullptr;
    QLineEdit *edName = nullptr;

protected:
    struct BookSettings
    {
        QString table;          // DOLG, OTDEL
        QString generatorProc;  // the data module's key procedure component
        QString usageTable, usageColumn;
        QString duplicateMessage;
        QString usedMessage;
        QString saveErrorPrefix;
        // A new row is proposed the highest code plus one (2 for the first).
        bool proposeCode = false;
    };
    TfmDolgBase(platform::db::ClientDataSet *ds, BookSettings settings, QWidget *parent);

    // Extra panel fields of a book: a field name per edit.
    void addPanelField(const QString &label, const QString &field, int maxLength, QLineEdit **edit);
    QFormLayout *panelForm() const { return m_form; }
    QVBoxLayout *panelLayout() const { return m_panelLayout; }
    // Enter walks this chain; the last link goes to Save.
    void setEnterChain(const QList<QWidget *> &chain);
    // Esc in a panel field cancels the open panel.
    void cancelOnEscape(QWidget *field);
    // "Выбрать" (Ctrl+S) before "Выход", for a book that serves as a picker:
    // closes with OK on the current row, as Enter and a double click do.
    void addSelect();
    // The book's own load; the base asks for the file.
    virtual void LoadFromDbf(const QString &path) = 0;
    void reopenKeepingCursor();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    QToolBar *tbMain = nullptr;
    QProgressBar *pbLoad = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acDbf = nullptr;
    QAction *acExit = nullptr;
    QAction *acSelect = nullptr;

private:
    void showPanel(PanelState state);
    void hidePanel();
    void fillEdits();
    void writeEdits();
    bool canEdit() const;
    // The first panel edit of a number field whose text is not a number.
    QLineEdit *firstNonNumber() const;

    platform::db::ClientDataSet *m_ds;
    BookSettings m_settings;
    platform::ui::DataGrid *grMain = nullptr;
    QWidget *pnEdit = nullptr;
    QFormLayout *m_form = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QVector<std::pair<QLineEdit *, QString>> m_fields;
    QHash<QLineEdit *, QString> m_labels; // caption of each panel edit
    PanelState m_panel = PanelState::Hidden;
    bool m_refused = false;  // the last save was refused by the database
    platform::ui::kit::EnterOrder *m_enterOrder = nullptr;
    bool m_activated = false;
};
