// The main window over a data module connected to fresh databases (ADMIN
// logged in), shown offscreen: patient rows are added with addPatient before
// openWindow, so the list starts with them.
#pragma once

#include "admin/tests/LoginDialogDriver.h"
#include "core/ProgramFolder.h"
#include "core/testing/DatamodTest.h"
#include "patients/TfmMain.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "app/tests/assembled/RegisterAll.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

using platform::ui::testkit::whenModal;

class MainWindowTest : public ConnectedDatamodTest
{
protected:
    // The menu item of a top menu (or of one of its submenus) by caption.
    static QAction *menuItem(TfmMain &w, const char *menu, const QString &caption)
    {
        auto *top = w.menuBar()->findChild<QMenu *>(QString::fromLatin1(menu));
        QList<QMenu *> menus{top};
        while (top && !menus.isEmpty()) {
            QMenu *m = menus.takeFirst();
            for (QAction *a : m->actions()) {
                if (a->menu())
                    menus << a->menu();
                else if (a->text() == caption)
                    return a;
            }
        }
        return nullptr;
    }

    void TearDown() override
    {
        window.reset();
        fmMain = nullptr;
        SetProgramFolder(QString());
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }

    // A PATIENT row with the given id and surname (first name and
    // patronymic optional); `more` sets other columns.
    void addPatient(int idp, const QString &last, const QString &first = {},
                    const QString &middle = {},
                    const std::function<void(platform::db::testing::RowBuilder &)> &more = {})
    {
        platform::db::testing::RowBuilder row(main(), QStringLiteral("PATIENT"));
        row.set(QStringLiteral("IDP"), idp).set(QStringLiteral("LAST_NAME"), last);
        if (!first.isEmpty())
            row.set(QStringLiteral("FIRST_NAME"), first);
        if (!middle.isEmpty())
            row.set(QStringLiteral("MIDDLE_NAME"), middle);
        if (more)
            more(row);
        row.insert();
    }

    // Connects as ADMIN (unless start() already ran), creates the main
    // window and shows it the way start-up does.
    TfmMain &openWindow()
    {
        if (withClassifiers)
            addClassifierRows();
        RegisterAllLibraries();
        if (!dm)
            start();
        // The window reads StatVellor.INI from the program folder.
        SetProgramFolder(home.path());
        window = std::make_unique<TfmMain>();
        fmMain = window.get();
        window->show();
        window->activateWindow();
        QApplication::processEvents();
        // What the idle-time update does in the running program.
        window->aclPatientsUpdate();
        return *window;
    }

    // One KLADR locality and street, so the show finds the classifiers
    // loaded and says nothing (clear withClassifiers to test its messages).
    void addClassifierRows()
    {
        main().execute(QStringLiteral("INSERT INTO KLADR (DISPLAY_NAME, CODE) VALUES ('Барнаул', '2200000000000')"));
        main().execute(QStringLiteral("INSERT INTO KLADRS (DISPLAY_NAME, CODE) VALUES ('Ленина', '22000001023000100')"));
    }
    bool withClassifiers = true;

    std::unique_ptr<TfmMain> window;
};
