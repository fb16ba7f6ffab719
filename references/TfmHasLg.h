// "Имеются льготы:": the privilege codes the data module's current patient
// has (own and military privilege, dispensary codes, 923 under three), to
// pick one into the preferential prescription's privilege-code field, or,
// unshown, to test whether a typed code is among them.
#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

class TfmHasLg : public QDialog
{
    Q_OBJECT
public:
    // `kodField` receives the picked code; the window opens below and to the
    // right of `owner`'s top left corner. The list is computed here.
    explicit TfmHasLg(QLineEdit *kodField = nullptr, QWidget *owner = nullptr);
    ~TfmHasLg() override;

    // The codes in list order (without touching the dataset's cursor).
    QList<int> Codes() const;
    // Moves to the code's row; false when the patient lacks it.
    bool LocateCode(int code);
    bool GridVisible() const;
    platform::db::ClientDataSet *DataSet() const { return m_list; }

    // The day a child born after it is under three: today three years back,
    // 29 February read as 28 February.
    static QDate ThreeYearsAgo(const QDate &today);
    // The list's codes: privilege, military, the dispensary codes not yet
    // listed (numbers only), and 923 for a birthday after ThreeYearsAgo.
    static QList<int> PrivilegeCodes(int privilegeKod, int militaryKod, const QStringList &dispensaryCodes,
                                     const QDate &birthday, const QDate &today);

    void PickCurrent();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void Compute();

    platform::db::ClientDataSet *m_list = nullptr;
    platform::ui::DataGrid *grLgota = nullptr;
    QLabel *lbNone = nullptr;
    QPointer<QLineEdit> m_kodField;
    QPointer<QWidget> m_owner;
};

// The form variable of the prescription window's instance.
extern TfmHasLg *fmHasLg;
