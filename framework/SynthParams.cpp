// Host and editor parameter access: every parameter the host, the editor or
// MIDI learning reaches goes through the host parameter table. Writes go
// down to the parameter set under the instrument's parameter lock and come
// back out as dirty marks for the editor; reads, names, labels and display
// texts come up through the same table. Also the edit instrument, the global
// value display and mute and solo.
#include "framework/AudioThreadMark.h"
#include "framework/EditorLink.h"
#include "framework/Instrument.h"
#include "framework/ParaWriteDepth.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "framework/Synth.h"
#include "platform/vst2/AEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr int EditedColumn = 10; // instrument settings' "Edited"
constexpr int DisplayTextMax = kVstMaxParamStrWritten - 1; // the host's display buffer
constexpr int UnitTextSize = 64; // a part's unit fills at most 24 bytes

// Writes nest on one thread: the reactions of a write write again. Only the
// outermost write of a thread takes the instrument's parameter lock; the ones
// inside it run under it. Kept per thread, so that a write on another thread
// never counts as nested and skips the lock, and so that the release is made
// by the thread that took it.
thread_local int paraWriteDepth = 0;

} // namespace

bool insideParameterWrite()
{
    return paraWriteDepth > 0;
}

namespace {

// One write's hold on the parameter lock, given back on every path. The
// audio thread only tries the lock: a learned write that finds it busy is
// dropped rather than waited for (a host write is held for the next block,
// see setParameterIntern).
class ParaWriteScope {
public:
    explicit ParaWriteScope(Lock_c* lock)
    {
        const bool outermost = paraWriteDepth++ == 0;
        if (!outermost || lock == nullptr) {
            permitted = true;
            return;
        }
        granted = AudioThreadMark_c::isCurrent() ? lock->getPermissionNow() : lock->getPermission();
        if (granted)
            held = lock;
        permitted = granted;
    }
    ~ParaWriteScope()
    {
        if (held != nullptr)
            held->releasePermission();
        --paraWriteDepth;
    }
    ParaWriteScope(const ParaWriteScope&) = delete;
    ParaWriteScope& operator=(const ParaWriteScope&) = delete;

    bool isPermitted() const { return permitted; }

private:
    Lock_c* held = nullptr;
    bool granted = false;
    bool permitted = false;
};

bool hasNonBlank(const char* text)
{
    for (const char* c = text; *c != 0; ++c)
        if (*c != ' ')
            return true;
    return false;
}

} // namespace

// ---- Host entries ----

void Synth::setParameter(VstInt32 h, float v)
{
    if (stride < 1)
        return;
    const int local = h % stride;
    if (local < 0 || local >= numVisible)
        return;
    // This host sends stored values before the first block, when the
    // product is not ready for them.
    if (hostId == HostSamplitude && !audioBlockRan())
        return;
    setParameterIntern(h, v, true);
}

float Synth::getParameter(VstInt32 h)
{
    return getParameterCore(h, true);
}

void Synth::getParameterName(VstInt32 h, char* text)
{
    parameterName(h, text, kVstMaxParamStrWritten);
}

void Synth::parameterName(int h, char* text, int size)
{
    if (text == nullptr || !openForTexts(text, "uninitialized"))
        return;
    const int local = stride > 0 ? h % stride : -1;
    if (epasTab == nullptr) {
        EPASTable_c::copyText(EPASTable_c::HiddenName, text, size);
        return;
    }
    epasTab->getName(local, text, size);
}

void Synth::getParameterLabel(VstInt32 h, char* text)
{
    if (text == nullptr || !openForTexts(text, "---"))
        return;
    HostTarget_t t;
    if (!resolveHostIndex(h, &t, true)) {
        EPASTable_c::copyText("-", text, kVstMaxParamStrWritten);
        return;
    }
    epasTab->getLabel(t.local, t.instrument, text, kVstMaxParamStrWritten);
}

void Synth::getParameterDisplay(VstInt32 h, char* text)
{
    if (text == nullptr)
        return;
    Qua::String_c display;
    getParaDispStr(h, display);
    EPASTable_c::copyText(display.c_str(), text, DisplayTextMax + 1);
}

void Synth::getParaDispStr(int h, Qua::String_c& text)
{
    text.clear();
    if (!openForTexts(nullptr, nullptr))
        return;
    HostTarget_t t;
    if (!resolveHostIndex(h, &t, true)) {
        text = "-";
        return;
    }
    t.part->getDisplay(t.instrument, t.parameter, text);
}

bool Synth::beginEdit(VstInt32 h)
{
    if (stride < 1 || h % stride < 0 || h % stride >= numVisible)
        return false;
    return AudioEffectX::beginEdit(h);
}

bool Synth::endEdit(VstInt32 h)
{
    if (stride < 1 || h % stride < 0 || h % stride >= numVisible)
        return false;
    return AudioEffectX::endEdit(h);
}

// ---- Writes ----

void Synth::setParameterIntern(int h, float v, bool recordUndo)
{
    if (!opened || !std::isfinite(v))
        return;
    HostTarget_t t;
    if (!resolveHostIndex(h, &t, true) || t.local == loadActivityEntry)
        return;
    const EPAS_c* entry = epasTab->getEntry(t.local);
    if (entry->readOnly)
        return;
    // A host that restores its session by parameters: the startup preset
    // does not replace them.
    stateLoaded.store(true);
    const int local = t.local;
    Part_c* part = t.part;
    const int parameter = t.parameter;
    const int ins = t.instrument;
    // Hosts deliver automation on their audio thread just before the block,
    // outside it: that write is the audio thread's as much as one inside it.
    std::optional<AudioThreadMark_c> audioMark;
    if (!AudioThreadMark_c::isCurrent() && onAudioThread())
        audioMark.emplace();
    const bool audio = AudioThreadMark_c::isCurrent();
    // Any other thread's write waits for the host call under way (a load
    // may be resetting the very parameter), as the host's other calls do.
    std::optional<HostExclusion> exclusion;
    if (!audio) {
        exclusion.emplace(this, true);
        if (!exclusion->isHeld())
            return;
        makeHostProgramChangeFirst();
    }
    int hostIns = 0;
    EPASTable_c::splitHostIndex(h, stride, numIns, &hostIns, nullptr);
    HostCall call(this);
    const bool recording = recordUndo && undoHandler.isOn();
    const float before = recording ? part->getPara01(ins, parameter) : 0.0f;
    {
        // The audio thread takes the lock here, only trying it, so that a
        // write that finds it busy is kept for the next block rather than
        // lost; setParameterCore then runs inside this hold.
        std::optional<ParaWriteScope> audioHold;
        Lock_c* lock = nullptr;
        if (audio && parameterLockFor(part, ins, &lock) && lock != nullptr) {
            audioHold.emplace(lock);
            if (!audioHold->isPermitted()) {
                pendingWrites.hold(hostIns, local, v);
                return;
            }
        }
        setParameterCore(local, part, ins, parameter, v, true);
    }
    // What still waits for the entry is older than this write.
    if (audio && pendingWrites.any())
        pendingWrites.drop(hostIns, local);
    if (recording)
        undoHandler.record(h, before, part->getPara01(ins, parameter));
    const EPASReaction_t reaction = entry->reaction;
    if (reaction != nullptr)
        (this->*reaction)(local, part, parameter);
    // The learned controllers of the parameter follow it out, once the audio
    // thread runs at all.
    if (audioBlockRan())
        holdCmdtoRT('Y', ins, local, nullptr, nullptr, HD_Append);
}

void Synth::makeHostProgramChangeFirst()
{
    // A host that restores its session chooses the program and then writes
    // the parameters: the change it chose first, which waits for the idle
    // side, is made here, so that the program does not replace the values
    // written after it. Only the change: the idle side's other work (the
    // editor's) waits for its own turn.
    HoldData_c change('I', 0, 0, nullptr, nullptr);
    if (guiCmdBuffer.takeOut(&change))
        setProgramCore(change.b);
}

void Synth::setParameterCore(int local, Part_c* part, int instrument, int parameter, float v, bool now)
{
    if (part == nullptr || !opened || !std::isfinite(v))
        return;
    const t_RMG group = getRegModGroup(part->getParaSet());
    Lock_c* lock = nullptr;
    if (!parameterLockFor(part, instrument, &lock))
        return;
    {
        ParaWriteScope scope(lock);
        if (!scope.isPermitted())
            return;
        part->setPara01(instrument, parameter, v);
        cachePara(CacheReason_t::ParaChanged, instrument, part, parameter);
        if (group == RMG_Fx)
            postprocessParaChangeFxs(instrument, part, parameter);
        else
            postprocessParaChange(instrument, part, parameter);
    }
    updateEditor(local, now, true);
}

bool Synth::parameterLockFor(Part_c* part, int instrument, Lock_c** lock)
{
    *lock = nullptr;
    const t_RMG group = getRegModGroup(part->getParaSet());
    if (group != RMG_Instrument && group != RMG_Fx)
        return true;
    PartGroup_c* owner = group == RMG_Instrument ? getInstrument(instrument) : getFx(instrument);
    if (owner == nullptr)
        return false;
    // Only an instrument renders under a parameter lock.
    if (Instrument_c* ins = dynamic_cast<Instrument_c*>(owner))
        *lock = &ins->getParameterLock();
    return true;
}

void Synth::makePendingWrites()
{
    pendingWrites.take([this](int instrument, int local, float v) {
        setParameterIntern(instrument * stride + local, v, true);
    });
}

void Synth::setParameterAutomated(VstInt32 local, float v)
{
    if (epasTab == nullptr || local < 0 || local >= epasTab->getCount())
        return;
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    const int h = std::max(instrument, 0) * stride + local;
    if (part == &synGloIns && (parameter == SynGloIns_c::Mute || parameter == SynGloIns_c::Solo))
        setParameterIntern(h, v, false);
    else if (local >= numVisible)
        setParameterIntern(h, v, true);
    else if (exportParameters)
        AudioEffectX::setParameterAutomated(h, v);
    else
        setParameter(h, v);
    const EPAS_c* entry = epasTab->getEntry(local);
    if (part != &synGlo && part != &sysGlo && entry->instrumentSpecific && entry->instrumentCode >= 0
        && entry->instrumentCode != editIns)
        setEditIns(entry->instrumentCode);
    if (local != activityLampEntry[1])
        setGlobalDisplayTo(local);
}

void Synth::stepParameterAutomated(int local, int steps)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    const float step
        = part != nullptr && parameter != -1 ? part->getParaStepChangeFl(parameter, steps) : 0.0f;
    setParameterAutomated(local, std::clamp(getParameterQx(local) + step, 0.0f, 1.0f));
}

// ---- Reads ----

bool Synth::openForTexts(char* text, const char* fallback)
{
    const bool open = openOnDemand();
    if (!open && text != nullptr)
        EPASTable_c::copyText(fallback, text, kVstMaxParamStrWritten);
    return open;
}

bool Synth::resolveHostIndex(int h, HostTarget_t* t, bool hostView)
{
    int instrument = 0;
    EPASTable_c::splitHostIndex(h, stride, numIns, &instrument, &t->local);
    return epasTab != nullptr
        && epasTab->resolve(
            t->local, hostView ? instrument : editIns, numIns, &t->part, &t->parameter, &t->instrument);
}

float Synth::getParameterCore(int h, bool hostView)
{
    if (!opened)
        return 0.0f;
    HostCall call(this);
    HostTarget_t t;
    return resolveHostIndex(h, &t, hostView) ? t.part->getPara01(t.instrument, t.parameter) : 0.0f;
}

void Synth::getPartParaIdx(int local, Part_c** part, int* parameter, int* instrument)
{
    if (!opened)
        return;
    if (epasTab != nullptr) {
        epasTab->resolve(local, editIns, numIns, part, parameter, instrument);
        return;
    }
    if (part != nullptr)
        *part = nullptr;
    if (parameter != nullptr)
        *parameter = -1;
    if (instrument != nullptr)
        *instrument = -1;
}

Parameter_c* Synth::getParaPtr(int local)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    return part != nullptr && parameter != -1 ? part->getParaPtr(instrument, parameter) : nullptr;
}

int Synth::getParaVal(int local)
{
    const Parameter_c* p = getParaPtr(local);
    return p != nullptr ? p->getVal() : 0;
}

float Synth::getParaFl(int h)
{
    if (!opened)
        return 0.0f;
    HostTarget_t t;
    return resolveHostIndex(h, &t, true) ? t.part->getParaFl(t.instrument, t.parameter) : 0.0f;
}

ParaType_t Synth::getParaType(int local)
{
    const Parameter_c* p = getParaPtr(local);
    return p != nullptr ? p->getType() : ParaType_t::Undefined;
}

const char* Synth::getParaEnuValPtr(int local)
{
    const Parameter_c* p = getParaPtr(local);
    return p != nullptr ? p->getEnuValPtr() : nullptr;
}

int Synth::getParaPrecision(int local)
{
    const Parameter_c* p = getParaPtr(local);
    return p != nullptr ? p->getPrecision() : 0;
}

float Synth::getParaDef(int local)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    return part != nullptr && parameter != -1 ? part->getParaDef(instrument, parameter) : 0.0f;
}

int Synth::getParaHighValue(int local)
{
    const Parameter_c* p = getParaPtr(local);
    return p != nullptr ? p->getHighValue() : 0;
}

int Synth::getParaLowValue(int local)
{
    const Parameter_c* p = getParaPtr(local);
    return p != nullptr ? p->getLowValue() : 0;
}

bool Synth::isParameterReadOnly(int local)
{
    const EPAS_c* entry = opened && epasTab != nullptr ? epasTab->getEntry(local) : nullptr;
    return entry != nullptr && entry->readOnly;
}

int Synth::getGroupType(int local)
{
    const EPAS_c* entry = opened && epasTab != nullptr ? epasTab->getEntry(local) : nullptr;
    return entry != nullptr ? entry->groupType : -1;
}

// ---- Text parameters ----

void Synth::getParaString(int local, Qua::String_c* out)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    if (part != nullptr && parameter != -1 && out != nullptr)
        part->getParaString(instrument, parameter, out);
}

void Synth::getParaPath(int local, Tool::Disk::Path_c* out)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    if (part != nullptr && parameter != -1 && out != nullptr)
        part->getParaPath(instrument, parameter, out);
}

template <typename Write> void Synth::writeTextPara(int local, bool refuseReadOnly, Write write)
{
    // Text parameters are written off the audio thread only (a learned
    // write waits for the idle side): always as a host call.
    HostExclusion exclusion(this, true);
    if (!exclusion.isHeld() || (refuseReadOnly && isParameterReadOnly(local)))
        return;
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    if (part == nullptr || parameter == -1)
        return;
    write(part, instrument, parameter);
    setStringParaPost(local, part, parameter, instrument);
}

void Synth::setParaString(int local, const Qua::String_c& text)
{
    writeTextPara(local, true,
        [&](Part_c* part, int instrument, int parameter) { part->setParaString(instrument, parameter, text); });
}

void Synth::setParaPath(int local, const Tool::Disk::Path_c& path)
{
    // Unlike a text, a path is written into a read-only entry too.
    writeTextPara(local, false,
        [&](Part_c* part, int instrument, int parameter) { part->setParaPath(instrument, parameter, path); });
}

void Synth::setStringParaPost(int local, Part_c* part, int parameter, int instrument)
{
    if (part == nullptr)
        return;
    if (parameter != -1) {
        cachePara(CacheReason_t::ParaChanged, instrument, part, parameter);
        if (getRegModGroup(part->getParaSet()) == RMG_Fx)
            postprocessParaChangeFxs(instrument, part, parameter);
        else
            postprocessParaChange(instrument, part, parameter);
        updateEditor(local, true, true);
        if (hostId == HostLive)
            updateHostDisplay();
    }
    const EPAS_c* entry = epasTab != nullptr ? epasTab->getEntry(local) : nullptr;
    if (entry != nullptr && part != &synGlo && part != &sysGlo && entry->instrumentSpecific
        && entry->instrumentCode >= 0 && entry->instrumentCode != editIns)
        setEditIns(entry->instrumentCode);
}

// ---- Automation gestures ----

void Synth::touchedControl(int local, bool /*touched*/)
{
    if (epasTab == nullptr || local < 0 || local >= epasTab->getCount())
        return;
    if (ecs2.isArmed() && local != learnMenuEntry && local != learnExcludedEntry) {
        Part_c* part = nullptr;
        int parameter = -1;
        int instrument = -1;
        epasTab->resolve(local, editIns, numIns, &part, &parameter, &instrument);
        ecs2.setEditIdx(instrument < 0 ? editIns : instrument, local);
    }
    lastTouched.store(local);
}

void Synth::untouchedControl(int /*local*/)
{
    if (displayLock.getPermission()) {
        displayCountdown = std::min(displayCountdown.load(), DisplayShown);
        displayLock.releasePermission();
    }
    lastTouched.store(-1);
}

// ---- Links ----

void Synth::storeInEPASAdd(int a, int b)
{
    if (epasTab != nullptr)
        epasTab->storeInEPASAdd(a, b);
}

void Synth::storeInEPASAdd(Part_c* part, int instrument, int parameter, int local)
{
    if (epasTab != nullptr)
        epasTab->storeInEPASAdd(part, instrument, parameter, local);
}

void Synth::storeInEPASAddMut(int a, int b)
{
    if (epasTab != nullptr)
        epasTab->storeInEPASAddMut(a, b);
}

void Synth::storeInEPASAddMut3(int a, int b, int c)
{
    if (epasTab != nullptr)
        epasTab->storeInEPASAddMut3(a, b, c);
}

void Synth::storeInEPASAddMutX(const int* list)
{
    if (epasTab != nullptr)
        epasTab->storeInEPASAddMutX(list);
}

// ---- Editor refreshes ----

void Synth::updateEditor(int local, bool now, bool withLinks)
{
    if (!editorUpdates)
        return;
    editorSetDirty(local, now);
    if (!withLinks || epasTab == nullptr)
        return;
    for (int link : epasTab->getLinks(local)) {
        if (link == EPASTable_c::RefreshAll)
            updateEditor();
        else
            editorSetDirty(link, now);
    }
}

void Synth::updateEditor()
{
    if (editorUpdates)
        editorSetDirty(-1, false);
}

void Synth::updateEditor(Part_c* part, int column, int set, bool now, bool withLinks)
{
    if (epasTab == nullptr || part == nullptr)
        return;
    for (int j = 0; j < epasTab->getCount(); ++j) {
        const EPAS_c* e = epasTab->getEntry(j);
        if (!epasTab->isSet(j) || e->part != part || e->parameter != column)
            continue;
        if (e->instrumentCode == set || (e->instrumentCode == EPAS_c::CallerInstrument && set == editIns))
            updateEditor(j, now, withLinks);
    }
}

void Synth::updateActiveStep(int sequencer, int /*step*/)
{
    const int entry = activeStepEntry[std::clamp(sequencer, 0, 3)];
    if (entry >= 0)
        updateEditor(entry, false, true);
}

void Synth::editorSetDirty(int local, bool now)
{
    if (EditorLink_i* link = editorLink.load())
        link->markDirty(local, now);
}

void Synth::editorSetEditIns(int /*instrument*/) { }

void Synth::editorUpdateDepMod(int which)
{
    if (EditorLink_i* link = editorLink.load())
        link->linkUpdateDepMod(which);
}

int Synth::getEditorResIdx()
{
    EditorLink_i* link = editorLink.load();
    return link != nullptr ? link->linkResIdx() : 0;
}

FileList_c* Synth::getBankList(int instrument) const
{
    return bankList != nullptr && instrument >= 0 && instrument < numIns ? &bankList[instrument] : nullptr;
}

FileList_c* Synth::getPresetList(int instrument) const
{
    return presetList != nullptr && instrument >= 0 && instrument < numIns ? &presetList[instrument]
                                                                           : nullptr;
}

// ---- Edit instrument ----

PartGroup_c* Synth::getInstPtr(int instrument) const
{
    return getInstrument(std::clamp(instrument, 0, std::max(numIns - 1, 0)));
}

void Synth::setEditIns(int instrument)
{
    if (numIns < 1)
        return;
    instrument = std::clamp(instrument, 0, numIns - 1);
    if (instrument == editIns)
        return;
    editIns = instrument;
    synGlo.setParaVal(0, SynGlo_c::EditIns, instrument);
    editorSetEditIns(instrument);
    setReportedProgram(synGloIns.getParaVal(instrument, SynGloIns_c::Program));
    for (int i = 0; i < numIns; ++i)
        synGloIns.setParaVal(i, EditedColumn, i == instrument ? 1 : 0);
    updateEditor();
    if (openingCounter == 0)
        updateHostDisplay();
}

// ---- Global display ----

void Synth::defineGlobalDisplay(int entry, int first, int end, int mode, int format)
{
    if (globalDisplayCount >= MaxGlobalDisplays)
        return;
    GlobalDisplay_t& d = globalDisplays[globalDisplayCount++];
    d.entry = entry;
    d.first = first;
    d.end = end;
    d.mode = mode;
    d.format = format;
}

// Host and editor writes show themselves on the display while the idle
// timer counts it down on its own thread: one at a time.
void Synth::setGlobalDisplayTo(int local)
{
    if (!displayLock.getPermission())
        return;
    showOnGlobalDisplay(local);
    displayLock.releasePermission();
}

void Synth::showOnGlobalDisplay(int local)
{
    if (stride < 1 || local < 0 || globalDisplayCount < 1)
        return;
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local % stride, &part, &parameter, &instrument);
    if (part == nullptr || parameter == -1)
        return;
    bool shown = false;
    for (int d = 0; d < globalDisplayCount; ++d) {
        if (instrument >= globalDisplays[d].first && instrument < globalDisplays[d].end)
            shown = setGlobalDisplayTo(d, local) || shown;
    }
    if (!shown)
        return;
    displayCountdown = local == lastTouched.load() ? DisplayHeld : DisplayShown;
    synGloIns.setParaOn(0, SynGloIns_c::GloDisplayActive, true);
    editorUpdateDepMod(-1);
}

bool Synth::setGlobalDisplayTo(int display, int local)
{
    if (display < 0 || display >= globalDisplayCount)
        return false;
    if (local == globalDisplays[display].entry) {
        displayCountdown = std::min(displayCountdown.load(), 3);
        return false;
    }
    if (globalDisplays[display].mode == 0)
        return gloDispSingle(display, local);
    gloDispMulti(display, local);
    return true;
}

bool Synth::gloDispSingle(int display, int local)
{
    if (display < 0 || display >= globalDisplayCount || globalDisplays[display].mode != 0
        || epasTab == nullptr || epasTab->getCount() < 1)
        return false;
    char name[EPAS_c::MaxNameLength + 1] = {};
    parameterName(local, name, sizeof name);
    const int at = std::clamp(local, 0, epasTab->getCount() - 1);
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(at, &part, &parameter, &instrument);
    if (!epasTab->getEntry(at)->globalDisplay || part == nullptr || parameter == -1)
        return false;
    Qua::String_c value;
    part->getDisplay(instrument, parameter, value);
    char unit[UnitTextSize] = {};
    part->getParaUnit(instrument, parameter, unit);
    unit[UnitTextSize - 1] = 0;
    Qua::String_c text;
    if (globalDisplays[display].format == 3 && hasNonBlank(name))
        text = Qua::String_c(name) + " " + value + " " + unit;
    else
        text = value + " " + unit;
    synGloIns.setParaCharPtr(instrument, SynGloIns_c::GlobalDisplay, text.c_str());
    updateEditor(globalDisplays[display].entry, hostCallCounter.load() > 0, true);
    return true;
}

bool Synth::gloDispMulti(int display, int local)
{
    if (display < 0 || display >= globalDisplayCount)
        return false;
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    getPartParaIdx(local, &part, &parameter, &instrument);
    if (part == nullptr || parameter == -1)
        return true;
    const GlobalDisplay_t& d = globalDisplays[display];
    char name[EPAS_c::MaxNameLength + 1] = {};
    parameterName(local, name, sizeof name);
    for (int i = std::max(d.first, 0); i < std::min(d.end, numIns); ++i) {
        Qua::String_c value;
        part->getDisplay(i, parameter, value);
        char unit[UnitTextSize] = {};
        part->getParaUnit(i, parameter, unit);
        unit[UnitTextSize - 1] = 0;
        Qua::String_c text = value;
        if (d.format == 2)
            text = value + " " + unit;
        else if (d.format == 3)
            text = Qua::String_c(name) + " " + value + " " + unit;
        synGloIns.setParaCharPtr(i, SynGloIns_c::GlobalDisplay, text.c_str());
    }
    updateEditor();
    return true;
}

void Synth::clearGlobalDisplay()
{
    if (!displayLock.getPermission())
        return;
    if (displayCountdown > 0) {
        --displayCountdown;
    } else if (displayCountdown == 0) {
        synGloIns.setParaOn(0, SynGloIns_c::GloDisplayActive, false);
        editorUpdateDepMod(-1);
        displayCountdown = -1;
    }
    displayLock.releasePermission();
}

// ---- Mute and solo ----

void Synth::setItemMute(int item, bool group, int v)
{
    if (group)
        setGrpMute(item, v);
    else if (item >= 0 && item < numIns)
        synGloIns.setParaVal(item, SynGloIns_c::Mute, v != 0 ? 1 : 0);
}

void Synth::setItemSolo(int item, bool group, int v)
{
    if (group)
        setGrpSolo(item, v);
    else if (item >= 0 && item < numIns)
        synGloIns.setParaVal(item, SynGloIns_c::Solo, v != 0 ? 1 : 0);
}

int Synth::getItemMute(int item, bool group)
{
    if (group)
        return getGrpMute(item);
    return item >= 0 && item < numIns ? synGloIns.getParaVal(item, SynGloIns_c::Mute) : 0;
}

int Synth::getItemSolo(int item, bool group)
{
    if (group)
        return getGrpSolo(item);
    return item >= 0 && item < numIns ? synGloIns.getParaVal(item, SynGloIns_c::Solo) : 0;
}

// Keeps mute and solo of the instruments first..last consistent after item's
// Mute or Solo changed: while anything is soloed exactly the soloed ones
// sound; the mutes from before the first solo come back with the last.
void Synth::consistentMuteSolo(int item, bool soloChanged, int first, int last, bool group)
{
    first = std::max(first, 0);
    last = std::min(last, numIns - 1);
    if (!isReady() || muteSolo == nullptr || item < first || item > last)
        return;
    int& count = soloCount[group ? 1 : 0];
    const int before = count;
    if (before < 1 && soloChanged)
        for (int i = first; i <= last; ++i)
            muteSolo[i] = getItemMute(i, group);
    if (soloChanged) {
        setItemMute(item, group, getItemSolo(item, group) == 0);
    } else if (getItemMute(item, group) != 0) {
        setItemSolo(item, group, 0);
    } else {
        for (int i = first; i <= last; ++i)
            if (getItemSolo(i, group) != 0) {
                setItemSolo(item, group, 1);
                break;
            }
    }
    int soloed = 0;
    for (int i = first; i <= last; ++i)
        soloed += getItemSolo(i, group) != 0 ? 1 : 0;
    if (soloed > 0)
        for (int i = first; i <= last; ++i)
            if (i != item)
                setItemMute(i, group, getItemSolo(i, group) == 0);
    if (soloed < 1 && before > 0)
        for (int i = first; i <= last; ++i)
            if (soloChanged || i != item)
                setItemMute(i, group, muteSolo[i]);
    count = soloed;
    updateEditor();
}

// ---- The table for the settings' reactions and for learning ----

int Synth::getHostParaCount()
{
    return epasTab != nullptr ? epasTab->getCount() : 0;
}

bool Synth::hasHostParaReaction(int index)
{
    return epasTab != nullptr && epasTab->isSet(index) && epasTab->getEntry(index)->reaction != nullptr;
}

void Synth::runHostParaReaction(int index)
{
    if (!hasHostParaReaction(index))
        return;
    const EPAS_c* entry = epasTab->getEntry(index);
    const EPASReaction_t reaction = entry->reaction;
    (this->*reaction)(index, entry->part, entry->parameter);
}

bool Synth::getAssociatedPart(bool* first, int instrument, int entry, Part_c** out, int* record, int* next)
{
    if (epasTab == nullptr || !epasTab->isSet(entry))
        return false;
    return getAssociatedPart(first, instrument, epasTab->getEntry(entry)->part, out, record, next);
}
