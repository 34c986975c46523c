#pragma once

#include "foundation/Path.h"

class Part_c;

// The two command rings of the plug-in object.
enum class CmdRing_t {
    Audio, // drained by the audio block
    Gui, // drained by the idle routine
};

// What the framework's reactions to settings changes need of the plug-in
// object: its state, the commands it queues and the calls it makes.
class SynthReactionHost_i {
public:
    virtual ~SynthReactionHost_i() { }

    // State.
    virtual bool isOpened() = 0;
    // The object is being constructed or opened.
    virtual bool isStarting() = 0;
    // A host or editor call is in progress on the object.
    virtual bool inHostOrEditorCall() = 0;
    // The audio thread has run at least one block.
    virtual bool audioBlockRan() = 0;
    virtual int getInstrumentCount() = 0;
    virtual int getStereoOutCount() = 0;
    virtual int getMonoOutCount() = 0;
    virtual bool hasEditor() = 0;
    virtual int getEditorResIdx() = 0;

    // Commands: appended to the ring; with removeEqual an equal pending
    // command is taken out first. A full ring (or, on the audio thread, a
    // busy one) drops the command: false.
    virtual bool queueCommand(CmdRing_t ring, char cmd, int a, int b, bool removeEqual) = 0;

    // Calls.
    virtual void setFlagAccChVol(int instrument, bool on) = 0;
    virtual void setResolutionCountdown(int ticks) = 0;
    virtual void setEditIns(int instrument) = 0;
    virtual void consistentMuteSolo(int instrument, bool solo, int from, int to, bool quiet) = 0;
    virtual void setOutIdx(int instrument, int v) = 0;
    // The program number the plug-in reports to the host.
    virtual void setReportedProgram(int program) = 0;
    virtual bool exportPatch(int instrument, const Tool::Disk::Path_c& path) = 0;
    virtual bool importPatch(int instrument, const Tool::Disk::Path_c& path) = 0;
    virtual void tellUser(const char* title, const char* text) = 0;

    // The host parameter table: entries with a reaction get it run with
    // their own index, part and column.
    virtual int getHostParaCount() = 0;
    virtual bool hasHostParaReaction(int index) = 0;
    virtual void runHostParaReaction(int index) = 0;
};
