#pragma once

#include <cstdint>

// A note as it travels between the instrument, the plug-in object, the note
// table and the voices: number and velocity, -1 meaning unset. Passed by
// value; a NoteC_c passed as a Note_c loses its channel.
class Note_c {
public:
    Note_c() = default;
    Note_c(int note_, int velocity_)
        : note(note_)
        , velocity(velocity_)
    {
    }
    Note_c(const Note_c&) = default;
    Note_c& operator=(const Note_c&) = default;
    virtual ~Note_c() { }

    // Stores both, then pulls them into the note-off ranges.
    virtual void operator()(int note_, int velocity_);
    // Only a note with a channel takes a channel.
    virtual void operator()(int, int, int) { }
    virtual void init();
    // Note-on: note 0..127, velocity 1..127. Note-off: velocity may be 0.
    virtual bool validOn() const;
    virtual bool validOff() const;
    virtual void limitOn();
    virtual void limitOff();
    virtual void checkRangeOn() { limitOn(); }
    virtual void checkRangeOff() { limitOff(); }
    // Note and velocity alike; a channel is not compared.
    virtual bool isSame(const Note_c& other) const
    {
        return note == other.note && velocity == other.velocity;
    }

    int32_t note = -1;
    int32_t velocity = -1;
};

// A note with its MIDI channel (0..15, -1 unset).
class NoteC_c : public Note_c {
public:
    NoteC_c() = default;
    NoteC_c(int note_, int velocity_, int channel_)
        : Note_c(note_, velocity_)
        , channel(channel_)
    {
    }
    NoteC_c(const NoteC_c&) = default;
    NoteC_c& operator=(const NoteC_c&) = default;

    using Note_c::operator();
    void operator()(int note_, int velocity_, int channel_) override;
    void init() override;
    bool validOn() const override;
    bool validOff() const override;
    void limitOn() override;
    void limitOff() override;

    int32_t channel = -1;
};
