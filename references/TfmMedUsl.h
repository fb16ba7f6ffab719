// The medical services book: the class tree on the left, the services of
// the selected class on the right; editing under REF_SERVICES_EDIT, the
// pick (Picked), "Дубли" and the Ministry load.
#pragma once

#include "references/api/ReferenceLinks.h"

#include "references/NestedSetTree.h"
#include "references/TfmMedUslStore.h"

#include "platform/ui/kit/Window.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmMedUsl : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    enum class Panel { None, NewClass, NewLevel, EditClass, NewService, EditService };

    explicit TfmMedUsl(QWidget *parent = nullptr);

    Panel PanelState() const { return m_panel; }
    NestedSetTree *Tree() const { return tvClasses; }
    platform::ui::DataGrid *Grid() const { return grServices; }
    QLineEdit *ClassNameEdit() const { return edClassName; }
    QLineEdit *ServiceNameEdit() const { return edServiceName; }
    QLineEdit *ServiceCodeEdit() const { return edServiceCode; }
    QLineEdit *ServicePriceEdit() const { return edPrice; }
    QLineEdit *ServiceUetEdit() const { return edUet; }
    int SelectedKey() const { return tvClasses->SelectedKey(); }
    bool SelectClass(int key);
    bool CanDrop(int dragged, int target, bool above) const;
    void DropClass(int dragged, int target, bool above);
    void UpdateActions() override;
    // Says which right the user lacks while the book is read-only to him.
    QLabel *RightNote() const { return lbRight; }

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
    // Several rows selectable in the services grid (off by default).
    void SetMultiSelect(bool on);
    // The selected rows in the list's order (the current one when none is),
    // at most 20.
    QVector<links::PickedService> SelectedServices() const;
    // The service picked (KOD_ALT and DISPLAY_NAME of the current row, or
    // the reference viewer's pick through the find); empty until one is.
    PickedRow Picked;

protected:
    void Closed() override;

private:
    QLabel *lbRight = nullptr;
    void buildUi();
    void buildTree(int selectKey);
    void reload(int selectKey);
    void classSelected();
    void openClassPanel(Panel kind);
    void openServicePanel(Panel kind);
    void hidePanels();
    void saveClass(bool deleting);
    void saveService(bool deleting);
    // A change refused because another desk changed or deleted the row: the
    // box says so, the book is read again and the panel keeps what was typed.
    void refused(const QString &text);
    bool hasServices() const;
    // The seeded root, shown only while the book has no class yet.
    bool isRoot(const NestedSetNode *node) const;

    NestedSetTree *tvClasses = nullptr;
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
    // The row an edit panel changes, and its columns as read: the save
    // compares with them.
    int m_editKey = 0;
    QString m_readClassName;
    ServiceRead m_readService;
    void readEditedRow();
};
