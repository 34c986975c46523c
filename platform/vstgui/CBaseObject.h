#pragma once

#include <atomic>

namespace VSTGUI {

enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

// Every toolkit object is counted: it starts with one reference, remember
// adds one, and the forget that gives back the last one deletes it. The
// count is atomic: editors of several instances, each on a thread of its
// own, hold the same pictures of the shared store and the same standard
// fonts.
class CBaseObject {
public:
    CBaseObject() = default;
    // A copy is a new object with its own single reference.
    CBaseObject(const CBaseObject&) { }
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject() = default;

    void remember() { references.fetch_add(1, std::memory_order_relaxed); }
    void forget()
    {
        // What this thread did to the object comes before its deletion on
        // whichever thread gives back the last reference.
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int getNbReference() const { return references.load(std::memory_order_relaxed); }

    // Messages between objects; timers send CVSTGUITimer::kMsgTimer.
    virtual CMessageResult notify(CBaseObject* sender, const char* message)
    {
        (void)sender;
        (void)message;
        return kMessageUnknown;
    }

private:
    std::atomic<int> references { 1 };
};

// held := next, next gaining a reference and the old one giving one back
// (in that order, so that exchanging an object for itself keeps it).
template <typename T> void exchangeReference(T*& held, T* next)
{
    if (next != nullptr)
        next->remember();
    if (held != nullptr)
        held->forget();
    held = next;
}

} // namespace VSTGUI
