/*
 * The command ring: writers take a lock, copy a record into its slot and then publish the write
 * index; removals keep the reader out through a pair of flags and compact pending records in
 * place. The reader copies the oldest record and then advances the read index. Each writer-side
 * call holds the writers' lock for its whole run.
 */
#include "framework/CmdBuffer.h"

#include "framework/AudioThreadMark.h"

#include <cstdlib>
#include <new>
#include <thread>

CmdBuffer_c::CmdBuffer_c(int capacity)
    : capacity(capacity < 1 ? 1 : capacity)
{
    // One spare record beyond the capacity, as the ring has always had.
    void* block = std::malloc(sizeof(HoldData_c) * (static_cast<size_t>(this->capacity) + 1));
    // When malloc fails, records stays null and every call returns false at once.
    if (block != nullptr) {
        records = static_cast<HoldData_c*>(block);
        for (int i = 0; i <= this->capacity; ++i)
            new (&records[i]) HoldData_c();
    }
}

CmdBuffer_c::~CmdBuffer_c()
{
    // HoldData_c is trivially destructible.
    std::free(records);
}

bool CmdBuffer_c::enterWriters(bool audioThread)
{
    return audioThread ? writers.getPermissionNow() : writers.getPermission();
}

bool CmdBuffer_c::holdEvent(const HoldData_c* rec, tHD_RemoveDouble mode)
{
    if (records == nullptr || rec == nullptr || rec->command == 0)
        return false;
    if (mode != HD_RemoveEqual && mode != HD_KeepPending && mode != HD_Append)
        return false;
    const bool audioThread = AudioThreadMark_c::isCurrent();
    // On the audio thread a busy lock fails here, without waiting.
    if (!enterWriters(audioThread))
        return false;
    bool written;
    if (mode == HD_KeepPending && isThereLocked(*rec)) {
        written = true;
    } else {
        // Mode 0 on the audio thread appends without removing when the
        // reader is busy: a duplicate runs twice, which beats losing it.
        if (mode == HD_RemoveEqual && excludeReader(audioThread)) {
            removeLocked(*rec);
            admitReader();
        }
        written = appendLocked(*rec);
    }
    writers.releasePermission();
    return written;
}

bool CmdBuffer_c::appendLocked(const HoldData_c& rec)
{
    const int w = writeIdx.load(std::memory_order_relaxed);
    const int after = next(w);
    // The ring is full when the next slot is the read slot: with capacity 3, reading at 0 and
    // writing at 2, two commands are pending and a third is refused.
    if (after == readIdx.load(std::memory_order_acquire))
        return false;
    records[w] = rec;
    writeIdx.store(after, std::memory_order_release);
    return true;
}

bool CmdBuffer_c::unholdEvent(HoldData_c* out)
{
    if (records == nullptr || out == nullptr)
        return false;
    // The reader raises reading before it checks removing, and excludeReader does the reverse, so
    // under sequentially consistent order at least one side sees the other's flag and a copy never
    // overlaps a rewrite.
    reading.store(true, std::memory_order_seq_cst);
    if (removing.load(std::memory_order_seq_cst)) {
        reading.store(false, std::memory_order_release);
        return false;
    }
    const int r = readIdx.load(std::memory_order_acquire);
    const bool any = r != writeIdx.load(std::memory_order_acquire);
    if (any) {
        *out = records[r];
        // The read index moves only after the copy, so writers reuse the slot only once it has
        // been read.
        readIdx.store(next(r), std::memory_order_release);
    }
    reading.store(false, std::memory_order_release);
    return any;
}

bool CmdBuffer_c::excludeReader(bool audioThread)
{
    removing.store(true, std::memory_order_seq_cst);
    // Off the audio thread this yields until the reader lowers its flag; removing stays raised
    // meanwhile, so a new read returns false instead of starting.
    while (reading.load(std::memory_order_seq_cst)) {
        if (audioThread) {
            removing.store(false, std::memory_order_release);
            return false;
        }
        // The reader holds its flag for one record copy only.
        std::this_thread::yield();
    }
    return true;
}

void CmdBuffer_c::admitReader()
{
    removing.store(false, std::memory_order_release);
}

void CmdBuffer_c::removeLocked(const HoldData_c& rec)
{
    const int r = readIdx.load(std::memory_order_acquire);
    const int w = writeIdx.load(std::memory_order_relaxed);
    // Compacts in place, oldest first: with A B A C pending and A removed, B and C are copied
    // down, kept ends two past the read index, and it becomes the new write index.
    int kept = r;
    for (int i = r; i != w; i = next(i)) {
        if (records[i].isEqual(rec))
            continue;
        if (kept != i)
            records[kept] = records[i];
        kept = next(kept);
    }
    writeIdx.store(kept, std::memory_order_release);
}

bool CmdBuffer_c::remove(const HoldData_c* rec)
{
    if (records == nullptr || rec == nullptr)
        return false;
    const bool audioThread = AudioThreadMark_c::isCurrent();
    if (!enterWriters(audioThread))
        return false;
    const bool in = excludeReader(audioThread);
    if (in) {
        removeLocked(*rec);
        admitReader();
    }
    writers.releasePermission();
    return in;
}

bool CmdBuffer_c::isThereLocked(const HoldData_c& rec) const
{
    const int w = writeIdx.load(std::memory_order_relaxed);
    for (int i = readIdx.load(std::memory_order_acquire); i != w; i = next(i)) {
        if (records[i].isEqual(rec))
            return true;
    }
    return false;
}

bool CmdBuffer_c::isThere(const HoldData_c* rec)
{
    if (records == nullptr || rec == nullptr)
        return false;
    if (!enterWriters(AudioThreadMark_c::isCurrent()))
        return false;
    const bool there = isThereLocked(*rec);
    writers.releasePermission();
    return there;
}

bool CmdBuffer_c::takeOut(HoldData_c* rec)
{
    if (records == nullptr || rec == nullptr)
        return false;
    const bool audioThread = AudioThreadMark_c::isCurrent();
    if (!enterWriters(audioThread))
        return false;
    bool found = false;
    if (excludeReader(audioThread)) {
        HoldData_c newest;
        const int w = writeIdx.load(std::memory_order_relaxed);
        // The scan runs from oldest to newest, so the last match left in newest is the newest
        // equal command.
        for (int i = readIdx.load(std::memory_order_acquire); i != w; i = next(i)) {
            if (records[i].isEqual(*rec)) {
                newest = records[i];
                found = true;
            }
        }
        if (found) {
            removeLocked(*rec);
            *rec = newest;
        }
        admitReader();
    }
    writers.releasePermission();
    return found;
}

bool CmdBuffer_c::resetMIDI()
{
    if (records == nullptr)
        return false;
    const bool audioThread = AudioThreadMark_c::isCurrent();
    if (!enterWriters(audioThread))
        return false;
    const bool in = excludeReader(audioThread);
    if (in) {
        const int w = writeIdx.load(std::memory_order_relaxed);
        for (int i = readIdx.load(std::memory_order_acquire); i != w; i = next(i)) {
            // Blanking in place instead of compacting leaves every other command in its slot and
            // order.
            if (records[i].command == 'Q')
                records[i].command = 0;
        }
        admitReader();
    }
    writers.releasePermission();
    return in;
}
