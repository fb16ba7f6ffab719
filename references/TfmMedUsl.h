// The medical services book: the class tree on the left, the services of
// the selected class on the right; editing under REF_SERVICES_EDIT, the
// pick into ViewerSelectedCode/Name, "Дубли" and the Ministry load.
#pragma once

#include "references/TfmMedUslStore.h"

#include <QDialog>
#include <QTreeWidgetItem>

#include <functional>

class QAction;
class QLineEdit;
class QTreeWidget;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmMedUsl : public QDialog
{
    Q_OBJECT
public:
    // What each node of the class tree carries.
    struct TNodeData
    {
        TNodeData(const QString &name, int nLeft, int parent, int key)
            : Name(name), Key(key), Parent(parent), NLeft(nLeft)
        {
        }
        QString Name;
        int Key = 0;
        int Parent = 0;
        int NLeft = 0;
    };
    class Node : public QTreeWidgetItem
    {
    public:
        explicit Node(const TNodeData &data) : Data(data) { setText(0, data.Name); }
        TNodeData Data;
    };
    enum class Panel { None, NewClass, NewLevel, EditClass, NewService, EditService };

    explicit TfmMedUsl(QWidget *parent = nullptr);

    Panel PanelState() const { return m_panel; }
    QTreeWidget *Tree() const { return tvClasses; }
    platform::ui::DataGrid *Grid() const { return grServices; }
    QLineEdit *ClassNameEdit() const { return edClassName; }
    QLineEdit *ServiceNameEdit() const { return edServiceName; }
    QLineEdit *ServiceCodeEdit() const { return edServiceCode; }
    QLineEdit *ServicePriceEdit() const { return edPrice; }
    QLineEdit *ServiceUetEdit() const { return edUet; }
    int SelectedKey() const;
    bool SelectClass(int key);
    bool CanDrop(int dragged, int target, bool above) const;
    void DropClass(int dragged, int target, bool above);
    void UpdateActions();

    void acNewClassExecute();
    void acNewLevelExecute();
    void acEditClassExecute();
    void acDelClassExecute();
    void acSaveClassExecute();
    void acCancelClassExecute();
    void acNewServiceExecute();
    void acEditServiceExecute();
    void acDelServiceExecute();
    void acSaveServiceExecute();
    void acCancelServiceExecute();
    void acDublExecute();
    void acLoadDbfExecute();
    void acFindExecute();
    void PickService();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildUi();
    void buildTree(int selectKey);
    void reload(int selectKey);
    void classSelected();
    void openClassPanel(Panel kind);
    void openServicePanel(Panel kind);
    void hidePanels();
    void saveClass(bool deleting);
    void saveService(bool deleting);
    bool hasServices() const;
    // The seeded root, shown only while the book has no class yet.
    bool isRoot(const Node *node) const;
    Node *findNode(int key) const;
    Node *selectedNode() const;
    void incrementalSearch(const QString &text);

    QTreeWidget *tvClasses = nullptr;
    platform::ui::DataGrid *grServices = nullptr;
    QWidget *pnClass = nullptr;
    QWidget *pnService = nullptr;
    QLineEdit *edClassName = nullptr;
    QLineEdit *edServiceName = nullptr;
    QLineEdit *edServiceCode = nullptr;
    QLineEdit *edPrice = nullptr;
    QLineEdit *edUet = nullptr;
    QAction *acNewClass = nullptr, *acNewLevel = nullptr, *acEditClass = nullptr, *acDelClass = nullptr;
    QAction *acSaveClass = nullptr, *acNewService = nullptr, *acEditService = nullptr, *acDelService = nullptr;
    QAction *acSaveService = nullptr, *acLoadDbf = nullptr, *acDubl = nullptr, *acFind = nullptr;
    platform::db::ClientDataSet *m_classes = nullptr;
    platform::db::ClientDataSet *m_services = nullptr;
    Panel m_panel = Panel::None;
    QString m_typed;
    qint64 m_typedAt = 0;
    QString m_notedLayout;
};
