/*
 * A dialog that edits one row of a shared settings dataset through two tariff edits and two date
 * edits bound to its fields. The first show opens the dataset and puts the row into Edit when the
 * user has the right and a row exists; otherwise the edits are disabled. There is no save button:
 * closing goes through done(), which checks the entries and posts. The dataset belongs to the data
 * module, and without it the edits stay unbound.
 */
#include "references/TfmTarDost.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

TfmTarDost *fmTarDost = nullptr;

TfmTarDost::TfmTarDost(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmTarDost"));
    setWindowTitle(QStringLiteral("Тариф доступности медпомощи"));
    m_ds = Datamod ? Datamod->dataSet(QStringLiteral("cdsSystemOptions")) : nullptr;
    auto *form = new QFormLayout(this);
    edTarifd = new QLineEdit(this);
    edTarifd->setObjectName(QStringLiteral("edTarifd"));
    dtTarifdDat = new ui::NullableDateEdit(this);
    dtTarifdDat->setObjectName(QStringLiteral("dtTarifdDat"));
    edTarpred = new QLineEdit(this);
    edTarpred->setObjectName(QStringLiteral("edTarpred"));
    dtTarpredDat = new ui::NullableDateEdit(this);
    dtTarpredDat->setObjectName(QStringLiteral("dtTarpredDat"));
    // The tariffs are NUMERIC(13,2): a letter typed would only fail the
    // save, and the window with it.
    for (QLineEdit *tariff : {edTarifd, edTarpred})
        tariff->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,11}([.,]\\d{0,2})?")), tariff));
    form->addRow(QStringLiteral("Текущий"), edTarifd);
    form->addRow(QStringLiteral("Введен:"), dtTarifdDat);
    form->addRow(QStringLiteral("Предыдущий"), edTarpred);
    form->addRow(QStringLiteral("Введен:"), dtTarpredDat);
    if (m_ds) {
        ui::FieldBinding::bind(edTarifd, m_ds, QStringLiteral("TARIFD"));
        ui::FieldBinding::bind(dtTarifdDat, m_ds, QStringLiteral("TARIFD_DAT"));
        ui::FieldBinding::bind(edTarpred, m_ds, QStringLiteral("TARPRED"));
        ui::FieldBinding::bind(dtTarpredDat, m_ds, QStringLiteral("TARPRED_DAT"));
    }
}

// Only the instance that the global points to clears it, so destroying another one leaves the
// pointer intact.
TfmTarDost::~TfmTarDost()
{
    if (fmTarDost == this)
        fmTarDost = nullptr;
}

void TfmTarDost::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated || !m_ds)
        return;
    // Set before the work, so hiding and showing the window again does not call Edit() a second
    // time.
    m_activated = true;
    bool writable = CurrentUser.REF_REGISTER_EDIT;
    try {
        if (!m_ds->Active())
            m_ds->Open();
        // With no row there is nothing to edit, so an empty dataset disables the edits even for a
        // user with the right.
        writable = writable && !m_ds->IsEmpty();
        if (writable)
            m_ds->Edit();
    } catch (const std::exception &e) {
        writable = false;
        ui::error(kit::messageText(e), kit::applicationTitle());
    }
    // The list type is spelled out because the pointers have different classes and the compiler
    // could not deduce a common one.
    for (QWidget *w : std::initializer_list<QWidget *>{edTarifd, dtTarifdDat, edTarpred, dtTarpredDat})
        w->setEnabled(writable);
}

bool TfmTarDost::editing() const
{
    return m_ds && m_ds->Active() && m_ds->State() == DataSetState::Edit;
}

// QDialog sends Esc here as well, through reject(), so that way of leaving stores the row too.
// Returning without calling the base keeps the window open.
void TfmTarDost::done(int result)
{
    if (editing()) {
        // A typed date not taken yet counts.
        for (ui::NullableDateEdit *date : {dtTarifdDat, dtTarpredDat})
            if (date->isTyping() && !date->commitText())
                return;
        const std::pair<QLineEdit *, ui::NullableDateEdit *> tariffs[] = {{edTarifd, dtTarifdDat},
                                                                          {edTarpred, dtTarpredDat}};
        // A tariff needs its date, but not the reverse: "150.00" without a date stops the close, a
        // date beside an empty tariff passes.
        for (const auto &[tariff, date] : tariffs)
            if (!tariff->text().trimmed().isEmpty() && date->isNull()) {
                ui::messages().show({kit::applicationTitle(), QStringLiteral("Не задана дата ввода тарифа")});
                date->setFocus();
                return;
            }
        kit::applyGuarded(*m_ds, QStringLiteral("Ошибка при сохранении записи:"), [this] { m_ds->Post(); },
                          {{QString(), QStringLiteral("  ")}, QString()});
    }
    QDialog::done(result);
}
