#pragma once

#include "platform/vst2/AEffect.h"

// The test product's id, and the questions vendorSpecific (TestProductId,
// query) answers about the object's state: the product declares them, the
// tests that load it ask them.
constexpr VstInt32 TestProductId = vstFourCC("MiTp");

enum TestQuery_t : VstInt32 {
    QueryLive = vstFourCC("Live"), // TestProduct objects alive in the process
    QueryOpened = vstFourCC("Opnd"),
    QueryReady = vstFourCC("Rdy?"),
    QueryRateKnown = vstFourCC("Rat?"),
    QueryRate = vstFourCC("Rate"), // the object's sample rate, rounded
    QueryHost = vstFourCC("Host"),
    QueryHostVersion = vstFourCC("HVer"),
    QueryRegistry = vstFourCC("Regs"), // records in use
    QueryResumes = vstFourCC("Rsms"), // resumes of the instrument slot
    QueryHostCalls = vstFourCC("Call"), // host calls in progress
    QueryOpeningCounter = vstFourCC("OCnt"),
    QueryTimer = vstFourCC("Timr"), // the idle timer runs
    QueryDirty = vstFourCC("Drty"), // entries marked for the editor since the last query, one bit each
    QuerySounding = vstFourCC("Snd?"), // note-table entries that sound
    QueryHeld = vstFourCC("Hld?"), // note-table entries whose key is down
    QueryVoiceNote = vstFourCC("VNot"), // the note of entry 0, or -1
    // The last program or bank command the idle side took from its
    // ring: command << 16 | instrument << 8 | value; 0 for none.
    QueryLastGuiCmd = vstFourCC("GuiC"),
    QueryBlocks = vstFourCC("Blks"), // blocks the plug-in object rendered
};
