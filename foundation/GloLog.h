#pragma once

#include "foundation/Path.h"

// The log that the framework and the editor report places and events to.
// Reports go nowhere: nothing is stored, shown or written.
class GloLog_c {
public:
    virtual ~GloLog_c() = default;
    virtual void setup(Tool::Disk::Path_c folder, char* name);
    virtual void log(char const* where, char const* what);
};

extern GloLog_c GloLog;
