#include "framework/Synth.h"

#include "foundation/BlockSize.h"
#include "foundation/MemC.h"
#include "foundation/OsLib.h"
#include "foundation/SafeDivision.h"
#include "framework/AudioThreadMark.h"
#include "framework/Instrument.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/PartGroup.h"
#include "platform/vst2/VstText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <thread>

namespace {

int hostParameterCount(bool exportParameters, int instruments, int stride, int visible)
{
    if (!exportParameters) {
        return 0;
    }
    return instruments > 1 ? (instruments + 1) * stride - 1 : visible;
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void copyText(char* target, const char* source, std::size_t size)
{
    copyVstText(target, source == nullptr ? "" : source, size);
}

template <typename T> T* allocTable(int count)
{
    if (count < 1) {
        return nullptr;
    }
    return new (std::nothrow) T[static_cast<std::size_t>(count)]();
}

// The lifecycle call for every group of an instrument, voice or FX table;
// a table that open did not make and its empty slots are passed over.
template <typename Call> void forEachGroup(PartGroup_c** table, int count, Call call)
{
    for (int i = 0; table != nullptr && i < count; ++i) {
        if (table[i] != nullptr) {
            call(*table[i]);
        }
    }
}

} // namespace

static_assert(SynthReactions_c::FollowedInstruments >= Synth::MaxInstruments);

Synth::Synth(audioMasterCallback audioMaster, const Shape& shape)
    : AudioEffectX(audioMaster, shape.programs,
        hostParameterCount(shape.exportParameters, shape.instruments, shape.stride, shape.visibleEntries))
    , compress()
    , chunkBuffer(new (std::nothrow) int32_t[ChunkBufferBytes / 4]())
    , sysGlo(shape.product == nullptr ? "" : shape.product, shape.startupProgram)
    , synGlo(shape.stereoOuts + shape.monoOuts)
    , synGloIns(shape.stereoOuts, shape.monoOuts, shape.programs)
    , ecs2(this, shape.product == nullptr ? "" : shape.product)
    , noteFreqTable()
    , rtCmdBuffer(CmdBuffer_c::DefaultCapacity)
    , guiCmdBuffer(CmdBuffer_c::DefaultCapacity)
    , polyNoteTable(shape.voices, shape.voices == 1, this)
    , moduleLink(this)
    , moduleManager(&moduleLink, chunkBuffer.get(), chunkBuffer ? ChunkBufferBytes : 0,
          ModuleManager_c::processCopyBuffer(0), ModuleManager_c::processCopyBuffer(1))
    // patchBay (700, 700, regMod): added with the buffers.
    , fileDialog(this)
    , idleTimer()
    , plugInFolder()
    , disk()
    , nrpn()
    , reactions(this, &synGlo, &synGloIns, &sysGlo)
{
    for (std::atomic<int>& answer : pinAnswers)
        answer.store(-1);
    if (shape.visibleEntries > shape.tableEntries || shape.instruments >= MaxInstruments
        || shape.instruments < 1 || shape.instrumentMemories < 1 || shape.programs < 1
        || shape.tableEntries < 0 || shape.visibleEntries < 0 || shape.voices < 0 || shape.fxMemories < 0
        || shape.fxObjects < 0 || shape.stereoOuts < 0 || shape.monoOuts < 0 || shape.inputs < 0
        || shape.stride < 1) {
        return;
    }
    numInsMem = shape.instrumentMemories;
    numFxMem = shape.fxMemories;
    numTableEntries = shape.tableEntries;
    numVisible = shape.visibleEntries;
    stride = shape.stride;
    numIns = shape.instruments;
    numVoices = shape.voices;
    numFx = shape.fxObjects;
    numStereoOuts = shape.stereoOuts;
    numMonoOuts = shape.monoOuts;
    numInputs = shape.inputs;
    exportParameters = shape.exportParameters;
    startupProgram = shape.startupProgram;
    copyText(productName, shape.product, sizeof(productName));
    copyText(uniqueIds, shape.uniqueIds, sizeof(uniqueIds));
    copyText(versionText, shape.version, sizeof(versionText));
    maxHostBlockSize = MaxBlockSize;
    initOutputConfiguration(shape.stereoOuts, shape.monoOuts, shape.inputs);
    // A host that never announces its block size still has blocks rendered
    // in slices the input copies and the outputs' stand-ins hold.
    if (!outputConfig.setBlockFrames(maxHostBlockSize)) {
        return;
    }

    bankList = allocTable<FileList_c>(numIns);
    presetList = allocTable<FileList_c>(numIns);
    muteSolo = allocTable<int32_t>(numIns);
    if (bankList == nullptr || presetList == nullptr || muteSolo == nullptr
        || !pendingWrites.allocate(numIns, std::max(numTableEntries, 1))) {
        return;
    }
    if (audioMaster != nullptr) {
        programsAreChunks(true);
        canProcessReplacing(true);
        AudioEffectX::isSynth(shape.isSynth);
    }
    sizesValid = true;
    detectHost();
    openingCounter = 0;
}

Synth::~Synth()
{
    // The idle callback reaches this object's virtual operations: stop it
    // before any of them goes.
    idleTimer.stopTimer();
    // The editor goes while the whole object still stands: it reaches the
    // object as it closes.
    setEditor(nullptr);
    editorLink.store(nullptr);
    freeOpenTables();
    for (RegMod_t& r : regMod) {
        delete[] r.parts;
        r.parts = nullptr;
    }
    delete[] bankList;
    delete[] presetList;
    delete[] muteSolo;
}

// ---- Lifecycle ----

bool Synth::isSerialisedCall(VstInt32 opcode)
{
    if (isEditorCall(opcode))
        return true;
    switch (opcode) {
    case effOpen:
    case effMainsChanged:
    case effSetSampleRate:
    case effSetBlockSize:
    case effGetChunk:
    case effSetChunk:
    case effGetProgramName:
    case effGetProgramNameIndexed:
    case effSetProgramName:
    case effIdle:
    case effVendorSpecific:
        return true;
    default:
        // Answers from constant data, or work that never waits: the
        // program change only queues it for the idle side, the events go
        // to the audio thread's queue.
        return false;
    }
}

bool Synth::isEditorCall(VstInt32 opcode)
{
    switch (opcode) {
    case effClose:
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effEditDraw:
    case effEditMouse:
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode:
        return true;
    default:
        return false;
    }
}

VstIntPtr Synth::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (!isSerialisedCall(opcode)) {
        const VstIntPtr result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        // What the idle timer kept for the host on a thread of its own
        // reaches it on the host's next call, unless that is a call of the
        // audio thread, which never waits for the host, or another thread
        // holds the exclusion (which tells the host as it lets go).
        if (opcode != effProcessEvents && !onAudioThread() && !AudioThreadMark_c::isCurrent()
            && exclusionOwner.load() == std::thread::id())
            makeHeldBackHostCalls();
        return result;
    }
    if ((opcode == effMainsChanged && value != 0) || opcode == effSetChunk)
        askOutputPins();
    if (opcode == effMainsChanged && value != 0)
        askSongPosition();
    // Any of them may open the object first (openOnDemand).
    if (opcode != effClose && !opened.load())
        askWhatTheOpenAsks();
    if (opcode == effClose)
        stopIdleTimerForClose();
    // Always before the exclusion, never inside it: a person's menu keeps
    // this one and lets the exclusion go.
    const bool editorCall = isEditorCall(opcode);
    if (editorCall && !editorCallLock.getPermission())
        return 0;
    VstIntPtr result = 0;
    {
        HostExclusion exclusion(this, true);
        if (exclusion.isHeld())
            result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        // The answer serves this switch-on only.
        if (opcode == effMainsChanged && value != 0)
            forgetSongPosition();
    }
    if (editorCall)
        editorCallLock.releasePermission();
    return result;
}

void Synth::askWhatTheOpenAsks()
{
    askHostIdentity();
    askOutputPins();
}

void Synth::askOutputPins()
{
    for (int i = 0; i < std::min<int>(cEffect.numOutputs, KnownPins); ++i)
        pinAnswers[i].store(AudioEffectX::isOutputConnected(i) ? 1 : 0);
}

void Synth::askSongPosition()
{
    const VstTimeInfo* time = AudioEffectX::getTimeInfo(TimeInfoFilter);
    std::lock_guard<std::mutex> guard(identityMutex);
    songPositionHeard = time != nullptr;
    if (time != nullptr)
        heardSongPosition = *time;
}

void Synth::forgetSongPosition()
{
    std::lock_guard<std::mutex> guard(identityMutex);
    songPositionHeard = false;
}

bool Synth::isOutputConnected(VstInt32 index)
{
    const bool ownThread = Timer_c::onOwnThread();
    if ((ownThread || holdsHostExclusion()) && index >= 0 && index < KnownPins) {
        const int known = pinAnswers[index].load();
        if (known >= 0)
            return known == 1;
    }
    // No host answers on the idle timer's own thread: an output it never
    // answered about counts as connected, as for a host that is not asked.
    if (ownThread)
        return true;
    return AudioEffectX::isOutputConnected(index);
}

void Synth::stopIdleTimerForClose()
{
    // Stopping waits for a tick under way, and a tick tells the host of its
    // changes once it has let go of the exclusion: a host that answers on
    // its window thread, while that thread waits for the exclusion, would
    // keep both waiting if the close held it meanwhile. "loading" may fall
    // again before the close gets the exclusion (a bank load's pause ends),
    // so the blocks learn of the close itself: one that began before it is
    // waited for here, any later one leaves the timer stopped.
    closing.store(true);
    keepAudioOut();
    idleTimer.stopTimer();
}

bool Synth::takeExclusion(bool wait)
{
    if (!(wait ? hostLock.getPermission() : hostLock.getPermissionNow()))
        return false;
    if (exclusionDepth++ == 0) {
        exclusionOwner.store(std::this_thread::get_id());
        PersonWait_c::enter(&exclusionLink);
    }
    return true;
}

void Synth::giveExclusionBack()
{
    const bool outermost = --exclusionDepth == 0;
    if (outermost) {
        exclusionOwner.store(std::thread::id());
        PersonWait_c::leave(&exclusionLink);
    }
    hostLock.releasePermission();
    if (outermost && !Timer_c::onOwnThread())
        makeHeldBackHostCalls();
}

int Synth::ExclusionLink::letGo()
{
    const int taken = synth->exclusionDepth;
    synth->exclusionDepth = 0;
    synth->exclusionOwner.store(std::thread::id());
    for (int i = 0; i < taken; ++i)
        synth->hostLock.releasePermission();
    // The host hears of what came before the person's work at once.
    if (!Timer_c::onOwnThread())
        synth->makeHeldBackHostCalls();
    return taken;
}

void Synth::ExclusionLink::takeBack(int taken)
{
    for (int i = 0; i < taken; ++i) {
        // The work that let it go goes on under it: on Windows, where a
        // wait gives up after a while, it waits again.
        while (!synth->hostLock.getPermission()) { }
    }
    if (taken > 0) {
        synth->exclusionDepth = taken;
        synth->exclusionOwner.store(std::this_thread::get_id());
    }
}

bool Synth::holdBackHostCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt)
{
    switch (opcode) {
    case audioMasterAutomate:
    case audioMasterUpdateDisplay:
    case audioMasterIOChanged:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterWantMidi:
    case audioMasterSizeWindow:
        break;
    default:
        return false;
    }
    // On the idle timer's own thread (Linux) no host answers: what the
    // timer's work tells the host waits for the host's next call on a
    // thread of its own, so a close on the host's window thread never waits
    // for a tick that waits for that very thread.
    if (!holdsHostExclusion() && !Timer_c::onOwnThread())
        return false;
    std::lock_guard<std::mutex> guard(heldBackMutex);
    heldBack.push_back(HeldBackCall_t { opcode, index, value, opt });
    return true;
}

void Synth::makeHeldBackHostCalls()
{
    // One thread at a time makes them, so that they reach the host in the
    // order they were made; another that comes meanwhile leaves its own to
    // that thread.
    {
        std::lock_guard<std::mutex> guard(heldBackMutex);
        if (heldBackRunning || heldBack.empty())
            return;
        heldBackRunning = true;
    }
    for (;;) {
        HeldBackCall_t call;
        {
            std::lock_guard<std::mutex> guard(heldBackMutex);
            if (heldBack.empty()) {
                heldBackRunning = false;
                return;
            }
            call = heldBack.front();
            heldBack.pop_front();
        }
        callHostNow(call.opcode, call.index, call.value, nullptr, call.opt);
    }
}

bool Synth::keepAudioOut()
{
    // A block or an event intake announces itself before it looks at
    // "loading": it either sees it and leaves, or is waited for here.
    const bool was = loading.exchange(true);
    ready.store(false);
    // A block that saw "loading" leaves at once and one under way ends
    // within a fraction of a millisecond: the first looks come without a
    // pause, and only a longer wait (the host's audio thread held up)
    // looks every ResumePoll ms.
    const auto quickUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(QuickLooks);
    while (audioRunning()) {
        if (std::chrono::steady_clock::now() < quickUntil) {
            std::this_thread::yield();
        } else {
            OsLib_c::xSleep(ResumePoll);
        }
    }
    return was;
}

Synth::AudioPause::AudioPause(Synth* s)
    : synth(s)
    , wasLoading(s->keepAudioOut())
{
    // In the order a preset load takes them: the program lock, then the
    // parameter lock. No block comes meanwhile, so the loads made under the
    // pause take the program lock without waiting for a fade.
    for (int i = 0; i < s->numIns + s->numFx; ++i) {
        Instrument_c* object = s->getRenderObject(i);
        if (object == nullptr || !object->lockProgramForLoad(true))
            continue;
        if (object->getParameterLock().getPermission())
            held.push_back(object);
        else
            object->unlockProgramForLoad();
    }
}

Synth::AudioPause::~AudioPause()
{
    for (auto object = held.rbegin(); object != held.rend(); ++object) {
        (*object)->getParameterLock().releasePermission();
        (*object)->unlockProgramForLoad();
    }
    if (!wasLoading)
        synth->loading.store(false);
    synth->checkSetFlagReady();
}

void Synth::open()
{
    if (opened || !sizesValid) {
        return;
    }
    OpenScope scope(this);
    closing.store(false);
    openingCounter = 1;
    initAudioCopyBuffers();
    // What an earlier open that failed half-way left is not kept.
    clearRegistry();
    freeOpenTables();
    // The host parameter table, every entry unset and every link slot free.
    if (numTableEntries > 0) {
        epasTab = new (std::nothrow) EPASTable_c(numTableEntries);
        if (epasTab == nullptr) {
            return;
        }
    }
    prgMem = allocTable<MemC_c*>(numInsMem);
    if (prgMem == nullptr) {
        return;
    }
    if (numFxMem > 0 && (fxMem = allocTable<MemC_c*>(numFxMem)) == nullptr) {
        return;
    }
    if (numVoices > 0 && (voiceTab = allocTable<PartGroup_c*>(numVoices)) == nullptr) {
        return;
    }
    if ((insTab = allocTable<PartGroup_c*>(numIns)) == nullptr) {
        return;
    }
    if (numFx > 0 && (fxTab = allocTable<PartGroup_c*>(numFx)) == nullptr) {
        return;
    }
    openTime = static_cast<uint32_t>(OsLib_c::getMilliseconds());
    // The product defines its displays again with the new table.
    globalDisplayCount = 0;
    int index = -1;
    registerFirstModul(&index, &synGlo, 0, 1, RMG_Instrument, SaveMode_Always);
    registerFirstModul(&index, &synGloIns, 0, 1, RMG_Instrument, SaveMode_Always);
    bindTuningAndSettings();
    detectHost();
    if (!sysGlo.wasRecalled()) {
        sysGlo.recall();
    }
    // The version the editor shows is this plug-in's, whichever version
    // stored the settings just read.
    sysGlo.setParaCharPtr(0, SysGlo_c::VersionText, versionText);
    idleTimer.startTimer(idleProc, IdlePeriod, this);
    openingCounter = 0;
}

void Synth::bindTuningAndSettings()
{
    noteFreqTable.getParaSetPtr(&noteFreqParaSet);
    sysGlo.getParaSetPtr(&sysGloParaSet);
    ecs2.getParaSetPtr(&ecs2ParaSet);
    for (ParaSet_c* set : { noteFreqParaSet, sysGloParaSet, ecs2ParaSet }) {
        if (set != nullptr) {
            set->setOrder(0);
        }
    }
    noteFreqTable.setSynthPtr(this);
}

bool Synth::openOnDemand()
{
    if (opened.load())
        return true;
    if (!holdsHostExclusion())
        askWhatTheOpenAsks();
    // Hosts name parameters and give their saved state from worker threads,
    // before effOpen or while another thread makes it: an open waits for
    // one under way, and the object is opened once.
    HostExclusion exclusion(this, true);
    if (exclusion.isHeld() && !opened.load())
        open();
    return opened.load();
}

void Synth::close()
{
    // "loading" stays up until the next resume, so no block runs into the
    // shutdown or restarts the idle timer after it.
    keepAudioOut();
    if (opened) {
        closeShutdown();
    }
    // A product whose open failed after the timer started is not opened,
    // and its object is deleted next: no idle call may reach it then.
    idleTimer.stopTimer();
}

void Synth::closeShutdown()
{
    idleTimer.stopTimer();
    clearRegistry();
    freeOpenTables();
    pendingWrites.clear();
    opened = false;
}

void Synth::clearRegistry()
{
    for (RegMod_t& r : regMod) {
        delete[] r.parts;
        r = RegMod_t();
    }
    regModCount = 0;
}

void Synth::freeOpenTables()
{
    if (prgMem != nullptr) {
        for (int i = 0; i < numInsMem; ++i) {
            delete prgMem[i];
        }
    }
    if (fxMem != nullptr) {
        for (int i = 0; i < numFxMem; ++i) {
            delete fxMem[i];
        }
    }
    delete[] prgMem;
    delete[] fxMem;
    delete[] voiceTab;
    delete[] insTab;
    delete[] fxTab;
    delete epasTab;
    prgMem = nullptr;
    fxMem = nullptr;
    voiceTab = nullptr;
    insTab = nullptr;
    fxTab = nullptr;
    epasTab = nullptr;
}

bool Synth::getFlagInitialized()
{
    if (prgMem == nullptr || insTab == nullptr || !outputConfigured) {
        return false;
    }
    if (numTableEntries > 0 && epasTab == nullptr) {
        return false;
    }
    return numFxMem <= 0 || (fxMem != nullptr && (numFx <= 0 || fxTab != nullptr));
}

void Synth::checkSetFlagReady()
{
    bool filled = insTab != nullptr;
    for (int i = 0; filled && i < numIns; ++i) {
        filled = insTab[i] != nullptr;
    }
    for (int i = 0; filled && i < numFx; ++i) {
        filled = fxTab != nullptr && fxTab[i] != nullptr;
    }
    ready.store(outputsValidated.load() && !loading.load() && sampleRateKnown && filled);
}

void Synth::resume()
{
    if (!openOnDemand()) {
        return;
    }
    {
        HostCall call(this);
        if (!sampleRateKnown) {
            setSampleRate(DefaultSampleRate);
        }
        if (!sysGlo.wasRecalled()) {
            sysGlo.recall();
        }
        postprocessParaChange(0, &sysGlo, 3);
        postprocessParaChange(0, &sysGlo, SysGlo_c::PadVelocity);
        postprocessParaChange(0, &sysGlo, SysGlo_c::PanMode);
        initECS();
        {
            AudioPause pause(this);
            // Only now: the stored table replaces the records the audio thread reads.
            ecs2.recall();
            MidiReset();
            forEachGroup(voiceTab, numVoices, [](PartGroup_c& g) { g.resume(); });
            for (int i = 0; insTab != nullptr && i < numIns; ++i) {
                synGloIns.setParaVal(i, SynGloIns_c::NotesOn, 0);
            }
            forEachGroup(insTab, numIns, [](PartGroup_c& g) { g.resume(); });
            forEachGroup(fxTab, numFx, [](PartGroup_c& g) { g.resume(); });
            // The song may have moved while the object was off: the first
            // block that plays starts it.
            hostTransport.forgetPlaying();
            // The host is asked here, before the first block, never from a block.
            if (!outputsValidated.load()) {
                validateOutputs();
            }
            // A resume ends a close's pause too.
            loading.store(false);
        }
        loadStartupPatchesOrLists();
        wantEvents(1);
    }
    AudioEffectX::resume();
}

void Synth::suspend()
{
    if (!opened) {
        return;
    }
    HostCall call(this);
    // A host may go on calling processReplacing after it switched the
    // object off: the parts are reset while no block runs.
    AudioPause pause(this);
    forEachGroup(fxTab, numFx, [](PartGroup_c& g) { g.suspend(); });
    forEachGroup(insTab, numIns, [](PartGroup_c& g) { g.suspend(); });
    forEachGroup(voiceTab, numVoices, [](PartGroup_c& g) { g.suspend(); });
}

void Synth::setSampleRate(float rate)
{
    if (!openOnDemand()) {
        return;
    }
    if (!std::isfinite(rate)) {
        return;
    }
    HostCall call(this);
    // The parts size their buffers for the rate.
    AudioPause pause(this);
    AudioEffectX::setSampleRate(rate);
    sRate = rate;
    sPeriod = so_fdiv(1.0f, rate);
    sampleRateKnown = rate > LowestKnownRate;
    checkSetFlagReady();
    forEachGroup(voiceTab, numVoices, [rate](PartGroup_c& g) { g.setSampleRate(rate); });
    forEachGroup(insTab, numIns, [rate](PartGroup_c& g) { g.setSampleRate(rate); });
    forEachGroup(fxTab, numFx, [rate](PartGroup_c& g) { g.setSampleRate(rate); });
    for (int r = 0; r < regModCount; ++r) {
        for (int k = 0; regMod[r].parts != nullptr && k < regMod[r].count; ++k) {
            if (regMod[r].parts[k] != nullptr) {
                regMod[r].parts[k]->setSampleRate(rate);
            }
        }
    }
    setSyncStepUp();
}

void Synth::setBlockSize(VstInt32 n)
{
    AudioPause pause(this);
    outputConfig.setBlockFrames(n);
    AudioEffectX::setBlockSize(n);
    maxHostBlockSize = n;
}

void Synth::reset()
{
    suspend();
    resetPara();
    for (int i = 0; i < numInsMem; ++i) {
        setPrgFromPara(i);
    }
    for (int i = 0; i < numFxMem; ++i) {
        setPrgFromParaFxs(i);
    }
    for (int i = 0; i < numIns; ++i) {
        setInsPrg(i, i);
    }
    resume();
}

void Synth::resetPara()
{
    for (int r = 0; r < regModCount; ++r) {
        if (regMod[r].paraSet != nullptr && regMod[r].parts != nullptr && regMod[r].parts[0] != nullptr) {
            regMod[r].parts[0]->resetPara();
        }
    }
    tweakParameter(0, numIns);
    tweakParameterFxs(0, numFxMem);
}

void Synth::tweakParameter(int from, int to)
{
    for (int i = from; i < to; ++i) {
        synGloIns.setParaVal(i, SynGloIns_c::Program, i);
        synGloIns.setParaVal(i, 10, i == 0 ? 1 : 0);
    }
    makeSure(from, to);
}

void Synth::tweakParameterFxs(int from, int to)
{
    makeSureFxs(from, to);
}

void Synth::makeSure(int from, int to)
{
    for (int i = from; i < to; ++i) {
        makeSure(i);
    }
}

void Synth::makeSureFxs(int from, int to)
{
    for (int i = from; i < to; ++i) {
        makeSureFxs(i);
    }
}

void Synth::postprocessParaChange(int set, Part_c* part, int column)
{
    reactions.postprocessParaChange(set, part, column);
}

void Synth::idleProc(void* user)
{
    if (user == nullptr) {
        return;
    }
    Synth* synth = static_cast<Synth*>(user);
    if (synth->openNesting.load() > 0) {
        return; // the next tick, once the open has finished
    }
    // A host call is under way: this tick is skipped rather than waited
    // for, so the timer never holds up the host or its own stopping.
    HostExclusion exclusion(synth, false);
    if (!exclusion.isHeld()) {
        return;
    }
    HostCall call(synth);
    synth->SynthIdle();
}

// ---- Module registry ----

void Synth::registerFirstModul(
    int* index, Part_c* part, int order, int count, t_RMG group, tSaveMode saveMode)
{
    if (part == nullptr || count < 1) {
        return;
    }
    const int at = addRegMod(index, part, 0, order, count, group, saveMode);
    if (at >= 0 && count == 1) {
        initRegModParts(at);
    }
}

void Synth::registerModul(int* index, Part_c* first, int strideBytes, int order, int count, t_RMG group)
{
    if (first == nullptr || strideBytes < 1 || count < 1) {
        return;
    }
    const int at = addRegMod(index, first, strideBytes, order, count, group, SaveMode_Always);
    if (at >= 0) {
        initRegModParts(at);
    }
}

int Synth::addRegMod(
    int* index, Part_c* first, int strideBytes, int order, int count, t_RMG group, tSaveMode saveMode)
{
    if (regModCount >= RegModMax) {
        return -1;
    }
    Part_c** parts = allocTable<Part_c*>(count);
    if (parts == nullptr) {
        return -1;
    }
    parts[0] = first;
    if (strideBytes > 0) {
        // The caller hands the first of an array of equal modules.
        char* base = reinterpret_cast<char*>(first);
        for (int i = 1; i < count; ++i) {
            parts[i] = reinterpret_cast<Part_c*>(base + static_cast<std::ptrdiff_t>(i) * strideBytes);
        }
    }
    RegMod_t& r = regMod[regModCount];
    r.parts = parts;
    r.chunkId = first->getChunkId();
    r.order = order;
    r.count = count;
    r.group = group;
    r.saveMode = saveMode;
    // A part bound before (the object was closed and opened again) keeps its table.
    r.paraSet = first->getParaSet();
    const int at = regModCount++;
    if (index != nullptr) {
        *index = at;
    }
    return at;
}

void Synth::initRegModParts(int index)
{
    if (index < 0 || index >= regModCount || regMod[index].parts == nullptr) {
        return;
    }
    RegMod_t& r = regMod[index];
    // A table needs a row at least, also for FX modules of a product without FX memories.
    int rows = r.group == RMG_Instrument ? numInsMem : r.group == RMG_Fx ? numFxMem : 1;
    if (rows < 1) {
        rows = 1;
    }
    for (int k = 0; k < r.count; ++k) {
        Part_c* p = r.parts[k];
        if (p == nullptr) {
            continue;
        }
        p->setSynthPtr(this);
        p->getParaSetPtr(&r.paraSet, rows);
        p->create(this, &noteFreqTable);
        if (sampleRateKnown) {
            p->setSampleRate(sRate);
        }
    }
    if (r.paraSet != nullptr) {
        r.paraSet->setOrder(r.order);
    }
}

t_RMG Synth::getRegModGroup(ParaSet_c* set)
{
    for (const RegMod_t& r : regMod) {
        if (r.paraSet == set && set != nullptr) {
            return r.group;
        }
    }
    return RMG_Instrument;
}

const RegMod_t* Synth::getRegMod(int index) const
{
    return index >= 0 && index < RegModMax ? &regMod[index] : nullptr;
}

// The first call finds the record whose first part is `part`; only when
// every record in use was looked at (none without parts on the way) are the
// second and later parts searched. Each call then yields the next part of
// that record whose instrument index is `instrument`.
bool Synth::getAssociatedPart(bool* first, int instrument, Part_c* part, Part_c** out, int* record, int* next)
{
    if (first == nullptr || record == nullptr || next == nullptr || out == nullptr || part == nullptr
        || instrument < 0 || instrument >= numIns) {
        return false;
    }
    if (*first) {
        *first = false;
        *record = -1;
        *next = 0;
        bool sawAll = true;
        for (int r = 0; r < regModCount; ++r) {
            if (regMod[r].parts == nullptr) {
                sawAll = false;
                break;
            }
            if (regMod[r].parts[0] == part) {
                *record = r;
                break;
            }
        }
        for (int r = 0; sawAll && *record < 0 && r < regModCount; ++r) {
            for (int k = 1; regMod[r].parts != nullptr && k < regMod[r].count; ++k) {
                if (regMod[r].parts[k] == part) {
                    *record = r;
                    break;
                }
            }
        }
    }
    if (*record < 0 || *record >= regModCount || regMod[*record].parts == nullptr) {
        return false;
    }
    const RegMod_t& r = regMod[*record];
    while (*next >= 0 && *next < r.count) {
        Part_c* p = r.parts[*next];
        if (p == nullptr) {
            return false;
        }
        ++*next;
        if (p->getOutIdx() == instrument) {
            *out = p;
            return true;
        }
    }
    return false;
}

void Synth::cachePara(CacheReason_t reason, int instrument, Part_c* part, int param)
{
    bool first = true;
    int record = -1;
    int next = 0;
    Part_c* found = nullptr;
    while (getAssociatedPart(&first, instrument, part, &found, &record, &next)) {
        found->cachePara(reason, instrument, param);
    }
}

// ---- Host identity ----

int Synth::hostIdFor(const char* product, const char* vendor, int* vendorVersion)
{
    struct Row {
        const char* prefix;
        int id;
    };
    static constexpr Row rows[]
        = { { "Cubase", HostCubase }, { "Cubasis", HostCubase }, { "Nuendo", HostCubase },
              { "ProTools", HostProTools }, { "Live", HostLive }, { "Fruity", HostFruity },
              { "Orion", HostOrion }, { "Logic", HostLogic }, { "Making Waves", HostMakingWaves },
              { "MultitrackStudio", HostMultitrackStudio }, { "SingerSongWriter", HostSingerSongWriter },
              { "Cakewalk", HostCakewalk }, { "Samplitude", HostSamplitude }, { "Tracktion", HostTracktion },
              { "GarageBand", HostGarageBand }, { "Receptor", HostReceptor }, { "REAPER", HostReaper },
              { "Chainer", HostChainer }, { "FX Teleport Server", HostFXTeleport }, { "Kore", HostKore } };
    product = product == nullptr ? "" : product;
    vendor = vendor == nullptr ? "" : vendor;
    int id = HostOther;
    for (const Row& row : rows) {
        if (startsWith(product, row.prefix)) {
            id = row.id;
        }
        if (row.id == HostSingerSongWriter && id == HostSingerSongWriter) {
            static constexpr const char* versions[]
                = { "SingerSongWriter9", "SingerSongWriter10", "SingerSongWriter11", "SingerSongWriter12" };
            for (int v = 0; v < 4; ++v) {
                if (startsWith(product, versions[v]) && vendorVersion != nullptr) {
                    *vendorVersion = 9 + v;
                }
            }
        }
        if (row.id == HostReceptor && startsWith(vendor, "Muse Research")) {
            id = HostReceptor;
        }
    }
    return id;
}

void Synth::askHostIdentity()
{
    HostIdentity_t heard;
    getHostProductString(heard.product, HostTextSize);
    getHostVendorString(heard.vendor, HostTextSize);
    heard.vendorVersion = getHostVendorVersion();
    std::lock_guard<std::mutex> guard(identityMutex);
    heardIdentity = heard;
}

void Synth::detectHost()
{
    // Under the exclusion (the open) the host is not asked: the answers
    // come from before it was taken (askWhatTheOpenAsks).
    if (!holdsHostExclusion())
        askHostIdentity();
    HostIdentity_t heard;
    {
        std::lock_guard<std::mutex> guard(identityMutex);
        heard = heardIdentity;
    }
    std::memcpy(hostProduct, heard.product, sizeof(hostProduct));
    std::memcpy(hostVendor, heard.vendor, sizeof(hostVendor));
    hostVendorVersion = heard.vendorVersion;
    hostId = hostIdFor(hostProduct, hostVendor, &hostVendorVersion);
}

int Synth::versionNumber(const char* text)
{
    int value = 0;
    for (const char* c = text; c != nullptr && *c != '\0' && value < 1000; ++c) {
        if (*c >= '0' && *c <= '9') {
            value = value * 10 + (*c - '0');
        }
    }
    // Without a non-zero digit there is nothing to scale up.
    if (value <= 0) {
        return 0;
    }
    while (value < 1000) {
        value *= 10;
    }
    return value;
}

VstInt32 Synth::getVendorVersion()
{
    return versionNumber(versionText);
}

VstInt32 Synth::canDo(char* text)
{
    static constexpr const char* yes[] = { "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
        "sendVstMidiEvent", "midiProgramNames" };
    if (text == nullptr) {
        return -1;
    }
    for (const char* y : yes) {
        if (std::strcmp(text, y) == 0) {
            return 1;
        }
    }
    return -1;
}

VstIntPtr Synth::vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f)
{
    HostCall call(this);
    (void)p;
    // The host's mouse wheel, f its distance: the editor's control under
    // the mouse takes it.
    if (editor != nullptr && a == vstFourCC("stCA") && b == vstFourCC("Whee"))
        return editor->onWheel(f) ? 1 : 0;
    return 0;
}

bool Synth::getProductString(char* text)
{
    if (text == nullptr) {
        return false;
    }
    copyText(text, productName, kVstMaxProductStrLen);
    return true;
}

// The product name again, in the host's shorter buffer.
bool Synth::getEffectName(char* text)
{
    if (text == nullptr) {
        return false;
    }
    copyText(text, productName, kVstMaxEffectNameLen);
    return true;
}

bool Synth::getVendorString(char* text)
{
    if (text == nullptr) {
        return false;
    }
    copyText(text, "Quarvel", kVstMaxVendorStrLen);
    return true;
}

void Synth::updateHostDisplay()
{
    if (stateLoaded) {
        updateDisplay();
    }
}

PartGroup_c* Synth::getInstrument(int i) const
{
    return insTab != nullptr && i >= 0 && i < numIns ? insTab[i] : nullptr;
}

PartGroup_c* Synth::getVoice(int i) const
{
    return voiceTab != nullptr && i >= 0 && i < numVoices ? voiceTab[i] : nullptr;
}

PartGroup_c* Synth::getFx(int i) const
{
    return fxTab != nullptr && i >= 0 && i < numFx ? fxTab[i] : nullptr;
}

void Synth::setReportedProgram(int program)
{
    if (program >= 0 && program < numPrograms) {
        reportedProgram.store(program, std::memory_order_relaxed);
    }
}

void Synth::tellUser(const char* title, const char* text)
{
    tellUserSafe(title, text);
}
