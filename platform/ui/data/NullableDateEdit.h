#pragma once
// A date edit that can be empty: NULL shows as blank; Delete or Backspace
// over the whole text empties it. Dates read and written as "DD.MM.YYYY".

#include <QDateEdit>
#include <QVariant>

namespace platform::ui {

class NullableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    bool isNull() const { return date() == minimumDate(); }
    void setNull();
    QVariant value() const;              // QDate, or NULL
    void setValue(const QVariant &v);    // NULL or an invalid date empties it

signals:
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace platform::ui
