#pragma once
// A large result's rows fetched on a thread of its own, a batch at a time,
// while the opening thread packs the batches fetched before: the engine's
// work and the dataset's overlap when a core is idle for it.

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::db {

class Statement;

class BackgroundFetch {
public:
    // Starts fetching the rest of st's open cursor (std::system_error when
    // no thread can be made). The statement is left alone by its own thread
    // until next() has answered the end or an error.
    explicit BackgroundFetch(Statement &st);
    // Stops the fetching thread (after the row it is fetching) and waits.
    ~BackgroundFetch();
    BackgroundFetch(const BackgroundFetch &) = delete;
    BackgroundFetch &operator=(const BackgroundFetch &) = delete;

    struct Batch {
        const char *rows = nullptr;  // count rows of rowLength() bytes each
        int count = 0;
    };
    // The next batch in the order fetched; the one before goes back to the
    // fetching thread. count 0 at the end (the cursor is closed then);
    // throws the fetch's error (the cursor released).
    Batch next();
    int rowLength() const { return length_; }

    // Whether a large result is fetched on a thread of its own. Not by
    // default: even with idle cores the opening thread fetching and packing
    // the rows itself opened the patient list and a plain dataset faster and
    // for less CPU than the two threads handing batches over. Tests take
    // either way.
    enum class Use { Always, Never };
    static bool wanted();
    static void setUse(Use use);

private:
    void run();

    Statement &st_;
    const int length_;
    const int rowsPerBatch_;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> counts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_, full_;
    int held_ = -1;  // the batch the caller reads
    bool done_ = false, stop_ = false, ended_ = false;
    bool fetcherWaits_ = false, packerWaits_ = false;  // only a waiting side is woken
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace platform::db
