#pragma once

class Part_c;

// The parts of the plug-in object's module registry, as the audio patch bay
// and the buffer list reach them. The plug-in object implements this over
// its registry records.
class ModuleRecords_i {
public:
    virtual ~ModuleRecords_i() { }

    // Number of parts of a record; 0 for a record outside the registry.
    virtual int getRecordPartCount(int record) = 0;
    // Part i of a record, or null.
    virtual Part_c* getRecordPart(int record, int i) = 0;
};
