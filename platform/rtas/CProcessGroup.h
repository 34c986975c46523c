#pragma once

#include "platform/rtas/FicTypes.h"

#include <memory>
#include <string>
#include <vector>

class CEffectProcess;
class CEffectType;

// What a bundle tells the host about itself: its names, version and maker,
// its gestalts and its effect types. The kit asks the plug-in for its group
// once, through CreateProcessGroup, then calls CreateEffectTypes.
//
// Threads: the host's main thread.
class CProcessGroup {
public:
    // Defined by the plug-in: its group, or null when it cannot be made.
    static CProcessGroup* CreateProcessGroup();

    CProcessGroup() = default;
    virtual ~CProcessGroup() = default;
    CProcessGroup(const CProcessGroup&) = delete;
    CProcessGroup& operator=(const CProcessGroup&) = delete;

    virtual void CreateEffectTypes() { }

    // Names: long, medium and short, separated by line feeds.
    void DefinePlugInNamesAndVersion(const char* names, long version);
    void DefineManufacturerNamesAndID(const char* names, OSType id);
    void AddGestalt(long gestalt) { gestalts.push_back(gestalt); }

    const std::string& GetPlugInNames() const { return plugInNames; }
    long GetPlugInVersion() const { return version; }
    const std::string& GetManufacturerNames() const { return manufacturerNames; }
    OSType GetManufacturerID() const { return manufacturerID; }
    const std::vector<long>& GetGestalts() const { return gestalts; }
    virtual long GetNumEffectTypes() const { return 0; }
    virtual CEffectType* GetEffectType(long index) const
    {
        (void)index;
        return nullptr;
    }

private:
    std::string plugInNames;
    long version = 0;
    std::string manufacturerNames;
    OSType manufacturerID = 0;
    std::vector<long> gestalts;
};

// A group of effect types, which it owns.
class CEffectGroup : public CProcessGroup {
public:
    // The group owns the type from here on; null is ignored.
    void AddEffectType(CEffectType* type);
    long GetNumEffectTypes() const override { return static_cast<long>(types.size()); }
    CEffectType* GetEffectType(long index) const override;

private:
    std::vector<std::unique_ptr<CEffectType>> types;
};

// A group whose effects take and give MIDI.
class CEffectGroupMIDI : public virtual CEffectGroup { };

using EffectProcessCreator = CEffectProcess* (*)();

// One kind of effect the host can insert: its codes, names, formats and the
// creator of its processes.
class CEffectType {
public:
    CEffectType(OSType typeID, OSType productID, long category);
    virtual ~CEffectType() = default;
    CEffectType(const CEffectType&) = delete;
    CEffectType& operator=(const CEffectType&) = delete;

    void DefineTypeNames(const char* names) { typeNames = names == nullptr ? "" : names; }
    void AddGestalt(long gestalt) { gestalts.push_back(gestalt); }
    void DefineSampleRateSupport(long support) { sampleRateSupport = support; }
    void DefineStemFormats(long input, long output, long sideChain);
    void DefinePageTableName(const char* name) { pageTableName = name == nullptr ? "" : name; }
    // `tag` is kept for the host as it is.
    void AttachEffectProcessCreator(EffectProcessCreator creator, long tag);

    // The long name (up to the first line feed), cut to maxChars, as a
    // length-prefixed text in maxChars + 1 bytes.
    void GetProcessTypeName(int maxChars, unsigned char* name) const;

    OSType GetTypeID() const { return typeID; }
    OSType GetProductID() const { return productID; }
    long GetCategory() const { return category; }
    const std::string& GetTypeNames() const { return typeNames; }
    const std::vector<long>& GetGestalts() const { return gestalts; }
    long GetSampleRateSupport() const { return sampleRateSupport; }
    bool SupportsSampleRate(long rate) const;
    long GetInputStemFormat() const { return inputStem; }
    long GetOutputStemFormat() const { return outputStem; }
    long GetSideChainStemFormat() const { return sideChainStem; }
    const std::string& GetPageTableName() const { return pageTableName; }
    long GetCreatorTag() const { return creatorTag; }

    // Host side: a new process of this type (not yet initialised), or null.
    CEffectProcess* CreateProcess();

private:
    OSType typeID;
    OSType productID;
    long category;
    std::string typeNames;
    std::vector<long> gestalts;
    long sampleRateSupport = 0;
    long inputStem = kStemFormatStereo;
    long outputStem = kStemFormatStereo;
    long sideChainStem = kStemFormatMono;
    std::string pageTableName;
    EffectProcessCreator creator = nullptr;
    long creatorTag = 0;
};

// An effect type whose processes render on the host's real-time engine.
class CEffectTypeRTAS : public CEffectType {
public:
    using CEffectType::CEffectType;
};
