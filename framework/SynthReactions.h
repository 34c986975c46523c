#pragma once

#include "foundation/String.h"

#include <atomic>
#include <cstdint>

class Part_c;
class SynGlo_c;
class SynGloIns_c;
class SysGlo_c;
class SynthReactionHost_i;

// The plug-in object's reactions to changes of the framework's settings,
// run after every parameter write on the writing thread. Work that belongs
// to the idle routine or the audio thread is queued as commands.
class SynthReactions_c {
public:
    static constexpr int ResolutionCountdown = 20;
    static constexpr int LoadErrorPathMax = 48;
    static constexpr int LoadErrorPathHead = 16;
    static constexpr int LoadErrorPathTail = 29;
    // Instruments whose follow-ups can be kept (the plug-in object's most).
    static constexpr int FollowedInstruments = 440;

    SynthReactions_c(SynthReactionHost_i* host, SynGlo_c* glo, SynGloIns_c* ins, SysGlo_c* sys);

    // column -1: the whole set of part changed.
    void postprocessParaChange(int set, Part_c* part, int column);

    // A program, bank or edit instrument change whose command found the
    // idle ring full or busy (a write on the audio thread) is not lost: its
    // command goes again, with the setting's value then, from here; the
    // audio block and the idle routine call it, any thread may.
    void retryFollowUps();

    // A path as the load error shows it: longer ones keep their first 16
    // and last 29 characters around "...".
    static Qua::String_c shortenPath(const Qua::String_c& path);

private:
    SynthReactionHost_i* host;
    SynGlo_c* glo;
    SynGloIns_c* ins;
    SysGlo_c* sys;
    enum FollowUp_t : uint8_t { FollowProgram = 1, FollowBank = 2 };
    // The command of a setting: queued, or kept for retryFollowUps.
    void followUp(int set, uint8_t which);
    void followUpEditIns();

    // "MIDI CC Mode" as last seen; it starts at its default, "receive+send".
    int lastCCMode = 1;
    // Follow-ups kept: per instrument, FollowUp_t bits; each is taken by
    // the one thread that sends it again.
    std::atomic<bool> followUpsKept { false };
    std::atomic<bool> editInsKept { false };
    std::atomic<uint8_t> keptFollowUps[FollowedInstruments] = {};
};
