/*
 * Range checks and clamping for notes. Every setter clamps through the virtual limitOff, so on a
 * NoteC_c even the two-argument form also pulls the channel into 0..15.
 */
#include "framework/Note.h"

namespace {

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

} // namespace

void Note_c::operator()(int note_, int velocity_)
{
    note = note_;
    velocity = velocity_;
    // Example: (200, -5) becomes note 127, velocity 0.
    checkRangeOff();
}

void Note_c::init()
{
    note = -1;
    velocity = -1;
}

bool Note_c::validOn() const
{
    return inRange(note, 0, 127) && inRange(velocity, 1, 127);
}

bool Note_c::validOff() const
{
    return inRange(note, 0, 127) && inRange(velocity, 0, 127);
}

void Note_c::limitOn()
{
    note = clampInt(note, 0, 127);
    // A note-on velocity is at least 1; only note-off allows 0.
    velocity = clampInt(velocity, 1, 127);
}

void Note_c::limitOff()
{
    note = clampInt(note, 0, 127);
    velocity = clampInt(velocity, 0, 127);
}

void NoteC_c::operator()(int note_, int velocity_, int channel_)
{
    note = note_;
    velocity = velocity_;
    channel = channel_;
    checkRangeOff();
}

void NoteC_c::init()
{
    Note_c::init();
    // validOn and validOff reject the unset -1, while limitOn and limitOff turn it into channel 0.
    channel = -1;
}

bool NoteC_c::validOn() const
{
    return Note_c::validOn() && inRange(channel, 0, 15);
}

bool NoteC_c::validOff() const
{
    return Note_c::validOff() && inRange(channel, 0, 15);
}

void NoteC_c::limitOn()
{
    Note_c::limitOn();
    channel = clampInt(channel, 0, 15);
}

void NoteC_c::limitOff()
{
    Note_c::limitOff();
    channel = clampInt(channel, 0, 15);
}
