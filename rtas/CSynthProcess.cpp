/*
 * Connects the RTAS process kit to a VST 2 effect made by NewRTASEffect, driving it only through
 * the record's cached function pointers. EffectInit opens and resumes the effect, stores the
 * process in the record's resvd1 and then builds the bypass control and one control per host
 * parameter. A control the host moves goes to the effect as a translated display value through
 * UpdateControlValueInAlgorithm; updateParameterValues and setParameterValue carry the effect's
 * values back into controls. GetChunkSize takes a copy of the effect's bank chunk that GetChunk
 * later copies out, and SetChunk loads a chunk while the restoring flag holds notifications back.
 * closeEffect detaches and closes the effect and may be called more than once.
 */
#include "rtas/CSynthProcess.h"

#include "foundation/SafeDivision.h"
#include "framework/Parameter.h"
#include "platform/rtas/CProcessGroup.h"
#include "rtas/CPluginControl_LinearLevel.h"
#include "rtas/CSynthView.h"
#include "rtas/RTASAudioMaster.h"
#include "rtas/RTASEffectFactory.h"
#include "rtas/RTASOpcodes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr OSType kBypassID = ficFourCC("bypa");

bool finite(float v)
{
    return std::isfinite(v);
}

// A display value as a state number; out-of-range values go to the nearest
// end of what a long holds before the control clamps them.
long truncated(float v)
{
    // NaN and infinities give state 0.
    if (!finite(v)) {
        return 0;
    }
    // Values are clamped to ±2e9 so they fit a 32-bit long, then the fraction is dropped toward
    // zero: 3e9 gives 2000000000, and -2.7 gives -2.
    return static_cast<long>(std::fmax(std::fmin(v, 2.0e9f), -2.0e9f));
}

} // namespace

CSynthProcess::CSynthProcess()
{
    // Registers the 'VSTc' chunk so the host stores the effect's bank with the project.
    AddChunk(kVSTChunkID, "VST chunk data", kVSTChunkTag);
}

CSynthProcess::~CSynthProcess()
{
    // Frees the copy GetChunkSize took; free on null does nothing.
    std::free(cachedChunk);
    cachedChunk = nullptr;
    closeEffect();
}

void CSynthProcess::closeEffect()
{
    // A second call finds the effect null and returns, which makes closing idempotent.
    if (effect == nullptr) {
        return;
    }
    // Whatever the effect says while it closes finds no process any more.
    effect->resvd1 = 0;
    // Our VST 2 base deletes the object (and the record in it) on effClose.
    AEffect* closing = effect;
    // The member is cleared before effClose, so dispatch and every other guard sees no effect
    // during and after the close; the call goes through the local pointer.
    effect = nullptr;
    initialised = false;
    dispatcherProc(closing, effClose, 0, 0, nullptr, 0.0f);
}

VstIntPtr CSynthProcess::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Every call to the effect passes here, so any call before EffectInit, after closing or after
    // a failed factory returns 0.
    return effect == nullptr ? 0 : dispatcherProc(effect, opcode, index, value, ptr, opt);
}

void CSynthProcess::EffectInit()
{
    AudioEffect* object = NewRTASEffect(RTASAudioMasterCallback);
    // Without an effect, no controls are added and initialised stays false.
    if (object == nullptr) {
        return;
    }
    effect = object->getAeffect();
    dispatcherProc = effect->dispatcher;
    processProc = effect->process;
    setParameterProc = effect->setParameter;
    getParameterProc = effect->getParameter;
    processReplacingProc = effect->processReplacing;
    // Lets the host callback find this process from the record; closeEffect clears it.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    // The pins the host connects: the output stem's channels.
    if (const CEffectType* type = GetProcessType()) {
        channelCount = ficStemChannels(type->GetOutputStemFormat());
    }
    // The effect is opened and switched on (value 1) before AddControls, which asks the running
    // effect for names, objects and values.
    dispatch(effOpen);
    dispatch(effMainsChanged, 0, 1);
    AddControls();
    // Set last, so allowNotification stays false while the controls are built.
    initialised = true;
}

void CSynthProcess::AddControls()
{
    // Added before any parameter control so that it takes the index that kBypassControl names.
    AddControl(new CPluginControl_OnOff(kBypassID, "Master Bypass\nBypass", 0, true, nullptr));
    DefineMasterBypassControlIndex(kBypassControl);
    // The count is fixed at 48, whatever the effect provides; missing entries become placeholders.
    automatableCount = kAutomatable;
    for (int p = 0; p < automatableCount; ++p) {
        CPluginControl* control = makeParameterControl(p);
        if (control == nullptr) {
            // Every later control keeps its index p + 2: an entry without a
            // parameter holds its place with a control that does nothing.
            placeholder.set(static_cast<size_t>(p));
            control = new CPluginControl_List(static_cast<OSType>(p + kFirstParameterControl), "Unused",
                std::vector<std::string> { "-" }, 0, false);
        }
        AddControl(control);
    }
}

CPluginControl* CSynthProcess::makeParameterControl(int p)
{
    char name[kNameBufferSize] = {};
    dispatch(effGetParamName, p, 0, name);
    // Forces a terminator, so a name that fills all 32 bytes is cut to 31 characters.
    name[kNameBufferSize - 1] = '\0';
    if (name[0] == '\0') {
        std::strcpy(name, "Unused");
    }
    Parameter_c* parameter = nullptr;
    dispatch(effGetParameterObject, p, 0, &parameter);
    float v = 0.0f;
    dispatch(effGetParameterTranslated, p, 0, &v);
    // AddControls puts a placeholder in this entry's place.
    if (parameter == nullptr) {
        return nullptr;
    }
    // A non-finite value becomes 0.
    if (!finite(v)) {
        v = 0.0f;
    }
    const OSType id = static_cast<OSType>(p + kFirstParameterControl);
    const SPrefixEntry* first = ficStandardPrefix("");
    const SPrefixEntry* last = ficStandardPrefix("E");
    const float low = static_cast<float>(parameter->getLowValue());
    const float high = static_cast<float>(parameter->getHighValue());
    switch (parameter->getType()) {
    case ParaType_t::Enu: {
        std::vector<std::string> entries;
        // Enumerated text is one string of fixed-width items, the precision giving the width:
        // width 3 and "OffLowHig" give three entries, and a trailing partial item is dropped. A
        // width of 0 or a null string gives an empty list.
        const int width = parameter->getPrecision();
        const char* items = parameter->getEnuValPtr();
        if (width > 0 && items != nullptr) {
            const size_t length = std::strlen(items);
            for (size_t k = 0; k < length / static_cast<size_t>(width); ++k) {
                entries.emplace_back(items + k * static_cast<size_t>(width), static_cast<size_t>(width));
            }
        }
        return new CPluginControl_List(id, name, std::move(entries), truncated(v), true);
    }
    case ParaType_t::Volume:
        // Both ends are divided by 5 and stepped by 0.2: low -60 and high 30 become a range of -12
        // to 6.
        return new CPluginControl_LinearLevel(id, name, low / 5.0, high / 5.0, 0.2, v, true, first, last);
    case ParaType_t::OnOff:
        return new CPluginControl_OnOff(id, name, truncated(v), true, nullptr);
    default: {
        // The precision picks a scale 10^precision, rounded: precision 2 gives 100 and precision 0
        // gives 1; a range of 0 to 1000 at precision 2 becomes 0 to 10.
        const int d = static_cast<int>(std::pow(10.0, parameter->getPrecision()) + 0.5);
        const float minimum = so_fdiv(low, static_cast<float>(d));
        float maximum = so_fdiv(high, static_cast<float>(d));
        // A log control is used only when the scaled minimum is above zero and the log factor
        // exceeds 1e-6; otherwise the range falls through to a linear control.
        if (minimum > 0.0f && parameter->getLogFactor() > 1e-6f) {
            return new CPluginControl_Log(id, name, minimum, maximum, 1.0, v, true, first, last);
        }
        // Equal ends are widened by the scale so the range is not empty: 5 and 5 at precision 0
        // become 5 to 6.
        if (maximum == minimum) {
            maximum += static_cast<float>(d);
        }
        return new CPluginControl_Linear(id, name, minimum, maximum, 0.1, v, true, first, last);
    }
    }
}

void CSynthProcess::updateParameterValues()
{
    // Runs over placeholder entries too; setParameterValue skips them.
    for (int p = 0; p < automatableCount; ++p) {
        float v = 0.0f;
        dispatch(effGetParameterTranslated, p, 0, &v);
        setParameterValue(p + kFirstParameterControl, v);
    }
}

void CSynthProcess::setParameterValue(long controlIndex, float displayValue)
{
    const long p = controlIndex - kFirstParameterControl;
    CPluginControl* control = GetControl(controlIndex);
    // The bypass index gives p = -1, so only the null and finite checks apply to it.
    if (control == nullptr || !finite(displayValue)
        || (p >= 0 && p < kAutomatable && placeholder.test(static_cast<size_t>(p)))) {
        return;
    }
    long value = 0;
    // Continuous controls convert the display value directly, discrete ones take it as a truncated
    // state, and any other control gets 0.
    if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control)) {
        value = continuous->ConvertContinuousToControl(displayValue);
    } else if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        value = discrete->ConvertDiscreteToControl(truncated(displayValue));
    }
    SetControlValue(controlIndex, value);
}

void CSynthProcess::UpdateControlValueInAlgorithm(long controlIndex)
{
    const CPluginControl* control = GetControl(controlIndex);
    if (effect == nullptr || control == nullptr) {
        return;
    }
    if (controlIndex == kBypassControl) {
        const bool engaged = control->GetValue() != 0;
        // An unchanged setting returns early, so the effect is never suspended or resumed twice in
        // a row.
        if (engaged == bypassState.load(std::memory_order_acquire)) {
            return;
        }
        // A block that starts meanwhile sees the bypass before the effect is
        // suspended, and sees it lifted only once the effect runs again.
        if (engaged) {
            bypassState.store(true, std::memory_order_release);
            dispatch(effMainsChanged, 0, 0);
        } else {
            dispatch(effMainsChanged, 0, 1);
            bypassState.store(false, std::memory_order_release);
        }
        return;
    }
    const long p = controlIndex - kFirstParameterControl;
    // Out-of-range indices and placeholders never reach the effect.
    if (p < 0 || p >= automatableCount || placeholder.test(static_cast<size_t>(p))) {
        return;
    }
    float display = 0.0f;
    if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control)) {
        display = static_cast<float>(continuous->GetContinuous());
    } else if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        display = static_cast<float>(discrete->GetDiscrete());
    }
    // The display value travels in the opt argument, with the parameter index as index.
    dispatch(effSetParameterTranslated, static_cast<VstInt32>(p), 0, nullptr, display);
}

ComponentResult CSynthProcess::SetSampleRate(long rate)
{
    // The effect hears the new rate before the base class takes it.
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    return CProcess::SetSampleRate(rate);
}

void CSynthProcess::DoFicClientIdle()
{
    // effIdle is sent only once the effect has asked for it through setNeedIdle; nothing here
    // clears the flag.
    if (effect != nullptr && needIdle) {
        dispatch(effIdle);
    }
}

void CSynthProcess::DoTokenIdle()
{
    CProcess::DoTokenIdle();
    dispatch(effEditIdle);
}

ComponentResult CSynthProcess::GetChunkSize(OSType id, long* size)
{
    if (id != kVSTChunkID) {
        return CEffectProcessMIDI::GetChunkSize(id, size);
    }
    if (size == nullptr) {
        return kFicParamErr;
    }
    // Each size request drops the last copy and takes a fresh one, which GetChunk then copies out.
    std::free(cachedChunk);
    cachedChunk = nullptr;
    void* data = nullptr;
    const VstIntPtr n = dispatch(effGetChunk, 0, 0, &data);
    // A zero, negative or too-large result counts as 0 bytes, so the host is asked for the header
    // alone; the upper bound keeps the size plus the header within int32.
    cachedChunkSize = n > 0 && n <= 0x7fffffff - kFicChunkHeaderSize ? static_cast<std::int32_t>(n) : 0;
    if (cachedChunkSize > 0 && data != nullptr) {
        cachedChunk = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(cachedChunkSize)));
        if (cachedChunk != nullptr) {
            std::memcpy(cachedChunk, data, static_cast<size_t>(cachedChunkSize));
        }
    }
    *size = cachedChunkSize + kFicChunkHeaderSize;
    return kFicNoErr;
}

ComponentResult CSynthProcess::GetChunk(OSType id, SFicPlugInChunk* chunk)
{
    if (id != kVSTChunkID) {
        return CEffectProcessMIDI::GetChunk(id, chunk);
    }
    if (chunk == nullptr) {
        return kFicParamErr;
    }
    // Without a copy from an earlier GetChunkSize, the host's chunk is left as it came.
    if (cachedChunk != nullptr && cachedChunkSize > 0) {
        std::memcpy(ficChunkData(chunk), cachedChunk, static_cast<size_t>(cachedChunkSize));
        chunk->fSize = cachedChunkSize + kFicChunkHeaderSize;
    }
    return kFicNoErr;
}

ComponentResult CSynthProcess::SetChunk(OSType id, SFicPlugInChunk* chunk)
{
    if (id != kVSTChunkID) {
        return CEffectProcessMIDI::SetChunk(id, chunk);
    }
    if (chunk == nullptr) {
        return kFicParamErr;
    }
    // While this is set, allowNotification is false, so notifications from the loading effect
    // leave the controls alone.
    restoring = true;
    chunk->fChunkID = kVSTChunkID;
    // A chunk no longer than its header loads nothing and triggers no update.
    const std::int32_t n = chunk->fSize - kFicChunkHeaderSize;
    if (n > 0) {
        dispatch(effSetChunk, 0, n, ficChunkData(chunk));
    }
    restoring = false;
    // The effect's notifications were held back while it loaded: the
    // controls take the loaded values now.
    if (n > 0 && initialised) {
        updateParameterValues();
    }
    return kFicNoErr;
}

ComponentResult CSynthProcess::CompareActiveChunk(SFicPlugInChunk* chunk, bool* isEqual)
{
    return CEffectProcess::CompareActiveChunk(chunk, isEqual);
}

void CSynthProcess::buildMidiEvent(const DirectMidiPacket& packet, VstMidiEvent* event)
{
    *event = VstMidiEvent {};
    event->type = kVstMidiType;
    // The size after the type and size fields.
    event->byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 2 * sizeof(VstInt32));
    // The kit timestamp becomes the event's frame offset within the block.
    event->deltaFrames = static_cast<VstInt32>(packet.mTimestamp);
    event->midiData[0] = static_cast<char>(packet.mData[0]);
    event->midiData[1] = static_cast<char>(packet.mData[1]);
    event->midiData[2] = static_cast<char>(packet.mData[2]);
    // Only the three MIDI bytes are copied; the fourth stays 0.
    event->midiData[3] = 0;
}

void CSynthProcess::HandleDirectMidiEvent(const DirectMidiPacket* packet)
{
    if (packet == nullptr || effect == nullptr) {
        return;
    }
    VstMidiEvent event;
    buildMidiEvent(*packet, &event);
    // VstEvents holds its event pointers inline, and one event fits in events[0]; the event lives
    // on the stack only for this synchronous dispatch.
    VstEvents list {};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    dispatch(effProcessEvents, 0, 0, &list);
}

CPlugInView* CSynthProcess::CreateCPlugInView()
{
    return new CSynthView(this);
}

ComponentResult CSynthProcess::ChooseControl(Point point, long* controlIndex)
{
    if (controlIndex == nullptr) {
        return kFicParamErr;
    }
    *controlIndex = 0;
    const VstIntPtr entry = dispatch(effGetControlAtPoint, point.h, point.v);
    if (entry >= 0 && entry < automatableCount) {
        *controlIndex = static_cast<long>(entry) + kFirstParameterControl;
    }
    return kFicNoErr;
}

void CSynthProcess::ResizeWindow(short width, short height)
{
    auto* view = dynamic_cast<CSynthView*>(GetView());
    if (view == nullptr) {
        return;
    }
    Rect r {};
    view->GetRect(&r);
    // The window is resized only when its size differs, and the top-left corner stays where it is.
    if (r.right - r.left != width || r.bottom - r.top != height) {
        r.right = static_cast<short>(r.left + width);
        r.bottom = static_cast<short>(r.top + height);
        view->Resize(&r);
    }
}
