/*
 * Lets the user pick a palette colour for each schedule element and booking state. One combo box
 * per ScheduleColorKey is kept in Boxes under the key's number, and a box's current index is
 * directly the palette index stored in the shared ScheduleColorIndex. The boxes are loaded from
 * that array and written back to it only by "ОК", whereas "Сброс" changes the shared colours at
 * once. Changing a box only decides whether "Сброс" is available.
 */
#include "schedule/TScheduleColorForm.h"

#include "schedule/ScheduleShared.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// One row of the dialog. The name is read as Latin-1 and must stay ASCII; the label is read as
// UTF-8.
struct BoxSpec
{
    ScheduleColorKey key;
    const char *name;
    const char *label;
};

// Together with kStateBoxes this must name each key below kBoxes, since the loops over Boxes use
// every slot without a null check.
const BoxSpec kElementBoxes[] = {
    {ScheduleColorKey::Doctor, "cbDoctor", "Врач:"},
    {ScheduleColorKey::Room, "cbRoom", "Кабинет:"},
    {ScheduleColorKey::WorkDay, "cbWorkDay", "Рабочий день:"},
};
const BoxSpec kStateBoxes[] = {
    {ScheduleColorKey::Free, "cbFree", "Свободно:"},
    {ScheduleColorKey::Part, "cbPart", "Частично:"},
    {ScheduleColorKey::Busy, "cbBusy", "Занято:"},
    {ScheduleColorKey::Empty, "cbEmpty", "Пусто:"},
    {ScheduleColorKey::Lock, "cbLock", "Блокировано:"},
    {ScheduleColorKey::Internet, "cbInternet", "Интернет:"},
    {ScheduleColorKey::Cpecialz, "cbCpecialz", "Особенность:"},
};

QComboBox *colorBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Items keep the palette's order because their position is what gets stored. Sorting or
    // filtering them would make saved indexes point to other colours.
    for (const SchedulePaletteItem &item : SchedulePalette()) {
        QPixmap sample(16, 12);
        sample.fill(item.color);
        box->addItem(QIcon(sample), item.name);
    }
    return box;
}

} // namespace

TScheduleColorForm::TScheduleColorForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ScheduleColorForm"));
    setWindowTitle(QStringLiteral("Цвет"));

    const auto group = [this](const QString &title, const char *name, const auto &specs) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(QString::fromLatin1(name));
        auto *form = new QFormLayout(box);
        for (const BoxSpec &spec : specs) {
            QComboBox *combo = colorBox(box, spec.name);
            Boxes[std::size_t(spec.key)] = combo;
            form->addRow(QString::fromUtf8(spec.label), combo);
        }
        return box;
    };
    QGroupBox *elements = group(QStringLiteral("Элементы расписания"), "gbElements", kElementBoxes);
    QGroupBox *states = group(QStringLiteral("Состояния записей"), "gbStates", kStateBoxes);

    btnReset = new QPushButton(QStringLiteral("Сброс"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(elements);
    layout->addWidget(states);
    layout->addLayout(buttons);

    // Loaded before the signals are connected, so that filling the boxes does not call changed()
    // once per box. The single call after the loop sets the button's first state.
    showIndexes();
    for (QComboBox *box : Boxes)
        connect(box, &QComboBox::currentIndexChanged, this, &TScheduleColorForm::changed);
    changed();

    connect(btnReset, &QPushButton::clicked, this, &TScheduleColorForm::reset);
    connect(btnOK, &QPushButton::clicked, this, &TScheduleColorForm::ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { ShowScheduleHelp(objectName()); });
}

void TScheduleColorForm::showIndexes()
{
    for (int k = 0; k < kBoxes; ++k)
        Boxes[std::size_t(k)]->setCurrentIndex(ScheduleColorIndex[std::size_t(k)]);
}

void TScheduleColorForm::changed()
{
    bool defaults = true;
    // Compares with the built-in defaults, not with the saved choice, so "Сброс" can be enabled
    // right after opening.
    for (int k = 0; k < kBoxes; ++k)
        defaults = defaults && Boxes[std::size_t(k)]->currentIndex() == ScheduleColorDefault(ScheduleColorKey(k));
    btnReset->setEnabled(!defaults);
}

void TScheduleColorForm::reset()
{
    // Focus leaves "Сброс" first, because showing the defaults below fires changed(), which
    // disables that button while it would still hold the focus.
    btnOK->setFocus();
    // From now on the program paints with the defaults, even if the dialog
    // is cancelled; the file keeps its choice until "ОК".
    ResetScheduleColors();
    ApplyScheduleColors();
    showIndexes();
}

void TScheduleColorForm::ok()
{
    // All choices go into the shared array first; applying and saving take no arguments and work
    // from shared state.
    for (int k = 0; k < kBoxes; ++k)
        ScheduleColorIndex[std::size_t(k)] = Boxes[std::size_t(k)]->currentIndex();
    ApplyScheduleColors();
    SaveScheduleColors();
    accept();
}
