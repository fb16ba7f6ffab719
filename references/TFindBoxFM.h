// The search dialog of the reference books ("Поиск"), used through
// ShowFindBox by the browser and by the other reference windows.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindBoxFM : public QDialog
{
    Q_OBJECT
public:
    explicit TFindBoxFM(QWidget *parent = nullptr);

    void SetValues(const QString &text, bool wholeWord, int subset, int direction);
    QString Text() const;
    bool WholeWord() const;
    int Subset() const;
    int Direction() const;

private:
    void buildUi();
    void edTextChange();
    void btnApplyClick();

    QLineEdit *edText = nullptr;
    QCheckBox *cbWholeWord = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbFromCursor = nullptr;
    QRadioButton *rbDown = nullptr;
    QRadioButton *rbUp = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Shows the dialog preset with the four values; on OK they take the trimmed
// upper-cased text and the options. Answers 1 (OK) or 2 (Cancel).
int ShowFindBox(QString &text, bool &wholeWord, int &subset, int &direction,
                QWidget *parent = nullptr);

struct TSearchState;
// The find box over the search options kept in StatVellor.INI
// [FIND_PARAMS]: read, shown, and written back on OK; false on Cancel.
bool AskSearch(TSearchState &search, QWidget *parent);
