#pragma once

// The editor's controls in a frame of the toolkit, bound to a fake
// parameter access, with a fake plug-in object for what the controls read
// from it. Events go in through the frame as the window reports them, and
// the drawn frame is read back pixel by pixel.
#include "ControlRig.h"
#include "FakeParameters.h"

#include "editor/ControlHost.h"
#include "editor/Edit.h"
#include "foundation/FileDialog.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/COptionMenu.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

using namespace rig;

// Frame colours: frame i of a film is filled with colour i.
inline const std::vector<CColor> Colours = {
    { 200, 30, 30, 255 },
    { 30, 200, 30, 255 },
    { 30, 30, 200, 255 },
    { 200, 200, 30, 255 },
    { 30, 200, 200, 255 },
    { 200, 30, 200, 255 },
    { 120, 120, 120, 255 },
    { 250, 250, 250, 255 },
};

// frames x (width x height), each frame one colour, stacked or side by
// side; the caller owns the one reference.
inline CBitmap* film(int width, int height, int frames, bool sideBySide = false)
{
    RgbaImage image;
    image.width = sideBySide ? width * frames : width;
    image.height = sideBySide ? height : height * frames;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const CColor c = Colours[size_t((sideBySide ? x / width : y / height) % int(Colours.size()))];
            uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            p[3] = c.alpha;
        }
    return new CBitmap(std::move(image));
}

class FakeHost : public ControlHost_i {
public:
    struct Para {
        int low = 0;
        int high = 1;
        int precision = 0;
        ParaType_t type = ParaType_t::Num;
        std::string entries; // back to back, precision wide
        int value = 0;
    };
    std::map<int, Para> paras;
    Log commands;
    FileDialogOwner_i* owner = nullptr;

    int getParaLowValue(int local) override { return paras[local].low; }
    int getParaHighValue(int local) override { return paras[local].high; }
    int getParaPrecision(int local) override { return paras[local].precision; }
    ParaType_t getParaType(int local) override { return paras[local].type; }
    const char* getParaEnuValPtr(int local) override
    {
        const std::string& entries = paras[local].entries;
        return entries.empty() ? nullptr : entries.c_str();
    }
    int getParaVal(int local) override { return paras[local].value; }
    bool processGUICmd(int command, int a, int b, void*) override
    {
        commands.push_back(
            "run " + std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b));
        return true;
    }
    bool holdCmdtoGUI(int command, int a, int b) override
    {
        commands.push_back("hold " + std::to_string(command) + " " + std::to_string(a) + " "
            + std::to_string(b) + " @" + std::to_string(now));
        return true;
    }
    FileDialogOwner_i* getFileDialogOwner() override { return owner; }
};

// Fixed-width enumeration entries, each blank-filled to width.
inline std::string entries(const std::vector<std::string>& texts, int width)
{
    std::string packed;
    for (const std::string& text : texts) {
        std::string entry = text.substr(0, size_t(width));
        entry.resize(size_t(width), ' ');
        packed += entry;
    }
    return packed;
}

class ControlsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = 1000;
        CVSTGUITimer::setClock(&fakeClock);
        frame = new CFrame(CRect(0, 0, 320, 200), nullptr, &editor);
        frame->setBackgroundColor(kBlackCColor);
    }
    void TearDown() override
    {
        for (auto& edit : edits)
            edit->unbind();
        edits.clear();
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        COptionMenu::setPopupHook(nullptr);
        CVSTGUITimer::setClock(nullptr);
    }
    // Starts the case again with a new frame, parameters and logs.
    void restart()
    {
        TearDown();
        log.clear();
        parameters.calls.clear();
        parameters.values.clear();
        host.commands.clear();
        SetUp();
    }

    // The control goes into the frame, bound to parameter `param` at value.
    template <typename T> T* bound(T* control, int param, float value)
    {
        frame->addView(control);
        parameters.values[param] = value;
        edits.push_back(std::make_unique<Edit>());
        edits.back()->bind(&parameters, param, control);
        edits.back()->update();
        return control;
    }

    CMouseEventResult down(int x, int y, long buttons = kLButton)
    {
        return frame->mouseDown(CPoint(x, y), buttons);
    }
    CMouseEventResult drag(int x, int y, long buttons = kLButton)
    {
        return frame->mouseMoved(CPoint(x, y), buttons);
    }
    CMouseEventResult up(int x = 0, int y = 0) { return frame->mouseUp(CPoint(x, y), 0); }
    bool wheel(int x, int y, float distance) { return frame->mouseWheel(CPoint(x, y), distance, 0); }
    void click(int x, int y, long buttons = kLButton)
    {
        if (down(x, y, buttons) == kMouseEventHandled)
            up(x, y);
    }
    void advance(uint32_t milliseconds)
    {
        now += milliseconds;
        CVSTGUITimer::fireDue(*frame);
    }
    // Runs the idle pass every step milliseconds.
    void idleFor(uint32_t milliseconds, uint32_t step = 10)
    {
        for (uint32_t t = 0; t < milliseconds; t += step) {
            now += step;
            frame->doIdleStuff();
        }
    }

    const CDrawContext& render()
    {
        frame->redraw();
        return *frame->getDrawContext();
    }
    CColor pixel(int x, int y) const { return frame->getDrawContext()->getPixel(x, y); }
    int count(const CRect& rect, const CColor& colour) const
    {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                n += pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    // The rectangle of the rendered frame shows exactly the text as the
    // toolkit draws it there, in that colour, over black.
    ::testing::AssertionResult showsText(
        const CRect& rect, const std::string& text, const CColor& colour, CHoriTxtAlign align = kCenterText)
    {
        CDrawContext expected(frame->getDrawContext()->getWidth(), frame->getDrawContext()->getHeight());
        expected.setFont(kNormalFontSmall);
        expected.setFontColor(colour);
        expected.drawString(text.c_str(), rect, true, align);
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                if (expected.getPixel(x, y) != pixel(x, y))
                    return ::testing::AssertionFailure() << "not \"" << text << "\": pixel " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
    // The host's automation gesture: every begin has its end, in order.
    Log gestures() const { return log; }

    Log log;
    RecordingEditor editor { log };
    FakeParameters parameters;
    FakeHost host;
    std::vector<std::unique_ptr<Edit>> edits;
    CFrame* frame = nullptr;
};

} // namespace kit
