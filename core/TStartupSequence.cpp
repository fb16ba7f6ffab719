/*
 * Collects the creation steps first and runs them in one pass: the Set and Add calls only store
 * functions, and Run() calls them. Objects made are remembered in m_created, from which the
 * destructor frees what is left. The global StartupSucceeded links the steps to Run(): a
 * first-group step that clears it keeps the second group from running.
 */
#include "core/TStartupSequence.h"

#include "core/ApplicationHelp.h"
#include "core/qelCommon.h"

#include <QGuiApplication>
#include <QLocale>

TStartupSequence::~TStartupSequence()
{
    // A QPointer turns null when its object is deleted elsewhere, for instance by a parent, and
    // deleting null does nothing.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
        delete it->data();
}

void TStartupSequence::SetSplash(std::function<std::unique_ptr<QObject>()> create)
{
    m_createSplash = std::move(create);
}

void TStartupSequence::SetMainWindow(std::function<QObject *()> create)
{
    m_createMain = std::move(create);
}

void TStartupSequence::SetMainWindowAfterFirstSteps(std::size_t steps)
{
    m_mainAfter = steps;
}

void TStartupSequence::AddFirstGroup(Step step)
{
    m_first.push_back(std::move(step));
}

void TStartupSequence::AddSecondGroup(Step step)
{
    m_second.push_back(std::move(step));
}

void TStartupSequence::ApplyProcessSettings()
{
    // Dates read and shown as "DD.MM.YYYY" whatever the workstation's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("ВЕРМАЛ"));
    ApplicationHelpFile = kHelpFileName;
}

void TStartupSequence::keep(QObject *object)
{
    if (object)
        m_created.emplace_back(object);
}

bool TStartupSequence::Run()
{
    ApplyProcessSettings();

    {
        const std::unique_ptr<QObject> splash = m_createSplash ? m_createSplash() : nullptr;

        const auto createMain = [this] {
            if (m_createMain) {
                m_mainWindow = m_createMain();
                keep(m_mainWindow);
            }
        };
        if (m_mainAfter == 0)
            createMain();
        // Set before the first step, so that a step can clear it; the rest of the group still
        // runs, as the flag is read only afterwards.
        StartupSucceeded = true;
        for (std::size_t i = 0; i < m_first.size(); ++i) {
            keep(m_first[i]());
            // With m_mainAfter 2 the window follows m_first[1]; with 5 and only three steps, the
            // check below creates it after the last.
            if (i + 1 == m_mainAfter)
                createMain();
        }
        if (m_mainAfter > m_first.size())
            createMain();
    } // the splash goes here, also when a step throws

    if (!StartupSucceeded)
        return false;
    for (const Step &step : m_second)
        keep(step());
    if (m_mainWindow)
        QMetaObject::invokeMethod(m_mainWindow, "show", Qt::DirectConnection);
    return true;
}
