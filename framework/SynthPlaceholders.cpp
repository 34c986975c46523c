// The smallest working bodies of the plug-in object's operations whose real
// bodies come with later work, one block per topic. Each topic's work takes
// its block out of here and gives the operations their bodies in a file of
// its own.
#include "framework/Synth.h"

// ---- Host and editor parameter access, undo ----

void Synth::updateEditor(Part_c* /*part*/, int /*column*/, int /*set*/, bool /*now*/, bool /*withLinks*/) { }

void Synth::consistentMuteSolo(int /*instrument*/, bool /*solo*/, int /*from*/, int /*to*/, bool /*quiet*/) {
}

// No entry of the host parameter table is set yet.
bool Synth::getAssociatedPart(
    bool* /*first*/, int /*instrument*/, int /*entry*/, Part_c** /*out*/, int* /*record*/, int* /*next*/)
{
    return false;
}

int Synth::getHostParaCount()
{
    return 0;
}

bool Synth::hasHostParaReaction(int /*index*/)
{
    return false;
}

void Synth::runHostParaReaction(int /*index*/) { }

// ---- Program memories and host chunks ----

void Synth::setPrgFromPara(int /*memory*/) { }

void Synth::setPrgFromParaFxs(int /*memory*/) { }

// ---- Preset files, module files and program changes ----

void Synth::loadStartupPatches() { }

void Synth::setInsPrg(int /*instrument*/, int /*program*/) { }

bool Synth::exportPatch(int /*instrument*/, const Tool::Disk::Path_c& /*path*/)
{
    return false;
}

bool Synth::importPatch(int /*instrument*/, const Tool::Disk::Path_c& /*path*/)
{
    return false;
}
