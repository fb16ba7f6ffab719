/*
 * Runs the modal search dialog and carries the search options in and out of it. AskSearch loads
 * the options from the settings, ShowFindBox puts them into the widgets and reads them back after
 * OK, and AskSearch then stores them. While the dialog is open the widgets alone hold the user's
 * choice. Blank text can't be applied, because each edit switches the two buttons.
 */
#include "references/TFindBoxFM.h"

#include "references/ReferenceSearch.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindBoxFM::TFindBoxFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FindBoxFM"));
    setWindowTitle(QStringLiteral("Поиск"));
    buildUi();
}

void TFindBoxFM::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("Искать"), this));
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setMaxLength(70);
    edText->setMinimumWidth(300);
    textRow->addWidget(edText, 1);
    layout->addLayout(textRow);

    // Hidden: it only carries the whole-word option through.
    cbWholeWord = new QCheckBox(QStringLiteral("Искать слово целиком"), this);
    cbWholeWord->setObjectName(QStringLiteral("cbWholeWord"));
    cbWholeWord->setVisible(false);
    layout->addWidget(cbWholeWord);

    auto *groups = new QHBoxLayout;
    // The button pointers come in by reference, so the members themselves are set here. The first
    // button starts checked, so a group always has a choice and the getters need to test only the
    // second one.
    const auto radioGroup = [this, groups](const QString &title, const QString &name, QRadioButton *&first,
                                           const QString &firstText, QRadioButton *&second,
                                           const QString &secondText) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(name);
        auto *v = new QVBoxLayout(box);
        first = new QRadioButton(firstText, box);
        second = new QRadioButton(secondText, box);
        v->addWidget(first);
        v->addWidget(second);
        auto *group = new QButtonGroup(box);
        group->addButton(first, 0);
        group->addButton(second, 1);
        first->setChecked(true);
        groups->addWidget(box);
    };
    radioGroup(QStringLiteral(" Подмножество "), QStringLiteral("rgSubset"), rbAll, QStringLiteral("весь список"),
               rbFromCursor, QStringLiteral("от курсора"));
    radioGroup(QStringLiteral(" Направление "), QStringLiteral("rgDirection"), rbDown, QStringLiteral("вниз"), rbUp,
               QStringLiteral("вверх"));
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbFromCursor->setObjectName(QStringLiteral("rbFromCursor"));
    rbDown->setObjectName(QStringLiteral("rbDown"));
    rbUp->setObjectName(QStringLiteral("rbUp"));
    layout->addLayout(groups);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = new QPushButton(QStringLiteral("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Ties the dialog to its layout's size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(edText, &QLineEdit::textChanged, this, &TFindBoxFM::edTextChange);
    connect(btnApply, &QPushButton::clicked, this, &TFindBoxFM::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The field starts empty and emits no textChanged for that, so the button states are worked
    // out once by hand.
    edTextChange();
}

// Exactly one button is enabled, and it is also the default: Enter applies when there is text and
// cancels when there is none. Spaces alone count as none. Esc still cancels with text entered,
// since QDialog handles it without the button.
void TFindBoxFM::edTextChange()
{
    const bool any = !edText->text().trimmed().isEmpty();
    btnApply->setEnabled(any);
    btnApply->setDefault(any);
    btnCancel->setEnabled(!any);
    btnCancel->setDefault(!any);
}

// Takes the text as typed, while Text() trims and upper-cases it: for " abc " the copy keeps the
// spaces and case, and Text() gives "ABC". Cancelling leaves the previous copy in place.
void TFindBoxFM::btnApplyClick()
{
    // The services reference's viewer filters by this copy.
    KsgCriterionKind = edText->text();
    accept();
}

// Only 1 picks the second button of a group; any other number falls back to the whole list or to
// downwards. The field cuts text longer than 70 characters.
void TFindBoxFM::SetValues(const QString &text, bool wholeWord, int subset, int direction)
{
    edText->setText(text);
    cbWholeWord->setChecked(wholeWord);
    (subset == 1 ? rbFromCursor : rbAll)->setChecked(true);
    (direction == 1 ? rbUp : rbDown)->setChecked(true);
}

QString TFindBoxFM::Text() const { return edText->text().trimmed().toUpper(); }
bool TFindBoxFM::WholeWord() const { return cbWholeWord->isChecked(); }
int TFindBoxFM::Subset() const { return rbFromCursor->isChecked() ? 1 : 0; }
int TFindBoxFM::Direction() const { return rbUp->isChecked() ? 1 : 0; }

int ShowFindBox(QString &text, bool &wholeWord, int &subset, int &direction, QWidget *parent)
{
    TFindBoxFM box(parent);
    box.SetValues(text, wholeWord, subset, direction);
    // Closing the window by any way but Apply ends here, with the caller's four values unchanged.
    if (box.exec() != QDialog::Accepted)
        return 2;
    text = box.Text();
    wholeWord = box.WholeWord();
    subset = box.Subset();
    direction = box.Direction();
    return 1;
}

bool AskSearch(TSearchState &search, QWidget *parent)
{
    // The stored options replace what the caller had in search, and they stay there even after
    // Cancel.
    LoadFindParams(Datamod->StatIni(), search);
    if (ShowFindBox(search.SearchText, search.SearchWholeWord, search.SearchSubset, search.SearchDirection, parent) != 1)
        return false;
    // Redraws the caller's window at once instead of waiting for the event loop. The parent must
    // not be null here, although ShowFindBox accepts that.
    parent->repaint();
    SaveFindParams(Datamod->StatIni(), search);
    return true;
}
