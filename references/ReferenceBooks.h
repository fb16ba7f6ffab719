// The code-and-name books of the main window's "Справочники" menu: their
// tables, data module components, usage checks, rights and captions, and
// the one routine that opens a book as its editor or as a picker.
#pragma once

#include <QString>
#include <QVector>

class QWidget;

struct ReferenceBook
{
    QString MenuItem;
    QString Caption;
    QString TableName;
    QString DataSource;    // data module component the grid binds to
    QString GeneratorProc; // data module key-procedure component
    QString UsageTableName;
    QString UsageFieldName;
    int RightsKind = 0;
    QString AddCaption;
    QString RenameCaption;
};

// The menu's books in menu order (27, "ACTIONS" twice).
const QVector<ReferenceBook> &ReferenceBooks();
// The first book with this menu item; nullptr when none.
const ReferenceBook *FindReferenceBook(const QString &menuItem);

struct ReferencePick
{
    int Id = 0;
    int Code = 0;
    QString Name;
};

// Opens the book: editMode 1 from the menu, 0 as a picker. `caption`
// replaces the book's caption when given ("Участки" takes the card's
// label); `fundFilterValue` is the fund import's filter (TReferencesFM).
// True when the window closed with OK; `pick` then holds the current row
// of the book's dataset.
bool OpenReferenceBook(const ReferenceBook &book, int editMode, QWidget *parent = nullptr,
                       ReferencePick *pick = nullptr, const QString &caption = QString(),
                       const QString &fundFilterValue = QString());
