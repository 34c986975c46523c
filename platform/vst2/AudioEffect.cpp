/*
 * Builds the AEffect record the host holds and turns the host's calls on it into virtual calls on
 * the owning AudioEffect. The free entry functions recover the object from the record's object
 * field, drop a call when the object is gone or its arguments are out of range, and forward the
 * rest; renderBlock holds the guards shared by the three render entries. dispatchEffect deletes
 * the object after effClose. The member dispatcher checks indexes, program numbers, sizes and
 * pointers before each virtual call, and callHost lets a subclass hold back host notifications
 * that carry no pointer.
 */
#include "platform/vst2/AudioEffect.h"

#include <cmath>
#include <cstring>

namespace {

// A null record or a cleared object field both give null, so every entry below returns early on
// either.
AudioEffect* objectOf(AEffect* effect)
{
    return effect == nullptr ? nullptr : static_cast<AudioEffect*>(effect->object);
}

VstIntPtr VSTCALLBACK dispatchEffect(
    AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr) {
        return 0;
    }
    // The object's own dispatcher runs first even for effClose, so its close() runs on a live
    // object before the delete below.
    VstIntPtr result = object->dispatcher(opcode, index, value, ptr, opt);
    // After effClose the object field is cleared, the object deleted and 1 returned, whatever the
    // object's dispatcher answered.
    if (opcode == effClose) {
        // The host lets go of the record here; the object that holds it goes too.
        effect->object = nullptr;
        delete object;
        return 1;
    }
    return result;
}

// Input channels a host can leave out all at once, by handing no input
// array: far more than any plug-in of ours has.
constexpr VstInt32 MaxLeftOutInputs = 64;

// Runs the block with the host's arrays. A host that hands no input array
// plays silence in: the object gets an array of its channels, each left out,
// as when the host leaves out one channel, and writes its outputs as ever. A
// host that hands no outputs, or a negative length, gets nothing done.
template <typename Sample, typename Render>
void renderBlock(AEffect* effect, Sample** inputs, Sample** outputs, VstInt32 sampleFrames, Render render)
{
    // A length of 0 or -5 renders nothing; null outputs stop the block only for a plug-in that
    // declares outputs.
    if (sampleFrames <= 0 || (outputs == nullptr && effect->numOutputs != 0))
        return;
    // With an input array, or with no declared inputs, the host's pointers pass through unchanged,
    // a null input array included.
    if (inputs != nullptr || effect->numInputs <= 0) {
        render(inputs, outputs, sampleFrames);
        return;
    }
    // More than 64 declared inputs with no input array skips the block, since leftOut cannot cover
    // them.
    if (effect->numInputs > MaxLeftOutInputs)
        return;
    // Zero-initialised, so every channel pointer is null; with numInputs 2 the object reads
    // leftOut[0] and leftOut[1] as two left-out channels.
    Sample* leftOut[MaxLeftOutInputs] = {};
    render(leftOut, outputs, sampleFrames);
}

void VSTCALLBACK processAccumulating(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    AudioEffect* object = objectOf(effect);
    if (object != nullptr)
        renderBlock(effect, inputs, outputs, sampleFrames,
            [object](float** in, float** out, VstInt32 n) { object->process(in, out, n); });
}

void VSTCALLBACK processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    AudioEffect* object = objectOf(effect);
    if (object != nullptr)
        renderBlock(effect, inputs, outputs, sampleFrames,
            [object](float** in, float** out, VstInt32 n) { object->processReplacing(in, out, n); });
}

void VSTCALLBACK processDoubleReplacing(
    AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames)
{
    AudioEffect* object = objectOf(effect);
    if (object != nullptr)
        renderBlock(effect, inputs, outputs, sampleFrames,
            [object](double** in, double** out, VstInt32 n) { object->processDoubleReplacing(in, out, n); });
}

void VSTCALLBACK setParameterEntry(AEffect* effect, VstInt32 index, float value)
{
    AudioEffect* object = objectOf(effect);
    // NaN and infinities are dropped; 1.5 is passed as 1.0 and -0.2 as 0.0, and only indexes below
    // the record's numParams get through.
    if (object != nullptr && index >= 0 && index < effect->numParams && std::isfinite(value)) {
        object->setParameter(index, value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
    }
}

float VSTCALLBACK getParameterEntry(AEffect* effect, VstInt32 index)
{
    AudioEffect* object = objectOf(effect);
    // An unknown object or an index outside 0..numParams-1 reads as 0.
    if (object == nullptr || index < 0 || index >= effect->numParams) {
        return 0.0f;
    }
    return object->getParameter(index);
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster)
    , numPrograms(numPrograms)
    , numParams(numParams)
{
    // Zeroing first leaves flags, latency, reserved fields, user and future at 0 until set-up
    // calls change them.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processAccumulating;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // One input and two outputs are the defaults until setNumInputs and setNumOutputs replace
    // them.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Lets every entry function find this object again from the record the host passes back.
    cEffect.object = this;
    // A default that setUniqueID replaces.
    cEffect.uniqueID = vstFourCC("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = ::processReplacing;
    cEffect.processDoubleReplacing = ::processDoubleReplacing;
}

AudioEffect::~AudioEffect()
{
    // The editor is owned: set with setEditor and deleted only here or when replaced.
    delete editor;
}

void AudioEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    (void)inputs;
    (void)outputs;
    (void)sampleFrames;
}

void AudioEffect::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames)
{
    (void)inputs;
    (void)outputs;
    (void)sampleFrames;
}

void AudioEffect::setParameter(VstInt32 index, float value)
{
    (void)index;
    (void)value;
}

float AudioEffect::getParameter(VstInt32 index)
{
    (void)index;
    return 0.0f;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // Calls the virtual setParameter directly, so the clamping done by setParameterEntry does not
    // apply here.
    setParameter(index, value);
    // No pointer is passed, so holdBackHostCall may keep this notification for later.
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::getParameterLabel(VstInt32 index, char* label)
{
    (void)index;
    label[0] = '\0';
}

void AudioEffect::getParameterDisplay(VstInt32 index, char* text)
{
    (void)index;
    text[0] = '\0';
}

void AudioEffect::getParameterName(VstInt32 index, char* text)
{
    (void)index;
    text[0] = '\0';
}

VstInt32 AudioEffect::getChunk(void** data, bool isPreset)
{
    (void)isPreset;
    *data = nullptr;
    return 0;
}

VstInt32 AudioEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    (void)data;
    (void)byteSize;
    (void)isPreset;
    return 0;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Handing in the current editor again deletes nothing; handing in null deletes it and clears
    // the editor flag.
    if (newEditor != editor) {
        delete editor;
        editor = newEditor;
    }
    // The editor flag always follows whether an editor is held.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstIntPtr version = callHost(audioMasterVersion);
    // A host that answers 0, or no host at all, is reported as version 1.
    return version == 0 ? 1 : static_cast<VstInt32>(version);
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Calls carrying a pointer always go to the host at once; a held-back call answers 1.
    if (ptr == nullptr && holdBackHostCall(opcode, index, value, opt))
        return 1;
    return callHostNow(opcode, index, value, ptr, opt);
}

VstIntPtr AudioEffect::callHostNow(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without a host callback every call answers 0.
    return audioMaster == nullptr ? 0 : audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    const bool validParam = index >= 0 && index < cEffect.numParams;
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // An out-of-range program number is ignored, and the answer is still 0.
        if (value >= 0 && value < cEffect.numPrograms) {
            setProgram(static_cast<VstInt32>(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName: {
        if (ptr == nullptr) {
            return 0;
        }
        // The host's name is bounded to kVstMaxProgNameLen before setProgramName sees it.
        char name[kVstMaxProgNameLen] = {};
        copyVstText(name, static_cast<const char*>(ptr), sizeof(name));
        setProgramName(name);
        return 0;
    }
    case effGetProgramName:
        return writeHostText(ptr, kVstMaxProgNameLen, [&](char* text) {
            getProgramName(text);
            return 0;
        });
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        if (!validParam) {
            return 0;
        }
        // The subclass writes into the 256-byte scratch; the host gets at most
        // kVstMaxParamStrWritten bytes, terminated.
        return writeHostText(ptr, kVstMaxParamStrWritten, [&](char* text) {
            if (opcode == effGetParamLabel) {
                getParameterLabel(index, text);
            } else if (opcode == effGetParamDisplay) {
                getParameterDisplay(index, text);
            } else {
                getParameterName(index, text);
            }
            return 0;
        });
    case effSetSampleRate:
        // Zero, negative and non-finite rates are ignored.
        if (std::isfinite(opt) && opt > 0.0f) {
            setSampleRate(opt);
        }
        return 0;
    case effSetBlockSize:
        // The upper bound keeps the cast to a 32-bit size from wrapping where VstIntPtr is 64 bits
        // wide.
        if (value > 0 && value <= 0x7fffffff) {
            setBlockSize(static_cast<VstInt32>(value));
        }
        return 0;
    case effMainsChanged:
        // Any nonzero value resumes; only 0 suspends.
        if (value != 0) {
            resume();
        } else {
            suspend();
        }
        return 0;
    case effEditGetRect:
        if (editor == nullptr || ptr == nullptr) {
            return 0;
        }
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        // Open is tried only with an editor and a window that passes isEditorParent; 1 only when
        // open reports success.
        return editor != nullptr && isEditorParent(ptr) && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr) {
            editor->close();
        }
        return 0;
    case effEditIdle:
        if (editor != nullptr) {
            editor->idle();
        }
        return 0;
    case effEditDraw:
        if (editor != nullptr) {
            editor->draw(static_cast<ERect*>(ptr));
        }
        return 0;
    case effEditMouse:
        // The point arrives split across the call: x in index, y in value.
        return editor != nullptr && editor->mouse(index, static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetChunk:
        if (ptr == nullptr) {
            return 0;
        }
        // A nonzero index asks for the current program rather than the bank.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // Sizes below 0 or above 0x7fffffff are refused; null data passes only with a size of 0.
        if (value < 0 || value > 0x7fffffff || (ptr == nullptr && value != 0)) {
            return 0;
        }
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}
