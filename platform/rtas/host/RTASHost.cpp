/*
 * Host side of the kit. Bundle_c loads a bundle, calls its entry and keeps the process group.
 * Instance_c makes a process from a type, registers itself as the process's host-event sink,
 * attaches its MIDI state, sets the quantum and side chain, runs EffectInit and sets the rate. It
 * then drives rendering in blocks, MIDI in and out, control and chunk round trips, idle calls and
 * a window for the view, and records every touch, change and release it hears in heard.
 */
#include "platform/rtas/host/RTASHost.h"

#include "platform/rtas/BundleEntry.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace rtas_host {

// ---- Bundle_c ----

Bundle_c::Bundle_c(const char* path)
{
    // RTLD_NOW resolves every symbol at load, so a missing symbol fails here; RTLD_NODELETE keeps
    // the library mapped after dlclose.
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* why = dlerror();
        message = why == nullptr ? "cannot load" : why;
        return;
    }
    auto entry = reinterpret_cast<RTASBundleEntry>(dlsym(library, RTAS_BUNDLE_ENTRY_NAME));
    if (entry == nullptr) {
        message = "no entry " RTAS_BUNDLE_ENTRY_NAME;
        return;
    }
    // The entry returns the group with its effect types already made.
    processGroup = entry();
    if (processGroup == nullptr) {
        message = "the bundle made no process group";
    }
}

Bundle_c::~Bundle_c()
{
    // The group is deleted before dlclose because its code lives in the library.
    delete processGroup;
    if (library != nullptr) {
        dlclose(library);
    }
}

// ---- Instance_c ----

Instance_c::Instance_c(CEffectType* type, const Options& options)
{
    if (type == nullptr) {
        return;
    }
    // The MIDI options are copied before the process exists, so the state is ready when it is
    // attached.
    midiState.available = options.midi;
    midiState.refuseNodes = options.refuseNodes;
    midiState.interfaceVersion = options.interfaceVersion;
    process = type->CreateProcess();
    if (process == nullptr) {
        return;
    }
    renderer = dynamic_cast<CEffectProcessRTAS*>(process);
    process->SetHostEvents(this);
    if (auto* midiProcess = dynamic_cast<CEffectProcessMIDI*>(process)) {
        // Only MIDI processes receive the MIDI state.
        midiProcess->AttachMIDIState(&midiState);
    }
    sideChain = options.sideChain;
    if (renderer != nullptr) {
        renderer->SetMaximumRTASQuantum(options.maxQuantum);
        // The side chain follows the two main inputs.
        renderer->SetSideChainConnectionNum(sideChain ? 2 : kNoSideChainConnection);
    }
    // EffectInit runs after the host wiring and quantum are set; the rate then goes through
    // setSampleRate so the type's support check applies.
    process->EffectInit();
    setSampleRate(options.sampleRate);
}

Instance_c::~Instance_c()
{
    // The view belongs to the process, so it is closed before the process is deleted.
    closeView();
    delete process;
}

ComponentResult Instance_c::setSampleRate(long rate)
{
    const CEffectType* type = process->GetProcessType();
    // A type that supports only 44.1 and 48 kHz refuses 96000 without calling the process; with no
    // type, the process decides alone.
    if (type != nullptr && !type->SupportsSampleRate(rate)) {
        return kFicParamErr;
    }
    return process->SetSampleRate(rate);
}

void Instance_c::render(float** inputs, float** outputs, long frames)
{
    if (renderer == nullptr) {
        return;
    }
    if (midiState.inputNode != nullptr) {
        // Pending MIDI reaches the input node before RenderAudio, and the node is cleared
        // afterward, so each block sees only the messages queued since the last one.
        midiState.inputNode->Deliver(pendingMidi.data(), static_cast<long>(pendingMidi.size()));
    }
    // The queue is emptied even when no input node exists, so those messages are dropped.
    pendingMidi.clear();
    renderer->RenderAudio(inputs, outputs, frames);
    if (midiState.inputNode != nullptr) {
        midiState.inputNode->Clear();
    }
    if (midiState.outputNode != nullptr) {
        std::vector<DirectMidiPacket> sent = midiState.outputNode->Take();
        // Output MIDI piles up across blocks until takeMidiOut.
        midiOut.insert(midiOut.end(), sent.begin(), sent.end());
    }
}

void Instance_c::renderSignal(const std::vector<float> in[2], std::vector<float> out[2], long quantum)
{
    // The shorter channel decides the length.
    const size_t total = std::min(in[0].size(), in[1].size());
    out[0].assign(total, 0.0f);
    out[1].assign(total, 0.0f);
    // The side-chain buffer stays silent and is at least one frame long.
    std::vector<float> side(static_cast<size_t>(std::max(quantum, 1L)), 0.0f);
    // For 2500 frames and a quantum of 1024, the blocks are 1024, 1024 and 452 frames.
    for (size_t at = 0; at < total; at += static_cast<size_t>(quantum)) {
        const long frames = static_cast<long>(std::min(total - at, static_cast<size_t>(quantum)));
        // The host's buffers are its own: the plug-in may not keep or share them.
        std::vector<float> ins[2] = { std::vector<float>(in[0].begin() + static_cast<long>(at),
                                          in[0].begin() + static_cast<long>(at) + frames),
            std::vector<float>(
                in[1].begin() + static_cast<long>(at), in[1].begin() + static_cast<long>(at) + frames) };
        // A third input is always passed; the plug-in treats it as index 2 only while a side chain
        // is connected.
        float* inputs[3] = { ins[0].data(), ins[1].data(), side.data() };
        // Outputs write straight into out at the block's offset.
        float* outputs[2] = { out[0].data() + at, out[1].data() + at };
        render(inputs, outputs, frames);
    }
}

void Instance_c::sendDirectMidi(const DirectMidiPacket& packet)
{
    if (auto* midiProcess = dynamic_cast<CEffectProcessMIDI*>(process)) {
        // A process that is not a MIDI process ignores the packet.
        midiProcess->HandleDirectMidiEvent(&packet);
    }
}

std::vector<DirectMidiPacket> Instance_c::takeMidiOut()
{
    std::vector<DirectMidiPacket> taken;
    // The swap leaves midiOut empty for the next blocks.
    taken.swap(midiOut);
    return taken;
}

ComponentResult Instance_c::moveControl(long index, long value)
{
    return process->HostSetControlValue(index, value);
}

long Instance_c::controlValue(long index) const
{
    long value = 0;
    // The result is ignored, so a missing control reads as 0.
    process->GetControlValue(index, &value);
    return value;
}

std::vector<unsigned char> Instance_c::getChunk(OSType id, ComponentResult* result)
{
    long size = 0;
    ComponentResult r = process->GetChunkSize(id, &size);
    std::vector<unsigned char> record;
    // A size below the header gives an empty record along with r.
    if (r == kFicNoErr && size >= kFicChunkHeaderSize) {
        record.assign(static_cast<size_t>(size), 0);
        auto* chunk = reinterpret_cast<SFicPlugInChunk*>(record.data());
        // A host fills in the header it knows before it asks for the data.
        chunk->fSize = kFicChunkHeaderSize;
        chunk->fChunkID = id;
        // Product and type come from the type; the manufacturer stays 0.
        if (const CEffectType* type = process->GetProcessType()) {
            chunk->fProductID = type->GetProductID();
            chunk->fTypeID = type->GetTypeID();
        }
        r = process->GetChunk(id, chunk);
        // The record ends where the plug-in says it does, never past the buffer.
        record.resize(static_cast<size_t>(std::clamp<long>(chunk->fSize, kFicChunkHeaderSize, size)));
    }
    if (result != nullptr) {
        *result = r;
    }
    return record;
}

ComponentResult Instance_c::setChunk(OSType id, std::vector<unsigned char> record)
{
    // Records shorter than a header are refused before any cast.
    if (record.size() < static_cast<size_t>(kFicChunkHeaderSize)) {
        return kFicParamErr;
    }
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(record.data());
    // The host stores the record's true size; it never hands out more than it has.
    chunk->fSize = static_cast<std::int32_t>(record.size());
    return process->SetChunk(id, chunk);
}

bool Instance_c::compareChunk(const std::vector<unsigned char>& record)
{
    if (record.size() < static_cast<size_t>(kFicChunkHeaderSize)) {
        return false;
    }
    // The copy is needed because CompareActiveChunk takes a pointer it may write through. Any
    // error leaves equal false.
    std::vector<unsigned char> copy = record;
    bool equal = false;
    process->CompareActiveChunk(reinterpret_cast<SFicPlugInChunk*>(copy.data()), &equal);
    return equal;
}

void Instance_c::idle()
{
    // Idle clients get DoFicClientIdle first; every process gets DoTokenIdle.
    if (auto* client = dynamic_cast<CFicIdleClient*>(process)) {
        client->DoFicClientIdle();
    }
    process->DoTokenIdle();
}

CCustomView* Instance_c::view() const
{
    return dynamic_cast<CCustomView*>(process->GetView());
}

bool Instance_c::openView()
{
    CCustomView* v = dynamic_cast<CCustomView*>(process->OpenView());
    if (v == nullptr) {
        return false;
    }
    // The window is made once and reused by later opens.
    if (window == nullptr) {
        Rect r {};
        v->GetRect(&r);
        // The host's window holds the view; an empty view still gets a window.
        const Rect bounds { 0, 0, static_cast<short>(std::max(r.bottom - r.top, 1)),
            static_cast<short>(std::max(r.right - r.left, 1)) };
        // On failure the view stays open without a port, and false is returned.
        if (CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window) != noErr) {
            return false;
        }
    }
    // The port is set on every open, even when the window already existed.
    v->SetViewPort(GetWindowPort(window));
    return true;
}

void Instance_c::closeView()
{
    if (CCustomView* v = view()) {
        // The view is detached from the port before it is deleted.
        v->SetViewPort(nullptr);
    }
    if (process != nullptr) {
        process->DeleteView();
    }
    if (window != nullptr) {
        DisposeWindow(window);
        window = nullptr;
    }
}

short Instance_c::windowWidth() const
{
    Rect r {};
    // The size is taken from the window port's bounds.
    GetPortBounds(GetWindowPort(window), &r);
    return static_cast<short>(r.right - r.left);
}

short Instance_c::windowHeight() const
{
    Rect r {};
    GetPortBounds(GetWindowPort(window), &r);
    return static_cast<short>(r.bottom - r.top);
}

void Instance_c::draw()
{
    if (CCustomView* v = view()) {
        Rect r {};
        v->GetRect(&r);
        // The whole view rectangle is redrawn.
        v->Draw(&r);
    }
}

void Instance_c::click(short h, short v)
{
    if (CCustomView* cv = view()) {
        EventRecord event {};
        event.what = mouseDown;
        // Point takes the vertical coordinate first, so h and v swap places here.
        event.where = Point { v, h };
        cv->MouseCommand(&event);
    }
}

long Instance_c::chooseControl(short h, short v)
{
    long index = 0;
    process->ChooseControl(Point { v, h }, &index);
    return index;
}

void Instance_c::ControlTouched(long index)
{
    // heard keeps events in the order they arrive; gestures carry a value of 0.
    heard.push_back(Event { Event::Touch, index, 0 });
}

void Instance_c::ControlChanged(long index, long value)
{
    heard.push_back(Event { Event::Change, index, value });
}

void Instance_c::ControlReleased(long index)
{
    heard.push_back(Event { Event::Release, index, 0 });
}

} // namespace rtas_host
