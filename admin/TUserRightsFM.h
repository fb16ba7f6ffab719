// "Права: ПОДРОБНО": one box per right of the user's row of
// Datamod->FcdsUserRights (the caller positions it), with the rules that keep
// each "change" right consistent with its "access" right. Without USERS_EDIT
// the current user only sees the rights.
#pragma once

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QPushButton;

class TUserRightsFM : public QDialog
{
    Q_OBJECT
public:
    explicit TUserRightsFM(QWidget *parent = nullptr);
    ~TUserRightsFM() override;

    QLabel *laUserLogin = nullptr;
    QLabel *laFIO = nullptr;
    QPushButton *bSave = nullptr;
    QPushButton *bCancel = nullptr;
    // The box of a USER_RIGHTS column, nullptr for DIS_VIEW and unknown names.
    QCheckBox *BoxOf(const QString &column) const { return m_boxes.value(column); }

public slots:
    void FormCreate();
    void bSaveClick();
    void bCancelClick();

protected:
    // The border icon and Esc discard unsaved changes, as "Отменить" does.
    void reject() override;

private:
    void buildUi();
    void showRow();
    // A box the user changed: its own column, then its rule.
    void boxChanged(const QString &column, bool checked);
    void discardChanges();

    QHash<QString, QCheckBox *> m_boxes;
    bool m_showing = false;
};

extern TUserRightsFM *UserRightsFM;
