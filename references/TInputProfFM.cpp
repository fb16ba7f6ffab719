/*
 * Moves one speciality's values through a modal form: Execute loads the caller's variables into
 * the fields, runs the dialog and reads the fields back only after acceptance. Edits typed by the
 * user pass through Validate, which keeps its verdict in the enabled state of the Save button.
 * SaveClick relies on that state and adds the duplicate-name test. The caller has to fill
 * NamesList and OwnIndex before Execute, because that test reads them.
 */
#include "references/TInputProfFM.h"

#include "platform/ui/Messages.h"
#include "platform/ui/kit/EnterOrder.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// Blank is kept apart from Good although Validate accepts both. OutOfRange blocks saving without a
// message, while NotANumber also brings one up.
enum class NumberCheck { Blank, Good, OutOfRange, NotANumber };

// Accepts positive whole numbers: "12" is Good, "0" and "-3" are OutOfRange, "1.5" is NotANumber.
// So is "3000000000", because toInt fails on a value that does not fit an int.
NumberCheck checkWhole(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return NumberCheck::Blank;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return NumberCheck::NotANumber;
    return v > 0 ? NumberCheck::Good : NumberCheck::OutOfRange;
}

double parseNumber(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble(ok);
}

// Zero is Good here, unlike in checkWhole, and fractions are allowed.
NumberCheck checkProfile(const QString &text)
{
    if (text.trimmed().isEmpty())
        return NumberCheck::Blank;
    bool ok = false;
    const double v = parseNumber(text, &ok);
    if (!ok)
        return NumberCheck::NotANumber;
    return v >= 0 ? NumberCheck::Good : NumberCheck::OutOfRange;
}

} // namespace

TInputProfFM::TInputProfFM(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InputProfFM"));
    auto *layout = new QVBoxLayout(this);
    pnOldName = new QWidget(this);
    auto *old = new QHBoxLayout(pnOldName);
    old->addWidget(new QLabel(QStringLiteral("Старое название :"), pnOldName));
    lbOldName = new QLabel(pnOldName);
    lbOldName->setObjectName(QStringLiteral("lbOldName"));
    old->addWidget(lbOldName, 1);
    layout->addWidget(pnOldName);

    auto *form = new QFormLayout;
    const auto edit = [this, form](const char *name, const QString &label, int maxLength = 0) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        form->addRow(label, e);
        return e;
    };
    edName = edit("edName", QStringLiteral("Название"), 100);
    edCode = edit("edCode", QStringLiteral("Код"));
    edV015 = edit("edV015", QStringLiteral("Спец.V015"));
    edV021 = edit("edV021", QStringLiteral("Спец.V021"));
    edUsl = edit("edUsl", QStringLiteral("Код услуги"), 20);
    edTarifin = edit("edTarifin", QStringLiteral("Профиль помощи фед."));
    cbOms = new QCheckBox(QStringLiteral("Оплачивается по ОМС"), this);
    cbOms->setObjectName(QStringLiteral("cbOms"));
    form->addRow(cbOms);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    // Stays off until Validate runs; Execute calls it before the card appears.
    btSave->setEnabled(false);
    auto *order = new kit::EnterOrder(this);
    order->chain({edName, edCode, edV015});
    // edV015 and edV021 both lead to edUsl, so the order passes edV021 by. The last step has a
    // condition because a disabled button cannot take the focus.
    order->step(edV015, edUsl).step(edV021, edUsl).chain({edUsl, edTarifin, cbOms});
    order->step(cbOms, kit::when([this] { return btSave->isEnabled(); }, btSave));
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // textEdited reports only the user's typing, not setText, so loading the fields in Execute
    // raises no message boxes.
    for (QLineEdit *e : {edName, edCode, edV015, edV021, edUsl, edTarifin})
        connect(e, &QLineEdit::textEdited, this, [this, e] { Validate(e); });
    connect(btSave, &QPushButton::clicked, this, &TInputProfFM::SaveClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A null `changed` sets the button without any message. Otherwise only the field just edited can
// raise one, so bad text left in another field is not reported again at each key.
void TInputProfFM::Validate(QLineEdit *changed)
{
    const NumberCheck profile = checkProfile(edTarifin->text());
    bool wholeOk = true;
    for (QLineEdit *e : {edCode, edV015, edV021}) {
        const NumberCheck c = checkWhole(e->text());
        wholeOk = wholeOk && (c == NumberCheck::Blank || c == NumberCheck::Good);
    }
    const bool profileOk = profile == NumberCheck::Blank || profile == NumberCheck::Good;
    btSave->setEnabled(!edName->text().trimmed().isEmpty() && profileOk && wholeOk);
    if (changed == edTarifin && profile == NumberCheck::NotANumber)
        ui::error(QStringLiteral("Тариф должен быть числом"));
    else if ((changed == edCode || changed == edV015 || changed == edV021) &&
             checkWhole(changed->text()) == NumberCheck::NotANumber)
        ui::error(QStringLiteral("Код должен быть числом"));
}

void TInputProfFM::SaveClick()
{
    if (!btSave->isEnabled())
        return;
    const QString upper = edName->text().trimmed().toUpper();
    for (int i = 0; i < NamesList.size(); ++i) {
        // The upper-cased input matches only if NamesList is upper-cased too. Skipping OwnIndex
        // lets an element keep its own name; -1 equals no index, so a new one is compared with the
        // whole list.
        if (NamesList[i] == upper && i != OwnIndex) {
            ui::information(QStringLiteral("Найден элемент списка с таким же названием"));
            edName->setFocus();
            return;
        }
    }
    accept();
}

// An empty oldName hides the old-name panel. On cancel the reference arguments keep the values
// they came with.
bool TInputProfFM::Execute(const QString &oldName, QString &name, double &careProfile, bool &paidByFund,
                           QString &serviceCode, int &v021, int &v015, int &code)
{
    pnOldName->setVisible(!oldName.isEmpty());
    lbOldName->setText(oldName);
    edName->setText(oldName);
    // Zero is shown as a blank field: checkWhole refuses "0", so showing it would keep Save
    // disabled.
    const auto number = [](int v) { return v ? QString::number(v) : QString(); };
    edCode->setText(number(code));
    edV015->setText(number(v015));
    edV021->setText(number(v021));
    edUsl->setText(serviceCode);
    edTarifin->setText(careProfile ? QString::number(careProfile) : QString());
    cbOms->setChecked(paidByFund);
    Validate(nullptr);
    edName->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    name = edName->text();
    bool ok = false;
    careProfile = parseNumber(edTarifin->text(), &ok);
    // A blank field does not parse, which is how it comes back as 0.
    if (!ok)
        careProfile = 0;
    paidByFund = cbOms->isChecked();
    serviceCode = edUsl->text();
    // Save was enabled, so each of these three texts is blank or a positive whole number; toInt
    // turns a blank one into 0.
    v021 = edV021->text().trimmed().toInt();
    v015 = edV015->text().trimmed().toInt();
    code = edCode->text().trimmed().toInt();
    return true;
}

