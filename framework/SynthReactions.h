#pragma once

#include "foundation/String.h"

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

    SynthReactions_c(SynthReactionHost_i* host, SynGlo_c* glo, SynGloIns_c* ins, SysGlo_c* sys);

    // column -1: the whole set of part changed.
    void postprocessParaChange(int set, Part_c* part, int column);

    // A path as the load error shows it: longer ones keep their first 16
    // and last 29 characters around "...".
    static Qua::String_c shortenPath(const Qua::String_c& path);

private:
    SynthReactionHost_i* host;
    SynGlo_c* glo;
    SynGloIns_c* ins;
    SysGlo_c* sys;
    // "MIDI CC Mode" as last seen; it starts at its default, "receive+send".
    int lastCCMode = 1;
};
