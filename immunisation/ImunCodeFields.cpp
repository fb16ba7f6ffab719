/*
 * Builds the code boxes with their name labels and wires each to a book of the data module. A code
 * typed by hand is looked up by BookName when the box is left, a name typed before Enter is
 * searched by workEnter or vuzEnter, and a picker fills box and label together. A place of study
 * found by name also brings its district. The books are shared data sets that are opened on first
 * need, and a look-up moves their current row. AfterWork, AfterVuz and DistrictCaption are read
 * when they are needed, so the window may set them after construction.
 */
#include "immunisation/ImunCodeFields.h"

#include "classifiers/api/ClassifierLinks.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"
#include "references/api/ReferenceLinks.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

namespace {

const QString kMissingCode = QStringLiteral("Такой код отсутствует в справочнике");

// A coded field whose Enter is the window's own step: the look-up by name
// and the move to the next field, whatever the text.
class EnterCodedField : public kit::CodedField
{
public:
    EnterCodedField(QLineEdit *code, QLabel *name) : kit::CodedField(code, name)
    {
        // On Enter the box may hold part of a name, which the leave check would refuse as a
        // missing code before the look-up could replace it.
        CheckOnEnter = false;
    }
    // Set by the owner after construction; while it is empty, the Enter key goes to the base class
    // like any other key.
    std::function<void()> Enter;
    // Asked at each Enter, not stored as a widget, so the target can still change after the field
    // is built.
    std::function<QWidget *()> After;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Code() && event->type() == QEvent::KeyPress
            && kit::isEnterKey(static_cast<QKeyEvent *>(event)->key()) && Enter) {
            Enter();
            // Moves on only after Enter() has returned, when a name has already been replaced by
            // its code or cleared.
            kit::EnterOrder::moveTo(After ? After() : nullptr);
            // The key is consumed here, so neither the base class nor the dialog's default button
            // acts on the same press.
            return true;
        }
        return kit::CodedField::eventFilter(watched, event);
    }
};

// Gives an open data set or nullptr. No data module, an unknown name and a failed opening all end
// in nullptr, so callers need one test and no try block. A set that is already open is returned as
// it is.
ClientDataSet *openBook(const char *name)
{
    if (!Datamod)
        return nullptr;
    ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(name));
    if (ds && !ds->Active()) {
        try {
            ds->Open();
        } catch (const std::exception &) {
            return nullptr;
        }
    }
    return ds && ds->Active() ? ds : nullptr;
}

// The leave check of a book's code: an empty box passes and clears the
// name; a missing code is told and refused.
std::function<bool()> leaveCheck(QLineEdit *edit, QLabel *label, const char *book, const char *codeField,
                                 const char *nameField)
{
    // The lambda copies the pointers, not the strings behind them: `book`, `codeField` and
    // `nameField` must live as long as the field, which string literals do. The box and label must
    // outlive it too.
    return [=] {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) {
            label->clear();
            return true;
        }
        if (const auto name = PopulationCodeFields::BookName(book, codeField, nameField, text)) {
            label->setText(*name);
            return true;
        }
        platform::ui::error(kMissingCode);
        return false;
    };
}

} // namespace

// The text must be a whole number before the book is touched: " 12 " searches for 12, while "12a"
// returns nothing and opens no book. Locate makes the found record current, and the name is then
// read from that record, so the order of the two calls matters.
std::optional<QString> PopulationCodeFields::BookName(const char *dataSet, const char *codeField,
                                                      const char *nameField, const QString &code)
{
    bool isNumber = false;
    const int value = code.trimmed().toInt(&isNumber);
    ClientDataSet *ds = isNumber ? openBook(dataSet) : nullptr;
    if (!ds || !ds->Locate(QString::fromLatin1(codeField), value))
        return std::nullopt;
    return ds->FieldByName(QString::fromLatin1(nameField)).AsString();
}

PopulationCodeFields::PopulationCodeFields(QWidget *window, bool districtChecked) : QObject(window), m_window(window)
{
    const auto edit = [window](const char *name) {
        auto *e = new QLineEdit(window);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto label = [window](const char *name) {
        auto *l = new QLabel(window);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    edDBWork = edit("edDBWork");
    laWPlace = label("laWPlace");
    edVUZt = edit("edVUZt");
    lbVUZ = label("lbVUZ");
    edDBFakult = edit("edDBFakult");
    lbFakult = label("lbFakult");
    edDBDistrict = edit("edDBDistrict");
    laDistrict = label("laDistrict");

    auto *work = new EnterCodedField(edDBWork, laWPlace);
    work->Pick = [this] {
        // The picker is offered only when the book can be opened and a picker is registered;
        // otherwise the call does nothing and the box keeps its text.
        if (!openBook("cdsWPlaces") || !registry().HasPicker(QStringLiteral("WORKING_PLACE_KOD")))
            return;
        if (const auto row = registry().Pick(QStringLiteral("WORKING_PLACE_KOD"), m_window)) {
            edDBWork->setText(row->code);
            laWPlace->setText(row->name);
        }
    };
    work->Check = leaveCheck(edDBWork, laWPlace, "cdsWPlaces", "KOD", "NAME");
    work->Enter = [this] { workEnter(); };
    work->After = [this] { return AfterWork ? AfterWork() : nullptr; };

    auto *vuz = new EnterCodedField(edVUZt, lbVUZ);
    vuz->Pick = [this] {
        if (!openBook("FcdsVUZ") || !registry().HasPicker(QStringLiteral("VUZ")))
            return;
        if (const auto row = registry().Pick(QStringLiteral("VUZ"), m_window)) {
            edVUZt->setText(row->code);
            lbVUZ->setText(row->name);
        }
    };
    vuz->Check = leaveCheck(edVUZt, lbVUZ, "FcdsVUZ", "KOD", "NAME");
    vuz->Enter = [this] { vuzEnter(); };
    // Unlike the work place, this box has a default target: without AfterVuz, Enter goes to the
    // faculty.
    vuz->After = [this] { return AfterVuz ? AfterVuz() : edDBFakult; };

    // The faculty box holds a name and not a code, so it gets no coded field and no leave check,
    // just the picker.
    kit::onDoubleClick(edDBFakult, [this] {
        facultyPick();
        return true;
    });

    // Without this block the district box is a plain line edit: no picker, and no refusal of an
    // unknown code.
    if (districtChecked) {
        auto *district = new kit::CodedField(edDBDistrict, laDistrict);
        district->CheckOnEnter = false;
        district->PickOnF3 = false;
        district->Pick = [this] {
            const auto book = registry().Link(links::ReferenceBookWindow);
            // A user without PAT_EDIT gets no district picker but can still type a code, which the
            // leave check then verifies.
            if (!CurrentUser.PAT_EDIT || !book)
                return;
            ReferenceBookCall call;
            call.book = QStringLiteral("Участки");
            call.editMode = 0;
            call.caption = DistrictCaption ? DistrictCaption() : QString();
            if (const auto row = book(m_window, call)) {
                edDBDistrict->setText(row->code);
                laDistrict->setText(row->name);
            }
        };
        district->Check = leaveCheck(edDBDistrict, laDistrict, "cdsDistricts", "F_KOD", "F_NAME");
    }
}

// Only a typed name is searched. An empty box and a number return at once, the number being left
// to the leave check. "школа" becomes the pattern "%ШКОЛА%", so the name may contain the text
// anywhere, in any case.
void PopulationCodeFields::workEnter()
{
    const QString text = edDBWork->text().trimmed();
    bool isNumber = false;
    text.toInt(&isNumber);
    const auto list = registry().Link(links::AnyList);
    if (text.isEmpty() || isNumber || !list)
        return;
    const auto row = list(m_window, QStringLiteral("Список организаций"),
                          QStringLiteral("select kod,name from WORKING_PLACES where UPPER(name) LIKE :P_NAME"),
                          {{QStringLiteral("P_NAME"), QStringLiteral("%") + text.toUpper() + QStringLiteral("%")}},
                          QStringLiteral("NAME"));
    // No row chosen: the typed name is not a code and would be refused on leaving, so box and
    // label are emptied together.
    if (!row) {
        edDBWork->clear();
        laWPlace->clear();
        return;
    }
    edDBWork->setText(row->value(QStringLiteral("KOD")).toString());
    laWPlace->setText(row->value(QStringLiteral("NAME")).toString());
}

// Works like workEnter on the VUZ table, but also reads the district of the chosen place.
void PopulationCodeFields::vuzEnter()
{
    const QString text = edVUZt->text().trimmed();
    bool isNumber = false;
    text.toInt(&isNumber);
    const auto list = registry().Link(links::AnyList);
    if (text.isEmpty() || isNumber || !list)
        return;
    const auto row = list(m_window, QStringLiteral("Список учебных заведений"),
                          QStringLiteral("select kod,name,dist from VUZ where UPPER(name) LIKE :P_NAME"),
                          {{QStringLiteral("P_NAME"), QStringLiteral("%") + text.toUpper() + QStringLiteral("%")}},
                          QStringLiteral("NAME"));
    if (!row) {
        edVUZt->clear();
        lbVUZ->clear();
        return;
    }
    edVUZt->setText(row->value(QStringLiteral("KOD")).toString());
    lbVUZ->setText(row->value(QStringLiteral("NAME")).toString());
    // Reached only with a chosen row, so a cancelled search leaves the district as it was.
    takeDistrict(row->value(QStringLiteral("DIST")));
}

void PopulationCodeFields::takeDistrict(const QVariant &district)
{
    // NULL, zero, a negative number and text that is not a number (toInt gives 0) all count as no
    // district and leave the present one in place.
    if (district.isNull() || district.toInt() <= 0)
        return;
    const QString code = QString::number(district.toInt());
    edDBDistrict->setText(code);
    // A district that is not in the book still gets its code into the box; its label is left
    // empty.
    laDistrict->setText(BookName("cdsDistricts", "F_KOD", "F_NAME", code).value_or(QString()));
}

void PopulationCodeFields::facultyPick()
{
    const auto pick = registry().Link(links::FacultyPicker);
    // The picker opens the faculties itself.
    ClientDataSet *faculties = Datamod ? Datamod->dataSet(QStringLiteral("cdsFak")) : nullptr;
    if (!pick || !faculties)
        return;
    // The text of the place of study is passed along as it stands in the box, whether or not it
    // has been checked.
    const bool chosen = pick(m_window, 0, edVUZt->text().trimmed());
    // An accepted picker alone is not enough: the set must be open and hold a record before a
    // field of it can be read.
    if (chosen && faculties->Active() && !faculties->IsEmpty()) {
        const QString name = faculties->FieldByName(QStringLiteral("F_NAME")).AsString();
        edDBFakult->setText(name);
        lbFakult->setText(name);
    }
    // Runs after a choice and after a cancel alike, because cdsFak is shared: a filter left on it
    // would hide faculties from its next user.
    faculties->SetFiltered(false);
    faculties->SetFilter(QString());
}
