// KLADR reload over the data module: settlements (KLADR) and streets
// (KLADRS) from the classifier's DBF files.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>

class TDatamod;

class KladrRoutines
{
public:
    explicit KladrRoutines(TDatamod &dm) : m_dm(dm) {}

    // The caller's progress bar; the caller shows it before and hides it after.
    class ProgressBar
    {
    public:
        virtual ~ProgressBar() = default;
        virtual int Max() const = 0;
        virtual int Position() const = 0;
        virtual void SetPosition(int position) = 0;
        virtual void StepIt() = 0;  // one step forward
        virtual void Repaint() = 0; // lets the window repaint
    };
    // Whether the reload wrote, and the box its window shows either way.
    struct Outcome
    {
        bool loaded = false;
        platform::ui::Message message;
        explicit operator bool() const { return loaded; }
    };
    // Refill KLADR (settlements) or KLADRS (streets) with the current records
    // of the classifier's DBF. The old rows go, in the same transaction, only
    // when the whole file was read, so any failure keeps them. One progress
    // step per 1000 rows. Shows no box: the outcome's message is the
    // window's to show.
    Outcome LoadKLADRFromDBF(const QString &fileName, ProgressBar *progress);
    Outcome LoadKLADRStreetsFromDBF(const QString &fileName, ProgressBar *progress);

private:
    TDatamod &m_dm;
};
