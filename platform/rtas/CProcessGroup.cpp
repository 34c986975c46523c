/*
 * Stores what the plug-in declares about its bundle and effect types. CEffectGroup owns its types
 * and indexes them from 0, while CEffectType builds processes through the attached creator and
 * stamps each new process with the type itself.
 */
#include "platform/rtas/CProcessGroup.h"

#include "platform/rtas/CProcess.h"

#include <algorithm>

void CProcessGroup::DefinePlugInNamesAndVersion(const char* names, long v)
{
    // Null name texts are stored as empty strings.
    plugInNames = names == nullptr ? "" : names;
    version = v;
}

void CProcessGroup::DefineManufacturerNamesAndID(const char* names, OSType id)
{
    manufacturerNames = names == nullptr ? "" : names;
    manufacturerID = id;
}

void CEffectGroup::AddEffectType(CEffectType* type)
{
    if (type != nullptr) {
        // The group takes ownership and deletes the type along with itself.
        types.emplace_back(type);
    }
}

CEffectType* CEffectGroup::GetEffectType(long index) const
{
    // Effect types count from 0, unlike control indices, which count from 1.
    return index >= 0 && index < GetNumEffectTypes() ? types[static_cast<size_t>(index)].get() : nullptr;
}

CEffectType::CEffectType(OSType typeID, OSType productID, long category)
    : typeID(typeID)
    , productID(productID)
    , category(category)
{
}

void CEffectType::DefineStemFormats(long input, long output, long sideChain)
{
    inputStem = input;
    outputStem = output;
    sideChainStem = sideChain;
}

void CEffectType::AttachEffectProcessCreator(EffectProcessCreator c, long tag)
{
    creator = c;
    creatorTag = tag;
}

void CEffectType::GetProcessTypeName(int maxChars, unsigned char* name) const
{
    if (name == nullptr) {
        return;
    }
    // Without a line feed, find gives npos and substr keeps the whole text: "Delay\nDly" gives
    // "Delay", and "Delay" stays "Delay".
    const std::string longName = typeNames.substr(0, typeNames.find('\n'));
    ficToPascal(longName.c_str(), name, maxChars);
}

bool CEffectType::SupportsSampleRate(long rate) const
{
    const long bit = ficSampleRateBit(rate);
    // A rate whose bit is 0 (not positive) is never supported; positive rates outside the named
    // families need kSupportsOtherRates.
    return bit != 0 && (sampleRateSupport & bit) != 0;
}

CEffectProcess* CEffectType::CreateProcess()
{
    CEffectProcess* process = creator == nullptr ? nullptr : creator();
    if (process != nullptr) {
        // The process is stamped with its type, which the host reads back when it checks sample
        // rates and fills chunk headers.
        process->SetProcessType(this);
    }
    return process;
}
