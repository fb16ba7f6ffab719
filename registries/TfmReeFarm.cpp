/*
 * Shows the dialog that builds the registry of regional privileged patients, packs it into an
 * archive and opens the DBF viewer. The build runs inside the click handler on the window's own
 * thread, and its progress callback keeps the window painted. During that time m_running disables
 * the buttons and refuses closing, so the handler's locals and the dialog outlive the build.
 */
#include "registries/TfmReeFarm.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "core/TDatamod.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "registries/RegionalPrivilegedRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

TfmReeFarm::TfmReeFarm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmReeFarm"));
    setWindowTitle(QStringLiteral("Реестр региональных льготников"));
    auto *layout = new QVBoxLayout(this);
    cb3g = new QCheckBox(QStringLiteral("Включая детей до 3 лет"), this);
    cb3g->setObjectName(QStringLiteral("cb3g"));
    layout->addWidget(cb3g);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 would make Qt show a busy bar, so the idle bar runs from 0 to 1.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default, so Enter could otherwise start a run.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(bnExecute, "bnExecute", QStringLiteral("Выполнить"));
    button(BitBtn1, "BitBtn1", QStringLiteral("Записать на дискету"));
    button(bView, "bView", QStringLiteral("Просмотр файла DBF"));
    button(bnCancel, "bnCancel", QStringLiteral("Закрыть"));
    layout->addLayout(buttons);
    connect(bnExecute, &QPushButton::clicked, this, &TfmReeFarm::bnExecuteClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmReeFarm::BitBtn1Click);
    connect(bView, &QPushButton::clicked, this, &TfmReeFarm::bViewClick);
    // Goes through close(), so closeEvent can refuse it.
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(this, &QDialog::finished, this, &TfmReeFarm::FormClose);
    updateButtons();
}

TfmReeFarm::~TfmReeFarm() = default;

// Has to be called after each change of m_running, as the buttons do not follow it by themselves.
void TfmReeFarm::updateButtons()
{
    bnExecute->setEnabled(!m_running && Datamod);
    BitBtn1->setEnabled(!m_running);
    bView->setEnabled(!m_running && registry().IsRegistered(QStringLiteral("acViewDBF")));
    bnCancel->setEnabled(!m_running);
}

void TfmReeFarm::showEvent(QShowEvent *event)
{
    // Datamod or the viewer action may have changed since the constructor ran.
    updateButtons();
    QDialog::showEvent(event);
}

void TfmReeFarm::bnExecuteClick()
{
    if (m_running || !Datamod)
        return;
    // The main window's creator when there is one.
    platform::dbf::DbfCreator own;
    const auto creatorLink = registry().Link(links::MainDbfCreator);
    // Either the link or the creator it returns may be absent; the local one then serves, and it
    // lives until the handler ends.
    platform::dbf::DbfCreator *creator = creatorLink ? creatorLink() : nullptr;
    // Declared outside the try block because the handler below still asks it for FailureNote.
    registries::RegionalPrivilegedRegistry run(*Datamod, ProgramFolder(), Today());
    run.IncludeChildren = cb3g->isChecked();
    run.ShowBox = platform::ui::showBox;
    // A maximum of 0 becomes 1, and a position past the end is cut: 12 of 10 shows 10. User input
    // is held back while events are processed, so no click or Escape gets in during the build.
    run.Progress = [this](int position, int maximum) {
        ProgressBar1->setRange(0, qMax(maximum, 1));
        ProgressBar1->setValue(qMin(position, qMax(maximum, 1)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    m_running = true;
    updateButtons();
    try {
        // Its scope is the try block, so it is gone before the error box appears.
        platform::ui::kit::WaitCursor wait;
        run.Build(creator ? *creator : own);
    } catch (const std::exception &e) {
        // Cleared before the box, so the dialog is usable again once the box is closed.
        m_running = false;
        updateButtons();
        ProgressBar1->setValue(0);
        // One box: the cause and what became of the files.
        QString text = platform::ui::kit::errorText(QStringLiteral("Ошибка при формировании реестра"), e);
        if (!run.FailureNote().isEmpty())
            text += QStringLiteral("\n") + run.FailureNote();
        platform::ui::error(text, platform::ui::kit::applicationTitle());
        return;
    }
    m_running = false;
    updateButtons();
}

void TfmReeFarm::BitBtn1Click()
{
    // No diskette drive here: the dialog starts in the program folder.
    const std::optional<QString> archive =
        platform::ui::saveFile(QString(), ProgramFolder(), QStringLiteral("Упакованный файл (*.zip)|*.zip"),
                               QStringLiteral("rlgots.zip"), QStringLiteral("zip"));
    // A cancelled file dialog gives no name, and nothing is packed. Otherwise the text
    // PackRegionalRegistry returns is shown as the outcome.
    if (archive)
        platform::ui::messages().show(registries::PackRegionalRegistry(ProgramFolder(), Today(), *archive));
}

void TfmReeFarm::bViewClick()
{
    // updateButtons enables the button only while this action is registered.
    registry().Run(QStringLiteral("acViewDBF"), this);
}

void TfmReeFarm::FormClose()
{
    // The run's tables and wait cursor end with the run itself.
    ProgressBar1->setValue(0);
}

// The build is still on the call stack and reports to this dialog, so a close request has to wait
// until it ends.
void TfmReeFarm::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

namespace registries {

// The result is true however the dialog was closed; it does not tell whether a registry was built.
bool ShowRegionalPrivilegedRegistry(QWidget *parent)
{
    TfmReeFarm fm(parent);
    fm.exec();
    return true;
}

} // namespace registries
