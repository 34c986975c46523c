/*
 * Records parameter writes as (index, before, after) steps behind a cursor, done: steps below it
 * are in effect, and steps from it on can be redone. Undo moves the cursor back and writes before;
 * redo writes after and moves it forward.
 */
#include "framework/UndoHandler.h"

#include <algorithm>

UndoHandler_c::UndoHandler_c(UndoTarget_i* owner_, int steps)
    : owner(owner_)
    , capacity(std::max(steps, 0))
{
}

void UndoHandler_c::record(int hostIndex, float before, float after)
{
    if (!active || capacity == 0 || before == after)
        return;
    history.resize(size_t(done));
    // With the history full, the oldest step goes first.
    if (done == capacity) {
        history.erase(history.begin());
        --done;
    }
    history.push_back({ hostIndex, before, after });
    ++done;
}

bool UndoHandler_c::undo()
{
    if (done == 0 || owner == nullptr)
        return false;
    --done;
    owner->applyUndoValue(history[size_t(done)].hostIndex, history[size_t(done)].before);
    return true;
}

bool UndoHandler_c::redo()
{
    if (done >= static_cast<int>(history.size()) || owner == nullptr)
        return false;
    owner->applyUndoValue(history[size_t(done)].hostIndex, history[size_t(done)].after);
    ++done;
    return true;
}
