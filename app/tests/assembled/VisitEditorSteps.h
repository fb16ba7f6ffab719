// What a user does in the visit editor "Регистрация посещений": typing a
// code, picking one from its book with F3 (adding the row first when the
// book lacks it), the diagnosis editor, the editor's buttons.
#pragma once

#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"
#include "references/TReferencesFM.h"
#include "visits/TVisitsFM.h"
#include "visits/TfmEditDis.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace visit_steps {

inline void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->clear();
    platform::ui::testkit::typeText(field, text);
}

// F3 in a coded field; in the book "Выбрать", after "Добавить" with the
// name (and the code, when one is given in place of the proposed one) and
// "Сохранить" when a name is given. The code the book proposed is kept in
// `proposed`.
inline void pick(QLineEdit *field, const QString &adding = {}, const QString &code = {},
                 QString *proposed = nullptr)
{
    bool picked = false;
    platform::ui::testkit::whenModal<TReferencesFM>([&](TReferencesFM *book) {
        if (!adding.isEmpty()) {
            platform::ui::testkit::whenModal<QDialog>([&](QDialog *add) {
                auto *edKod = add->findChild<QLineEdit *>(QStringLiteral("edKod"));
                if (edKod && proposed)
                    *proposed = edKod->text();
                if (auto *edName = add->findChild<QLineEdit *>(QStringLiteral("edName")))
                    platform::ui::testkit::typeText(edName, adding);
                if (edKod && !code.isEmpty())
                    typeInto(edKod, code);
                if (auto *save = add->findChild<QPushButton *>(QStringLiteral("btnSave")))
                    save->click();
            });
            book->acAddExecute();
        }
        book->acSelectExecute();
        picked = true;
    });
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F3);
    EXPECT_TRUE(picked) << field->objectName().toStdString();
}

// The diagnosis editor, opened by `open`: `code`, "Острое заболевание", "Сохранить".
inline void addDiagnosis(const std::function<void()> &open, const QString &code = QStringLiteral("J06.9"))
{
    bool saved = false;
    platform::ui::testkit::whenModal<TfmEditDis>([&](TfmEditDis *d) {
        typeInto(d->edDBKodMKBMain, code);
        QTest::mouseClick(d->cxPlus, Qt::LeftButton);
        QTest::mouseClick(d->bSave, Qt::LeftButton);
        saved = d->result() == QDialog::Accepted;
    });
    open();
    EXPECT_TRUE(saved);
}

inline void click(TVisitsFM &e, const char *button)
{
    auto *b = e.findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace visit_steps
