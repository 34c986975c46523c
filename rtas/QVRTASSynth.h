#pragma once

#include "framework/Parameter.h"
#include "framework/Synth.h"
#include "platform/vstgui/AEffGUIEditor.h"
#include "platform/vstgui/CControl.h"
#include "platform/vstgui/CViewContainer.h"
#include "rtas/RTASOpcodes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The effect object as the bridge hosts it: the plug-in object `Effect` (a
// Synth) with the bridge's private dispatcher calls (display values,
// parameter objects, the control under a point, the input count), its
// automation writes and edit gestures passed on to the bridge's callback,
// and the conversion between a parameter's normalised value and the value
// it shows. The product's bundle hosts the effect object itself; a test
// bundle may host another Synth product.
//
// Threads: as Synth. The parameter table is read inside the host call
// counter; writes go through Synth::setParameter.
template <class Effect> class QVRTASSynth_t : public Effect {
    static_assert(std::is_base_of_v<Synth, Effect>, "the bridge hosts a Synth");

public:
    explicit QVRTASSynth_t(audioMasterCallback audioMaster)
        : Effect(audioMaster)
    {
    }

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        switch (opcode) {
        case effSetParameterTranslated:
            SetParameterTranslated(index, opt);
            return 1;
        case effGetParameterTranslated:
            if (ptr != nullptr) {
                *static_cast<float*>(ptr) = GetParameterTranslated(index);
            }
            return 1;
        case effGetParameterObject:
            if (ptr != nullptr) {
                typename Synth::HostCall call(this);
                *static_cast<Parameter_c**>(ptr) = Synth::getParaPtr(index);
            }
            return 1;
        case effGetControlAtPoint:
            return controlAtPoint(index, static_cast<int>(value));
        case effSetNumInputs: {
            const int n = static_cast<int>(std::clamp<VstIntPtr>(value, 0, 2));
            this->numInputs = n;
            this->setNumInputs(n);
            return 1;
        }
        default:
            return Effect::dispatcher(opcode, index, value, ptr, opt);
        }
    }

    // The editor's write: the plug-in object's, then the display value to
    // the bridge.
    void setParameterAutomated(VstInt32 index, float value) override
    {
        Synth::setParameterAutomated(index, value);
        if (this->audioMaster != nullptr) {
            this->audioMaster(&this->cEffect, audioMasterParameterTranslated, hostIndex(index), 0, nullptr,
                GetParameterTranslated(index));
        }
    }
    bool beginEdit(VstInt32 index) override { return Synth::beginEdit(hostIndex(index)); }
    bool endEdit(VstInt32 index) override { return Synth::endEdit(hostIndex(index)); }
    // The bridge answers in the calling thread and never waits for the
    // plug-in, and takes the display values above straight: its gestures
    // and changes go at once, in the order they are made.
    bool holdBackHostCall(VstInt32, VstInt32, VstIntPtr, float) override { return false; }
    // The bridge's view hands the window of the port it draws in, which its
    // host keeps while the view shows, and draws the editor itself: a
    // window of the Mac OS X window manager, which the toolkit's windowing
    // system (X11 outside a Mac) cannot know.
    bool isEditorParent(void* window) override { return window != nullptr; }

    // A display value into the parameter: the item number of an
    // enumeration, decibels of a volume, the state of an on/off, the unit
    // value of the rest. An index without a parameter gets 0.
    virtual void SetParameterTranslated(int index, float displayValue)
    {
        const Parameter_c* p = nullptr;
        {
            typename Synth::HostCall call(this);
            p = Synth::getParaPtr(index);
        }
        if (p == nullptr || !std::isfinite(displayValue)) {
            this->setParameter(index, 0.0f);
            return;
        }
        const float low = static_cast<float>(p->getLowValue());
        const float high = static_cast<float>(p->getHighValue());
        float u = displayValue;
        switch (p->getType()) {
        case ParaType_t::Enu:
            u = displayValue + low;
            break;
        case ParaType_t::Volume:
            u = displayValue * 5.0f;
            break;
        case ParaType_t::OnOff:
            break;
        default:
            if (p->getPrecision() > 0) {
                u = displayValue
                    * static_cast<float>(static_cast<int>(std::pow(10.0, p->getPrecision()) + 0.5));
            }
            break;
        }
        float x = high > low ? (u - low) / (high - low) : 0.0f;
        const float warp = p->getLogFactor();
        if (warp > 0.01f || warp < -0.01f) {
            // The inverse of the parameter's warp.
            x = std::log(std::exp(warp) * x - x + 1.0f) / warp;
        }
        this->setParameter(index, x);
    }

    virtual float GetParameterTranslated(int index)
    {
        const float f = Synth::getParaFl(index);
        typename Synth::HostCall call(this);
        const Parameter_c* p = Synth::getParaPtr(index);
        if (p == nullptr) {
            return f;
        }
        switch (p->getType()) {
        case ParaType_t::Enu:
            return f - static_cast<float>(p->getLowValue());
        case ParaType_t::Volume:
            return f / 5.0f;
        default:
            return f;
        }
    }

private:
    VstInt32 hostIndex(VstInt32 index) { return index + this->getEditIns() * 128; }

    // The control of the editor under (x, y): nested containers are looked
    // into (the toolkit keeps every view in frame coordinates).
    VstIntPtr controlAtPoint(int x, int y)
    {
        auto* gui = dynamic_cast<AEffGUIEditor*>(this->getEditor());
        if (gui == nullptr || gui->getFrame() == nullptr) {
            return -1;
        }
        const VSTGUI::CPoint where(x, y);
        VSTGUI::CView* view = gui->getFrame()->getViewAt(where);
        while (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(view)) {
            view = container->getViewAt(where);
        }
        auto* control = dynamic_cast<VSTGUI::CControl*>(view);
        if (control == nullptr) {
            return -1;
        }
        return this->getEditIns() * 128 + control->getTag();
    }
};
