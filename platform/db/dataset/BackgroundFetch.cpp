#include "platform/db/dataset/BackgroundFetch.h"

#include "platform/db/Statement.h"

#include <algorithm>
#include <atomic>

namespace platform::db {

namespace {
// Rows enough a batch that handing one over is rare against fetching it, few
// enough that a batch stays in the cache until packed.
constexpr int kBatchBytes = 256 * 1024;
constexpr int kBatches = 4;
// The packer is the faster side and would wait for nearly every batch.
// Waking a sleeping thread costs the waker, and looking again after short
// sleeps costs a timer and a switch each time, so the packer sleeps until
// two batches are full (or the fetch has ended) and is woken once for them.
constexpr size_t kWakeAt = 2;
} // namespace

BackgroundFetch::BackgroundFetch(Statement &st)
    : st_(st), length_(st.rawLength()), rowsPerBatch_(std::clamp(kBatchBytes / std::max(1, st.rawLength()), 16, 2048))
{
    buffers_.resize(kBatches);
    counts_.assign(kBatches, 0);
    for (int i = 0; i < kBatches; ++i) {
        buffers_[size_t(i)].resize(size_t(length_) * size_t(rowsPerBatch_));
        free_.push_back(i);
    }
    thread_ = std::thread([this] { run(); });
}

BackgroundFetch::~BackgroundFetch()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundFetch::run()
{
    for (;;) {
        int batch;
        {
            std::unique_lock lock(mutex_);
            fetcherWaits_ = true;
            changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
            fetcherWaits_ = false;
            if (stop_)
                return;
            batch = free_.front();
            free_.pop_front();
        }
        char *out = buffers_[size_t(batch)].data();
        int count = 0;
        bool end = false;
        std::exception_ptr error;
        try {
            while (count < rowsPerBatch_ && !end) {
                if (st_.fetchRawInto(out + size_t(count) * size_t(length_)))
                    ++count;
                else
                    end = true;
            }
        } catch (...) {
            error = std::current_exception();
            end = true;
        }
        bool wake;
        {
            std::lock_guard lock(mutex_);
            counts_[size_t(batch)] = count;
            full_.push_back(batch);
            if (end) {
                done_ = true;
                error_ = error;
            }
            wake = packerWaits_ && (end || full_.size() >= kWakeAt);
        }
        if (wake)
            changed_.notify_all();
        if (end)
            return;
    }
}

namespace {
std::atomic<BackgroundFetch::Use> use{BackgroundFetch::Use::Never};
} // namespace

void BackgroundFetch::setUse(Use u) { use = u; }

bool BackgroundFetch::wanted()
{
    return use == Use::Always;
}

BackgroundFetch::Batch BackgroundFetch::next()
{
    if (ended_)
        return {};
    int batch;
    bool last;
    if (held_ >= 0) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            free_.push_back(held_);
            wake = fetcherWaits_;
        }
        held_ = -1;
        if (wake)
            changed_.notify_all();
    }
    {
        std::unique_lock lock(mutex_);
        if (full_.empty() && !done_) {
            packerWaits_ = true;
            changed_.wait(lock, [this] { return full_.size() >= kWakeAt || done_; });
            packerWaits_ = false;
        }
        if (full_.empty()) {
            last = true;
            batch = -1;
        } else {
            batch = full_.front();
            full_.pop_front();
            last = false;
        }
    }
    if (!last && counts_[size_t(batch)] > 0) {
        held_ = batch;
        return {buffers_[size_t(batch)].data(), counts_[size_t(batch)]};
    }
    // The fetching thread has ended: the statement is ours again.
    thread_.join();
    thread_ = std::thread();
    ended_ = true;
    if (error_) {
        st_.dropRaw();
        std::rethrow_exception(error_);
    }
    st_.fetchRaw();  // reads the end it was told and closes the cursor
    return {};
}

} // namespace platform::db
