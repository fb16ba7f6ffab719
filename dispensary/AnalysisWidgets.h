// Small pieces the analyses windows share: a box left for another field of
// the window (a box or another window coming up does not count), the
// name of a code in one of the data module's code books, and the numbers
// as the dialogs read them.
#pragma once

#include <QFocusEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform::db { class ClientDataSet; }

namespace analyses {

class FieldLeave : public QObject
{
public:
    FieldLeave(QWidget *widget, std::function<void()> left) : QObject(widget), m_left(std::move(left))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_left)
                m_left();
        }
        return false;
    }

private:
    std::function<void()> m_left;
};

// F_NAME of the row whose F_KOD is `code` in the data module's dataset
// (opened when closed), or the named columns'; nullopt when none.
std::optional<QString> BookName(const QString &dataSet, const QVariant &code,
                                const QString &keyField = QStringLiteral("F_KOD"),
                                const QString &nameField = QStringLiteral("F_NAME"));
// The ICD-10 code's name in cdsIndices.
std::optional<QString> IcdName(const QString &code);

// A whole number as typed (blanks around it allowed); nullopt otherwise.
std::optional<int> WholeNumber(const QString &text);
// A number with either decimal separator; nullopt otherwise.
std::optional<double> DecimalNumber(const QString &text);

} // namespace analyses
