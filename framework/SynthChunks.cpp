// Program memories and the host's chunks: the preset chunk of one
// instrument and the bank chunk of the whole state.
#include "framework/Synth.h"

#include "foundation/MemC.h"
#include "foundation/OsLib.h"
#include "framework/ChunkId.h"
#include "framework/ChunkWalk.h"
#include "framework/Instrument.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/PartGroup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The block ids the bank reader and writer handle by kind. PROG and FXPG wrap the program memories
// of instruments and of effects, SYG1 is read into row `order` of the set of registry record 1,
// and TUN0 into the note-frequency set. ECS1 and MID1 blocks are passed over by both the bank
// check and the bank load.
constexpr int IdPROG = chunkIdOf("PROG");
constexpr int IdFXPG = chunkIdOf("FXPG");
constexpr int IdSYG1 = chunkIdOf("SYG1");
constexpr int IdTUN0 = chunkIdOf("TUN0");
constexpr int IdECS1 = chunkIdOf("ECS1");
constexpr int IdMID1 = chunkIdOf("MID1");
// Every block starts with this header. The writer puts the id word at byte 0, the block's total
// size (header included) at byte 4, and the order at byte 8.
constexpr int HeaderBytes = ParaSet_c::HeaderBytes;

// The id as its four characters.
void idText(int id, char (&text)[5])
{
    // The first character comes from the most significant byte, so the text reads in the order of
    // the word's bytes from the top. A byte outside printable ASCII shows as '?', so a damaged id
    // still gives printable message text.
    const uint32_t v = static_cast<uint32_t>(id);
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        text[i] = c >= 32 && c < 127 ? c : '?';
    }
    text[4] = 0;
}

void putWord(int32_t* buf, int64_t byteOffset, int32_t v)
{
    // memcpy rather than a store through an int32 pointer: program memories of any byte length are
    // copied in one after another, so an offset need not be a multiple of 4. The word is written
    // in the machine's own byte order.
    std::memcpy(reinterpret_cast<uint8_t*>(buf) + byteOffset, &v, 4);
}

// Whether the blocks of a program memory fill it exactly: every size word
// fits what is left, and nothing but a tail shorter than a header remains.
bool wellFormed(const void* data, int size)
{
    // The callback never stops the walk, so the answer rests only on whether the walk ends as
    // Done.
    return walkChunkBlocks(data, size, [](const ChunkBlock_t&) { return true; }) == ChunkWalkEnd_t::Done;
}

} // namespace

// ---- Tables ----

MemC_c* Synth::getPrgMem(int memory) const
{
    // Gives null for a missing table or an out-of-range row instead of indexing, so callers need
    // only one null check.
    return prgMem != nullptr && memory >= 0 && memory < numInsMem ? prgMem[memory] : nullptr;
}

MemC_c* Synth::getFxMem(int fx) const
{
    return fxMem != nullptr && fx >= 0 && fx < numFxMem ? fxMem[fx] : nullptr;
}

// ---- Host entries ----

VstInt32 Synth::getChunk(void** data, bool isPreset)
{
    // Answers size 0, with *data untouched, before the object is open or when there is nowhere to
    // put the pointer.
    if (!opened || data == nullptr) {
        return 0;
    }
    HostCall call(this);
    // For this one host id, the idle side's queued commands (program and bank changes among them)
    // are applied first, so the saved state includes them.
    if (hostId == HostKore) {
        SynthIdle();
    }
    void* raw = nullptr;
    // A preset is the edited instrument's program memory alone. A bank spans every instrument and
    // effect memory plus the global, module and tuning sets.
    const int size = isPreset ? getChunkPreset(editIns, &raw)
                              : getBlockChunk(&raw, 0, numInsMem - 1, 0, numFxMem - 1, true, true, true);
    const void* packed = nullptr;
    // n is the packed size, and it is what the host is told.
    const int n = compress.pack(raw, size, &packed);
    // The program memory and the chunk buffer are rebuilt by the next
    // request of any thread: the host gets a copy of its own.
    *data = chunkHandouts.handOut(packed, n);
    // A failed hand-out answers 0 rather than a size with no data behind it.
    return *data != nullptr ? n : 0;
}

VstInt32 Synth::setChunk(void* data, VstInt32 size, bool isPreset)
{
    // Nothing to load is refused, and leaves everything as it was; some
    // hosts take any answer but 0 for success.
    if (data == nullptr || size < 1) {
        return 0;
    }
    // A host may give its saved state before it opens the object: the
    // object opens for it, rather than losing it to the startup program.
    if (!openOnDemand()) {
        return 0;
    }
    HostCall call(this);
    // Queued idle commands are applied before the load, so none of them lands afterwards on top of
    // the loaded state.
    SynthIdle();
    const void* bytes = nullptr;
    const int n = compress.unpack(data, size, &bytes);
    void* chunk = const_cast<void*>(bytes);
    int result = 0;
    if (!isPreset) {
        // Checked before the parameters are reset: a refused bank changes nothing.
        if (checkBank(chunk, n, 0, 0, false, true)) {
            // Every parameter set changes: the audio thread stays out for the whole load.
            AudioPause pause(this);
            // The parameters are reset, and only then does the bank write over them, all within
            // the audio pause.
            resetPara();
            result = setChunkBank(chunk, n, 0, 0, false);
            // The bank's output selections: the host is asked again here,
            // inside its own call, rather than by the idle timer's thread.
            validateOutputs();
            // For each instrument, NotesOn is cleared and the program list rebuilt from what was
            // just loaded.
            for (int i = 0; i < numIns; ++i) {
                synGloIns.setParaVal(i, SynGloIns_c::NotesOn, 0);
                refreshPrgListFromLoaded(i);
            }
            stateLoaded.store(true);
            makeSure(0, numInsMem);
            makeSureFxs(0, numFxMem);
            noteFreqTable.fixSongLoad();
            noteFreqTable.postprocessParaChange(0, -1);
        }
    } else if (chunk == nullptr || n <= 0 || programReadable(chunk, n, RMG_Instrument)) {
        // Reading a program resets it first; a chunk of another kind (a bank
        // handed over as a preset) would leave only that reset behind. A
        // bank's own programs keep their reset and message when unreadable.
        result = setChunkPreset(editIns, chunk, n, Tool::Disk::Path_c());
        synGloIns.setParaVal(editIns, SynGloIns_c::NotesOn, 0);
        makeSure(editIns);
        if (result > 0) {
            stateLoaded.store(true);
        }
    }
    // The time of the last load in milliseconds, kept only to 32 bits.
    lastSetChunkTime = static_cast<uint32_t>(OsLib_c::getMilliseconds());
    return result;
}

// ---- Preset chunks ----

int Synth::getChunkPreset(int memory, void** data)
{
    // -1 for a row out of range, -2 for no out pointer, 0 with *data null when the row has no
    // memory (for example, nothing to save), else the memory's size.
    if (memory < 0 || memory >= numInsMem) {
        return -1;
    }
    if (data == nullptr) {
        return -2;
    }
    // The memory is rebuilt from the live parameters first. The pointer handed out stays owned by
    // the table and is deleted by the next rebuild of this row.
    setPrgFromPara(memory);
    MemC_c* m = getPrgMem(memory);
    if (m == nullptr) {
        *data = nullptr;
        return 0;
    }
    *data = m->getChunkPtr();
    return m->getChunkSize();
}

int Synth::getChunkPresetFxs(int fx, void** data)
{
    // Same answers as the instrument version: -1, -2, 0 with null data, or the size.
    if (fx < 0 || fx >= numFxMem) {
        return -1;
    }
    if (data == nullptr) {
        return -2;
    }
    setPrgFromParaFxs(fx);
    MemC_c* m = getFxMem(fx);
    if (m == nullptr) {
        *data = nullptr;
        return 0;
    }
    *data = m->getChunkPtr();
    return m->getChunkSize();
}

// Answers -1 for empty data, 0 for a missing instrument or a refused memory, else the size given.
int Synth::setChunkPreset(int instrument, void* data, int size, const Tool::Disk::Path_c& path)
{
    if (data == nullptr || size <= 0) {
        return -1;
    }
    if (instrument < 0 || instrument >= numInsMem || getInstrument(instrument) == nullptr) {
        return 0;
    }
    Instrument_c* ins = dynamic_cast<Instrument_c*>(getInstrument(instrument));
    if (ins != nullptr) {
        // MIDI reception is off and the instrument's notes are stopped while the memory is
        // replaced, and reception comes back whatever the result.
        ins->ReceiveMIDI(false);
    }
    hardNoteOff(instrument);
    const int result = setChunkPresetUni(instrument, prgMem, RMG_Instrument, data, size, path);
    if (ins != nullptr) {
        ins->ReceiveMIDI(true);
    }
    return result > 0 ? size : result;
}

int Synth::setChunkPresetFxs(int fx, void* data, int size)
{
    if (data == nullptr || size <= 0) {
        return -1;
    }
    if (fx < 0 || fx >= numFxMem || getFx(fx) == nullptr) {
        return 0;
    }
    // An effect gets a MIDI reset where an instrument gets a hard note-off.
    Instrument_c* obj = dynamic_cast<Instrument_c*>(getFx(fx));
    if (obj != nullptr) {
        obj->ReceiveMIDI(false);
        obj->MidiReset();
    }
    const int result = setChunkPresetUni(fx, fxMem, RMG_Fx, data, size, Tool::Disk::Path_c());
    if (obj != nullptr) {
        obj->ReceiveMIDI(true);
    }
    return result > 0 ? size : result;
}

int Synth::setChunkPresetUni(
    int memory, MemC_c** table, t_RMG group, void* data, int size, const Tool::Disk::Path_c& /*path*/)
{
    // -1 for empty input and 0 for a missing table or a bad row, the same answers setChunkPreset
    // passes on.
    if (data == nullptr || size < 1) {
        return -1;
    }
    const int rows = group == RMG_Fx ? numFxMem : numInsMem;
    if (table == nullptr || memory < 0 || memory >= rows) {
        return 0;
    }
    // A damaged program memory (a size word that runs past the data or is
    // below a header) is refused whole rather than applied up to the damage.
    if (!wellFormed(data, size)) {
        return 0;
    }
    // The new copy is made before the old memory is deleted, so a failed allocation leaves the row
    // as it was.
    MemC_c* copy = new (std::nothrow) MemC_c(size, nullptr);
    if (copy == nullptr || copy->getChunkPtr() == nullptr) {
        delete copy;
        return 0;
    }
    copy->set(data, size);
    // The table owns its memories: the old one is freed here and the copy takes its place.
    delete table[memory];
    table[memory] = copy;
    // Parameters are read from the new memory first, then the change handlers and makeSure run for
    // that row.
    if (group == RMG_Fx) {
        setParaFromPrgFxs(memory);
        handlePrgChangedFxs(memory);
        makeSureFxs(memory);
    } else {
        setParaFromPrg(memory);
        handlePrgChanged(memory);
        makeSure(memory);
    }
    // When refreshing, the editor is updated for the row. The host display update is skipped for
    // one host id.
    if (refreshAfterLoad) {
        updateEditor(nullptr, -1, memory, true, false);
        if (hostId != HostCubase) {
            updateHostDisplay();
        }
    }
    checkSetFlagReady();
    return size;
}

// ---- Program memory writer and reader ----

void Synth::setPrgFromPara(int memory)
{
    if (numInsMem < 1) {
        return;
    }
    // The row is clamped into range. With numInsMem 4, memory 9 becomes 3 and memory -2 becomes 0.
    setPrgFromParaUni(memory < 0 ? 0 : memory >= numInsMem ? numInsMem - 1 : memory, prgMem, RMG_Instrument);
}

void Synth::setPrgFromParaFxs(int memory)
{
    if (numFxMem < 1) {
        return;
    }
    setPrgFromParaUni(memory < 0 ? 0 : memory >= numFxMem ? numFxMem - 1 : memory, fxMem, RMG_Fx);
}

bool Synth::isProgramRecord(int record, t_RMG group) const
{
    // Records 0 and 1 are never program records: the bank writer handles them as the global set
    // and the per-instrument set.
    if (record < 2 || record >= regModCount) {
        return false;
    }
    const RegMod_t& r = regMod[record];
    if (r.group != group) {
        return false;
    }
    if (r.saveMode == SaveMode_Always) {
        return true;
    }
    // A while-active record counts only if its first part exists and is active at the moment of
    // writing.
    return r.saveMode == SaveMode_WhileActive && r.parts != nullptr && r.parts[0] != nullptr
        && r.parts[0]->isActive();
}

void Synth::setPrgFromParaUni(int memory, MemC_c** table, t_RMG group)
{
    const int rows = group == RMG_Fx ? numFxMem : numInsMem;
    if (table == nullptr || memory < 0 || memory >= rows) {
        return;
    }
    // The old memory is freed first, so every early return below leaves this row empty.
    // getChunkPreset then reports 0 and the bank writer skips the row.
    delete table[memory];
    table[memory] = nullptr;
    if (group == RMG_Instrument && !needToSave(memory)) {
        return;
    }
    int64_t total = 0;
    for (int r = 2; r < regModCount; ++r) {
        if (!isProgramRecord(r, group)) {
            continue;
        }
        if (regMod[r].paraSet == nullptr) {
            return;
        }
        // The sizes of all program records are summed first. If any one of them has no set,
        // nothing is written.
        total += regMod[r].paraSet->getChunkSize(memory);
    }
    // The memory must fit below the chunk buffer's size, or it could never be part of a bank.
    if (total < 1 || total >= ChunkBufferBytes) {
        return;
    }
    MemC_c* m = new (std::nothrow) MemC_c(static_cast<int>(total), nullptr);
    if (m == nullptr || m->getChunkPtr() == nullptr) {
        delete m;
        return;
    }
    uint8_t* dst = static_cast<uint8_t*>(m->getChunkPtr());
    int64_t pos = 0;
    // The loop stops once fewer than 4 bytes are left, so a set is never asked to write into less
    // than a word.
    for (int r = 2; r < regModCount && total - pos >= 4; ++r) {
        if (!isProgramRecord(r, group)) {
            continue;
        }
        const int written = regMod[r].paraSet->getChunk(
            reinterpret_cast<int*>(dst + pos), static_cast<int>(total - pos), memory);
        // Each set's length is rounded down to a multiple of 4 before the next set starts. A set
        // writing 22 bytes moves pos by 20.
        pos += written & ~3;
    }
    table[memory] = m;
}

void Synth::setParaFromPrg(int memory)
{
    if (prgMem == nullptr || numInsMem < 1) {
        return;
    }
    memory = memory < 0 ? 0 : memory >= numInsMem ? numInsMem - 1 : memory;
    PartGroup_c* group = getInstrument(memory);
    if (group == nullptr) {
        return;
    }
    Instrument_c* ins = dynamic_cast<Instrument_c*>(group);
    // The program lock is released only if lockProgramForLoad actually took it.
    const bool locked = ins != nullptr && ins->lockProgramForLoad();
    setParaFromPrgUni(memory, prgMem, RMG_Instrument);
    if (locked) {
        ins->unlockProgramForLoad();
    }
}

void Synth::setParaFromPrgFxs(int fx)
{
    if (fxMem == nullptr || numFxMem < 1) {
        return;
    }
    fx = fx < 0 ? 0 : fx >= numFxMem ? numFxMem - 1 : fx;
    PartGroup_c* group = getFx(fx);
    if (group == nullptr) {
        return;
    }
    Instrument_c* obj = dynamic_cast<Instrument_c*>(group);
    const bool locked = obj != nullptr && obj->lockProgramForLoad();
    setParaFromPrgUni(fx, fxMem, RMG_Fx);
    if (locked) {
        obj->unlockProgramForLoad();
    }
}

void Synth::setParaFromPrgUni(int memory, MemC_c** table, t_RMG group)
{
    const int rows = group == RMG_Fx ? numFxMem : numInsMem;
    if (table == nullptr || memory < 0 || memory >= rows || table[memory] == nullptr) {
        return;
    }
    // Every set of the group is reset for this row first, so a set with no block in the memory
    // keeps its reset values.
    for (int r = 2; r < regModCount; ++r) {
        ParaSet_c* set = regMod[r].paraSet;
        if (regMod[r].group == group && set != nullptr && set->isValidSet(static_cast<short>(memory))) {
            set->reset(memory);
        }
    }
    const MemC_c* m = table[memory];
    walkChunkBlocks(m->getChunkPtr(), m->getChunkSize(), [&](const ChunkBlock_t& block) {
        // The compatible id is used here only for the message text. programRecordFor does its own
        // lookup.
        const int compatible = getCompatibleChunkId(block.id);
        void* bytes = const_cast<uint8_t*>(block.bytes);
        const int r = programRecordFor(block.id, block.order, group);
        bool read = r >= 0;
        if (read) {
            regMod[r].paraSet->setChunk(bytes, block.size, memory);
        } else {
            // A block with no program record may still be mapped onto this row by couldWeMap,
            // which counts as read when it answers 0 or more.
            read = couldWeMap(block.id, block.order, bytes, block.size, memory) >= 0;
        }
        // The first block that is neither read nor ignorable stops the walk. Blocks before it stay
        // applied.
        if (read || shouldWeIgnore(block.id, block.order)) {
            return true;
        }
        char id[5];
        char compat[5];
        idText(block.id, id);
        idText(compatible, compat);
        char text[96];
        std::snprintf(text, sizeof(text), "format mismatch %s (%s) Order %d", id, compat, block.order);
        // The text is taken from malloc because a 'P' command owns its text, and disposeMessage
        // frees it after it is shown or if the command is dropped. If malloc fails, no message is
        // queued, but the walk still stops.
        char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
        if (copy != nullptr) {
            std::memcpy(copy, text, std::strlen(text) + 1);
            // The title is static, and only cmd.p is given back, so the title is never freed.
            static const char title[] = "Quarvel Load Error";
            holdCmdtoGUI('P', memory, memory, copy, const_cast<char*>(title), HD_Append);
        }
        return false;
    });
}

int Synth::programRecordFor(int id, int order, t_RMG group)
{
    // Answers the first record, in registry order, of the group with this order whose id is either
    // the block's own id or the id it is compatible with.
    const int compatible = getCompatibleChunkId(id);
    for (int r = 2; r < regModCount; ++r) {
        const RegMod_t& rec = regMod[r];
        if (rec.group == group && rec.paraSet != nullptr && rec.order == order
            && (rec.chunkId == id || rec.chunkId == compatible)) {
            return r;
        }
    }
    return -1;
}

bool Synth::programReadable(const void* data, int size, t_RMG group)
{
    // True as soon as one block maps to a program record. The walk gives up at the first block
    // that neither maps nor can be ignored. Ignorable then mapped gives true, while an unknown
    // first block gives false.
    bool readable = false;
    walkChunkBlocks(data, size, [&](const ChunkBlock_t& block) {
        if (programRecordFor(block.id, block.order, group) >= 0) {
            readable = true;
            return false;
        }
        return shouldWeIgnore(block.id, block.order);
    });
    return readable;
}

// ---- After a program change ----

void Synth::handlePrgChangedUni(int row, t_RMG group)
{
    // A 'Y' with -1 asks the audio thread to send every learned controller again. Before any block
    // has run, it is not queued at all.
    if (audioBlockRan()) {
        holdCmdtoRT('Y', -1, -1, nullptr, nullptr, HD_Append);
    }
    // This loop starts at record 0, unlike the program readers, which start at 2.
    for (int r = 0; r < regModCount; ++r) {
        const RegMod_t& rec = regMod[r];
        if (rec.group != group || rec.parts == nullptr || rec.parts[0] == nullptr) {
            continue;
        }
        rec.parts[0]->handlePrgChanged();
        rec.parts[0]->postprocessParaChange(row, -1);
        for (int k = 0; k < rec.count; ++k) {
            Part_c* p = rec.parts[k];
            // Only parts routed to this row (output index equal to the row) and already ready
            // cache their parameters again.
            if (p != nullptr && p->getOutIdx() == row && p->getFlagReady()) {
                p->cachePara(CacheReason_t::ProgramChanged, row, -1);
            }
        }
    }
}

void Synth::handlePrgChanged(int instrument)
{
    if (numIns < 1) {
        return;
    }
    // Clamped by numIns, the count of instrument objects, not numInsMem.
    instrument = instrument < 0 ? 0 : instrument >= numIns ? numIns - 1 : instrument;
    postprocessParaChange(instrument, nullptr, -1);
    synGlo.postprocessParaChange(instrument, -1);
    synGloIns.postprocessParaChange(instrument, -1);
    if (globalPart != nullptr) {
        globalPart->postprocessParaChange(instrument, -1);
    }
    handlePrgChangedUni(instrument, RMG_Instrument);
    if (PartGroup_c* voice = getVoice(0)) {
        voice->postprocessParaChangeGroup(instrument);
    }
    if (PartGroup_c* ins = getInstrument(instrument)) {
        ins->postprocessParaChangeGroup(instrument);
    }
    updateEditor(nullptr, -1, instrument, true, false);
}

void Synth::handlePrgChangedFxs(int fx)
{
    if (numFxMem < 1) {
        return;
    }
    fx = fx < 0 ? 0 : fx >= numFxMem ? numFxMem - 1 : fx;
    handlePrgChangedUni(fx, RMG_Fx);
    if (PartGroup_c* obj = getFx(fx)) {
        obj->postprocessParaChangeGroup(fx);
    }
    updateEditor(nullptr, -1, fx, true, false);
}

void Synth::initPresetUni(int memory, MemC_c** table, t_RMG group)
{
    const int rows = group == RMG_Fx ? numFxMem : numInsMem;
    if (table == nullptr || memory < 0 || memory >= rows) {
        return;
    }
    // The row is left without a memory until the next setPrgFromPara, and its sets go back to
    // their reset values.
    delete table[memory];
    table[memory] = nullptr;
    for (int r = 0; r < regModCount; ++r) {
        ParaSet_c* set = regMod[r].paraSet;
        if (regMod[r].group == group && set != nullptr && set->isValidSet(static_cast<short>(memory))) {
            set->reset(memory);
        }
    }
    handlePrgChangedUni(memory, group);
    if (group == RMG_Fx) {
        makeSureFxs(memory);
    } else {
        makeSure(memory);
    }
}

// ---- Bank writer ----

int Synth::getBlockChunk(
    void** data, int insFrom, int insTo, int fxFrom, int fxTo, bool global, bool globalModules, bool tuning)
{
    // The buffer pointer is set before any check below, so *data points at the buffer even when
    // the answer is 0.
    if (data == nullptr || chunkBuffer == nullptr) {
        return 0;
    }
    *data = chunkBuffer.get();
    // Only the lower end of each range is clamped at 0, and only the upper end at the table size.
    insFrom = insFrom < 0 ? 0 : insFrom;
    insTo = insTo >= numInsMem ? numInsMem - 1 : insTo;
    fxFrom = fxFrom < 0 ? 0 : fxFrom;
    fxTo = fxTo >= numFxMem ? numFxMem - 1 : fxTo;
    // Every memory in range is first rebuilt from the live parameters.
    for (int m = insFrom; m <= insTo; ++m) {
        setPrgFromPara(m);
    }
    for (int m = fxFrom; m <= fxTo; ++m) {
        setPrgFromParaFxs(m);
    }
    ParaSet_c* gloSet = regModCount > 0 ? regMod[0].paraSet : nullptr;
    ParaSet_c* insSet = regModCount > 1 ? regMod[1].paraSet : nullptr;
    if ((global && gloSet == nullptr) || insSet == nullptr || (tuning && noteFreqParaSet == nullptr)) {
        return 0;
    }

    // Sizes first: a bank that would not fit is not written at all.
    int64_t total = 0;
    if (global) {
        total += gloSet->getChunkSize(0);
    }
    for (int m = insFrom; m <= insTo; ++m) {
        total += insSet->getChunkSize(m);
    }
    for (int r = 0; globalModules && r < regModCount; ++r) {
        if (regMod[r].group == RMG_Global && regMod[r].paraSet != nullptr) {
            total += regMod[r].paraSet->getChunkSize(0);
        }
    }
    if (tuning) {
        total += noteFreqParaSet->getChunkSize(0);
    }
    for (int m = insFrom; m <= insTo; ++m) {
        if (prgMem != nullptr && prgMem[m] != nullptr) {
            // Each present memory adds its own header to its size, matching what writeMemories
            // writes.
            total += HeaderBytes + int64_t(prgMem[m]->getChunkSize());
        }
    }
    for (int m = fxFrom; m <= fxTo; ++m) {
        if (fxMem != nullptr && fxMem[m] != nullptr) {
            total += HeaderBytes + int64_t(fxMem[m]->getChunkSize());
        }
    }
    // The whole bank must be strictly smaller than the chunk buffer.
    if (total >= ChunkBufferBytes) {
        return 0;
    }

    int32_t* buf = chunkBuffer.get();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buf);
    int64_t pos = 0;
    // Answers where the set's block starts, or -1 if it wrote less than a header. pos always moves
    // by the length rounded down to 4.
    auto writeSet = [&](ParaSet_c* set, int row) {
        const int n = set->getChunk(
            reinterpret_cast<int*>(bytes + pos), static_cast<int>(ChunkBufferBytes - pos), row);
        const int64_t at = pos;
        pos += n & ~3;
        return n >= HeaderBytes ? at : int64_t(-1);
    };
    if (global) {
        writeSet(gloSet, 0);
    }
    for (int m = insFrom; m <= insTo; ++m) {
        const int64_t at = writeSet(insSet, m);
        if (at >= 0) {
            // The order word is overwritten with the row relative to insFrom, which setChunkBank
            // adds back as insOffset. With insFrom 2, memory 5 is written as order 3.
            putWord(buf, at + 8, m - insFrom);
        }
    }
    for (int r = 0; globalModules && r < regModCount; ++r) {
        if (regMod[r].group == RMG_Global && regMod[r].paraSet != nullptr) {
            writeSet(regMod[r].paraSet, 0);
        }
    }
    if (tuning) {
        const int64_t at = writeSet(noteFreqParaSet, 0);
        if (at >= 0) {
            // The tuning block is always written with order 0.
            putWord(buf, at + 8, 0);
        }
    }
    // Each present memory is wrapped in a header of its own: the id, the size including the
    // header, and the row relative to the range's start. The payload follows at HeaderBytes.
    auto writeMemories = [&](MemC_c** table, int from, int to, int id) {
        for (int m = from; table != nullptr && m <= to; ++m) {
            const MemC_c* mem = table[m];
            if (mem == nullptr) {
                continue;
            }
            // A memory that exists but holds nothing makes the whole bank answer 0.
            if (mem->getChunkPtr() == nullptr || mem->getChunkSize() < 1) {
                return false;
            }
            putWord(buf, pos, id);
            putWord(buf, pos + 4, HeaderBytes + mem->getChunkSize());
            putWord(buf, pos + 8, m - from);
            std::memcpy(
                bytes + pos + HeaderBytes, mem->getChunkPtr(), static_cast<size_t>(mem->getChunkSize()));
            pos += HeaderBytes + int64_t(mem->getChunkSize());
        }
        return true;
    };
    if (!writeMemories(prgMem, insFrom, insTo, IdPROG) || !writeMemories(fxMem, fxFrom, fxTo, IdFXPG)) {
        return 0;
    }
    return static_cast<int>(pos);
}

// ---- Bank reader ----

// The registry record that reads a global or module block, or -1.
int Synth::bankRecordFor(int id, int order) const
{
    // Answers the first record with this id and order that has a set.
    for (int r = 0; r < regModCount; ++r) {
        if (regMod[r].chunkId == id && regMod[r].order == order && regMod[r].paraSet != nullptr) {
            return r;
        }
    }
    return -1;
}

bool Synth::checkBank(
    void* data, int size, int /*insOffset*/, int /*fxOffset*/, bool /*onlyFirst*/, bool tell)
{
    // Anything shorter than one header is refused before walking.
    if (data == nullptr || size < HeaderBytes) {
        return false;
    }
    ParaSet_c* insSet = regModCount > 1 ? regMod[1].paraSet : nullptr;
    bool ok = true;
    const ChunkWalkEnd_t end = walkChunkBlocks(data, size, [&](const ChunkBlock_t& block) {
        const uint8_t* payload = block.bytes + HeaderBytes;
        const int payloadSize = block.size - HeaderBytes;
        // These kinds pass unchecked, as the loader skips them too.
        if (block.id == IdECS1 || block.id == IdMID1) {
            return true;
        }
        if (block.id == IdPROG || block.id == IdFXPG) {
            // An empty program or one whose blocks do not fill it is damage.
            ok = payloadSize < 1 || wellFormed(payload, payloadSize);
        } else if (block.id == IdSYG1) {
            // A SYG1 row needs the per-instrument set, and a TUN0 block needs the note-frequency
            // set.
            ok = insSet != nullptr;
        } else if (block.id == IdTUN0) {
            ok = noteFreqParaSet != nullptr;
        } else if (bankRecordFor(block.id, block.order) < 0) {
            ok = false;
            if (tell) {
                char id[5];
                idText(block.id, id);
                char text[96];
                std::snprintf(
                    text, sizeof(text), "format mismatch %s Order %d Size %d", id, block.order, block.size);
                tellUser("Bank Load Error", text);
            }
        }
        // Returning ok stops the walk at the first failing block.
        return ok;
    });
    // The walk must also end as Done: a block running past the data, or trailing bytes beyond a
    // short tail, refuses the bank.
    return ok && end == ChunkWalkEnd_t::Done;
}

int Synth::setChunkBank(void* data, int size, int insOffset, int fxOffset, bool onlyFirst)
{
    // Nothing is applied unless the whole bank can be read.
    if (!checkBank(data, size, insOffset, fxOffset, onlyFirst, false)) {
        checkSetFlagReady();
        return 0;
    }
    ParaSet_c* insSet = regMod[1].paraSet;
    walkChunkBlocks(data, size, [&](const ChunkBlock_t& block) {
        void* bytes = const_cast<uint8_t*>(block.bytes);
        void* payload = const_cast<uint8_t*>(block.bytes + HeaderBytes);
        const int payloadSize = block.size - HeaderBytes;
        // With onlyFirst, PROG and SYG1 blocks of any order but 0 are skipped. FXPG and TUN0
        // blocks are not affected.
        const bool skipOrder = onlyFirst && block.order != 0;
        if (block.id == IdECS1 || block.id == IdMID1) {
            return true;
        }
        if (block.id == IdFXPG) {
            // The offsets shift rows. A PROG block of order 0 with insOffset 3 loads memory 3, and
            // rows out of range are dropped.
            const int64_t fx = int64_t(block.order) + fxOffset;
            if (fx >= 0 && fx < numFxMem) {
                setChunkPresetFxs(static_cast<int>(fx), payload, payloadSize);
            }
        } else if (block.id == IdPROG) {
            const int64_t memory = int64_t(block.order) + insOffset;
            if (!skipOrder && memory >= 0 && memory < numInsMem) {
                setChunkPreset(static_cast<int>(memory), payload, payloadSize, Tool::Disk::Path_c());
            }
        } else if (block.id == IdSYG1) {
            // A row this product does not have is not folded into its last one.
            const int64_t row = int64_t(block.order) + insOffset;
            if (!skipOrder && row >= 0 && row < insSet->getSetCount()) {
                insSet->setChunk(bytes, block.size, static_cast<int>(row));
            }
        } else if (block.id == IdTUN0) {
            if (block.order >= 0 && block.order < noteFreqParaSet->getSetCount()) {
                noteFreqParaSet->setChunk(bytes, block.size, block.order);
            }
        } else {
            // The block goes to every record with a matching id and order, always into row 0.
            for (int r = 0; r < regModCount; ++r) {
                if (regMod[r].chunkId == block.id && regMod[r].order == block.order
                    && regMod[r].paraSet != nullptr) {
                    regMod[r].paraSet->setChunk(bytes, block.size, 0);
                }
            }
        }
        return true;
    });

    {
        // After all blocks, the edit instrument and the reported program are taken from the loaded
        // settings under an audio pause.
        AudioPause pause(this);
        setEditIns(synGlo.getParaVal(0, SynGlo_c::EditIns));
        setReportedProgram(synGloIns.getParaVal(editIns, SynGloIns_c::Program));
    }
    // Answers the size given, not the bytes actually read.
    return size;
}
