// The card of one insurer: name, code and territory code, with the check
// that no other insurer holds the code.
#pragma once

#include <QDialog>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The territories picker (the generic browser over dsRegions); on OK the
// chosen territory's code and name.
bool PickTerritory(QWidget *parent, const QString &caption, int *kod, QString *name);
// The territory's name in cdsRegions, or the "not found" text.
QString TerritoryNameOf(int kod);

class TInputInsurFM : public QDialog
{
    Q_OBJECT
public:
    explicit TInputInsurFM(QWidget *parent = nullptr);

    bool AddMode = true;
    // The codes of the insurers as text; the changed row's position (-1 when adding).
    QStringList Codes;
    int OwnIndex = -1;

    // Shows the card; on yes `name`, `regionCode` and `code` hold the input.
    bool Execute(const QString &oldName, QString &name, int &regionCode, int &code);

    QLineEdit *NameEdit() const { return edName; }
    QLineEdit *CodeEdit() const { return edKod; }
    QLineEdit *RegionEdit() const { return edRegion; }
    QLabel *RegionLabel() const { return lbRegionName; }
    QAction *SaveAction() const { return acSave; }

    void acSaveExecute();
    void UpdateActions();

protected:

private:
    void textChanged();
    void regionLeft();
    void pickRegion();

    QLineEdit *edName = nullptr;
    QLineEdit *edKod = nullptr;
    QLineEdit *edRegion = nullptr;
    QLabel *lbName = nullptr;
    QLabel *lbRegionName = nullptr;
    QWidget *pnOldName = nullptr;
    QLabel *lbOldName = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QAction *acSave = nullptr;
    QString m_oldName;
    QString m_oldCode;
    int m_oldRegion = 0;
    bool m_inCheck = false;
};
