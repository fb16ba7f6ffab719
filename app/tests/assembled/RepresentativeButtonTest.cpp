// The patient card's "Представитель пациента" opens the representative's
// window of the outpatient documents for the current patient, in the main
// window's lower right corner.
#include "app/tests/assembled/MainWindowFixture.h"

#include "outpatient/TfmParent.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QDialog>
#include <QPushButton>

namespace {

using RepresentativeButtonTest = MainWindowTest;

TEST_F(RepresentativeButtonTest, OpensForTheCurrentPatient)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    addPatient(2, QStringLiteral("Борисова"), QStringLiteral("Анна"));
    TfmMain &w = openWindow();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    w.aclPatientsUpdate();
    ASSERT_TRUE(w.sbDop->isEnabled());

    int idp = 0;
    QRect shown;
    platform::ui::testkit::whenModal<QDialog>([&](QDialog *dialog) {
        if (auto *parent = dynamic_cast<TfmParent *>(dialog)) {
            idp = parent->Params().FieldByName(QStringLiteral("IDP")).AsInteger();
            shown = parent->frameGeometry();
        }
        dialog->reject();
    });
    w.sbDop->click();
    EXPECT_EQ(idp, 2);
    // Against the main window's lower right corner.
    const QRect main = w.frameGeometry();
    EXPECT_EQ(shown.right(), main.right() - 5);
    EXPECT_EQ(shown.bottom(), main.bottom() - 25);
    // Closed without saving: no row was left behind.
    EXPECT_EQ(count(QStringLiteral("select count(*) from PATIENT_CONST_PARAMS")), 0);
}

} // namespace
