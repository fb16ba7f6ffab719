/*
 * Builds the import window's widgets and actions into a dialog supplied by the caller, and offers
 * the wait cursor and the file choice that go with it. BuildImportWindow fills the struct's
 * pointers, so it must run before they are used. Only closing and help are wired to behaviour
 * here; the other actions do nothing until the window connects them.
 */
#include "references/ImportWindowLayout.h"

#include "core/ApplicationHelp.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The dialog owns the widgets and actions through their parents, so the struct's pointers are
// valid only as long as the dialog lives.
void ImportWindowLayout::BuildImportWindow(QDialog &dialog)
{
    const auto action = [&dialog](const char *name, const QString &text) {
        auto *a = new QAction(text, &dialog);
        a->setObjectName(QString::fromLatin1(name));
        dialog.addAction(a);
        return a;
    };
    acLoadSource = action("acLoadSource", QStringLiteral("..."));
    acLoadSource->setToolTip(QStringLiteral("Поиск XLS-файла"));
    acLink = action("acLink", QStringLiteral("Связать"));
    acDelete = action("acDelete", QStringLiteral("Удалить"));
    acClear = action("acClear", QStringLiteral("Очистить"));
    acAddUserField = action("acAddUserField", QStringLiteral("Добавить"));
    acImport = action("acImport", QStringLiteral("Импорт"));
    acClose = action("acClose", QStringLiteral("Закрыть"));
    acHelp = action("acHelp", QStringLiteral("Справка"));

    auto *layout = new QVBoxLayout(&dialog);
    auto *source = new QGroupBox(QStringLiteral("Источник (файл импорта):"), &dialog);
    auto *sourceRow = new QHBoxLayout(source);
    edSource = new QLineEdit(source);
    edSource->setObjectName(QStringLiteral("edSource"));
    edSource->setReadOnly(true);
    sourceRow->addWidget(edSource, 1);
    auto *btnLoad = new QToolButton(source);
    btnLoad->setObjectName(QStringLiteral("btnLoadSource"));
    // As the default action, acLoadSource gives the button its text, tooltip and enabled state,
    // and a click triggers it.
    btnLoad->setDefaultAction(acLoadSource);
    sourceRow->addWidget(btnLoad);
    layout->addWidget(source);

    auto *middle = new QGroupBox(&dialog);
    auto *grid = new QGridLayout(middle);
    const auto list = [middle](const char *name) {
        auto *l = new QListWidget(middle);
        l->setObjectName(QString::fromLatin1(name));
        l->setIconSize(QSize(16, 16));
        return l;
    };
    lxSourceData = list("lxSourceData");
    lxDestData = list("lxDestData");
    lxImportData = list("lxImportData");
    grid->addWidget(new QLabel(QStringLiteral("Данные источника:"), middle), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Данные приемника:"), middle), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Данные для импорта:"), middle), 0, 3);
    grid->addWidget(lxSourceData, 1, 0);
    grid->addWidget(lxDestData, 1, 1);
    auto *buttons = new QVBoxLayout;
    for (QAction *a : {acLink, acDelete, acClear, acAddUserField}) {
        auto *b = new QToolButton(middle);
        // Drops the "ac" prefix: acLink gives btnLink and acAddUserField gives btnAddUserField. An
        // action added to this loop needs the same two-letter prefix.
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(2));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // The buttons take column 2, between the destination and import lists, which is why the labels
    // skip from column 1 to 3.
    grid->addLayout(buttons, 1, 2);
    grid->addWidget(lxImportData, 1, 3);
    // The stretch gives spare height to the lists; the source box and bottom row get none.
    layout->addWidget(middle, 1);

    auto *bottom = new QHBoxLayout;
    btnImport = new QPushButton(acImport->text(), &dialog);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnClose = new QPushButton(acClose->text(), &dialog);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    pbImport = new QProgressBar(&dialog);
    pbImport->setObjectName(QStringLiteral("pbImport"));
    pbImport->setValue(0);
    auto *btnHelp = new QPushButton(acHelp->text(), &dialog);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    bottom->addWidget(btnImport);
    bottom->addWidget(btnClose);
    bottom->addWidget(pbImport, 1);
    bottom->addWidget(btnHelp);
    layout->addLayout(bottom);

    // A QPushButton has no default action, so text and click are passed on by hand. Text is copied
    // once, and a later change of the action's text does not reach the button.
    QObject::connect(btnImport, &QPushButton::clicked, acImport, &QAction::trigger);
    QObject::connect(btnClose, &QPushButton::clicked, acClose, &QAction::trigger);
    QObject::connect(btnHelp, &QPushButton::clicked, acHelp, &QAction::trigger);
    // Local copies let the lambda capture the button and action themselves and not this struct,
    // whose lifetime the connection does not follow.
    QPushButton *importButton = btnImport;
    QAction *importAction = acImport;
    // The changed signal reports later changes only; at this point both are enabled, so they start
    // out in step.
    QObject::connect(importAction, &QAction::changed, importButton,
                     [importButton, importAction] { importButton->setEnabled(importAction->isEnabled()); });
    QObject::connect(acClose, &QAction::triggered, &dialog, &QDialog::reject);
    QObject::connect(acHelp, &QAction::triggered, &dialog, [] { ShowHelpContents(); });
}

// Override cursors form a stack: each call with true pushes one, while a single call with false
// pops them all. After two loads that failed before restoring, one call with false brings back the
// normal cursor. It also removes an override set elsewhere in the application, so calls do not
// nest.
void ImportWindowLayout::SetBusyCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

std::optional<QString> ImportWindowLayout::ChooseWorkbook()
{
    // The filter string alternates a caption and its patterns, separated by "|", with ";" between
    // patterns. The first pair covers all three kinds, and a new kind must be added both there and
    // as a pair of its own.
    return platform::ui::openFile(QStringLiteral("Файл импорта данных"), QString(),
                                  QStringLiteral("Книги (*.xls, *.xlsx, *.ods)|*.xls;*.xlsx;*.ods|"
                                                 "Microsoft Excel (*.xls)|*.xls|"
                                                 "Microsoft Excel (*.xlsx)|*.xlsx|"
                                                 "OpenDocument (*.ods)|*.ods"));
}
