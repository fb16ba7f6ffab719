#include "visits/VisitEditorText.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "visits/TVisitsFM.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace visits {

QString VisitEditorText(const QString &control, bool hint)
{
    QWidget *w = VisitsFM ? VisitsFM->findChild<QWidget *>(control) : nullptr;
    if (!w)
        return {};
    if (hint)
        return w->toolTip();
    if (auto *date = qobject_cast<platform::ui::NullableDateEdit *>(w))
        return date->isNull() ? QString() : date->date().toString(QStringLiteral("dd.MM.yyyy"));
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return {};
}

} // namespace visits
