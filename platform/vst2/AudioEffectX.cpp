/*
 * Implements the 2.4 extension layer of the plug-in base. `dispatcher` checks indices, pointers
 * and counts on the host's extended opcodes before calling the matching virtual, and passes every
 * other opcode to `AudioEffect::dispatcher`. The request virtuals give the answer of a plug-in
 * without the feature, so a subclass overrides only what it supports. Each host service wraps one
 * `audioMaster` opcode through `callHost` and turns the integer answer into a bool, pointer or
 * count. Texts pass through `copyVstText`, `readHostText` or `writeHostText`, and the two `update`
 * calls keep the stored rate and block size when the host's answer is unusable.
 */
#include "platform/vst2/AudioEffectX.h"

#include <cmath>
#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

void AudioEffectX::resume()
{
    // `canDo` takes a writable `char*`, so the literal is copied into a local array rather than
    // passed directly.
    char text[] = "receiveVstMidiEvent";
    // The synth flag comes from `isSynth`; otherwise only a subclass `canDo` answering 1 asks for
    // events, since the default answers 0.
    if ((cEffect.flags & effFlagsIsSynth) != 0 || canDo(text) == 1) {
        wantEvents(1);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents* events)
{
    (void)events;
    // The default handles no events and answers 0.
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32 index)
{
    (void)index;
    return true;
}

bool AudioEffectX::string2parameter(VstInt32 index, char* text)
{
    (void)index;
    (void)text;
    return false;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    (void)index;
    (void)text;
    return false;
}

bool AudioEffectX::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    (void)index;
    (void)properties;
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    (void)index;
    (void)properties;
    return false;
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // The flag is the one `isSynth` sets, so the category follows that call.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::setBypass(bool onOff)
{
    (void)onOff;
    return false;
}

bool AudioEffectX::getEffectName(char* name)
{
    (void)name;
    return false;
}

bool AudioEffectX::getVendorString(char* text)
{
    (void)text;
    return false;
}

bool AudioEffectX::getProductString(char* text)
{
    (void)text;
    return false;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg)
{
    (void)lArg;
    (void)lArg2;
    (void)ptrArg;
    (void)floatArg;
    return 0;
}

VstInt32 AudioEffectX::canDo(char* text)
{
    (void)text;
    return 0;
}

bool AudioEffectX::setProcessPrecision(VstInt32 precision)
{
    (void)precision;
    return false;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host answers with the record's address as an integer; an answer of 0 becomes a null
    // pointer.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::wantEvents(VstInt32 filter)
{
    return callHost(audioMasterWantMidi, 0, filter) != 0;
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // A null list never reaches the host, and only an answer of exactly 1 counts as taken.
    return events != nullptr && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::isInputConnected(VstInt32 index)
{
    // The third argument picks the direction: 0 asks about an input pin here, 1 about an output in
    // `isOutputConnected`.
    return callHost(audioMasterPinConnected, index, 0) == 0;
}

bool AudioEffectX::isOutputConnected(VstInt32 index)
{
    return callHost(audioMasterPinConnected, index, 1) == 0;
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    // A null text answers 0, "don't know", without asking the host.
    return text == nullptr ? 0 : static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, text));
}

bool AudioEffectX::readHostText(VstInt32 opcode, char* text, int size)
{
    // The size is later cast to `std::size_t`, where a negative value would turn into a huge
    // length, so anything below 1 is refused first.
    if (text == nullptr || size <= 0) {
        return false;
    }
    // The host writes into a buffer of our own, larger than any host text,
    // so a host that forgets the terminator cannot run past the caller's.
    char scratch[kHostTextSize] = {};
    bool given = callHost(opcode, 0, 0, scratch) != 0;
    // Bounds the copy when the caller's buffer is larger than `scratch`: with `size` 1000,
    // `strnlen` would otherwise look through up to 999 bytes of a 256-byte array.
    scratch[kHostTextSize - 1] = '\0';
    // When the host answers 0, whatever it wrote is dropped and the caller gets an empty text.
    copyVstText(text, given ? scratch : "", static_cast<std::size_t>(size));
    return given;
}

bool AudioEffectX::getHostVendorString(char* text, int size)
{
    return readHostText(audioMasterGetVendorString, text, size);
}

bool AudioEffectX::getHostProductString(char* text, int size)
{
    return readHostText(audioMasterGetProductString, text, size);
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg)
{
    return callHost(audioMasterVendorSpecific, lArg1, lArg2, ptrArg, floatArg);
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

VstInt32 AudioEffectX::getAutomationState()
{
    return static_cast<VstInt32>(callHost(audioMasterGetAutomationState));
}

VstInt32 AudioEffectX::getInputLatency()
{
    return static_cast<VstInt32>(callHost(audioMasterGetInputLatency));
}

VstInt32 AudioEffectX::getOutputLatency()
{
    return static_cast<VstInt32>(callHost(audioMasterGetOutputLatency));
}

float AudioEffectX::updateSampleRate()
{
    VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // An answer of 0 or below keeps the previous `sampleRate`; the answer is an integer, so 44100
    // is stored as 44100.0f.
    if (rate > 0) {
        sampleRate = static_cast<float>(rate);
    }
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    VstIntPtr size = callHost(audioMasterGetBlockSize);
    // Where `VstIntPtr` is 64 bits, an answer such as 0x100000000 would wrap to 0 in the cast, so
    // only values that fit a positive `VstInt32` replace `blockSize`.
    if (size > 0 && size <= 0x7fffffff) {
        blockSize = static_cast<VstInt32>(size);
    }
    return blockSize;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        // A negative count is refused before any override loops over the list.
        if (events == nullptr || events->numEvents < 0) {
            return 0;
        }
        return processEvents(events);
    }
    case effCanBeAutomated:
        // An index outside `0..numParams-1` answers 0 without calling the virtual.
        return index >= 0 && index < cEffect.numParams && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: {
        if (index < 0 || index >= cEffect.numParams || ptr == nullptr) {
            return 0;
        }
        // The override gets its own writable text of at most `kTextScratchSize - 1` bytes, always
        // terminated, and the host's buffer is never written.
        char text[kTextScratchSize] = {};
        copyVstText(text, static_cast<const char*>(ptr), sizeof(text));
        return string2parameter(index, text) ? 1 : 0;
    }
    case effGetNumProgramCategories:
        return getNumCategories();
    case effGetProgramNameIndexed:
        // `value` carries the category and `index` the program; the override writes through
        // `writeHostText` with the program-name field length.
        return writeHostText(ptr, kVstMaxProgNameLen, [&](char* text) {
            return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
        });
    case effGetInputProperties:
    case effGetOutputProperties: {
        const bool output = opcode == effGetOutputProperties;
        // The index is checked against the output count for `effGetOutputProperties` and the input
        // count otherwise.
        if (ptr == nullptr || index < 0 || index >= (output ? cEffect.numOutputs : cEffect.numInputs)) {
            return 0;
        }
        auto* properties = static_cast<VstPinProperties*>(ptr);
        bool given = output ? getOutputProperties(index, properties) : getInputProperties(index, properties);
        // Terminates both labels after the override has filled them, so an override that fills a
        // whole label array still leaves the host a bounded text.
        properties->label[kVstMaxLabelLen - 1] = '\0';
        properties->shortLabel[kVstMaxShortLabelLen - 1] = '\0';
        return given ? 1 : 0;
    }
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        // Any nonzero value turns bypass on.
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return writeHostText(
            ptr, kVstMaxEffectNameLen, [&](char* text) { return getEffectName(text) ? 1 : 0; });
    case effGetVendorString:
        return writeHostText(
            ptr, kVstMaxVendorStrLen, [&](char* text) { return getVendorString(text) ? 1 : 0; });
    case effGetProductString:
        return writeHostText(
            ptr, kVstMaxProductStrLen, [&](char* text) { return getProductString(text) ? 1 : 0; });
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo: {
        if (ptr == nullptr) {
            return 0;
        }
        char text[kTextScratchSize] = {};
        copyVstText(text, static_cast<const char*>(ptr), sizeof(text));
        // The override's 1, -1 or 0 goes back to the host unchanged.
        return canDo(text);
    }
    case effGetTailSize:
        return getTailSize();
    case effIdle:
        return fxIdle();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (editor == nullptr) {
            return 0;
        }
        // The modifiers arrive as a float, and converting a NaN, an infinity, a negative value or
        // one of 256 and above to `unsigned char` is undefined, so these become 0; for example,
        // 5.0 gives Shift and Control, and 300.0 gives none.
        const bool modifiersValid = std::isfinite(opt) && opt >= 0.0f && opt < 256.0f;
        // `index` is the typed character, and `value` keeps only its low byte as the virtual key.
        VstKeyCode key { index, static_cast<unsigned char>(value),
            static_cast<unsigned char>(modifiersValid ? opt : 0.0f) };
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor != nullptr && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        // Answers with the host's own sample count, unchanged.
        return value;
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
