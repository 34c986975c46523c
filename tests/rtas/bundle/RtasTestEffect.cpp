// The effect TestProductRTAS hosts: the test product under the bridge, with
// a part of typed parameters on the product's spare table entries 3 to 7, a
// small editor of 903 x 350 pixels, and a record of what reaches it.
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "platform/vstgui/AEffGUIEditor.h"
#include "platform/vstgui/CControl.h"
#include "platform/vstgui/CViewContainer.h"
#include "rtas/CSynthProcess.h"
#include "rtas/QVRTASSynth.h"
#include "rtas/RTASEffectFactory.h"
#include "tests/product/plugin/TestProduct.h"
#include "tests/rtas/bundle/RtasTestReport.h"

#include <cstring>
#include <new>

using rtas_test::RtasTestReport;

namespace {

// The spare entries of the product's table and the typed parameters on them.
constexpr int kFirstTypedEntry = 3;
// Gives each typed parameter's column in TypedPart's row; column k sits on table entry
// kFirstTypedEntry + k, so kTypedCount = 5 spans entries 3 to 7.
enum Typed { kMode, kInGain, kFreq, kAmount, kSwitch, kTypedCount };

// A part holding the five typed parameters: an enumeration, a volume, two numbers and an on/off
// switch.
class TypedPart : public Part_c {
public:
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        // Makes the sets with kTypedCount columns; if rowToDefine then gives no row, nothing is
        // defined and spreadPara is not reached.
        createParaSet(slot, sets, kTypedCount);
        Parameter_c* row = rowToDefine();
        if (row == nullptr) {
            return;
        }
        row[kMode].createEnu("Pitch Mode", "", 0, 2, 7, 1, "Locked Filled Blended", nullptr);
        row[kInGain].createVolume("In Gain", -24, 24, 0, true);
        row[kFreq].createNum("In Filter Freq", "Hz", 3.0f, 20, 20000, 0, 1000, 0);
        row[kAmount].createNum("Amount", "", 0.0f, 0, 1000, 3, 500, 0);
        row[kSwitch].createOnOff("Switch", 1);
        paraSet->spreadPara();
    }
    int getChunkId() override { return vstFourCC("Typd"); }
};

// 903 x 350, a control for entry 0 at (10, 10)-(60, 60), and inside a
// container at (100, 100)-(300, 300) the MIDI-learn menu (entry 51) at
// (150, 150)-(200, 200).
class TestEditor : public AEffGUIEditor {
public:
    explicit TestEditor(AudioEffect* effect)
        : AEffGUIEditor(effect)
    {
        // ERect lists top, left, bottom, right, so this is 903 wide and 350 high, the same size
        // the frame is built at.
        rect = ERect { 0, 0, 350, 903 };
    }
    bool open(void* window) override
    {
        // The base open runs first; the frame and its views are built only when none exists yet,
        // so a repeated open keeps the views it already has.
        AEffGUIEditor::open(window);
        if (frame == nullptr) {
            frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 903, 350), window, this);
            // The last argument ties this control to entry 0, and ties the nested one below to
            // entry 51.
            frame->addView(new VSTGUI::CControl(VSTGUI::CRect(10, 10, 60, 60), nullptr, 0));
            auto* box = new VSTGUI::CViewContainer(VSTGUI::CRect(100, 100, 300, 300), frame);
            box->addView(new VSTGUI::CControl(VSTGUI::CRect(150, 150, 200, 200), nullptr, 51));
            frame->addView(box);
        }
        return true;
    }
    void close() override
    {
        if (frame != nullptr) {
            // The frame is released and cleared before the base close, so the next open builds a
            // new one.
            frame->forget();
            frame = nullptr;
        }
        AEffGUIEditor::close();
    }
};

class RtasTestEffect : public QVRTASSynth_t<TestProduct> {
public:
    explicit RtasTestEffect(audioMasterCallback audioMaster)
        : QVRTASSynth_t<TestProduct>(audioMaster)
    {
        // With nothrow, a failed allocation gives null instead of an exception, and that value is
        // what setEditor receives.
        setEditor(new (std::nothrow) TestEditor(this));
    }

    void open() override
    {
        // Saved before the product's open so that the part is registered and the entries bound
        // only on the first open that succeeds; a repeated open or a failed one returns early.
        const bool wasOpened = opened;
        TestProduct::open();
        if (wasOpened || !opened) {
            return;
        }
        // Kept out of programs and banks: the banks stay the product's own.
        registerFirstModul(nullptr, &typed, 2, 1, RMG_Instrument, SaveMode_Never);
        EPASTable_c* table = getEPASTable();
        // Binds each of entries 3 to 7 to column k of the typed part; with no table the loop does
        // nothing.
        for (int k = 0; table != nullptr && k < kTypedCount; ++k) {
            const int entry = kFirstTypedEntry + k;
            table->getEntry(entry)->set(entry, "Typed", false, -1, 0, &typed, k, false, -1, nullptr);
        }
    }

    // The typed entries lie past the product's two host parameters; the
    // bridge's writes reach them as a host's would reach visible ones.
    void setParameter(VstInt32 h, float v) override
    {
        // Entries 3 to 7 are written through setParameterIntern, passing true; every other index,
        // the product's own two included, goes to the product.
        if (h >= kFirstTypedEntry && h < kFirstTypedEntry + kTypedCount) {
            setParameterIntern(h, v, true);
            return;
        }
        TestProduct::setParameter(h, v);
    }

    // What the bridge's blocks see while the effect stops and starts: the
    // process is in the record's first reserved field.
    bool bridgeBypassed() const
    {
        // The process pointer travels in the effect record's resvd1; until it is set, the effect
        // counts as not bypassed.
        const auto* process = reinterpret_cast<const CSynthProcess*>(cEffect.resvd1);
        return process != nullptr && process->isBypassEngaged();
    }

    // The balance gets a name of 40 characters, longer than any buffer on
    // its way to the bridge.
    void getParameterName(VstInt32 h, char* text) override
    {
        if (h == TestProduct::kBalance) {
            std::strcpy(text, "Balance between the left and right sides");
            return;
        }
        TestProduct::getParameterName(h, text);
    }

    void suspend() override
    {
        // Counted and sampled before the product suspends, so the record shows the bridge's bypass
        // as it stood when the stop began.
        ++report.suspends;
        report.bypassedAtSuspend = bridgeBypassed();
        TestProduct::suspend();
    }
    void resume() override
    {
        ++report.resumes;
        report.bypassedAtResume = bridgeBypassed();
        TestProduct::resume();
    }

    VstInt32 processEvents(VstEvents* events) override
    {
        // Every call is counted and its events summed, including those past the four that are
        // recorded.
        ++report.eventCalls;
        report.lastEventCount = events->numEvents;
        report.totalEvents += events->numEvents;
        // The list is as long as numEvents says, past its declared two.
        VstEvent* const* list = events->events;
        // Keeps only the first four events, matching the size of the report's arrays; each is read
        // as a MIDI event, and lastByteSize ends as the last kept event's.
        for (int k = 0; k < events->numEvents && k < 4; ++k) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(list[k]);
            report.lastDeltas[k] = e->deltaFrames;
            for (int b = 0; b < 4; ++b) {
                report.lastBytes[k][b] = static_cast<unsigned char>(e->midiData[b]);
            }
            report.lastByteSize = e->byteSize;
        }
        // The product still receives the full list.
        return TestProduct::processEvents(events);
    }

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        // Records only editor and idle opcodes; every opcode, these included, then goes to the
        // base dispatcher, so recording never changes what the host gets back.
        switch (opcode) {
        case effEditOpen:
            ++report.editOpens;
            break;
        case effEditClose:
            ++report.editCloses;
            break;
        case effEditIdle:
            ++report.editIdles;
            break;
        case effIdle:
            ++report.idles;
            break;
        case effEditMouse:
            report.lastMouse[0] = index;
            report.lastMouse[1] = static_cast<int>(value);
            break;
        case effEditDraw:
            // A draw without a rectangle leaves the previous lastDraw in place.
            if (ptr != nullptr) {
                report.lastDraw = *static_cast<ERect*>(ptr);
            }
            break;
        default:
            break;
        }
        return QVRTASSynth_t<TestProduct>::dispatcher(opcode, index, value, ptr, opt);
    }

    VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override
    {
        // Only kTestQuery belongs to the tests; b then names the query, and an unknown query
        // returns 0.
        if (a != rtas_test::kTestQuery) {
            return TestProduct::vendorSpecific(a, b, p, f);
        }
        switch (b) {
        case rtas_test::QueryReport: {
            const VstTimeInfo* time = getTimeInfo(0);
            // Time information is read when the report is asked for; if the host gives none, the
            // earlier values stay.
            if (time != nullptr) {
                report.sampleRate = time->sampleRate;
                report.samplePos = time->samplePos;
                report.ppqPos = time->ppqPos;
                report.tempo = time->tempo;
                report.timeFlags = time->flags;
                report.timeSigNumerator = time->timeSigNumerator;
                report.timeSigDenominator = time->timeSigDenominator;
            }
            // numInputs is refreshed on every query, and then the whole report is copied into the
            // caller's RtasTestReport.
            report.numInputs = cEffect.numInputs;
            *static_cast<RtasTestReport*>(p) = report;
            return 1;
        }
        case rtas_test::QueryEditorGesture: {
            const int* gesture = static_cast<const int*>(p);
            // Touch, automated write and release make one gesture; the value is given in
            // thousandths, so 250 becomes 0.25.
            beginEdit(gesture[0]);
            setParameterAutomated(gesture[0], static_cast<float>(gesture[1]) / 1000.0f);
            endEdit(gesture[0]);
            return 1;
        }
        // These queries pass the host's own answer back unchanged.
        case rtas_test::QueryNeedIdle:
            return callHost(audioMasterNeedIdle);
        case rtas_test::QuerySizeWindow: {
            const int* size = static_cast<const int*>(p);
            return sizeWindow(size[0], size[1]);
        }
        case rtas_test::QueryUpdateDisplay:
            return updateDisplay();
        case rtas_test::QuerySendEvents:
            return sendVstEventsToHost(static_cast<VstEvents*>(p));
        case rtas_test::QueryCanHostDo:
            return canHostDo(static_cast<char*>(p));
        default:
            return 0;
        }
    }

private:
    // The table entries bound in open hold this part's address, so the part lives as long as the
    // effect.
    TypedPart typed;
    // Filled by the overrides above and copied out by QueryReport.
    RtasTestReport report;
};

} // namespace

// The bridge's factory for the effect; a failed allocation yields null instead of throwing.
AudioEffect* NewRTASEffect(audioMasterCallback audioMaster)
{
    return new (std::nothrow) RtasTestEffect(audioMaster);
}

extern "C" __attribute__((visibility("default"))) AEffect* RtasTestEffectRecord(CProcess* process)
{
    // A process that is not a CSynthProcess, including a null one, yields null; any other yields
    // the hosted effect's record.
    auto* synthProcess = dynamic_cast<CSynthProcess*>(process);
    return synthProcess == nullptr ? nullptr : synthProcess->getEffect();
}
