// Program files, the bank and preset lists behind the host's programs, the
// startup preset and module files.
#include "framework/Synth.h"

#include "foundation/FourCC.h"
#include "foundation/OsLib.h"
#include "framework/AudioThreadMark.h"
#include "framework/FxpFile.h"
#include "framework/Instrument.h"
#include "framework/ParaWriteDepth.h"
#include "framework/Part.h"
#include "platform/vst2/VstText.h"

#include <atomic>
#include <cstring>
#include <vector>

using Tool::Disk::Path_c;

namespace {

constexpr const char* Placeholder = "NotExistentPreset.FXP";

int clampIndex(int i, int count)
{
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}

} // namespace

bool Synth::ChunkIdValid(const char* idList, int32_t word)
{
    return FxpFile_c::ChunkIdValid(idList, word);
}

// ---- Program files ----

bool Synth::exportPatch(int instrument, const Path_c& path)
{
    if (numIns < 1 || path.empty() || uniqueIds[0] == 0) {
        return false;
    }
    instrument = clampIndex(instrument, numIns);
    void* data = nullptr;
    const int size = getChunkPreset(instrument, &data);
    if (data == nullptr || size <= 0) {
        return false;
    }
    char name[FxpFile_c::NameBytes] = {};
    presetDisplayName(synGloIns.getParaVal(editIns, SynGloIns_c::Program), name, FxpFile_c::NameBytes);
    const int32_t fxId = static_cast<int32_t>(fourCC(uniqueIds));
    if (!FxpFile_c::writeFile(path, fxId, name, data, size)) {
        return false;
    }
    refreshPrgList(instrument, path);
    synGloIns.setParaPath(editIns, SynGloIns_c::PresetLoadPath, path);
    setLoadActivity(1.0f);
    setLoadActivity(0.0f);
    return true;
}

bool Synth::importPatch(int instrument, const Path_c& path)
{
    if (path.empty() || numIns < 1) {
        return false;
    }
    instrument = clampIndex(instrument, numIns);
    setLoadActivity(1.0f);
    int result = 0;
    // Sizes are checked against the file's real length before anything is allocated.
    std::vector<uint8_t> chunk;
    if (FxpFile_c::readFile(path, uniqueIds, &chunk) == FxpFile_c::Ok && !chunk.empty()
        && programReadable(chunk.data(), static_cast<int>(chunk.size()), RMG_Instrument)) {
        result = setChunkPreset(instrument, chunk.data(), static_cast<int>(chunk.size()), path);
        if (result > 0) {
            stateLoaded.store(true);
            synGloIns.setParaPath(instrument, SynGloIns_c::PresetLoadPath, path);
            refreshPrgList(instrument, path);
        }
    }
    setLoadActivity(1.0f);
    setLoadActivity(0.0f);
    return result > 0;
}

// A host that watches the parameters sees the state come or go: the entry
// takes the value and the host is told, though host writes to it are ignored.
void Synth::setLoadActivity(float v)
{
    Part_c* part = nullptr;
    int parameter = -1;
    int instrument = -1;
    if (loadActivityEntry < 0)
        return;
    getPartParaIdx(loadActivityEntry, &part, &parameter, &instrument);
    if (part == nullptr || parameter < 0)
        return;
    part->setPara01(instrument, parameter, v);
    if (exportParameters)
        AudioEffectX::setParameterAutomated(loadActivityEntry, v);
}

// ---- Lists ----

void Synth::refreshPrgList(int instrument, const Path_c& presetPath)
{
    if (presetPath.empty() || numIns < 1 || bankList == nullptr || presetList == nullptr) {
        return;
    }
    instrument = clampIndex(instrument, numIns);
    int bank = bankList[instrument].refresh(presetPath, true);
    bank = bank < 0 ? 0 : bank;
    const Path_c bankFolder = bankList[instrument].getFilename(static_cast<unsigned>(bank), true);
    Path_c path = presetPath;
    if (!path.isAtOrBelowPath(bankFolder)) {
        path = bankFolder / Path_c(Placeholder);
    }
    int program = presetList[instrument].refresh(path, false);
    program = program < 0 ? 0 : program;
    synGloIns.setParaVal(instrument, SynGloIns_c::Bank, bank);
    synGloIns.setParaVal(instrument, SynGloIns_c::Program, program);
    if (instrument == editIns) {
        setReportedProgram(program);
    }
    if (refreshAfterLoad) {
        updateEditor(nullptr, -1, instrument, true, false);
        updateHostDisplay();
    }
}

void Synth::setInsBnk(int instrument, int bank, bool /*load*/)
{
    if (bankList == nullptr || presetList == nullptr || instrument != editIns || bank < 0
        || bank >= static_cast<int>(bankList[instrument].count())) {
        return;
    }
    synGloIns.setParaVal(instrument, SynGloIns_c::Bank, bank);
    synGloIns.setParaVal(instrument, SynGloIns_c::Program, 0);
    const Path_c folder = bankList[instrument].getFilename(static_cast<unsigned>(bank), true);
    presetList[instrument].refreshFromDir(folder, false);
    if (presetList[instrument].count() > 0) {
        const Path_c first = FxpFile_c::leafInFolder(folder, presetList[instrument].getFilename(0, false));
        synGloIns.setParaPath(instrument, SynGloIns_c::PresetLoadPath, first);
        postprocessParaChange(instrument, &synGloIns, SynGloIns_c::PresetLoadPath);
        synGloIns.setParaVal(instrument, SynGloIns_c::Program, 0);
        setReportedProgram(0);
    }
    updateEditor(nullptr, -1, instrument, true, false);
}

void Synth::setInsPrg(int instrument, int program)
{
    if (presetList == nullptr || instrument != editIns || program < 0 || program >= numPrograms
        || program >= static_cast<int>(presetList[instrument].count())) {
        return;
    }
    const bool refresh = refreshAfterLoad;
    refreshAfterLoad = false;
    // The entry is a name read from the bank folder: it can only name a file in it.
    const Path_c path = FxpFile_c::leafInFolder(presetList[instrument].getFolder(),
        presetList[instrument].getFilename(static_cast<unsigned>(program), false));
    synGloIns.setParaVal(instrument, SynGloIns_c::Program, program);
    if (!path.empty()) {
        synGloIns.setParaPath(instrument, SynGloIns_c::PresetLoadPath, path);
        setReportedProgram(program);
        postprocessParaChange(instrument, &synGloIns, SynGloIns_c::PresetLoadPath);
    }
    refreshAfterLoad = refresh;
    if (refreshAfterLoad && hostId != HostReaper) {
        updateHostDisplay();
    }
}

void Synth::nextPatchFile(int instrument, bool forward)
{
    if (presetList == nullptr || numIns < 1) {
        return;
    }
    instrument = clampIndex(instrument, numIns);
    const int count = static_cast<int>(presetList[instrument].count());
    if (count < 1) {
        return;
    }
    const int current = synGloIns.getParaVal(instrument, SynGloIns_c::Program);
    const int program = clampIndex(current + (forward ? 1 : -1), count);
    if (program != current) {
        setInsPrg(instrument, program);
    }
}

void Synth::refreshPrgListFromLoaded(int instrument)
{
    Path_c path = getLastLoadedPreset(instrument);
    ForceLibPath(path);
    refreshPrgList(instrument, path);
}

Path_c Synth::getLastLoadedPreset(int instrument)
{
    Path_c last;
    if (numIns > 0) {
        synGloIns.getParaPath(clampIndex(instrument, numIns), SynGloIns_c::PresetLoadPath, &last);
    }
    return last;
}

void Synth::ForceLibPath(Path_c& path)
{
    const Path_c library = sysGlo.getLibPath();
    if (path.empty() || library.empty()) {
        return;
    }
    const Path_c folder = path.getParent().getLeaf();
    const Path_c leaf = path.getLeaf();
    if (folder.empty() || leaf.empty()) {
        return;
    }
    path = library / folder / leaf;
}

const Path_c& Synth::getMyPath()
{
    if (plugInFolder.empty()) {
        plugInFolder = Disk_c::getPlugDir(this);
    }
    return plugInFolder;
}

// ---- The host's programs ----

void Synth::setProgram(VstInt32 program)
{
    HostCall call(this);
    holdCmdtoGUI('I', 0, program, nullptr, nullptr, HD_Append);
}

void Synth::setProgramCore(int program)
{
    const uint32_t now = static_cast<uint32_t>(OsLib_c::getMilliseconds());
    const bool afterChunk = lastSetChunkTime != 0 && now - lastSetChunkTime < uint32_t(SetChunkHoldOff);
    const bool afterOpen = hostId == HostFruity && now - openTime < uint32_t(FruityOpenHoldOff);
    if (afterChunk || afterOpen) {
        // The host reasserting its program after it set our state: show ours
        // instead, when it differs.
        if (program == synGloIns.getParaVal(editIns, SynGloIns_c::Program)) {
            return;
        }
        static std::atomic<bool> updating { false };
        if (!updating.exchange(true)) {
            updateHostDisplay();
            updating.store(false);
        }
        return;
    }
    if (!opened) {
        return;
    }
    // The host's program numbers are the startup preset's bank until the
    // state comes from elsewhere.
    loadStartupPatchesOrLists();
    if (program != synGloIns.getParaVal(editIns, SynGloIns_c::Program)) {
        setInsPrg(editIns, program);
    }
}

void Synth::presetDisplayName(int index, char* text, int size)
{
    if (text == nullptr || size < 1) {
        return;
    }
    const bool listed
        = presetList != nullptr && index >= 0 && index < static_cast<int>(presetList[editIns].count());
    const Qua::String_c name = listed ? presetList[editIns].getFilenameDisplay(static_cast<unsigned>(index))
                                      : Qua::String_c("unknown");
    copyVstText(text, name.c_str(), static_cast<size_t>(size));
}

void Synth::getProgramName(char* text)
{
    if (text == nullptr) {
        return;
    }
    text[0] = 0;
    if (!opened) {
        return;
    }
    HostCall call(this);
    if (hostId == HostKore) {
        SynthIdle();
    }
    // The name of the program the startup preset makes current, when it loads now.
    loadStartupPatchesForNames();
    getProgramNameIndexed(0, synGloIns.getParaVal(editIns, SynGloIns_c::Program), text);
}

bool Synth::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text)
{
    if (text == nullptr || index < 0 || index >= numPrograms) {
        return false;
    }
    if (!opened) {
        open();
    }
    loadStartupPatchesForNames();
    presetDisplayName(index, text, HostProgramNameBytes);
    return true;
}

void Synth::loadStartupPatchesForNames()
{
    if (stateLoaded.load() && listsMade(editIns)) {
        return;
    }
    HostCall call(this);
    refreshAfterLoad = false;
    loadStartupPatchesOrLists();
    refreshAfterLoad = true;
}

void Synth::loadStartupPatchesOrLists()
{
    if (!stateLoaded.load()) {
        loadStartupPatches();
        return;
    }
    // The host gave the state (a parameter, a chunk) before the startup
    // preset loaded: it keeps that state, and its programs are still those
    // of the startup preset's bank, or of the bank of the preset the state
    // came from.
    for (int i = 0; i < numIns; ++i) {
        if (listsMade(i)) {
            continue;
        }
        Path_c path = getLastLoadedPreset(i);
        ForceLibPath(path);
        if (path.empty() && i == 0 && startupProgram) {
            path = sysGlo.getSPP();
        }
        refreshPrgList(i, path);
    }
}

bool Synth::listsMade(int instrument) const
{
    return presetList == nullptr || instrument < 0 || instrument >= numIns
        || !presetList[instrument].getFolder().empty();
}

void Synth::setProgramName(char* /*text*/)
{
    HostCall call(this);
    updateEditor(nullptr, -1, editIns, true, false);
}

void Synth::loadStartupPatches()
{
    if (!startupProgram) {
        stateLoaded.store(true);
        return;
    }
    // Hosts ask for program names over and over: a preset that is not
    // there is looked for again only once the setting names another.
    const Path_c path = sysGlo.getSPP();
    if (startupFailed && path == failedStartupPreset) {
        return;
    }
    startupFailed = !importPatch(0, path);
    failedStartupPreset = startupFailed ? path : Path_c();
}

// ---- Module files ----

void Synth::checkRegForModPath(const char* kind)
{
    const Path_c& data = getMyPath();
    if (data.empty() || kind == nullptr || kind[0] == 0) {
        return;
    }
    checkRegDefPath(ModuleManager_c::moduleKey(productName, kind).c_str(),
        ModuleManager_c::defaultModuleFolder(data, productName, kind));
}

void Synth::checkRegDefPath(const char* key, const Path_c& defaultPath)
{
    if (key == nullptr || key[0] == 0) {
        return;
    }
    Qua::String_c stored;
    if (OsLib_c::recallStringCore(key, &stored) && !stored.empty()) {
        return;
    }
    OsLib_c::rememberStringCore(key, defaultPath.c_str());
}

void Synth::handlePartFileIO(Part_c* part, int instrument, int mode, const char* kind)
{
    // Choosers and files wait for the idle side (a learned controller on a
    // module's file menu writes on the audio thread), and so does a chooser
    // asked for inside a parameter write: it lets the host exclusion go
    // while open, and must not keep the instrument's parameter lock, which
    // a bank load under the exclusion waits for. The parts pass their kind
    // as a literal, so the text outlives the command.
    const bool chooser = mode == tpfioLoad || mode == tpfioSave;
    if (AudioThreadMark_c::isCurrent() || (chooser && insideParameterWrite())) {
        holdCmdtoGUI('F', instrument, mode, part, const_cast<char*>(kind), HD_Append);
        return;
    }
    moduleManager.handlePartFileIO(part, instrument, mode, kind, nullptr);
}

Tool::Disk::Path_c Synth::ModuleLink::runModuleChooser(const ModuleChooser_t& request)
{
    return ModuleManager_c::showChooser(synth, request);
}

const char* Synth::ModuleLink::getProductText()
{
    return synth->productName;
}

void Synth::ModuleLink::checkRegForModPath(const char* kind)
{
    synth->checkRegForModPath(kind);
}

bool Synth::ModuleLink::hasInstrument(int ins)
{
    return synth->getInstrument(ins) != nullptr;
}

void Synth::ModuleLink::setReceiveMIDI(int ins, bool on)
{
    if (Instrument_c* instrument = dynamic_cast<Instrument_c*>(synth->getInstrument(ins))) {
        instrument->ReceiveMIDI(on);
    }
}

void Synth::ModuleLink::hardNoteOff(int ins)
{
    synth->hardNoteOff(ins);
}

void Synth::ModuleLink::makeSure(int ins)
{
    synth->makeSure(ins);
}

void Synth::ModuleLink::updateEditor()
{
    synth->updateEditor(nullptr, -1, synth->editIns, true, false);
}
