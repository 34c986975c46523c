#pragma once

#include "platform/rtas/FicTypes.h"

#include <string>
#include <vector>

// The controls a process shows the host: every control has a 32-bit control
// value that the host stores, automates and hands back. A continuous control
// maps its value range onto control values 0..kControlMax (linear or
// logarithmic); a discrete control's control value is its state number.
// Values given to a control are clamped into its range.
//
// Threads: controls are made on the host's main thread; their values are
// read on any thread and written by the process's control calls.

// A unit prefix: its text and the factor it stands for.
struct SPrefixEntry {
    const char* text;
    double factor;
};
// From "a" (1e-18) to "E" (1e18), with the empty prefix (factor 1) in the middle.
extern const SPrefixEntry cStandardPrefixDictionary[];
extern const int cStandardPrefixCount;
// The dictionary's entry for a prefix text; null when it has none.
const SPrefixEntry* ficStandardPrefix(const char* text);

enum ControlOrientation : int {
    kOrientationHorizontal = 0,
    kOrientationVertical = 1,
};

class CPluginControl {
public:
    static constexpr long kControlMax = 0x7FFFFFFF;

    CPluginControl(OSType id, const char* name, bool automatable);
    virtual ~CPluginControl() = default;
    CPluginControl(const CPluginControl&) = delete;
    CPluginControl& operator=(const CPluginControl&) = delete;

    OSType GetID() const { return id; }
    // The names, long, medium and short, separated by line feeds.
    const char* GetName() const { return name.c_str(); }
    bool IsAutomatable() const { return automatable; }
    long GetValue() const { return value; }
    // Clamped into the control's range.
    void SetValue(long controlValue);
    long GetDefaultValue() const { return Clamp(DefaultControlValue()); }

    virtual long GetNumSteps() const = 0;
    virtual int GetOrientation() const { return kOrientationHorizontal; }
    // The value as the host shows it, always terminated in `size` bytes.
    virtual void GetValueString(long controlValue, char* text, int size) const = 0;

protected:
    virtual long DefaultControlValue() const = 0;
    virtual long Clamp(long controlValue) const = 0;

private:
    OSType id;
    std::string name;
    bool automatable;
    long value = 0;
};

class CPluginControl_Continuous : public CPluginControl {
public:
    // Prefixes: the entries [firstPrefix, lastPrefix] of one dictionary the
    // display may choose from; null for none.
    CPluginControl_Continuous(OSType id, const char* name, double minimum, double maximum,
        double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
        const SPrefixEntry* lastPrefix);

    double GetMinimum() const { return minimum; }
    double GetMaximum() const { return maximum; }
    double GetContinuous() const { return ConvertControlToContinuous(GetValue()); }
    // Linear unless a subclass maps otherwise.
    virtual long ConvertContinuousToControl(double continuous) const;
    virtual double ConvertControlToContinuous(long controlValue) const;
    // 0: smooth.
    long GetNumSteps() const override { return 0; }
    void GetValueString(long controlValue, char* text, int size) const override;

protected:
    long DefaultControlValue() const override { return ConvertContinuousToControl(defaultValue); }
    long Clamp(long controlValue) const override;
    // The position 0..1 of a control value and back.
    static double Position(long controlValue);
    static long FromPosition(double position);

private:
    double minimum;
    double maximum;
    double defaultValue;
    const SPrefixEntry* firstPrefix;
    const SPrefixEntry* lastPrefix;
};

// Evenly spaced values in steps of `step`.
class CPluginControl_Linear : public virtual CPluginControl_Continuous {
public:
    CPluginControl_Linear(OSType id, const char* name, double minimum, double maximum, double step,
        double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
        const SPrefixEntry* lastPrefix);

    long GetNumSteps() const override;
    long ConvertContinuousToControl(double continuous) const override;
    double ConvertControlToContinuous(long controlValue) const override;
    double GetStep() const { return step; }

protected:
    // For a subclass that builds the continuous base itself.
    explicit CPluginControl_Linear(double step);

private:
    double step;
};

// Equal ratios for equal moves; the minimum must be above 0. With a taper of
// 1 the position is the logarithm's share of the range; above 1 the low end
// gets more of the travel.
class CPluginControl_Log : public virtual CPluginControl_Continuous {
public:
    CPluginControl_Log(OSType id, const char* name, double minimum, double maximum, double taper,
        double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
        const SPrefixEntry* lastPrefix);

    long ConvertContinuousToControl(double continuous) const override;
    double ConvertControlToContinuous(long controlValue) const override;

private:
    double taper;
};

// A level in decibels, shown as a vertical fader.
class CPluginControl_Level : public virtual CPluginControl_Continuous {
public:
    int GetOrientation() const override { return kOrientationVertical; }

protected:
    // The continuous base is built by the most derived class.
    CPluginControl_Level()
        : CPluginControl_Continuous(0, nullptr, 0.0, 0.0, 0.0, false, nullptr, nullptr)
    {
    }
};

class CPluginControl_Discrete : public CPluginControl {
public:
    // States minimum..maximum.
    CPluginControl_Discrete(
        OSType id, const char* name, long minimum, long maximum, long defaultValue, bool automatable);

    long GetDiscrete() const { return GetValue(); }
    long ConvertDiscreteToControl(long discrete) const { return Clamp(discrete); }
    long GetNumSteps() const override { return maximum - minimum; }
    long GetMinimum() const { return minimum; }
    long GetMaximum() const { return maximum; }
    void GetValueString(long controlValue, char* text, int size) const override;

protected:
    long DefaultControlValue() const override { return defaultValue; }
    long Clamp(long controlValue) const override;
    // The text of a state; null to show its number.
    virtual const char* StateText(long state) const
    {
        (void)state;
        return nullptr;
    }

private:
    long minimum;
    long maximum;
    long defaultValue;
};

// Off (0) and on (1); without state texts they read "off" and "on".
class CPluginControl_OnOff : public CPluginControl_Discrete {
public:
    CPluginControl_OnOff(OSType id, const char* name, long defaultValue, bool automatable,
        const char* const* stateTexts = nullptr);

protected:
    const char* StateText(long state) const override;

private:
    std::string texts[2];
};

// One state per entry of a list of texts.
class CPluginControl_List : public CPluginControl_Discrete {
public:
    CPluginControl_List(
        OSType id, const char* name, std::vector<std::string> entries, long defaultValue, bool automatable);

    long GetNumEntries() const { return static_cast<long>(entries.size()); }
    const char* GetEntry(long index) const;

protected:
    const char* StateText(long state) const override { return GetEntry(state); }

private:
    std::vector<std::string> entries;
};
