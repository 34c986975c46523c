/*
 * Reacts to writes on the three settings parts (system, global and per-instrument), telling them
 * apart by pointer identity and by column, and passes each effect on through the host interface.
 * Work that belongs to the idle routine goes out as commands on the Gui ring through followUp and
 * followUpEditIns. When a command cannot be queued, it is marked in atomic flags and bit sets, and
 * retryFollowUps sends it again later with the setting's value at that time. Column -1 stands for
 * a whole set being replaced: it refreshes the remembered CC mode and runs every host parameter
 * reaction.
 */
#include "framework/SynthReactions.h"

#include "framework/SynGlo.h"
#include "framework/SynGloIns.h"
#include "framework/SynthReactionHost.h"
#include "framework/SysGlo.h"

SynthReactions_c::SynthReactions_c(
    SynthReactionHost_i* host_, SynGlo_c* glo_, SynGloIns_c* ins_, SysGlo_c* sys_)
    : host(host_)
    , glo(glo_)
    , ins(ins_)
    , sys(sys_)
{
}

// Paths of up to 48 characters come back unchanged. A 60-character path keeps characters 0–15,
// then "...", then its last 29, which gives 16+3+29 = 48 characters, so the result is exactly
// LoadErrorPathMax long.
Qua::String_c SynthReactions_c::shortenPath(const Qua::String_c& path)
{
    if (path.size() <= static_cast<size_t>(LoadErrorPathMax))
        return path;
    Qua::String_c out(path.substr(0, LoadErrorPathHead));
    out += "...";
    out += path.substr(path.size() - LoadErrorPathTail);
    return out;
}

void SynthReactions_c::postprocessParaChange(int set, Part_c* part, int column)
{
    if (host == nullptr || part == nullptr)
        return;

    if (sys != nullptr && part == sys) {
        // The single system-wide value is copied to every instrument, but only once the object is
        // open.
        if (column == SysGlo_c::AcceptMidiVol && host->isOpened()) {
            const bool on = sys->getParaOn(0, SysGlo_c::AcceptMidiVol);
            for (int i = 0; i < host->getInstrumentCount(); ++i)
                host->setFlagAccChVol(i, on);
        }
        // A countdown of ResolutionCountdown ticks is armed instead of resizing here, and only
        // when the new index differs from the one the editor already uses.
        if (column == SysGlo_c::GuiResolution && host->isOpened() && host->hasEditor()
            && sys->getParaVal(0, SysGlo_c::GuiResolution) != host->getEditorResIdx())
            host->setResolutionCountdown(ResolutionCountdown);
    }

    if (glo != nullptr && part == glo && column == SynGlo_c::EditIns) {
        const int v = glo->getParaVal(0, SynGlo_c::EditIns);
        // Outside any host or editor call and after startup, the change goes to the idle side as
        // an 'O' command; inside such a call, or while starting, it is applied directly.
        if (!host->inHostOrEditorCall() && !host->isStarting())
            followUpEditIns();
        else
            host->setEditIns(v);
    }

    // Column -1 also enters here, so a whole-set load updates lastCCMode. Only a rise of exactly
    // one queues 'Y' (0→1 does, 0→2 and 1→0 do not), and removeEqual keeps a single 'Y' pending.
    if (glo != nullptr && ((part == glo && column == SynGlo_c::MidiCCMode) || column == -1)) {
        const int mode = glo->getParaVal(0, SynGlo_c::MidiCCMode);
        const bool rose = mode == lastCCMode + 1;
        lastCCMode = mode;
        if (rose && host->audioBlockRan())
            host->queueCommand(CmdRing_t::Audio, 'Y', -1, -1, true);
    }

    if (ins != nullptr && part == ins) {
        if (column == SynGloIns_c::Solo || column == SynGloIns_c::Mute)
            host->consistentMuteSolo(
                set, column == SynGloIns_c::Solo, 0, host->getInstrumentCount() - 1, false);

        if (column == SynGloIns_c::OutputSelection) {
            const int stereo = host->getStereoOutCount();
            const int mono = host->getMonoOutCount();
            int v = ins->getParaVal(set, SynGloIns_c::OutputSelection);
            // An out-of-range selection is reset to 0 and then read back, so v is whatever the
            // part actually holds.
            if (v >= stereo + mono) {
                ins->setParaVal(set, SynGloIns_c::OutputSelection, 0);
                v = ins->getParaVal(set, SynGloIns_c::OutputSelection);
            }
            // Mono outputs follow the stereo pairs.
            host->setOutIdx(set, v < stereo ? 2 * v : v + stereo);
        }

        if (column == SynGloIns_c::Bank)
            followUp(set, FollowBank);

        if (column == SynGloIns_c::Program) {
            // The reported program is always the edit instrument's, even when another set changed.
            const int editIns = glo != nullptr ? glo->getParaVal(0, SynGlo_c::EditIns) : 0;
            host->setReportedProgram(ins->getParaVal(editIns, SynGloIns_c::Program));
            followUp(set, FollowProgram);
        }

        if (column == SynGloIns_c::PresetSavePath) {
            Tool::Disk::Path_c path;
            ins->getParaPath(set, SynGloIns_c::PresetSavePath, &path);
            // Writing the save path is what triggers the export; its result is not checked here.
            host->exportPatch(set, path);
        }

        if (column == SynGloIns_c::PresetLoadPath) {
            Tool::Disk::Path_c path;
            ins->getParaPath(set, SynGloIns_c::PresetLoadPath, &path);
            if (!path.empty() && !host->importPatch(set, path)) {
                Qua::String_c text("Could not load this preset!\n");
                text += shortenPath(path);
                // The message shows the shortened path, so long paths stay readable.
                host->tellUser("Quarvel Load Error", text.c_str());
            }
        }
    }

    if (column == -1) {
        // Every host parameter entry that has a reaction runs it after a whole-set change.
        const int n = host->getHostParaCount();
        for (int i = 0; i < n; ++i)
            if (host->hasHostParaReaction(i))
                host->runHostParaReaction(i);
    }
}

// ---- Follow-ups kept for a later try ----

void SynthReactions_c::followUp(int set, uint8_t which)
{
    const bool program = which == FollowProgram;
    const int column = program ? SynGloIns_c::Program : SynGloIns_c::Bank;
    // 'J' carries the program and 'K' the bank, each with the setting's current value; removeEqual
    // is false, so earlier pending commands stay.
    const bool sent = host->queueCommand(CmdRing_t::Gui, program ? 'J' : 'K', set, ins->getParaVal(set, column), false);
    // Kept bits exist only for sets 0..FollowedInstruments-1; other sets are never kept for a
    // retry.
    if (set < 0 || set >= FollowedInstruments)
        return;
    if (sent) {
        // A kept one would only repeat this value.
        keptFollowUps[set].fetch_and(static_cast<uint8_t>(~which));
        return;
    }
    // The bit is set before the shared flag is raised, so a retry that sees the flag also finds
    // the bit.
    keptFollowUps[set].fetch_or(which);
    followUpsKept.store(true);
}

void SynthReactions_c::followUpEditIns()
{
    const int v = glo->getParaVal(0, SynGlo_c::EditIns);
    // Same pattern as followUp: success clears the kept mark, and failure keeps it and raises the
    // shared flag.
    if (host->queueCommand(CmdRing_t::Gui, 'O', v, 0, false)) {
        editInsKept.store(false);
        return;
    }
    editInsKept.store(true);
    followUpsKept.store(true);
}

void SynthReactions_c::retryFollowUps()
{
    // exchange(false) lets only one caller go on per raise of the flag. A follow-up that fails
    // again keeps itself and raises the flag once more, so the next call retries it.
    if (host == nullptr || !followUpsKept.exchange(false))
        return;
    if (glo != nullptr && editInsKept.exchange(false))
        followUpEditIns();
    if (ins == nullptr)
        return;
    const int count = host->getInstrumentCount() < FollowedInstruments ? host->getInstrumentCount()
                                                                       : FollowedInstruments;
    for (int set = 0; set < count; ++set) {
        // exchange(0) takes the bits, so each kept follow-up is resent by exactly one thread.
        const uint8_t kept = keptFollowUps[set].exchange(0);
        if (kept & FollowBank)
            followUp(set, FollowBank);
        if (kept & FollowProgram)
            followUp(set, FollowProgram);
    }
}
