// The progress of a long command of the report-table window, as its bar
// shows it: position and maximum; a maximum of 0 hides the bar again.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>

namespace reports {

using ReportProgress = std::function<void(int position, int maximum)>;

// One run of the bar: shown at 0 of `maximum`, stepped, and hidden when the
// run goes out of scope, also when the command ends by an error.
class ProgressRun
{
public:
    ProgressRun(ReportProgress progress, int maximum) : m_progress(std::move(progress)), m_maximum(std::max(1, maximum))
    {
        report();
    }
    ~ProgressRun()
    {
        if (m_progress)
            m_progress(0, 0);
    }
    ProgressRun(const ProgressRun &) = delete;
    ProgressRun &operator=(const ProgressRun &) = delete;

    void step()
    {
        m_position = std::min(m_position + 1, m_maximum);
        report();
    }

private:
    void report() const
    {
        if (m_progress)
            m_progress(m_position, m_maximum);
    }

    ReportProgress m_progress;
    int m_maximum;
    int m_position = 0;
};

} // namespace reports
