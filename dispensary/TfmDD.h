// "Карта учета диспансеризации": the adult and children's dispanserisation
// card over the data module's FcdsDD (the patient's PAT_KARTA_DD rows, opened
// by the opener in RegisterDispensary.cpp), on the frame of TfmDDExam. The
// visit's purpose chooses the kind and the pages: 17 adults'
// dispanserisation (stages 1 and 2), 7 and 11 preventive examination
// (stage 1), 13 and 14 the children's card. The card reads the open visit
// editor through links::VisitEditorText and the current rows of cdsVisit,
// cdsPatient and cdsDiseases. Making and editing a card need VISITS_EDIT; a
// card of another visit may be re-attached on save.
#pragma once

#include "dispensary/DispCardRules.h"
#include "dispensary/TfmDDExam.h"

#include <QHash>
#include <QList>

class TfmDD : public TfmDDExam
{
    Q_OBJECT
public:
    explicit TfmDD(TDatamod &dm, DispCardRoutines &routines, QWidget *parent = nullptr);
    ~TfmDD() override;

    QWidget *tsEtap1 = nullptr, *tsEtap2 = nullptr, *tsChild = nullptr;
    QLabel *laDoctorChild = nullptr;

    // The save checks of the page active now; false with the message shown.
    bool SaveChecks() override;

protected:
    int AgePurpose() const override { return 7; }
    void ShowPages(bool agePurpose) override;
    bool KeepsUnknownNames() const override { return true; }
    bool StartNewCard(int purpose) override;
    int NewCardType() const override;
    QStringList ZeroOnNewCard() const override { return dispcard::ZeroOnNewCard(); }
    void NewCardDates(const QDate &visitDate) override;
    void NewCardMade() override;
    void ReattachDates(int stage) override;
    QString DiagnosisFilter(bool reattach) const override;
    void EditStarted() override;
    void ListPages() override;
    void SavingValues() override {}
    int PrintKind() const override;
    QLabel *DoctorLabel() const override;
    QList<QLabel *> DoctorLabels() const override { return {laDoctor, laDoctorChild}; }

private:
    struct Row
    {
        const dispcard::ExamRow *exam = nullptr;
        platform::ui::NullableDateEdit *date = nullptr;
        QLineEdit *who = nullptr;
        QLineEdit *lpu = nullptr;
        QCheckBox *flag = nullptr;
        QLabel *caption = nullptr;
    };

    // Building (TfmDDPages.cpp).
    void BuildWindow();
    QWidget *BuildStagePage(dispcard::Page page);
    QWidget *BuildResultsPage();
    QWidget *BuildChildPage();
    void WireRow(Row &row, bool children);
    void WireEditors();

    // Behaviour (TfmDD.cpp).
    void ShowPagesOfKind(int kind);
    void ShowOnly(std::initializer_list<QWidget *> pages, QWidget *active);
    void ApplyPreventiveMarks(bool preventive);
    void TakeFluorography();
    void TakeBloodPressure();
    void WriteDiagnoses(bool children);

    // The checks on leaving (TfmDDChecks.cpp).
    void FlagLeft(const Row &row, QCheckBox *flag);
    void DateLeft(const Row &row);
    void MarkYear2000(platform::ui::NullableDateEdit *date);
    void DispensaryHint(int n);
    void ChildDiagnosisLeft(int n);
    void KindLeft(QLineEdit *edit, bool children);
    void BodyMassIndex();

    bool m_allPages = false;  // purpose 11 before a card is chosen
    QList<Row> m_adultRows, m_childRows;
    QHash<QWidget *, bool> m_preventive;  // the preventive-exam mark
};
