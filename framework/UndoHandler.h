#pragma once

#include <vector>

// Where undone and redone values go back to: the plug-in object writes them
// without recording them again.
class UndoTarget_i {
public:
    virtual ~UndoTarget_i() = default;
    virtual void applyUndoValue(int hostIndex, float value) = 0;
};

// The history of host parameter writes, at most `steps` deep, for the undo
// and redo commands. It records only while switched on; this product never
// switches it on, so it stays empty and undo and redo do nothing.
class UndoHandler_c {
public:
    UndoHandler_c(UndoTarget_i* owner, int steps);
    virtual ~UndoHandler_c() = default;

    void setOn(bool on) { active = on; }
    bool isOn() const { return active; }

    // One write of host index h from before to after. Nothing while off or
    // when nothing changed. A new write forgets what could be redone; the
    // oldest step goes once the history is full.
    void record(int hostIndex, float before, float after);
    // Writes back the last step's earlier value (undo) or the next undone
    // step's later value (redo); false when there is none.
    bool undo();
    bool redo();

    int getUndoCount() const { return done; }
    int getRedoCount() const { return static_cast<int>(history.size()) - done; }

private:
    struct Step_t {
        int hostIndex;
        float before;
        float after;
    };

    UndoTarget_i* owner;
    int capacity;
    bool active = false;
    std::vector<Step_t> history;
    int done = 0; // steps of history that are in effect
};
