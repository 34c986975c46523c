#pragma once

// A thread that holds an exclusion other threads wait for does not keep it
// while it waits on a person: a pop-up menu or a file chooser may stay open
// for minutes, and the host's other threads (a project save, automation)
// would wait as long. Whoever holds such an exclusion on a thread registers
// it here for as long as it holds it; a PersonWait_c lets go of every one
// registered on its thread and takes them back, in the order they were
// taken, when the person is done.
//
// Header only: the editor toolkit uses it without linking the foundation.
class HeldExclusion_i {
public:
    virtual ~HeldExclusion_i() = default;
    // Gives the exclusion up whole; what takeBack needs to restore it.
    virtual int letGo() = 0;
    virtual void takeBack(int taken) = 0;
};

class PersonWait_c {
public:
    PersonWait_c()
    {
        Held& h = held();
        count = h.count < MaxHeld ? h.count : MaxHeld;
        for (int i = count - 1; i >= 0; --i)
            taken[i] = h.list[i]->letGo();
    }
    ~PersonWait_c()
    {
        // In the order they were first taken, so that two of them are never
        // waited for in the opposite order.
        Held& h = held();
        for (int i = 0; i < count; ++i)
            h.list[i]->takeBack(taken[i]);
    }
    PersonWait_c(const PersonWait_c&) = delete;
    PersonWait_c& operator=(const PersonWait_c&) = delete;

    // The exclusion is held on this thread from now on (enter) or no longer
    // (leave). More than MaxHeld at once are not let go.
    static void enter(HeldExclusion_i* exclusion)
    {
        Held& h = held();
        if (h.count < MaxHeld)
            h.list[h.count] = exclusion;
        ++h.count;
    }
    static void leave(HeldExclusion_i* exclusion)
    {
        Held& h = held();
        if (h.count > 0 && h.count <= MaxHeld && h.list[h.count - 1] != exclusion) {
            // Left out of order: the later ones move down.
            for (int i = 0; i < h.count; ++i) {
                if (h.list[i] == exclusion) {
                    for (int j = i; j + 1 < h.count; ++j)
                        h.list[j] = h.list[j + 1];
                    break;
                }
            }
        }
        if (h.count > 0)
            --h.count;
    }
    // How many this thread holds.
    static int heldHere() { return held().count; }

private:
    static constexpr int MaxHeld = 8;
    struct Held {
        HeldExclusion_i* list[MaxHeld] = {};
        int count = 0;
    };
    static Held& held()
    {
        static thread_local Held h;
        return h;
    }

    int count = 0;
    int taken[MaxHeld] = {};
};
