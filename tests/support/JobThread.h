#pragma once

// A thread of the host's (its audio thread, its automation thread) that runs
// what it is given, one job at a time, in turn; each post gives a future
// that is ready once its job has run.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

class JobThread {
public:
    JobThread()
        : worker([this] { serve(); })
    {
    }
    ~JobThread()
    {
        {
            std::lock_guard<std::mutex> l(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    std::future<void> post(std::function<void()> job)
    {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> l(mutex);
            jobs.push_back(std::move(task));
        }
        wake.notify_one();
        return done;
    }

private:
    void serve()
    {
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock<std::mutex> l(mutex);
                wake.wait(l, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<void()>> jobs;
    bool stopping = false;
    std::thread worker;
};
