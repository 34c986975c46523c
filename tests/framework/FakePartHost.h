#pragma once

#include "framework/Part.h"
#include "framework/PartHost.h"
#include "framework/Tempo.h"

#include <vector>

// Stands in for the plug-in object: records what parts ask of it, and fans
// a cachePara out over the registered parts that share the caller's table.
class FakePartHost : public PartHost_i {
public:
    struct CacheCall {
        CacheReason_t reason;
        int set;
        Part_c* part;
        int column;
    };
    struct EditorCall {
        Part_c* part;
        int column;
        int set;
        bool now;
        bool withLinks;
    };
    struct RouteCall {
        Part_c* part;
        int idx;
    };

    void registerPart(Part_c* p) { registered.push_back(p); }

    void cachePara(CacheReason_t reason, int set, Part_c* part, int column) override
    {
        cacheCalls.push_back({ reason, set, part, column });
        for (Part_c* p : registered)
            if (p->getParaSet() != nullptr && p->getParaSet() == part->getParaSet())
                p->cachePara(reason, set, column);
    }
    void updateEditor(Part_c* part, int column, int set, bool now, bool withLinks) override
    {
        editorCalls.push_back({ part, column, set, now, withLinks });
    }
    void setRoute(Part_c* part, int idx) override { routeCalls.push_back({ part, idx }); }
    const SongTempo_c& getTempo() const override { return tempo; }

    std::vector<Part_c*> registered;
    std::vector<CacheCall> cacheCalls;
    std::vector<EditorCall> editorCalls;
    std::vector<RouteCall> routeCalls;
    SongTempo_c tempo; // the host's tempo, as a plug-in object took it
};
