/*
 * Hosts one VST 2 plug-in through its record and answers the plug-in's calls back. load opens the
 * library, calls the entry with hostCallback, checks the record, stores this in its user field,
 * and sends effOpen, the sample rate, the block size and a default transport. Every other member
 * needs a successful load first, since dispatch and process use the record unchecked. process
 * fills the time info the plug-in reads through audioMasterGetTime and notes the block's start, so
 * MIDI sent during the block is stamped and stored for takeMidi. The destructor switches off,
 * closes the plug-in, then unloads its library.
 */
#include "tools/host/HostedPlugin.h"
#include "tools/host/PluginLibrary.h"

#include "framework/FxpFile.h"

#include <cstdio>
#include <cstring>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// When callgrind's header is present, each use toggles collection, so a pair around a call counts
// only that call; otherwise it does nothing.
#define MIRANDEL_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define MIRANDEL_TOGGLE_COLLECT() ((void)0)
#endif

namespace {

// The host of a plug-in whose record does not name it yet: the latest load.
HostedPlugin* latest = nullptr;

using PluginEntry = AEffect* (*)(audioMasterCallback);

constexpr int kTextBufferSize = 512;

// These are the host's answers to audioMasterCanDo: only these exact names get yes.
bool hostCanDo(const char* text)
{
    static const char* const yes[] = { "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
        "receiveVstEvents", "receiveVstMidiEvent" };
    for (const char* item : yes) {
        if (std::strcmp(text, item) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

HostedPlugin::HostedPlugin()
{
    // Room made here lets answer append up to kMaxMidi messages without allocating during a block.
    midi.reserve(kMaxMidi);
}

HostedPlugin::~HostedPlugin()
{
    if (aeffect != nullptr) {
        // The plug-in is stopped before effClose, and the library is unloaded only after that,
        // since the record's code lives in it.
        switchOff();
        dispatch(effClose);
        aeffect = nullptr;
    }
    if (library != nullptr) {
        PluginLibrary::close(library);
    }
    // A later callback must not reach this destroyed host through latest.
    if (latest == this) {
        latest = nullptr;
    }
}

bool HostedPlugin::load(const std::string& path, float sampleRate, int blockSize, std::string& error)
{
    rate = sampleRate;
    block = blockSize;
    directory = PluginLibrary::folderOf(path);
    // Set before the entry runs, so callbacks made while the plug-in builds its record reach this
    // host.
    latest = this;
    std::string reason;
    library = PluginLibrary::open(path, reason);
    if (library == nullptr) {
        error = "cannot load " + path + ": " + reason;
        return false;
    }
    auto entry = reinterpret_cast<PluginEntry>(PluginLibrary::find(library, "VSTPluginMain"));
    if (entry == nullptr) {
        // main is the other entry name a plug-in may export, and it is tried second.
        entry = reinterpret_cast<PluginEntry>(PluginLibrary::find(library, "main"));
    }
    if (entry == nullptr) {
        error = path + " is not a VST 2 plug-in: it exports neither VSTPluginMain nor main";
        return false;
    }
    AEffect* candidate = entry(hostCallback);
    if (candidate == nullptr) {
        error = "the plug-in in " + path + " refused to start (its entry returned nothing)";
        return false;
    }
    if (candidate->magic != kEffectMagic || candidate->dispatcher == nullptr) {
        error = "the plug-in in " + path + " returned a record without the VST 2 mark";
        return false;
    }
    aeffect = candidate;
    // From here on, hostCallback finds this host through the record, not through latest.
    aeffect->user = this;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, block);
    // The default transport is 120 beats per minute in 4/4, playing, and marked as changed on the
    // first block.
    setTransport(120.0, 4, 4, true);
    return true;
}

VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

bool HostedPlugin::loadProgramFile(const std::string& file, std::string& error)
{
    if ((aeffect->flags & effFlagsProgramChunks) == 0) {
        error = "the plug-in does not keep its programs as chunks, so it takes no program file";
        return false;
    }
    // The plug-in's unique id as the id list of program files: its four
    // characters and a separator.
    std::string ids;
    // The bytes go most significant first: an id of 0x41424344 gives ABCD, then the space.
    for (int shift = 24; shift >= 0; shift -= 8) {
        ids += static_cast<char>((static_cast<std::uint32_t>(aeffect->uniqueID) >> shift) & 0xFF);
    }
    ids += " ";
    std::vector<std::uint8_t> chunk;
    switch (FxpFile_c::readFile(Tool::Disk::Path_c(file), ids.c_str(), &chunk)) {
    case FxpFile_c::Ok:
        break;
    case FxpFile_c::NoFile:
        error = "cannot read " + file;
        return false;
    case FxpFile_c::ForeignId:
        error = file + " is a program file of another plug-in";
        return false;
    default:
        error = file + " is not a whole program file";
        return false;
    }
    // Index 1 marks the chunk as one program rather than a bank; an answer of 0 or less is a
    // refusal.
    if (dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()) <= 0) {
        error = "the plug-in refused the program in " + file;
        return false;
    }
    return true;
}

std::string HostedPlugin::text(VstInt32 opcode, VstInt32 index)
{
    char buffer[kTextBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    // The last byte is forced to a terminator even if the plug-in filled the whole buffer, so the
    // string always ends inside it.
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

void HostedPlugin::switchOn()
{
    if (!on) {
        // effMainsChanged comes before effStartProcess here and after effStopProcess in switchOff;
        // the on flag keeps repeated calls from sending them twice.
        dispatch(effMainsChanged, 0, 1);
        dispatch(effStartProcess);
        on = true;
    }
}

void HostedPlugin::switchOff()
{
    if (on) {
        dispatch(effStopProcess);
        dispatch(effMainsChanged, 0, 0);
        on = false;
    }
}

void HostedPlugin::setTransport(double tempo, int numerator, int denominator, bool isPlaying)
{
    timeInfo = {};
    timeInfo.sampleRate = rate;
    timeInfo.tempo = tempo;
    timeInfo.timeSigNumerator = numerator;
    timeInfo.timeSigDenominator = denominator;
    playing = isPlaying;
    // The next block carries kVstTransportChanged, so the plug-in sees the new tempo and meter.
    firstBlock = true;
}

void HostedPlugin::process(float** inputs, float** outputs, int frames, std::int64_t frame)
{
    // A stopped transport stays where it started.
    const std::int64_t position = playing ? frame : 0;
    // For example, at 48000 Hz and 120 beats per minute, frame 96000 is 2 seconds, or 4 quarters;
    // in 4/4 a bar is 4 quarters long, so barStartPos is 4.
    const double quarters = static_cast<double>(position) / rate * timeInfo.tempo / 60.0;
    // This is the bar length in quarter notes: 6/8 gives 4 * 6 / 8 = 3.
    const double barLength = 4.0 * timeInfo.timeSigNumerator / timeInfo.timeSigDenominator;
    timeInfo.samplePos = static_cast<double>(position);
    timeInfo.nanoSeconds = static_cast<double>(position) / rate * 1e9;
    timeInfo.ppqPos = quarters;
    timeInfo.barStartPos = barLength * static_cast<double>(static_cast<std::int64_t>(quarters / barLength));
    timeInfo.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid
        | (playing ? kVstTransportPlaying : 0) | (firstBlock ? kVstTransportChanged : 0);
    firstBlock = false;
    // answer adds each MIDI event's deltaFrames to this block start.
    blockStart = frame;
    // While this is set, audioMasterGetCurrentProcessLevel reports the audio thread.
    inProcess = true;
    if ((aeffect->flags & effFlagsCanReplacing) != 0) {
        if (collect) {
            MIRANDEL_TOGGLE_COLLECT();
        }
        aeffect->processReplacing(aeffect, inputs, outputs, frames);
        if (collect) {
            MIRANDEL_TOGGLE_COLLECT();
        }
    } else {
        for (int c = 0; c < aeffect->numOutputs; ++c) {
            // The accumulating process adds to its outputs, so they are cleared first.
            std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        }
        aeffect->process(aeffect, inputs, outputs, frames);
    }
    inProcess = false;
}

std::vector<HostedPlugin::MidiMessage> HostedPlugin::takeMidi()
{
    std::vector<MidiMessage> taken;
    taken.swap(midi);
    // The vector is reserved again so the next block's MIDI is appended without allocating.
    midi.reserve(kMaxMidi);
    return taken;
}

VstIntPtr VSTCALLBACK HostedPlugin::hostCallback(
    AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // This is answered before any host is looked up, since a plug-in may ask it while no record
    // exists yet.
    if (opcode == audioMasterVersion) {
        return kVstVersion;
    }
    // While it is being built, the plug-in's record does not name its host yet.
    HostedPlugin* host
        = effect != nullptr && effect->user != nullptr ? static_cast<HostedPlugin*>(effect->user) : latest;
    return host == nullptr ? 0 : host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr HostedPlugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case audioMasterAutomate:
        if (printEdits) {
            std::printf("automate %d %.6f\n", index, double(opt));
            std::fflush(stdout);
        }
        return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (printEdits) {
            std::printf("%s %d\n", opcode == audioMasterBeginEdit ? "begin-edit" : "end-edit", index);
            std::fflush(stdout);
        }
        return 1;
    case audioMasterIdle:
        return 0;
    case audioMasterCurrentId:
        return aeffect == nullptr ? 0 : aeffect->uniqueID;
    case audioMasterPinConnected: {
        // 0 means connected: every pin the plug-in declares is.
        if (aeffect == nullptr) {
            return 0;
        }
        // A nonzero value asks about an output pin; an index outside the declared count answers 1,
        // meaning not connected.
        return index >= 0 && index < (value != 0 ? aeffect->numOutputs : aeffect->numInputs) ? 0 : 1;
    }
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetTime:
        // This points to the member, which stays valid while this host lives; process refreshes it
        // before every block.
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        if (events == nullptr || events->numEvents < 0) {
            return 0;
        }
        // Collected into room made beforehand; printed after the block.
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = events->events[i];
            if (event == nullptr || event->type != kVstMidiType) {
                continue;
            }
            // Past kMaxMidi the messages are only counted, so the vector never outgrows the room
            // made for it.
            if (midi.size() >= kMaxMidi) {
                ++dropped;
                continue;
            }
            const auto* message = reinterpret_cast<const VstMidiEvent*>(event);
            // The frame counts from the start of the rendering: blockStart 1024 and deltaFrames 10
            // give 1034.
            MidiMessage taken { blockStart + message->deltaFrames, {} };
            std::memcpy(taken.bytes, message->midiData, 3);
            midi.push_back(taken);
        }
        return 1;
    }
    case audioMasterIOChanged:
        ++ioChanges;
        return 1;
    case audioMasterSizeWindow:
        return 0;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(rate);
    case audioMasterGetBlockSize:
        return block;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        return inProcess ? 2 : 1; // the audio thread, else the user's
    case audioMasterGetAutomationState:
        return 1; // off
    case audioMasterGetVendorString:
        return ptr == nullptr ? 0 : (std::strcpy(static_cast<char*>(ptr), "mirandel"), 1);
    case audioMasterGetProductString:
        return ptr == nullptr ? 0 : (std::strcpy(static_cast<char*>(ptr), "mirandel-host"), 1);
    case audioMasterGetVendorVersion:
        return 1030;
    case audioMasterCanDo:
        return ptr != nullptr && hostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage:
        return 1; // English
    case audioMasterGetDirectory:
        // The pointer stays valid while this host lives and loads nothing else.
        return reinterpret_cast<VstIntPtr>(directory.c_str());
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}
