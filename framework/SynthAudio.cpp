// The plug-in object's audio block, its two command rings and the idle
// routine that drains the one for the idle side.
#include "foundation/BlockSize.h"
#include "foundation/OsLib.h"
#include "framework/AudioThreadMark.h"
#include "framework/DenormalsOff.h"
#include "framework/EditorLink.h"
#include "framework/Instrument.h"
#include "framework/OutermostCall.h"
#include "framework/Part.h"
#include "framework/Synth.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- Host entries ----

int Synth::getSliceFrames()
{
    int n = getMaxHostBlockSize();
    if (n < 1)
        n = MaxBlockSize;
    // What the input copies and the outputs' stand-ins hold (the old ones,
    // when the memory for a larger block could not be had).
    return std::min(n, outputConfig.getBlockFrames());
}

template <typename Block> void Synth::inSlices(float** inputs, float** outputs, int frames, Block block)
{
    const int slice = getSliceFrames();
    // Without arrays too: what stands in for them holds a slice.
    if (frames <= slice) {
        sliceLeft = frames;
        block(inputs, outputs, frames);
        sliceLeft = 0;
        return;
    }
    const int ins = inputs != nullptr ? std::min(cEffect.numInputs, sliceInputCount) : 0;
    const int outs = outputs != nullptr ? std::min(cEffect.numOutputs, sliceOutputCount) : 0;
    for (int done = 0; done < frames;) {
        const int n = std::min(slice, frames - done);
        for (int c = 0; c < ins; ++c)
            sliceInputs[c] = inputs[c] != nullptr ? inputs[c] + done : nullptr;
        for (int c = 0; c < outs; ++c)
            sliceOutputs[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
        sliceContinues = done + n < frames;
        sliceLeft = frames - done;
        sliceStart = done;
        block(inputs != nullptr ? sliceInputs.get() : nullptr,
            outputs != nullptr ? sliceOutputs.get() : nullptr, n);
        done += n;
    }
    sliceContinues = false;
    sliceLeft = 0;
    sliceStart = 0;
}

void Synth::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    if (frames < 1)
        return;
    AudioThreadMark_c mark;
    rememberAudioThread();
    AudioEntry entry(this);
    if (!entry.isAdmitted()) {
        clearOut(outputs, frames);
        return;
    }
    inSlices(inputs, outputs, frames, [this](float** in, float** out, int n) {
        if (numInputs > 0)
            prepareInput(in, n);
        clearOut(out, n);
        makeOptOut(out);
        processAll(n);
    });
}

// The host's outputs are added to, so they keep what they hold.
void Synth::process(float** inputs, float** outputs, VstInt32 frames)
{
    if (frames < 1)
        return;
    AudioThreadMark_c mark;
    rememberAudioThread();
    AudioEntry entry(this);
    if (!entry.isAdmitted())
        return;
    inSlices(inputs, outputs, frames, [this](float** in, float** out, int n) {
        if (numInputs > 0)
            prepareInput(in, n);
        makeOptOut(out);
        processAll(n);
    });
}

void Synth::prepareInput(float** inputs, int frames)
{
    outputConfig.prepareInput(inputs, frames);
    // The instruments read the block from here and move along it.
    inputReadPos[0] = outputConfig.getInputLeft();
    inputReadPos[1] = outputConfig.getInputRight();
}

void Synth::processAll(int frames)
{
    if (frames < 1)
        return;
    AudioThreadMark_c mark;
    // The block announces itself before it looks at "loading" and "ready":
    // a resume, bank load or close that raised "loading" either sees the
    // block and waits for its end, or the block sees "loading" and stops.
    inBlock.store(true);
    audioEntryCounter.fetch_add(1);
    if (loading.load() || !ready.load()) {
        if (!loading.load()) {
            // Never the host from here: hosts that take every output as
            // connected validate at once, the others through the idle side.
            if (!outputsValidated.load() && outputConfig.ensureValidated())
                outputsValidated.store(true);
            checkSetFlagReady();
        }
        if (loading.load() || !ready.load()) {
            audioEntryCounter.fetch_sub(1);
            inBlock.store(false);
            return;
        }
    }
    getHostTempoInfo();
    makePendingWrites();
    reactions.retryFollowUps();
    HoldData_c cmd;
    while (rtCmdBuffer.unholdEvent(&cmd))
        processRTCmd(cmd);
    if (learnSendsPending)
        sendParameterCC();
    {
        DenormalsOff_c denormalsOff;
        for (int i = 0; i < numIns; ++i) {
            if (Instrument_c* ins = getInstrumentObject(i))
                ins->processAll(frames);
        }
        for (int i = 0; i < numFx; ++i) {
            if (Instrument_c* fx = dynamic_cast<Instrument_c*>(getFx(i)))
                fx->processAll(frames);
        }
    }
    framesProcessed.fetch_add(static_cast<uint32_t>(frames));
    // Free-running: it wraps (without overflowing) after a day or so.
    framesSinceNote
        = static_cast<int32_t>(static_cast<uint32_t>(framesSinceNote) + static_cast<uint32_t>(frames));
    if (noteAge >= 0)
        noteAge = noteAge > INT32_MAX - frames ? INT32_MAX : noteAge + frames;
    if (!closing.load() && !idleTimer.isRunning())
        idleTimer.startTimer(idleProc, IdlePeriod, this);
    audioEntryCounter.fetch_sub(1);
    inBlock.store(false);
}

// ---- Tempo and transport ----

template <typename Work> bool Synth::underProgramLocks(Work work)
{
    const auto programLock = [this](int i) -> Lock_c* {
        Instrument_c* object = getRenderObject(i);
        return object != nullptr ? &object->getProgramLock() : nullptr;
    };
    const int count = numIns + numFx;
    int taken = 0;
    while (taken < count) {
        Lock_c* lock = programLock(taken);
        if (lock != nullptr && !lock->getPermissionNow())
            break;
        ++taken;
    }
    if (taken == count)
        work();
    for (int i = 0; i < taken; ++i) {
        if (Lock_c* lock = programLock(i))
            lock->releasePermission();
    }
    return taken == count;
}

void Synth::getHostTempoInfo()
{
    const VstTimeInfo* time = getTimeInfo(TimeInfoFilter);
    if (time != nullptr)
        hostTime = *time;
    // The host's word of a transport change is about its block's start: a
    // later slice of that block is no new start.
    VstTimeInfo heard = hostTime;
    if (sliceStart > 0)
        heard.flags &= ~kVstTransportChanged;
    if (songPlacedAnew.exchange(false))
        hostTransport.songPlaced();
    using Move = HostTransport_c::Move_t;
    const HostTransport_c::Answer_t answer
        = hostTransport.hear(heard, getSynthSampleRate(), sliceLeft, sliceStart == 0);
    if (answer.tempo)
        tempoPending = true;
    // A start places everything at the song position anyway.
    if (tempoPending)
        notifyBPMChangeUnlessLoading(answer.move != Move::Start && hostTransport.isPlaying());
    else if (answer.move == Move::Follow)
        underProgramLocks([this] { PlaybackFollowSong(); });
    if (answer.move == Move::Start)
        PlaybackStarted();
    if (answer.move == Move::Stop)
        PlaybackStopped();
}

// A load holds the object's program lock while it writes the parameters and
// caches their values; the parts' caches of the tempo are made from those
// parameters, so they wait for a block that gets every program lock (only
// tried, as the render does). The tempo itself is already the new one: the
// load's caches read it, and the late notification makes them again.
void Synth::notifyBPMChangeUnlessLoading(bool playing)
{
    underProgramLocks([this, playing] {
        tempoPending = false;
        notifyBPMChange();
        if (playing)
            PlaybackFollowSong();
    });
}

void Synth::notifyBPMChange()
{
    // The instruments are registered parts or not: they always hear of it.
    for (int i = 0; i < numIns; ++i) {
        if (Instrument_c* ins = getInstrumentObject(i))
            ins->notifyBPMChange();
    }
    for (int i = 0; i < regModCount; ++i) {
        const RegMod_t& r = regMod[i];
        if (r.parts == nullptr || r.count < 1 || r.parts[0] == nullptr || !r.parts[0]->needsBPM())
            continue;
        for (int j = 0; j < r.count; ++j) {
            if (r.parts[j] != nullptr)
                r.parts[j]->notifyBPMChange();
        }
    }
    setSyncStepUp();
}

bool Synth::getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar)
{
    VstTimeInfo time;
    if (holdsHostExclusion()) {
        // A switch-on starts the sequencers under the exclusion, where the
        // host is not asked: its answer from just before it was taken
        // (askSongPosition), else the last block's.
        std::lock_guard<std::mutex> guard(identityMutex);
        time = songPositionHeard ? heardSongPosition : hostTime;
    } else {
        if (const VstTimeInfo* asked = getTimeInfo(TimeInfoFilter))
            hostTime = *asked;
        time = hostTime;
    }
    // The audio thread's modulators follow the song as they count it.
    if (AudioThreadMark_c::isCurrent())
        hostTransport.toSong(time);
    PosInBar_t pos;
    const bool playing = ::getPosInBar(time, sRate, framesSinceNote, &pos);
    // The host's position is its block's start; a slice of it (on the audio
    // thread) starts later.
    if (playing && AudioThreadMark_c::isCurrent())
        pos.advance(sliceStart);
    pos.copyTo(barFrames, posFrames, numerator, denominator, bar);
    return playing;
}

// ---- Commands ----

// A message's text belongs to its command: when the command is dropped
// nobody else would give it back.
bool Synth::disposeIfDropped(bool written, int command, void* p)
{
    if (!written && command == 'P')
        disposeMessage(p);
    return written;
}

// A text from malloc, or the slot of a message of the audio thread.
void Synth::disposeMessage(void* text)
{
    if (!audioMessages.giveBack(text))
        std::free(text);
}

void Synth::tellUserSafe(const char* title, const char* text)
{
    if (title == nullptr || text == nullptr)
        return;
    if (!AudioThreadMark_c::isCurrent()) {
        OsLib_c::tellUser(title, text);
        return;
    }
    // Every slot in use: the idle side has messages enough to show.
    const AudioMessages_c::Taken slot = audioMessages.take(title, text);
    if (slot.text != nullptr)
        holdCmdtoGUI('P', -1, -1, slot.text, slot.title, HD_Append);
}

bool Synth::holdCmdtoRT(int command, int a, int b, void* p, void* q, tHD_RemoveDouble mode)
{
    if (command == 'Y' && !audioBlockRan())
        return false;
    HoldData_c rec(static_cast<char>(command), a, b, p, q);
    const bool written = rtCmdBuffer.holdEvent(&rec, mode);
    // A learned controller is never left behind: when its command finds the
    // ring full (or busy, on the audio thread) all of them go at the next block.
    if (!written && command == 'Y')
        learnSendsPending.store(true);
    return disposeIfDropped(written, command, p);
}

bool Synth::holdCmdtoGUI(int command, int a, int b, void* p, void* q, tHD_RemoveDouble mode)
{
    if (command == 'Y' && !audioBlockRan())
        return false;
    HoldData_c rec(static_cast<char>(command), a, b, p, q);
    return disposeIfDropped(guiCmdBuffer.holdEvent(&rec, mode), command, p);
}

bool Synth::holdMeterToGUI(int a, int b, Part_c* p, float value, tHD_RemoveDouble mode)
{
    HoldData_c rec(HoldData_c::MeterCommand, a, b, p, nullptr);
    rec.value = value;
    return guiCmdBuffer.holdEvent(&rec, mode);
}

bool Synth::queueCommand(CmdRing_t ring, char cmd, int a, int b, bool removeEqual)
{
    const tHD_RemoveDouble mode = removeEqual ? HD_RemoveEqual : HD_Append;
    if (ring == CmdRing_t::Audio)
        return holdCmdtoRT(cmd, a, b, nullptr, nullptr, mode);
    return holdCmdtoGUI(cmd, a, b, nullptr, nullptr, mode);
}

bool Synth::audioBlockRan()
{
    return framesProcessed.load() != 0;
}

void Synth::processRTCmd(HoldData_c cmd)
{
    switch (cmd.command) {
    case 0:
        break;
    case 'Q':
    case 'X': {
        // A note for instrument a, packed as status | data1 << 8 | data2 << 16.
        if (Instrument_c* ins = getInstrumentObject(cmd.a)) {
            const unsigned char bytes[3]
                = { static_cast<unsigned char>(cmd.b & 0xFF), static_cast<unsigned char>((cmd.b >> 8) & 0x7F),
                      static_cast<unsigned char>((cmd.b >> 16) & 0x7F) };
            if (bytes[0] >= 0x80)
                ins->processMidi(bytes, cmd.command == 'Q');
        }
        break;
    }
    case 'R':
        MidiReset();
        break;
    case 'S':
        AllNotesOff(cmd.a);
        break;
    case 'Y':
        if (cmd.b == -1)
            sendParameterCC();
        else
            sendParameterCC(cmd.a, cmd.b);
        break;
    default:
        holdCmdtoGUI(cmd.command, cmd.a, cmd.b, cmd.p, nullptr, HD_Append);
        break;
    }
}

void Synth::processGuiHoldBufferCmd(HoldData_c cmd)
{
    switch (cmd.command) {
    case 0:
        break;
    case HoldData_c::MeterCommand: {
        // A VU meter's value for the part p.
        // Under the instrument's parameter lock, as every parameter write
        // off the audio thread; rendering only tries it and goes on.
        Part_c* part = static_cast<Part_c*>(cmd.p);
        Instrument_c* ins = getInstrumentObject(cmd.a);
        Lock_c* lock = ins != nullptr ? &ins->getParameterLock() : nullptr;
        if (part != nullptr && (lock == nullptr || lock->getPermission())) {
            part->setPara01(cmd.a, cmd.b, cmd.value);
            if (lock != nullptr)
                lock->releasePermission();
            updateEditor(part, cmd.b, cmd.a, false, true);
        }
        break;
    }
    case 'J':
    case 'M':
        setInsPrg(cmd.a, cmd.b);
        break;
    case 'L':
        postprocessParaChange(cmd.a, static_cast<Part_c*>(cmd.p), cmd.b);
        break;
    case 'O':
        setEditIns(cmd.a);
        break;
    case 'W':
        learnedWriteOnIdleSide(cmd);
        break;
    case 'F':
        handlePartFileIO(static_cast<Part_c*>(cmd.p), cmd.a, cmd.b, static_cast<const char*>(cmd.q));
        break;
    case 'P':
        tellUser(static_cast<const char*>(cmd.q), static_cast<const char*>(cmd.p));
        disposeMessage(cmd.p);
        break;
    case 'I':
        // The host's program change.
        setProgramCore(cmd.b);
        break;
    case 'K':
        // A bank change from the parameter side.
        setInsBnk(cmd.a, cmd.b, false);
        break;
    case 'N':
        // A bank change from MIDI.
        setInsBnk(cmd.a, cmd.b, true);
        break;
    case 26:
        undoHandler.undo();
        updateEditor();
        break;
    case 27:
        undoHandler.redo();
        updateEditor();
        break;
    case 29: {
        // Entry a set to the stored value b, without the host being told.
        Part_c* part = nullptr;
        int parameter = -1;
        int instrument = -1;
        getPartParaIdx(cmd.a, &part, &parameter, &instrument);
        if (part == nullptr || parameter < 0)
            break;
        part->setParaVal(instrument, parameter, cmd.b);
        postprocessParaChange(instrument, part, parameter);
        updateEditor(cmd.a, false, true);
        break;
    }
    default:
        processGUICmd(cmd.command, cmd.a, cmd.b, cmd.p);
        break;
    }
}

bool Synth::processGUICmd(int command, int a, int b, void* p)
{
    HostCall call(this);
    switch (command) {
    case CmdKeyDown:
        return handleKey(b % 256);
    case CmdPresetPathToText:
        // Where the preset came from, into a path parameter: the export
        // button's path saves over the preset last loaded.
        setParaPath(a, getLastLoadedPreset(editIns));
        return true;
    case CmdNextPreset:
    case CmdPreviousPreset:
        nextPatchFile(a == -1 ? editIns : a, command == CmdNextPreset);
        return true;
    case CmdPlayNote:
        if (p != nullptr)
            triggerNote(a, *static_cast<const Note_c*>(p));
        return true;
    case CmdReserved:
    case CmdModWheel:
        return true;
    case CmdOptionsPage:
        if (EditorLink_i* link = editorLink.load())
            link->linkSwitchToOptions();
        return true;
    default:
        return false;
    }
}

bool Synth::handleKey(int key)
{
    if (key == kVstKeyRight) {
        processGUICmd(CmdNextPreset, 0, 0, nullptr);
        return true;
    }
    if (key == kVstKeyLeft) {
        processGUICmd(CmdPreviousPreset, 0, 0, nullptr);
        return true;
    }
    return false;
}

// ---- Idle ----

void Synth::SynthIdle()
{
    // The editor's thread may wait on a person (a menu, a chooser) with the
    // host exclusion let go: the idle work, which reaches into the editor,
    // waits until the person is done.
    if (!editorCallLock.getPermissionNow())
        return;
    struct Release {
        Lock_c& lock;
        ~Release() { lock.releasePermission(); }
    } release { editorCallLock };
    OutermostCall_c call(idleNesting);
    if (!call.isOutermost())
        return;
    serviceOutputValidation();
    reactions.retryFollowUps();
    HoldData_c cmd;
    while (guiCmdBuffer.unholdEvent(&cmd))
        processGuiHoldBufferCmd(cmd);
    const int countdown = resolutionCountdown.load();
    if (countdown != -1) {
        // At 0 the editor takes the "GUI Resolution" setting.
        resolutionCountdown.store(countdown - 1);
        EditorLink_i* link = editorLink.load();
        if (countdown == 0 && link != nullptr) {
            const int setting = sysGlo.getParaVal(0, SysGlo_c::GuiResolution);
            if (setting != link->linkResIdx())
                link->linkSwitchResolution(setting);
        }
    }
    clearGlobalDisplay();
}

void Synth::setResolutionCountdown(int ticks)
{
    resolutionCountdown.store(ticks);
}

VstInt32 Synth::fxIdle()
{
    HostCall call(this);
    SynthIdle();
    return 1;
}
