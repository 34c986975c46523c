#pragma once

#include <cstdint>

class InBuffer2_c;
class ModuleRecords_i;
class Part_c;

// One audio route: the output buffers that the parts of one registry
// record receive, always (fixed route) or for the instrument rows and the
// parameter value it names (conditional route).
class PatchBay_c {
public:
    const char* name = nullptr;
    int16_t module = -1;
    InBuffer2_c* first = nullptr;
    InBuffer2_c* second = nullptr;
    int16_t lowest = -1;
    int16_t highest = -1;
    Part_c* condPart = nullptr;
    int16_t condParam = -1;
    int16_t condValue = -1;

    // The row range (-1 = any) contains row.
    bool coversRow(int row) const;
    // Rows both routes can hold for.
    bool overlaps(const PatchBay_c& other) const;
    // The route holds for row: its range contains it and its condition
    // parameter (if any) has the route's value in that row.
    bool holdsFor(int row) const;
};

// The routes of the plug-in object. Fixed routes take effect when they are
// registered; conditional ones when an instrument row is routed (doRoute)
// or one part asks for its buffers (setRoute). Routes are registered during
// open; routing runs on the thread that starts notes.
class AudioPatchBay_c {
public:
    AudioPatchBay_c(int fixedCapacity, int condCapacity, ModuleRecords_i* registry);
    AudioPatchBay_c(const AudioPatchBay_c&) = delete;
    AudioPatchBay_c& operator=(const AudioPatchBay_c&) = delete;
    virtual ~AudioPatchBay_c();

    // A route with lowest, highest and param all -1 is fixed, any other is
    // conditional. False when the table is full, the route equals one
    // there, or an argument does not fit a route.
    virtual bool registerRouteInd(const char* name, int record, int lowest, int highest, InBuffer2_c* first,
        InBuffer2_c* second, Part_c* part, int param, int value);
    virtual bool registerRoute(const char* name, int record, InBuffer2_c* first, InBuffer2_c* second,
        Part_c* part, int param, int value);
    // Applies every conditional route that holds for row.
    virtual void doRoute(int row);
    // The first conditional route that holds for row and whose record holds
    // part gives part (only) its buffers.
    virtual void setRoute(Part_c* part, int row);
    // Appends route to table unless an equal one is there; false when not
    // appended.
    virtual bool registerRouteInd(PatchBay_c* table, int* count, int capacity, const PatchBay_c& route);
    // The parts of route index's record, last to first, get its buffers:
    // fixed when row is -1, else for row.
    virtual void doRouteModule(PatchBay_c* table, int row, int index);

    bool isValid() const { return valid; }
    int getFixedCount() const { return fixedCount; }
    int getCondCount() const { return condCount; }
    const PatchBay_c* getFixedRoute(int i) const;
    const PatchBay_c* getCondRoute(int i) const;

private:
    bool recordHolds(int record, Part_c* part) const;

    int fixedCapacity = 0;
    int condCapacity = 0;
    PatchBay_c* fixedTable = nullptr;
    PatchBay_c* condTable = nullptr;
    ModuleRecords_i* registry = nullptr;
    bool valid = false;
    int fixedCount = 0;
    int condCount = 0;
};
