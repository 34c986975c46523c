/*
 * A two-channel gain-and-delay plug-in on the AudioEffectX base, used in tests. Four programs each
 * hold a name and a gain and a delay as values from 0 to 1, and applyProgram turns the current one
 * into an atomic gain multiplier from 0 to 2 and a delay in samples, telling the host when the
 * latency changes. processReplacing runs each channel through a masked ring buffer and, after a
 * gain change, sends one MIDI event through the host. Programs are saved and restored as tagged
 * chunks that are checked in full before anything is taken, and vendorSpecific reports how many
 * objects are alive.
 */
#include "TestGain.h"

#include "platform/vst2/PluginEntry.h"
#include "platform/vst2/VstText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Tags placed at the front of program and bank chunks; setChunk refuses a chunk that carries the
// other tag or any other value.
constexpr VstInt32 kProgramMagic = vstFourCC("TGp1");
constexpr VstInt32 kBankMagic = vstFourCC("TGb1");
// The & works like a modulo over the ring only when 2 * kMaxDelay is a power of two, and the ring
// is twice the largest delay, so a read d samples back never meets the sample just written.
constexpr int kLineMask = 2 * TestGain::kMaxDelay - 1;

// Counts objects constructed and not yet destroyed in this module; the count is read through
// vendorSpecific.
std::atomic<int> liveObjects { 0 };

} // namespace

TestGain::TestGain(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
{
    ++liveObjects;
    setUniqueID(kUniqueId);
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing();
    programsAreChunks();
    // A gain of 0.5 becomes the multiplier 2 * 0.5 = 1.0, so "Unity" passes the signal unchanged,
    // and "Dry" has no delay.
    const Program defaults[kNumPrograms] = { { "Unity", 0.5f, 0.25f }, { "Half", 0.25f, 0.25f },
        { "Double", 1.0f, 0.25f }, { "Dry", 0.5f, 0.0f } };
    std::memcpy(programs, defaults, sizeof(programs));
    controller.type = kVstMidiType;
    controller.byteSize = sizeof(VstMidiEvent);
    gain.store(-1.0f); // so that the first program's gain counts as a change
    // The latency the host reads after the entry; nothing to tell it yet.
    delay.store(delaySamples());
    // delay already matches the first program, so applyProgram below sees no change and does not
    // call ioChanged during construction, while the -1 gain does count as a change.
    setInitialDelay(delay.load());
    // The one-event list points at controller once, for the object's lifetime; processReplacing
    // only refills the bytes.
    outEvents.numEvents = 1;
    outEvents.events[0] = reinterpret_cast<VstEvent*>(&controller);
    applyProgram();
}

TestGain::~TestGain()
{
    --liveObjects;
}

int TestGain::delaySamples() const
{
    // lround rounds to the nearest whole sample, with halves rounded away from zero.
    return static_cast<int>(std::lround(programs[curProgram].delay * kMaxDelay));
}

void TestGain::applyProgram()
{
    // For example, a program gain of 0.5 gives the multiplier 1.0 and the controller value
    // lround(63.5) = 64; gainChanged leaves the sending to the next processed block.
    const float newGain = 2.0f * programs[curProgram].gain;
    if (newGain != gain.load()) {
        gain.store(newGain);
        gainController.store(static_cast<int>(std::lround(programs[curProgram].gain * 127.0f)));
        gainChanged.store(true);
    }
    int samples = delaySamples();
    if (samples != delay.load()) {
        delay.store(samples);
        setInitialDelay(samples);
        // setInitialDelay updates the latency in the record, and ioChanged asks the host to read
        // it again.
        ioChanged();
    }
}

void TestGain::resume()
{
    // Clears both delay lines so that samples from before a suspend do not sound after the
    // restart.
    std::memset(lines, 0, sizeof(lines));
    AudioEffectX::resume();
}

void TestGain::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // gain and delay are read once per block, so a change from another thread takes effect only at
    // block boundaries.
    const float g = gain.load();
    const int d = delay.load();
    int position = writePosition;
    for (VstInt32 n = 0; n < sampleFrames; ++n) {
        for (int c = 0; c < 2; ++c) {
            lines[c][position] = inputs[c][n];
            // The read index wraps through the mask. With position 1 and d 3, the value -2 becomes
            // kLineMask - 1; with d 0, the output is the just-written input times g.
            outputs[c][n] = g * lines[c][(position - d) & kLineMask];
        }
        position = (position + 1) & kLineMask;
    }
    writePosition = position;
    // exchange reads and clears the flag in one step, so each change is sent once, with the latest
    // gainController value.
    if (gainChanged.exchange(false)) {
        controller.midiData[0] = static_cast<char>(0xB0);
        controller.midiData[1] = 7;
        controller.midiData[2] = static_cast<char>(gainController.load());
        sendVstEventsToHost(&outEvents);
    }
}

void TestGain::setParameter(VstInt32 index, float value)
{
    Program& program = programs[curProgram];
    (index == kGain ? program.gain : program.delay) = value;
    applyProgram();
}

float TestGain::getParameter(VstInt32 index)
{
    return index == kGain ? programs[curProgram].gain : programs[curProgram].delay;
}

void TestGain::getParameterName(VstInt32 index, char* text)
{
    copyVstText(text, index == kGain ? "Gain" : "Delay", kTextScratchSize);
}

void TestGain::getParameterDisplay(VstInt32 index, char* text)
{
    if (index == kDelay) {
        std::snprintf(text, kTextScratchSize, "%d", delaySamples());
    } else if (programs[curProgram].gain <= 0.0f) {
        copyVstText(text, "-inf", kTextScratchSize);
    } else {
        std::snprintf(text, kTextScratchSize, "%.2f", 20.0 * std::log10(2.0 * programs[curProgram].gain));
    }
}

void TestGain::getParameterLabel(VstInt32 index, char* text)
{
    copyVstText(text, index == kGain ? "dB" : "samples", kTextScratchSize);
}

void TestGain::setProgram(VstInt32 program)
{
    curProgram = program;
    applyProgram();
}

void TestGain::setProgramName(char* name)
{
    copyVstText(programs[curProgram].name, name, sizeof(programs[curProgram].name));
}

void TestGain::getProgramName(char* name)
{
    copyVstText(name, programs[curProgram].name, kTextScratchSize);
}

bool TestGain::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    copyVstText(text, programs[index].name, kTextScratchSize);
    return true;
}

// The data the host gets points into the member chunk, so it stays valid until the next getChunk
// overwrites it.
VstInt32 TestGain::getChunk(void** data, bool isPreset)
{
    if (isPreset) {
        chunk.programChunk = { kProgramMagic, programs[curProgram] };
        *data = &chunk.programChunk;
        return sizeof(ProgramChunk);
    }
    chunk.bankChunk.magic = kBankMagic;
    chunk.bankChunk.current = curProgram;
    std::memcpy(chunk.bankChunk.programs, programs, sizeof(programs));
    *data = &chunk.bankChunk;
    return sizeof(BankChunk);
}

bool TestGain::valid(const Program& program)
{
    // The name must have a terminator within its array, and gain and delay must both be finite and
    // lie from 0 to 1.
    return std::memchr(program.name, '\0', sizeof(program.name)) != nullptr && std::isfinite(program.gain)
        && program.gain >= 0.0f && program.gain <= 1.0f && std::isfinite(program.delay)
        && program.delay >= 0.0f && program.delay <= 1.0f;
}

// Everything is checked before anything is taken, so a refused chunk
// leaves the programs as they were.
VstInt32 TestGain::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (isPreset) {
        ProgramChunk in;
        // The size must match exactly before the memcpy reads that many bytes.
        if (byteSize != sizeof(in)) {
            return 0;
        }
        std::memcpy(&in, data, sizeof(in));
        if (in.magic != kProgramMagic || !valid(in.program)) {
            return 0;
        }
        programs[curProgram] = in.program;
    } else {
        BankChunk in;
        if (byteSize != sizeof(in)) {
            return 0;
        }
        std::memcpy(&in, data, sizeof(in));
        // current must name one of the programs, or curProgram would index past the array.
        if (in.magic != kBankMagic || in.current < 0 || in.current >= kNumPrograms) {
            return 0;
        }
        for (const Program& program : in.programs) {
            if (!valid(program)) {
                return 0;
            }
        }
        std::memcpy(programs, in.programs, sizeof(programs));
        curProgram = in.current;
    }
    // Reached only by an accepted chunk, so a new gain or latency takes effect and is reported
    // just as setProgram does.
    applyProgram();
    return 1;
}

bool TestGain::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    // The base asks only for pins 0 and 1.
    std::snprintf(properties->label, sizeof(properties->label), "TestGain in %c", index == 0 ? 'L' : 'R');
    std::snprintf(properties->shortLabel, sizeof(properties->shortLabel), "In%c", index == 0 ? 'L' : 'R');
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool TestGain::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    std::snprintf(properties->label, sizeof(properties->label), "TestGain out %c", index == 0 ? 'L' : 'R');
    std::snprintf(properties->shortLabel, sizeof(properties->shortLabel), "Out%c", index == 0 ? 'L' : 'R');
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool TestGain::getEffectName(char* name)
{
    copyVstText(name, "TestGain", kTextScratchSize);
    return true;
}

bool TestGain::getVendorString(char* text)
{
    copyVstText(text, "mirandel tests", kTextScratchSize);
    return true;
}

bool TestGain::getProductString(char* text)
{
    copyVstText(text, "mirandel TestGain pass-through", kTextScratchSize);
    return true;
}

VstInt32 TestGain::canDo(char* text)
{
    if (std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0) {
        return 1;
    }
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) {
        return -1;
    }
    return 0;
}

VstIntPtr TestGain::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg)
{
    (void)ptrArg;
    (void)floatArg;
    // Answers only when the first argument is the plug-in's unique ID and the second is the "Live"
    // code; any other call gets 0.
    if (lArg == kUniqueId && lArg2 == vstFourCC("Live")) {
        return liveObjects.load();
    }
    return 0;
}

namespace {

AudioEffect* createTestGain(audioMasterCallback audioMaster)
{
    // With nothrow, a failed allocation yields null instead of throwing.
    return new (std::nothrow) TestGain(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createTestGain)
