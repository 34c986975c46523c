/*
 * Handles one instrument's parameters of a part as module files and clipboard copies.
 * handlePartFileIO dispatches by mode: to the owner's file chooser plus importModule or
 * saveToDisk, to copy and paste through buffers A and B, or to a reset. After a load, paste or
 * reset, refresh re-caches the parameters and updates the editor. Incoming chunks must carry the
 * part's chunk id and a size word that chunkSizeOf accepts before setChunk sees them.
 * processCopyBuffer hands out two buffers shared by the whole process.
 */
#include "framework/ModuleManager.h"

#include "framework/FxpFile.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/PartHost.h"

#include <cstdio>
#include <cstring>
#include <vector>

using Tool::Disk::Path_c;

namespace {

// Shared by every plug-in object of the process, and kept for its whole life.
int32_t CopyBuffers[2][ModuleManager_c::CopyBufferBytes / 4];

} // namespace

// Any value other than 0 selects the second buffer.
int32_t* ModuleManager_c::processCopyBuffer(int which)
{
    return CopyBuffers[which == 0 ? 0 : 1];
}

ModuleManager_c::ModuleManager_c(
    ModuleHost_i* owner_, int32_t* work_, int workBytes_, int32_t* bufferA_, int32_t* bufferB_)
    : owner(owner_)
    , work(work_)
    , workBytes(workBytes_)
    , bufferA(bufferA_)
    , bufferB(bufferB_)
{
}

// Null pieces become empty; product "P" and kind "Filter" give "P_MOD_Filter".
Qua::String_c ModuleManager_c::moduleKey(const char* product, const char* kind)
{
    Qua::String_c key(product != nullptr ? product : "");
    key += "_MOD_";
    key += kind != nullptr ? kind : "";
    return key;
}

// An empty data folder yields an empty path; otherwise it yields "<data>/<product> Banks".
Path_c ModuleManager_c::banksFolder(const Path_c& dataFolder, const char* product)
{
    if (dataFolder.empty())
        return Path_c();
    Qua::String_c banks(product != nullptr ? product : "");
    banks += " Banks";
    return dataFolder / Path_c(banks);
}

// Gives "<data>/<product> Banks/Modules/<kind>", or an empty path when the data folder or kind is
// empty.
Path_c ModuleManager_c::defaultModuleFolder(const Path_c& dataFolder, const char* product, const char* kind)
{
    if (dataFolder.empty() || kind == nullptr || kind[0] == 0)
        return Path_c();
    return banksFolder(dataFolder, product) / Path_c("Modules") / Path_c(kind);
}

// Word 1 holds the chunk's total byte size; a size smaller than the header yields -1, which
// callers treat as unusable.
int64_t ModuleManager_c::chunkSizeOf(const int32_t* header)
{
    if (header == nullptr)
        return -1;
    // A table that writes scrambled headers writes its module files and
    // copies that way too.
    const int32_t size = header[2] < 0 ? ParaSetMCFACT_c::decodeInt32(header[1]) : header[1];
    return size < ParaSet_c::HeaderBytes ? -1 : size;
}

void ModuleManager_c::handlePartFileIO(Part_c* part, int ins, int mode, const char* kind, const Path_c* start)
{
    if (owner == nullptr || part == nullptr || kind == nullptr)
        return;
    switch (mode) {
    case tpfioLoad: {
        // The owner's checkRegForModPath runs only when the caller gives no start folder.
        if (start == nullptr)
            owner->checkRegForModPath(kind);
        const Path_c path = runFileDialog(owner, kind, Extension, true, start);
        // A cancelled dialog gives an empty path, so importModule returns false, but refresh still
        // runs.
        importModule(part, path, ins);
        refresh(part, ins);
        break;
    }
    case tpfioSave: {
        if (start == nullptr)
            owner->checkRegForModPath(kind);
        const Path_c path = runFileDialog(owner, kind, Extension, false, start);
        if (path.empty() || part->getParaSet() == nullptr || work == nullptr)
            break;
        // getChunk reports the bytes written into work; nothing is saved when that is 0 or less.
        const int size = part->getChunk(work, workBytes, ins);
        if (size > 0)
            saveToDisk(path, work, size);
        break;
    }
    case tpfioCopyA:
        copyTo(part, ins, bufferA);
        break;
    case tpfioCopyB:
        copyTo(part, ins, bufferB);
        break;
    case tpfioPasteA:
        pasteFrom(part, ins, bufferA);
        break;
    case tpfioPasteB:
        pasteFrom(part, ins, bufferB);
        break;
    case tpfioReset:
        // The range ins..ins+1 resets this instrument alone.
        part->resetPara(ins, ins + 1);
        refresh(part, ins);
        break;
    default:
        break;
    }
}

void ModuleManager_c::copyTo(Part_c* part, int ins, int32_t* buffer)
{
    if (buffer == nullptr || part->getParaSet() == nullptr)
        return;
    const int size = part->getChunkSize(ins);
    // The size must leave one byte spare below CopyBufferBytes, the same limit getChunk is given.
    if (size < ParaSet_c::HeaderBytes || size > CopyBufferBytes - 1)
        return;
    // Built aside, so a chunk that cannot be written leaves the buffer as it was.
    std::vector<int32_t> chunk(size_t(CopyBufferBytes / 4), 0);
    // The whole zero-filled buffer is copied, so no bytes of an earlier, longer copy remain.
    if (part->getChunk(chunk.data(), CopyBufferBytes - 1, ins) > 0)
        std::memcpy(buffer, chunk.data(), CopyBufferBytes);
}

void ModuleManager_c::pasteFrom(Part_c* part, int ins, const int32_t* buffer)
{
    ParaSet_c* set = part->getParaSet();
    // A buffer copied from a part with another chunk id is ignored; refresh runs either way.
    if (buffer != nullptr && set != nullptr && buffer[0] == set->getChunkId()) {
        // The size word is the buffer's own: never read past the buffer.
        const int64_t size = chunkSizeOf(buffer);
        if (size > 0) {
            set->setChunk(
                const_cast<int32_t*>(buffer), int(size < CopyBufferBytes ? size : CopyBufferBytes), ins);
            owner->makeSure(ins);
        }
    }
    refresh(part, ins);
}

void ModuleManager_c::refresh(Part_c* part, int ins)
{
    // A part held by a synth is re-cached through the synth; otherwise the part re-caches itself.
    if (part->getSynth() != nullptr)
        part->getSynth()->cachePara(CacheReason_t::ParaChanged, ins, part, -1);
    else
        part->cachePara(CacheReason_t::ParaChanged, ins, -1);
    owner->updateEditor();
}

Path_c ModuleManager_c::runFileDialog(ModuleHost_i* host, const char* kind, const char* extensions, bool load,
    const Path_c* start)
{
    if (host == nullptr || kind == nullptr)
        return Path_c();
    ModuleChooser_t request;
    // With kind "Filter" and load set, the title is "Load Filter Parameters".
    request.title = Qua::String_c(load ? "Load " : "Save ") + kind + " Parameters";
    request.typeText = Qua::String_c(kind) + " Parameters";
    request.extensions = extensions != nullptr ? extensions : Extension;
    request.key = moduleKey(host->getProductText(), kind);
    request.load = load;
    request.start = start;
    return host->runModuleChooser(request);
}

bool ModuleManager_c::importModule(Part_c* part, const Path_c& path, int ins)
{
    if (part == nullptr || owner == nullptr || !owner->hasInstrument(ins) || path.empty())
        return false;
    ParaSet_c* set = part->getParaSet();
    if (set == nullptr || !file.open(path, true, true))
        return false;
    std::vector<uint8_t> chunk;
    {
        FILE* f = file.getFile();
        const int64_t length = FxpFile_c::fileLength(f);
        int32_t header[3] = {};
        // The three header words (12 bytes) are read only when the file is at least a header long.
        const bool haveHeader
            = length >= ParaSet_c::HeaderBytes && std::fread(header, 1, sizeof header, f) == sizeof header;
        // The size word is checked against the file's real length before
        // anything is allocated for it.
        const int64_t size = haveHeader && header[0] == set->getChunkId() ? chunkSizeOf(header) : -1;
        // A size word of 5000 in a 3000-byte file is rejected; an accepted chunk is re-read from
        // offset 0 with its header, and a short read empties it.
        if (size > 0 && size <= length) {
            chunk.resize(size_t(size));
            if (std::fseek(f, 0, SEEK_SET) != 0
                || std::fread(chunk.data(), 1, chunk.size(), f) != chunk.size())
                chunk.clear();
        }
        file.close();
    }
    if (chunk.empty())
        return false;
    // MIDI intake stops and the instrument's notes end before the chunk is applied; postprocessing
    // and makeSure run before intake resumes, so no note plays on half-replaced parameters.
    owner->setReceiveMIDI(ins, false);
    owner->hardNoteOff(ins);
    set->setChunk(chunk.data(), static_cast<int>(chunk.size()), ins);
    part->postprocessParaChange(ins, -1);
    owner->makeSure(ins);
    owner->setReceiveMIDI(ins, true);
    return true;
}

bool ModuleManager_c::saveToDisk(const Path_c& path, const void* data, int size)
{
    if (data == nullptr || size < 1 || path.empty())
        return false;
    Disk_c out;
    if (!out.open(path, false, true))
        return false;
    // Success needs every byte written and the flush to succeed.
    const bool whole = std::fwrite(data, 1, size_t(size), out.getFile()) == size_t(size);
    const bool flushed = std::fflush(out.getFile()) == 0;
    out.close();
    return whole && flushed;
}
