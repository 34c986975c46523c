#pragma once

#include "framework/ModuleRecords.h"
#include "framework/Part.h"

#include <map>
#include <vector>

// A registry of records holding the given parts.
class FakeModuleRecords : public ModuleRecords_i {
public:
    std::map<int, std::vector<Part_c*>> records;

    int getRecordPartCount(int record) override
    {
        auto it = records.find(record);
        return it == records.end() ? 0 : static_cast<int>(it->second.size());
    }
    Part_c* getRecordPart(int record, int i) override
    {
        auto it = records.find(record);
        if (it == records.end() || i < 0 || i >= static_cast<int>(it->second.size()))
            return nullptr;
        return it->second[i];
    }
};

// A module whose note index can be set, and whose parameter values come
// from a table (set, column) -> value.
class RoutedPart : public Part_c {
public:
    void setNoteIndex(int idx) { outIdx = idx; }
    std::map<std::pair<int, int>, int> values;
    int getParaVal(int set, int column) override
    {
        auto it = values.find({ set, column });
        return it == values.end() ? 0 : it->second;
    }
};
