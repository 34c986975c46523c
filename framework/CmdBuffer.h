#pragma once

#include "foundation/Lock.h"
#include "framework/HoldData.h"

#include <atomic>

// How a write treats pending commands equal to the new one.
enum tHD_RemoveDouble : int {
    HD_RemoveEqual = 0, // remove every equal pending command, then append
    HD_KeepPending = 1, // append only when no equal command is pending
    HD_Append = 2, // append
};

// A fixed ring of commands with one reader and any number of writers.
//
// Writers are serialised by a lock. A writer on the audio thread (see
// AudioThreadMark_c) never waits for it: when another writer holds the lock
// the command is dropped, as if the ring were full. A record is copied into
// its slot before the write index is published (release), and the reader
// loads the write index (acquire) before it copies the record out, so the
// reader never sees half a record.
//
// Removing pending commands (mode 0, remove, resetMIDI) rewrites slots the
// reader may be copying, so the two keep out of each other's way: while a
// removal runs the reader reports nothing and the commands wait for the next
// drain; a removal waits for a record copy in progress, except on the audio
// thread, where mode 0 appends without removing and remove and resetMIDI give
// up.
//
// The reader side (unholdEvent) must be called by one thread at a time.
class CmdBuffer_c {
public:
    static constexpr int DefaultCapacity = 640;

    // At most capacity - 1 commands are pending at once.
    explicit CmdBuffer_c(int capacity = DefaultCapacity);
    virtual ~CmdBuffer_c();

    CmdBuffer_c(const CmdBuffer_c&) = delete;
    CmdBuffer_c& operator=(const CmdBuffer_c&) = delete;

    // False when the command was not written: no record array, no record,
    // command 0, an unknown mode, a full ring, or (on the audio thread) the
    // writers' lock busy. Mode 1 reports true when an equal command is
    // already pending.
    bool holdEvent(const HoldData_c* rec, tHD_RemoveDouble mode);
    // The oldest pending command into out; false when there is none (or a
    // removal is running right now).
    bool unholdEvent(HoldData_c* out);
    // Takes every pending command equal to rec out, keeping the order of the
    // others. False when it could not get in (audio thread only).
    bool remove(const HoldData_c* rec);
    // Whether a command equal to rec is pending.
    bool isThere(const HoldData_c* rec);
    // The newest pending command equal to rec into rec, taken out with every
    // other equal one (the others keep their order): for a writer that makes
    // the command itself rather than leave it to the reader. False when none
    // is pending, or it could not get in (audio thread only).
    bool takeOut(HoldData_c* rec);
    // Pending 'Q' commands become command 0, which the reader ignores.
    // False when it could not get in (audio thread only).
    bool resetMIDI();

    int getCapacity() const { return capacity; }

protected:
    // The lock every writer takes; tests hold it to play a busy writer.
    Lock_c& writersLock() { return writers; }

private:
    int next(int idx) const { return idx + 1 < capacity ? idx + 1 : 0; }

    bool enterWriters(bool audioThread);
    // With the writers' lock held.
    bool isThereLocked(const HoldData_c& rec) const;
    bool appendLocked(const HoldData_c& rec);
    bool excludeReader(bool audioThread);
    void admitReader();
    void removeLocked(const HoldData_c& rec);

    const int capacity;
    HoldData_c* records = nullptr;
    std::atomic<int> writeIdx { 0 };
    std::atomic<int> readIdx { 0 };

    Lock_c writers;
    // The reader copying a record, and a removal rewriting slots; each side
    // raises its own flag before it looks at the other's.
    std::atomic<bool> reading { false };
    std::atomic<bool> removing { false };
};
