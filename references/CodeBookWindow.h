// The window of a code-and-name book, driven by the book's descriptor: the
// grid over a data module dataset, a toolbar of the book's actions, and an
// entry panel under the grid that "Добавить" and "Изменить" toggle (or a
// card the book opens itself). The shell does what every such book does:
// the actions' common states, the panel's show and hide, "Выбрать", the
// closing rules (the window stays while the panel is open, Esc cancels the
// panel), the grid's layout kept in StatVellor.INI, the search of the
// selected column, the delete refused while the code is in use, and the
// workbook import's reload. Each book adds its fields, save and extras.
#pragma once

#include "references/ReferenceSearch.h"

#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/Forms.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QKeySequence>
#include <QSize>

#include <functional>

class QAction;
class QCheckBox;
class TReferencesFM;
class QToolBar;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }
namespace platform::ui::kit { class EnterOrder; }

struct CodeBookDescriptor
{
    // A table where a row's code is in use: the delete is refused with `text`.
    struct Usage
    {
        QString table, column, text;
    };

    const char *name;              // the window's objectName
    const char *toolbar = nullptr; // the toolbar's objectName
    const char *grid;              // the grid's objectName
    const char *panel = "pnlEdit"; // none: the book edits in a card of its own
    QString dataSet;               // the data module's dataset; empty: the book sets it
    QVector<platform::ui::DataSetGridModel::Column> columns;
    QString layoutSection;         // StatVellor.INI section of the grid's layout; empty: not kept
    QSize size;
    // The names and keys of the book's add, change and delete commands.
    const char *add = "acAdd", *edit = "acEdit", *del = "acDel";
    QKeySequence editKey = QKeySequence(Qt::CTRL | Qt::Key_E);
    bool search = true; // "Поиск" over the grid's selected column
    // The user's right to change the book.
    std::function<bool()> mayEdit;
    // The delete: the row's code and name, the usage checks in order and
    // the sentence of a failure.
    QString codeField, nameField;
    QVector<Usage> usages;
    QString deleteFailure;
};

class CodeBookWindow : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    int EditMode = 0; // 1 the book's editor, 0 a picker
    TSearchState Search;

    platform::db::ClientDataSet *DataSet() const;
    bool PanelShown() const;

    // ---- Handlers (the actions and keys call them) ----
    void acAddExecute();
    void acEditExecute();
    virtual void acDelExecute();
    virtual void acFindExecute();
    void acSelectExecute();
    virtual void acSaveExecute() {}
    // The filter check box: the book's filter on or off.
    void FilterCheckClick(bool checked);
    virtual void acCancelExecute();
    // The common action states; a book's own go after them.
    virtual void UpdateActions();

    void reject() override;
    void accept() override;

protected:
    CodeBookWindow(QWidget *parent, CodeBookDescriptor descriptor);

    // The toolbar's actions in order; nullptr is a separator.
    void fillToolbar(const QList<QAction *> &actions);
    // The filter check box on the toolbar ("cbFilter"), for a book with
    // filters of its own; checked when a filter is applied.
    void addFilterCheck();
    void filterApplied();
    // Shows a book of the generic browser, set up by the caller, as the
    // picker of a filter's value over the data module's `dataSource`; the
    // picked row, or none.
    platform::db::ClientDataSet *pickFilterValue(TReferencesFM &picker, const QString &dataSource);
    void setFilterHint();
    // Prepares the panel for a new row or a change; false leaves it closed.
    // A book without a panel adds and changes here, in its card.
    virtual bool StartAdd() { return true; }
    virtual bool StartEdit() { return true; }
    // The first show: the grid's layout back, the focus in the grid.
    virtual void Activate();
    void showPanel(QAction *toggle);
    void hidePanel();
    void saveLayout();
    // Runs a workbook import into the book's dataset and reads the book
    // again; the action states wait meanwhile.
    void runImport(QDialog &import);

    // A double click in the grid: "Выбрать".
    virtual void GridDoubleClicked() { accept(); }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    const CodeBookDescriptor d;
    QToolBar *toolbar = nullptr;
    platform::ui::DataGrid *grid = nullptr;
    platform::ui::kit::EntryPanel panel;
    platform::ui::kit::EnterOrder *enterOrder = nullptr;
    QCheckBox *cbFilter = nullptr;
    QAction *acAdd = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QAction *acFind = nullptr;
    QAction *acSelect = nullptr;
    QAction *acExit = nullptr;
    QAction *acSave = nullptr;
    QAction *acCancel = nullptr;
    bool m_updatesSuspended = false;

private:
    void toggle(QAction *action, const std::function<bool()> &start);

    bool m_activated = false;
};
