// "Информация о беременной": the pregnancy card of the current patient over
// the data module's cdsPreg (one PAT_RREGNANCY row) and cdsPatientConstParams
// (the mother's constant parameters): the risk factors, the obstetric history
// with up to five extragenital diseases, how the pregnancy ended, up to
// three newborns and the genetics findings, and the running risk score
// SUM_BAL (PregnancyScore). The opener (RegisterDispensary.cpp) opens both
// datasets, shows the window modally and closes them afterwards, which
// discards whatever was not saved. While the window exists it is the data
// module's pregnancy-card link.
#pragma once

#include "core/DatamodWindowLinks.h"
#include "dispensary/PregnancyCardRoutines.h"

#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
namespace platform::ui { class NullableDateEdit; }
namespace platform::ui::kit { class CodedField; }

namespace dispensary {
class BoundChoice;
class BoundField;
} // namespace dispensary

class TfmPreg : public platform::ui::kit::Window, public TDatamod::PregnancyCardLink
{
    Q_OBJECT
public:
    explicit TfmPreg(QWidget *parent = nullptr);
    ~TfmPreg() override;

    QTabWidget *pcPreg = nullptr;
    QWidget *tsSocial = nullptr;  // "Социально-биологические факторы"
    QWidget *tsObstetric = nullptr; // "Акушерско-гинекологический анамнез"
    QWidget *tsEnd = nullptr;     // "Завершение беременности"
    QWidget *tsBorn[3] = {};      // "Новорожденный", "2", "3"
    QWidget *tsNii = nullptr;     // "НИИ генетики"
    QLineEdit *edKodVr = nullptr;
    QLabel *laDoctor = nullptr;
    QLineEdit *edSumBal = nullptr;
    platform::ui::NullableDateEdit *dteDateInput = nullptr; // hidden
    QPushButton *bSave = nullptr;
    QPushButton *bClose = nullptr;

    // The control bound to a column of either dataset (nullptr when none)
    // and the name label of a coded column.
    QWidget *Control(const QString &column) const { return m_controls.value(column); }
    QLabel *NameLabel(const QString &column) const { return m_names.value(column); }
    template <class T>
    T *ControlAs(const QString &column) const { return qobject_cast<T *>(Control(column)); }

    // ---- Handlers ----
    // Runs when the window is shown and after each picker closes: names,
    // the card created (once) or put into editing, the newborn pages and
    // "Сохранить" by the right.
    void FormActivate();
    void ShowRefNames() override;
    void SetSaveEnabled(bool enabled) override;
    void bSaveClick();
    void bCloseClick();
    // Whether the window may close now; otherwise says why and shows where.
    bool CloseCheck();

    // The newborn pages visible now (for the tests and the Enter order).
    bool IsBornPageShown(int newborn) const;

    static inline const QString kNoScore = QStringLiteral("Не задана оценка в баллах!");
    static inline const QString kCodeMissing = QStringLiteral("Такой код отсутствует в справочнике");

protected:
    void Showing() override;
    bool CloseQuery() override;

private:
    // Window building (TfmPregPages.cpp).
    void BuildWindow();
    QWidget *BuildSocialPage();
    QWidget *BuildObstetricPage();
    QWidget *BuildEndPage();
    QWidget *BuildBornPage(int newborn);
    QWidget *BuildNiiPage();
    QWidget *BuildBottomPanel();
    QLineEdit *lineFor(QWidget *parent, const QString &column, bool card = true, int width = 60);
    QLineEdit *codeFor(QWidget *parent, const QString &column, QLabel **name);
    QCheckBox *boxFor(QWidget *parent, const QString &column, const QString &caption, int points = 1);
    QComboBox *listFor(QWidget *parent, const QString &column, const QStringList &items, const QVariantList &values,
                       bool card = true);
    platform::ui::NullableDateEdit *dateFor(QWidget *parent, const QString &column, bool card = true);
    QButtonGroup *radiosFor(QWidget *parent, const QString &column, const QString &caption, const QStringList &items);

    // Behaviour (TfmPreg.cpp).
    void WireFields();
    void WireCodedFields();
    void WireKeys();
    void ShowBornPages();
    void AdjustScore(int delta);
    void CommitFocusedField();
    bool NameOfIcd(const QString &code, QString *name);
    bool LocateCode(const char *dataSet, const QString &code, QString *name);
    bool LocateDoctor(const QString &code);
    void PickIcd(const QString &column);
    void PickDoctor();
    void PickOutcome();
    void PickHospital(const QString &column);
    bool CheckIcdOnEnter(const QString &column);
    bool CheckIcdOnLeave(const QString &column);
    bool CheckDoctorOnLeave();
    bool CheckOutcomeOnLeave();
    bool CheckHospitalOnLeave(const QString &column);
    void SetCode(const QString &column, const QString &code);
    void Later(QWidget *target);
    QWidget *IcdSuccessor(const QString &column, bool afterPick) const;
    void MissingCode();
    template <class Work>
    void Guarded(Work &&work);

    PregnancyCardRoutines m_routines;
    bool m_canEdit;
    int EntryValue = 0;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, QLabel *> m_names;
    QHash<QString, dispensary::BoundField *> m_fields;
    QHash<QString, dispensary::BoundChoice *> m_choices;
    QList<QWidget *> m_pageOrder[7]; // each page's fields in Enter order
    QStringList m_icdColumns;         // the twenty ICD-10 fields, in order
    QStringList m_hospitalColumns;    // LPUROD, LPU1, LPU2, LPU3
};
