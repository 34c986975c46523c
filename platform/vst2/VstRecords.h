#pragma once

// The records host and plug-in pass each other by pointer: events, the
// transport, pin properties, the editor's rectangle and key codes.

#include "platform/vst2/AEffect.h"

enum VstEventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Any event; `type` says which record it really is.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize; // of the record after these two fields
    VstInt32 deltaFrames; // offset into the current block
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type; // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4]; // status and up to two data bytes
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A list of events; `events` is really `numEvents` long.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// The host's transport at the start of the current block.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos; // in quarter notes
    double tempo; // in beats per minute
    double barStartPos; // in quarter notes
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

struct VstKeyCode {
    VstInt32 character; // what the key typed; 0 for none
    unsigned char virt; // a VstVirtualKey; 0 for a key that only types
    unsigned char modifier; // VstKeyModifier bits
};

// The keys that VstKeyCode::virt names: those that type nothing, and the
// space bar, which is named and types ' ' too.
enum VstVirtualKey : unsigned char {
    kVstKeyNone = 0,
    kVstKeyBack = 1,
    kVstKeyTab = 2,
    kVstKeyEscape = 6,
    kVstKeySpace = 7,
    kVstKeyEnd = 9,
    kVstKeyHome = 10,
    kVstKeyLeft = 11,
    kVstKeyUp = 12,
    kVstKeyRight = 13,
    kVstKeyDown = 14,
    kVstKeyPageUp = 15,
    kVstKeyPageDown = 16,
    kVstKeyReturn = 19,
    kVstKeyEnter = 20, // on the number pad
    kVstKeyDelete = 22,
};

// The modifier keys held with a key, as bits of VstKeyCode::modifier.
enum VstKeyModifier : unsigned char {
    kVstModifierShift = 1,
    kVstModifierAlt = 2,
    kVstModifierControl = 4,
};

static_assert(sizeof(VstEvent) == 32 && sizeof(VstMidiEvent) == 32, "event records are 32 bytes");
static_assert(sizeof(VstEvents) == (sizeof(void*) == 8 ? 32 : 16), "VstEvents layout");
static_assert(sizeof(VstTimeInfo) == 88 && offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
