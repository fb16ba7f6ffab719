#include "classifiers/RegisterClassifiers.h"

#include "classifiers/TfmDetInv.h"
#include "classifiers/TfmFakult.h"
#include "classifiers/TfmVUZ.h"
#include "classifiers/TfmPrik.h"
#include "core/Registry.h"
#include "classifiers/api/ClassifierLinks.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The attachment dialog stores the card itself; from the menu it has no OK.
bool attach(QWidget *parent)
{
    TfmPrik fm(parent);
    fm.bnOK->setVisible(false);
    fm.exec();
    return true;
}

std::optional<DeathMark> deathMark(QWidget *parent)
{
    TfmPrik dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Отметка умерших"));
    dialog.Label1->setText(QStringLiteral("Дата смерти"));
    for (QWidget *w : std::initializer_list<QWidget *>{dialog.cbPolka, dialog.cbStom, dialog.cbGinec, dialog.cbZajav,
                                                       dialog.bnPrik, dialog.bnOtkr})
        w->setVisible(false);
    dialog.pnKill->setVisible(true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return DeathMark{dialog.dtePrik->isNull() ? QDate() : dialog.dtePrik->date(), dialog.edMKBKill->text()};
}

// The consent to the processing of personal data: the date and the print box.
std::optional<ConsentAnswer> consent(QWidget *parent, const QDate &date)
{
    TfmPrik dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Согласие обработки ПнД"));
    dialog.Label1->setText(QStringLiteral("Дата "));
    for (QWidget *w : std::initializer_list<QWidget *>{dialog.cbPolka, dialog.cbZajav, dialog.cbStom, dialog.cbGinec,
                                                       dialog.bnPrik, dialog.bnOtkr})
        w->setVisible(false);
    dialog.cbSoglas->setVisible(true);
    dialog.dtePrik->setValue(date.isValid() ? QVariant(date) : QVariant());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ConsentAnswer{dialog.dtePrik->isNull() ? QDate() : dialog.dtePrik->date(), dialog.cbSoglas->isChecked()};
}

} // namespace

void RegisterClassifiers(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acPrikrep"), attach);
    registry.SetLink(links::DeathMarkDialog, deathMark);
    registry.SetLink(links::ConsentDialog, consent);
    // The card's disabled child (invalidity kind 7) and its menu command.
    registry.RegisterCommand(QStringLiteral("acDetinv"), ShowDisabledChild);
    // The places of study: the card's institution and faculty pickers.
    registry.RegisterPicker(QStringLiteral("VUZ"), PickInstitution);
    registry.SetLink(links::FacultyPicker, ShowFaculties);
}
