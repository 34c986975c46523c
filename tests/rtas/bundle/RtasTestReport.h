#pragma once

// What the test effect in TestProductRTAS tells the tests, through
// vendorSpecific (kTestQuery, query, RtasTestReport*), and the test hook the
// bundle exports besides the kit's entry.
#include "platform/vst2/VstRecords.h"

class CProcess;

namespace rtas_test {

constexpr VstInt32 kTestQuery = vstFourCC("RtTe");

enum Query : VstInt32 {
    QueryReport = vstFourCC("Rept"), // fills the report
    // The editor's gesture on entry `ptr` (an int*: entry, then the value
    // in thousandths): touch, write, release.
    QueryEditorGesture = vstFourCC("Gest"),
    QueryNeedIdle = vstFourCC("Idle"), // asks the host for idle calls
    QuerySizeWindow = vstFourCC("Size"), // ptr: int[2], width and height
    QueryUpdateDisplay = vstFourCC("Disp"),
    QuerySendEvents = vstFourCC("Send"), // ptr: VstEvents* to the host
    QueryCanHostDo = vstFourCC("CanD"), // ptr: the text
};

struct RtasTestReport {
    int eventCalls = 0; // effProcessEvents calls
    int lastEventCount = 0;
    int lastDeltas[4] = {};
    unsigned char lastBytes[4][4] = {};
    int lastByteSize = 0;
    int totalEvents = 0;
    // The host's time information as the effect reads it.
    double sampleRate = 0.0;
    double samplePos = 0.0;
    double ppqPos = 0.0;
    double tempo = 0.0;
    int timeFlags = 0;
    int timeSigNumerator = 0;
    int timeSigDenominator = 0;
    // The editor calls.
    int editOpens = 0;
    int editCloses = 0;
    int editIdles = 0;
    int idles = 0;
    int lastMouse[2] = {};
    ERect lastDraw {};
    int suspends = 0;
    int resumes = 0;
    // Whether the bridge passed its blocks by when the effect last stopped
    // and last started.
    bool bypassedAtSuspend = false;
    bool bypassedAtResume = false;
    int numInputs = 0;
};

// The hosted effect's record of a process made by the bundle.
using EffectRecordHook = AEffect* (*)(CProcess*);
#define RTAS_TEST_RECORD_HOOK "RtasTestEffectRecord"

} // namespace rtas_test
