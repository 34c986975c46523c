#pragma once

class Part_c;

// What the MIDI-learn table needs of the plug-in object: the host parameter
// table it binds controllers to, the way learned values are written and sent
// to the host, the user and the module files. The plug-in object implements
// this; the names keep clear of its own operations.
class LearnHost_i {
public:
    virtual ~LearnHost_i() { }

    // Number of instruments: a binding names one below it.
    virtual int learnInstrumentCount() = 0;
    // Entries never bound to a controller: the learn menu's own entry and the
    // one other entry the plug-in object excludes.
    virtual bool learnExcluded(int entry) = 0;
    // Milliseconds of a clock that never goes backwards (it may wrap).
    virtual int learnMilliseconds() = 0;

    // The host parameter table: the part, its parameter and the instrument
    // row behind entry; false when the entry has no part.
    virtual bool learnResolve(int entry, Part_c** part, int* parameter, int* instrument) = 0;
    // The entry's current normalised value.
    virtual float learnValue(int entry) = 0;
    // A learned write, on the audio thread: straight to the parameter, no
    // host notification; whatever the entry's reaction needs of the user,
    // of files or of the settings store is left to the idle side.
    virtual void learnWrite(int entry, Part_c* part, int instrument, int parameter, float v, bool negative) = 0;

    // True while learned controllers go out to the host (opened, and the
    // controller mode sends).
    virtual bool learnSends() = 0;
    // One controller change to the host.
    virtual void learnSend(int channel, int controller, int value) = 0;

    // User-interface thread only.
    virtual bool learnAskUser(const char* title, const char* question) = 0;
    // Module file of part: mode 0 loads, 1 saves; kind names the folder.
    virtual void learnFileIO(Part_c* part, int instrument, int mode, const char* kind) = 0;
};
