/*
 * Implements the base plug-in process: it owns controls numbered from 1, sends each value change
 * either to the host through hostEvents or to the plug-in's algorithm, packs every control value
 * into the kit's one controls chunk, and makes the view lazily. CEffectProcess adds the bypass
 * lookup and compares a record by building the current chunk afresh through GetChunkSize and
 * GetChunk. CEffectProcessMIDI allows a MIDI log-in only while the host has attached a MIDI state
 * that is marked available.
 */
#include "platform/rtas/CProcess.h"

#include "platform/rtas/CCustomView.h"
#include "platform/rtas/CProcessGroup.h"

#include <cstring>
#include <new>

// ---- CProcess ----

CProcess::CProcess() = default;

CProcess::~CProcess() = default;

long CProcess::AddControl(CPluginControl* control)
{
    if (control == nullptr) {
        return 0;
    }
    // The control is reset to its default before it is stored, so the host can read a defined
    // value from the first call onward.
    control->SetValue(control->GetDefaultValue());
    controls.emplace_back(control);
    // The new count is the new control's index because indices start at 1: the third control added
    // returns 3.
    return GetNumControls();
}

CPluginControl* CProcess::GetControl(long index) const
{
    // Index 1 maps to controls[0]; 0, negatives and anything past the count give null. The range
    // test runs before the cast, so a negative index never becomes a huge size_t.
    return index >= 1 && index <= GetNumControls() ? controls[static_cast<size_t>(index - 1)].get() : nullptr;
}

ComponentResult CProcess::GetControlValue(long index, long* value) const
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr || value == nullptr) {
        // A null out-pointer is reported with the same code as a missing control.
        return kFicNoSuchControl;
    }
    *value = control->GetValue();
    return kFicNoErr;
}

ComponentResult CProcess::SetControlValue(long index, long value)
{
    CPluginControl* control = GetControl(index);
    if (control == nullptr) {
        return kFicNoSuchControl;
    }
    control->SetValue(value);
    if (hostEvents != nullptr) {
        // The host hears the value read back from the control after SetValue, not the argument as
        // passed.
        hostEvents->ControlChanged(index, control->GetValue());
    }
    return kFicNoErr;
}

void CProcess::TouchControl(long index)
{
    // Gestures on an index without a control, or with no host attached, are dropped silently.
    if (GetControl(index) != nullptr && hostEvents != nullptr) {
        hostEvents->ControlTouched(index);
    }
}

void CProcess::ReleaseControl(long index)
{
    if (GetControl(index) != nullptr && hostEvents != nullptr) {
        hostEvents->ControlReleased(index);
    }
}

ComponentResult CProcess::HostSetControlValue(long index, long value)
{
    CPluginControl* control = GetControl(index);
    if (control == nullptr) {
        return kFicNoSuchControl;
    }
    control->SetValue(value);
    // The algorithm is told, but the host is not sent ControlChanged, so a host move does not echo
    // back to it.
    UpdateControlValueInAlgorithm(index);
    return kFicNoErr;
}

void CProcess::AddChunk(OSType id, const char* name, long tag)
{
    // A null name is stored as an empty string.
    chunks.push_back(ChunkEntry { id, name == nullptr ? "" : name, tag });
}

ComponentResult CProcess::GetChunkSize(OSType id, long* size)
{
    if (size == nullptr) {
        return kFicParamErr;
    }
    // The base knows only the controls chunk; chunks declared with AddChunk need an override of
    // these methods.
    if (id != kControlsChunkID) {
        return kFicNoSuchChunk;
    }
    *size = kFicChunkHeaderSize + 4 * GetNumControls();
    return kFicNoErr;
}

ComponentResult CProcess::GetChunk(OSType id, SFicPlugInChunk* chunk)
{
    if (chunk == nullptr) {
        return kFicParamErr;
    }
    if (id != kControlsChunkID) {
        return kFicNoSuchChunk;
    }
    // Same size formula as GetChunkSize. The manufacturer, product and type fields keep whatever
    // the caller put there.
    chunk->fSize = kFicChunkHeaderSize + 4 * static_cast<std::int32_t>(GetNumControls());
    chunk->fVersion = 1;
    chunk->fChunkID = id;
    chunk->fIndex = 0;
    // strncpy copies at most 27 bytes, and the last byte is then forced to the terminator.
    std::strncpy(chunk->fName, "Controls", sizeof(chunk->fName) - 1);
    chunk->fName[sizeof(chunk->fName) - 1] = '\0';
    unsigned char* data = ficChunkData(chunk);
    for (long i = 1; i <= GetNumControls(); ++i) {
        const std::int32_t value = static_cast<std::int32_t>(GetControl(i)->GetValue());
        // memcpy avoids any alignment demand on the data area; values go in native byte order,
        // control i at offset 4 * (i - 1), so control 2 sits at data + 4.
        std::memcpy(data + 4 * (i - 1), &value, 4);
    }
    return kFicNoErr;
}

ComponentResult CProcess::SetChunk(OSType id, SFicPlugInChunk* chunk)
{
    if (chunk == nullptr) {
        return kFicParamErr;
    }
    if (id != kControlsChunkID) {
        return kFicNoSuchChunk;
    }
    // A record for other controls than these is refused whole.
    if (chunk->fSize != kFicChunkHeaderSize + 4 * static_cast<std::int32_t>(GetNumControls())) {
        // With 3 controls only an fSize of 68 is accepted, and on a mismatch no control is
        // changed.
        return kFicParamErr;
    }
    const unsigned char* data = ficChunkData(chunk);
    for (long i = 1; i <= GetNumControls(); ++i) {
        std::int32_t value = 0;
        std::memcpy(&value, data + 4 * (i - 1), 4);
        // Going through HostSetControlValue lets each loaded value reach the algorithm; the result
        // is not checked because every index here exists.
        HostSetControlValue(i, value);
    }
    return kFicNoErr;
}

ComponentResult CProcess::CompareActiveChunk(SFicPlugInChunk* /*chunk*/, bool* isEqual)
{
    if (isEqual != nullptr) {
        *isEqual = false;
    }
    return kFicNoSuchChunk;
}

ComponentResult CProcess::SetSampleRate(long rate)
{
    if (rate <= 0) {
        // Zero or negative rates are refused and the stored rate stays as it was.
        return kFicParamErr;
    }
    sampleRate = rate;
    return kFicNoErr;
}

ComponentResult CProcess::ChooseControl(Point /*point*/, long* controlIndex)
{
    if (controlIndex != nullptr) {
        *controlIndex = 0;
    }
    return kFicNoErr;
}

CPlugInView* CProcess::OpenView()
{
    if (view == nullptr) {
        // The view is made only once; if CreateCPlugInView returns null, the next OpenView tries
        // again.
        view.reset(CreateCPlugInView());
    }
    return view.get();
}

void CProcess::DeleteView()
{
    // The next OpenView makes a fresh view.
    view.reset();
}

// ---- CEffectProcess ----

bool CEffectProcess::IsBypassed() const
{
    // masterBypassIndex starts at 0, which GetControl maps to null, so the effect is never
    // bypassed until an index is defined.
    const CPluginControl* bypass = GetControl(masterBypassIndex);
    return bypass != nullptr && bypass->GetValue() != 0;
}

ComponentResult CEffectProcess::CompareActiveChunk(SFicPlugInChunk* chunk, bool* isEqual)
{
    if (chunk == nullptr || isEqual == nullptr) {
        return kFicParamErr;
    }
    *isEqual = false;
    long size = 0;
    // The size is asked for the record's own fChunkID, so an unknown chunk returns the error from
    // GetChunkSize.
    ComponentResult result = GetChunkSize(chunk->fChunkID, &size);
    if (result != kFicNoErr) {
        return result;
    }
    // The buffer must hold at least a header, or GetChunk could not be called on it.
    if (size < kFicChunkHeaderSize) {
        return kFicParamErr;
    }
    // The buffer is zero-filled, and nothrow turns an allocation failure into kFicMemErr instead
    // of an exception.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[static_cast<size_t>(size)]());
    if (bytes == nullptr) {
        return kFicMemErr;
    }
    auto* current = reinterpret_cast<SFicPlugInChunk*>(bytes.get());
    // fSize holds the header size before GetChunk, the same way Instance_c::getChunk prepares a
    // record.
    current->fSize = kFicChunkHeaderSize;
    result = GetChunk(chunk->fChunkID, current);
    if (result != kFicNoErr) {
        return result;
    }
    *isEqual = current->fSize == chunk->fSize && current->fSize <= size
        && std::memcmp(ficChunkData(current), ficChunkData(chunk),
               static_cast<size_t>(current->fSize - kFicChunkHeaderSize))
            == 0;
    return kFicNoErr;
}

// ---- CEffectProcessMIDI ----

ComponentResult CEffectProcessMIDI::MIDILogIn()
{
    if (midiState == nullptr || !midiState->available) {
        // A log-in needs an attached state whose available flag is set.
        return kFicMIDIUnavailable;
    }
    loggedIn = true;
    return kFicNoErr;
}

ComponentResult CEffectProcessMIDI::MIDILogOut()
{
    if (!loggedIn) {
        // Logging out without a log-in is reported as unavailable.
        return kFicMIDIUnavailable;
    }
    loggedIn = false;
    return kFicNoErr;
}

long CEffectProcessMIDI::GetDirectMidiInterfaceVersion() const
{
    // With no state attached, both answers are 0.
    return midiState == nullptr ? 0 : midiState->interfaceVersion;
}

long CEffectProcessMIDI::GetTicksPerQuarter() const
{
    return midiState == nullptr ? 0 : midiState->ticksPerQuarter;
}
