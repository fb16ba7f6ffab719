// The code fields the plan panel and the patient search share: work place,
// place of study, faculty and district, each with its name label. F3 or a
// double click opens the book's picker; Enter with a name looks it up in a
// list and moves on; leaving a code missing from the data module's book is
// refused. They change nothing but their own window.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

class PopulationCodeFields : public QObject
{
public:
    // `districtChecked`: the district has its picker and leave check (the
    // plan panel); the patient search takes it as typed.
    PopulationCodeFields(QWidget *window, bool districtChecked);

    QLineEdit *edDBWork = nullptr, *edVUZt = nullptr, *edDBFakult = nullptr, *edDBDistrict = nullptr;
    QLabel *laWPlace = nullptr, *lbVUZ = nullptr, *lbFakult = nullptr, *laDistrict = nullptr;

    // Where Enter in the work place and the place of study goes.
    std::function<QWidget *()> AfterWork, AfterVuz;
    // The district picker's caption.
    std::function<QString()> DistrictCaption;

    // The name of the code in the data module's book, by the book's code
    // field; nothing for a code that is not a number or not in the book.
    static std::optional<QString> BookName(const char *dataSet, const char *codeField, const char *nameField,
                                           const QString &code);

private:
    void workEnter();
    void vuzEnter();
    void facultyPick();
    void takeDistrict(const QVariant &district);
    QWidget *m_window;
};
