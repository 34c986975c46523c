#pragma once

#include <atomic>

// Lets only the outermost of nested or overlapping calls do its work: a
// timer tick during an idle call, or an idle call from inside a message box
// that a command showed, finds the counter already raised and does nothing.
// The counter is shared by every call that must not run inside another.
class OutermostCall_c {
public:
    explicit OutermostCall_c(std::atomic<int>& counter)
        : counter(counter)
        , outermost(counter.fetch_add(1, std::memory_order_acq_rel) == 0)
    {
    }
    ~OutermostCall_c() { counter.fetch_sub(1, std::memory_order_acq_rel); }

    OutermostCall_c(const OutermostCall_c&) = delete;
    OutermostCall_c& operator=(const OutermostCall_c&) = delete;

    bool isOutermost() const { return outermost; }

private:
    std::atomic<int>& counter;
    const bool outermost;
};
