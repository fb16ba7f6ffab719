// The writes of the immunisation reference books that are not edits of a
// list: new rows by statement on the main connection (the entered name
// bound, so it is stored exactly as typed), and the missing intervals of a
// preparation. They run in the connection's open transaction (the editor's),
// else in one of their own, and throw platform::db::Error when refused.
#pragma once

#include <QString>
#include <QVector>

class TDatamod;

// One of the nine simple books of the reference-book editor.
struct ImunBookKind
{
    struct Column
    {
        const char *field;
        const char *title;
    };
    int kind;
    const char *caption;
    const char *table;
    const char *select;          // the list, in its order
    const char *insert;          // with one parameter: the name
    const char *proposed;        // the name offered for a new row
    const char *foundBy;         // the column the new row is found by
    QVector<Column> columns;     // visible columns, in grid order
    int width = 0;               // the window's width; 0: the usual one
};

// Kinds 0 to 8 in order; nullptr for any other number.
const ImunBookKind *FindImunBookKind(int kind);

class ImunRoutines
{
public:
    explicit ImunRoutines(TDatamod &dm) : m_dm(dm) {}

    // Inserts a row of the book with this name; its triggers give key and code.
    void InsertBookRow(const ImunBookKind &kind, const QString &name);
    // Inserts an infection (the infection window's add).
    void InsertInfection(const QString &name);
    // Adds whichever interval rows between the preparation and every other
    // one are missing (30 days each).
    void CreatePeriods(int preparation);

private:
    TDatamod &m_dm;
};
