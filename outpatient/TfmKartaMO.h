// "Карта профилактического медосмотра": the minors' preventive-examination
// cards of the current patient over the data module's FcdsMO, newest first,
// one card at a time with a small list; the checked save and the print into
// the template "МОСМ".
#pragma once

#include "platform/ui/kit/GridWindow.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmKartaMO : public platform::ui::kit::GridWindow
{
    Q_OBJECT
public:
    TfmKartaMO(TDatamod &dm, QWidget *parent = nullptr);
    ~TfmKartaMO() override;

    void FormActivate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acListExecute();
    void acPrintExecute();
    // False when a check refused or the write failed (still editing then).
    bool acSaveExecute();
    void bCancelClick();
    // A double click on an examination or hormone date.
    void dtePediatrDblClick(platform::ui::NullableDateEdit *edit);
    void edDBPoliceNumberDblClick();
    // The doctor and clinic fields when left; false keeps the focus.
    bool doctorExit(QLineEdit *edit);
    bool clinicExit(QLineEdit *edit);
    void doctorPick(QLineEdit *edit);
    void clinicPick(QLineEdit *edit);
    void specialityPick(int line);
    void bedProfilePick(int line);
    void UpdateActions() override;

    // The card's cells in the template's workbook; public for the tests.
    void FillPrint(platform::sheet::Workbook &book);

    platform::db::ClientDataSet &MO() const { return Rows(); }
    // The control of a column ("PEDIATR", "HIRURGK", "NAZV1" …) or of a name.
    QWidget *control(const QString &columnOrName) const;

    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acList = nullptr, *acPrint = nullptr,
            *acSave = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;
    QTabWidget *pcEtap = nullptr;
    QWidget *tsDeti = nullptr, *tsRezult = nullptr, *pnlGrid = nullptr;
    platform::ui::DataGrid *Grid = nullptr;
    platform::ui::NullableDateEdit *dteDatN = nullptr, *dteDateE = nullptr, *dtePediatr = nullptr;
    QLineEdit *edPeriodR = nullptr, *edDBPoliceNumber = nullptr;

protected:
    void Showing() override;

private:
    void buildWindow();
    QWidget *buildExams();
    QWidget *buildResults();
    QWidget *buildBottom();
    QComboBox *codeCombo(QWidget *parent, const QString &name, const QString &column,
                         const QList<QPair<int, QString>> &items);
    platform::ui::NullableDateEdit *dateField(QWidget *parent, const QString &name, const QString &column);
    QLineEdit *textField(QWidget *parent, const QString &name, const QString &column, int maxLength, bool number);
    QLineEdit *doctorField(QWidget *parent, const QString &column);
    QLineEdit *clinicField(QWidget *parent, const QString &column);
    void buildKeys();
    void enableFields(bool dates, bool lists);
    void refuse(const QString &text, int page, QWidget *focus);
    QVariant field(const QString &name) const;
    void setField(const QString &name, const QVariant &value);
    void ensureEditing();
    QString doctorHint(const QString &code);
    QString clinicHint(const QString &code);

    TDatamod &m_dm;
    QHash<QString, QWidget *> m_controls;        // by column and by name
    QList<platform::ui::NullableDateEdit *> m_dates, m_examDates;
    QList<QLineEdit *> m_texts, m_doctorFields, m_clinicFields;
    QList<QWidget *> m_lists;                    // drop-downs and check boxes
    QList<QWidget *> m_enterMoves;
    bool m_listsEnabled = false;
    bool m_shown = false;
};
