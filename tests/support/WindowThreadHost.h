#pragma once

// A host that answers every callback on its window thread: a callback made
// on another thread is handed to the window thread, and the calling thread
// waits for the answer. A plug-in that calls the host while it keeps the
// window thread's next call out would wait for ever in such a host; here
// each handed-over callback waits at most a while and counts as a deadlock
// when it gives up.
#include "platform/vst2/VstRecords.h"
#include "tests/support/HostAnswers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The window thread of the host: runs what it is handed, in order. Before
// it answers a callback that another thread handed over, it asks the
// plug-in for its bank (as a host that saves its project from its window
// thread does), which waits while the plug-in holds its exclusion.
class WindowThreadHost {
public:
    // How long a handed-over callback waits for the window thread by
    // default: far more than a bank takes, under a sanitizer on a busy
    // machine too; a callback made under the plug-in's exclusion waits this
    // long in vain.
    static constexpr auto Patience = std::chrono::seconds(10);

    struct Manner {
        // How long the window thread is busy with its own work (its
        // drawing, say) before it takes up a handed-over callback.
        std::chrono::milliseconds busy { 0 };
        // How long a handed-over callback waits: a host's time-out, where
        // shorter than the default.
        std::chrono::milliseconds patience = Patience;
        // Whether the song position too is answered on the window thread,
        // as by a host whose transport lives there.
        bool songPositionOnWindow = false;
    };

    explicit WindowThreadHost(std::chrono::milliseconds busyFor = std::chrono::milliseconds(0))
        : WindowThreadHost(Manner { busyFor })
    {
    }
    explicit WindowThreadHost(const Manner& manner)
        : busy(manner.busy)
        , patience(manner.patience)
        , songPositionOnWindow(manner.songPositionOnWindow)
        , window([this] { run(); })
    {
        current = this;
    }
    ~WindowThreadHost()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        window.join();
        current = nullptr;
    }
    WindowThreadHost(const WindowThreadHost&) = delete;
    WindowThreadHost& operator=(const WindowThreadHost&) = delete;

    // Runs work on the window thread and waits for it (the host's own calls
    // that it makes there).
    template <typename Work> auto onWindow(Work work) -> decltype(work())
    {
        std::packaged_task<decltype(work())()> task(work);
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    static VstIntPtr VSTCALLBACK callback(
        AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        (void)index;
        (void)value;
        (void)opt;
        WindowThreadHost* host = current;
        if (host != nullptr && opcode == audioMasterAutomate)
            host->automatedCount.fetch_add(1);
        // Its version and the plug-in's identity every host answers at once,
        // on any thread, and most hosts the song position too.
        if (host == nullptr || e == nullptr || opcode == audioMasterVersion
            || (opcode == audioMasterGetTime && !host->songPositionOnWindow) || opcode == audioMasterCurrentId
            || std::this_thread::get_id() == host->windowId)
            return answerHostQuery(opcode, ptr);
        host->handOver(e, opcode);
        return answerHostQuery(opcode, ptr);
    }

    int handedOver() const { return handedCount.load(); }
    int timedOut() const { return timedOutCount.load(); }
    // The parameter changes the host heard of, on any thread.
    int automations() const { return automatedCount.load(); }
    // Those of one opcode.
    int timedOut(VstInt32 opcode)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<int>(std::count(gaveUp.begin(), gaveUp.end(), opcode));
    }
    std::string timedOutOpcodes()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::ostringstream text;
        for (int opcode : gaveUp)
            text << opcode << ' ';
        return text.str();
    }

private:
    void handOver(AEffect* e, VstInt32 opcode)
    {
        handedCount.fetch_add(1);
        // A callback given up on is not answered later: by then the plug-in
        // may be closed and gone.
        struct Handed {
            std::mutex mutex;
            bool givenUp = false;
            std::promise<void> answered;
        };
        auto handed = std::make_shared<Handed>();
        std::future<void> done = handed->answered.get_future();
        post([this, e, handed] {
            if (busy.count() > 0)
                std::this_thread::sleep_for(busy);
            std::lock_guard<std::mutex> guard(handed->mutex);
            if (handed->givenUp)
                return;
            void* data = nullptr;
            e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
            handed->answered.set_value();
        });
        if (done.wait_for(patience) != std::future_status::ready) {
            timedOutCount.fetch_add(1);
            {
                std::lock_guard<std::mutex> guard(mutex);
                gaveUp.push_back(opcode);
            }
            // Not yet begun: never begins. Under way: it waits for the
            // plug-in, which this call holds; it ends once the call returns.
            std::unique_lock<std::mutex> guard(handed->mutex, std::try_to_lock);
            if (guard.owns_lock())
                handed->givenUp = true;
        }
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_all();
    }
    void run()
    {
        windowId = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    static inline WindowThreadHost* current = nullptr;
    const std::chrono::milliseconds busy;
    const std::chrono::milliseconds patience;
    const bool songPositionOnWindow;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::atomic<int> handedCount { 0 };
    std::atomic<int> timedOutCount { 0 };
    std::atomic<int> automatedCount { 0 };
    std::vector<int> gaveUp;
    std::atomic<std::thread::id> windowId {};
    std::thread window; // last: it starts once the rest stands
};
