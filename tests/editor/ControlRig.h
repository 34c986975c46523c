#pragma once

// A control in a frame, with a listener and an editor that write one log
// of what the control tells them, and a clock for the toolkit's timers.
#include "editor/CControlQx.h"
#include "platform/vstgui/CFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace rig {

using namespace VSTGUI;

inline uint32_t now = 0;
inline uint32_t fakeClock()
{
    return now;
}

using Log = std::vector<std::string>;

// Drags linearly: the left edge is 0, the right edge 1; shift halves the
// value, so fine dragging can be told apart. As a command control it hands
// out `command` when set.
class LinearControl : public CControlQx {
public:
    using CControlQx::CControlQx;
    Log* log = nullptr;
    Qua::String_c command;

    float valueFromPoint(CPoint& where, bool fine) override
    {
        const float value = float(where.x - size.left) / float(size.width());
        return fine ? value / 2.0f : value;
    }
    void handleDoubleClick() override { log->push_back("double"); }
    void handleAltClick() override { log->push_back("dialog"); }
    bool TextFromPoint(CPoint&, const long&) override
    {
        if (command.empty())
            return false;
        text = command;
        return true;
    }
};

// Writes each report in the order it comes; a value change with the flags
// the control shows and what the poll hands out.
class RecordingListener : public CControlListenerQx {
public:
    explicit RecordingListener(Log& log)
        : log(log)
    {
    }
    bool poll = true;
    int traced = 0;

    void valueChanged(CControl* control) override
    {
        auto* qx = static_cast<CControlQx*>(control);
        std::ostringstream entry;
        entry << "changed";
        if (qx->getStepUp())
            entry << " up";
        if (qx->getStepDown())
            entry << " down";
        if (qx->isRightButton())
            entry << " right";
        if (qx->isCtrlClick())
            entry << " ctrl";
        if (qx->isCommandControl()) {
            entry << " text=" << qx->getText();
        } else if (poll) {
            int editIdx = -1;
            float value = 0.0f;
            while (qx->getValue(&editIdx, &value))
                entry << ' ' << editIdx << '=' << value;
        }
        log.push_back(entry.str());
    }
    void touched(CControl*, bool rightButton) override
    {
        log.push_back(rightButton ? "touched right" : "touched");
    }
    void untouched(CControl*) override { log.push_back("untouched"); }
    void tracedMouseOver(CControlQx*, CPoint&) override { ++traced; }

private:
    Log& log;
};

class RecordingEditor : public VSTGUIEditorInterface {
public:
    explicit RecordingEditor(Log& log)
        : log(log)
    {
    }
    void beginEdit(long index) override { log.push_back("begin " + std::to_string(index)); }
    void endEdit(long index) override { log.push_back("end " + std::to_string(index)); }

private:
    Log& log;
};

// Tag 7 at (10, 10)-(110, 50): x = 10 + 100 v, the middle line at y = 30.
class ControlFixture : public ::testing::Test {
protected:
    static constexpr int Tag = 7;

    void SetUp() override
    {
        now = 1000;
        CVSTGUITimer::setClock(&fakeClock);
        frame = new CFrame(CRect(0, 0, 200, 100), nullptr, &editor);
        control = new LinearControl(CRect(10, 10, 110, 50), &listener, Tag);
        control->log = &log;
        control->setType(kKnobType);
        frame->addView(control);
    }
    void TearDown() override
    {
        frame->forget();
        CVSTGUITimer::setClock(nullptr);
    }

    CMouseEventResult press(int x, int y, long buttons)
    {
        CPoint where(x, y);
        return control->onMouseDown(where, buttons);
    }
    CMouseEventResult move(int x, int y, long buttons)
    {
        CPoint where(x, y);
        return control->onMouseMoved(where, buttons);
    }
    CMouseEventResult release(int x = 0, int y = 0)
    {
        CPoint where(x, y);
        return control->onMouseUp(where, 0);
    }
    // Moves the clock on and runs the frame's timers that are due.
    void advance(uint32_t milliseconds)
    {
        now += milliseconds;
        CVSTGUITimer::fireDue(*frame);
    }
    Log take()
    {
        Log taken;
        taken.swap(log);
        return taken;
    }

    Log log;
    RecordingListener listener { log };
    RecordingEditor editor { log };
    CFrame* frame = nullptr;
    LinearControl* control = nullptr;
};

} // namespace rig
