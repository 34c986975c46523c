#pragma once

#include "framework/CacheReason.h"

class Part_c;
class SongTempo_c;

// What a part needs of the plug-in object that holds it. The plug-in object
// implements this; parts hold it as their `synth`.
class PartHost_i {
public:
    virtual ~PartHost_i() { }

    // Every part registered on part's parameter table recomputes its cached
    // values through its own cachePara (reason, set, column).
    virtual void cachePara(CacheReason_t reason, int set, Part_c* part, int column) = 0;
    // The editor controls bound to (part, column) of instrument `set` are
    // refreshed: at once when `now`, and those linked to them with `withLinks`.
    virtual void updateEditor(Part_c* part, int column, int set, bool now, bool withLinks) = 0;
    // Hands part the output buffers of the route for note index idx.
    virtual void setRoute(Part_c* part, int idx) = 0;
    // The tempo this plug-in object took from its host (its own, whatever
    // other objects of the process play at).
    virtual const SongTempo_c& getTempo() const = 0;
};
