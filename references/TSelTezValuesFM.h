// The value picker of a thesaurus section for the protocol editor: one
// value of a type-2 section, or several of a type-3 section joined by ", ".
#pragma once

#include <QDialog>

class QAction;
class QListWidget;
class QPushButton;
class QWidget;

// Checks the section of `sectionCode` and lets the user choose; true with
// `text` set when the user chose, `text` unchanged otherwise.
bool SelectThesaurusValues(int sectionCode, QString &text);

class TSelTezValuesFM : public QDialog
{
    Q_OBJECT
public:
    // Built from the current row of the tree dataset and the values
    // dataset limited to that section.
    explicit TSelTezValuesFM(QWidget *parent = nullptr);

    int SectionType = 0;
    QString ResultText;

    QListWidget *PlainList() const { return lbValues; }
    QListWidget *CheckList() const { return clbValues; }
    QAction *OkAction() const { return acOk; }
    void UpdateActions();
    void acOkExecute();

protected:

private:
    QListWidget *lbValues = nullptr;
    QListWidget *clbValues = nullptr;
    QWidget *pnButtons = nullptr;
    QPushButton *btnOk = nullptr;
    QAction *acOk = nullptr;
};
