// The value controls in a frame, bound to a parameter: what a drag, a click
// and the wheel write, the host's gesture around it, and what is drawn.
#include "ControlKit.h"

#include "editor/ValueControls.h"
#include "foundation/OsLib.h"

#include <functional>

using namespace kit;

namespace {

// The parameter every control in this file is bound to; the logs name it, as in "begin 7" and "set
// 7=0.75".
constexpr int Param = 7;

// Every knob, slider, field, lamp, button and label case below runs in this fixture.
class ValueControls : public ControlsFixture { };

// ---- Knobs ----

struct KnobCase {
    const char* name;
    float start;
    bool wrap;
    bool inverted;
    // The buttons and modifiers held for both the press and the drag; kShift there makes the drag
    // fine.
    long buttons;
    // Negative for a drag downwards.
    int up; // pixels dragged upwards
    // The value the drag leaves, checked both as the logged text and as the stored number.
    float written;
};

// Traced from the cases: 60 pixels up from 0.5 give 0.75, a 240th of the range a pixel, and with
// shift only 0.025. With wrap, 0.9 + 0.25 = 1.15 runs on to 0.15, and 0.1 - 0.25 = -0.15 comes
// round to 0.85; without it 1.15 stops at 1.0.
TEST_F(ValueControls, KnobDragsRelativelyAndShowsItsFrame)
{
    // 5 frames of 40 x 40 stacked; frame = floor(4 v).
    const std::vector<KnobCase> cases = {
        { "coarse: 240 pixels cross the range", 0.5f, false, false, kLButton, 60, 0.75f },
        { "down lowers", 0.5f, false, false, kLButton, -30, 0.375f },
        { "fine: ten times slower", 0.5f, false, false, kLButton | kShift, 60, 0.525f },
        { "without wrap it stops at the top", 0.9f, false, false, kLButton, 60, 1.0f },
        { "with wrap it runs on from the bottom", 0.9f, true, false, kLButton, 60, 0.15f },
        { "with wrap below the bottom it comes from the top", 0.1f, true, false, kLButton, -60, 0.85f },
        { "an inverted knob runs the other way", 0.5f, false, true, kLButton, 60, 0.25f },
    };
    for (const KnobCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins afresh, so the logs and the call count below hold only this case's
        // edits.
        restart();
        CBitmap* frames = film(40, 40, 5);
        auto* knob = new CMIKnob(CRect(10, 10, 50, 50), nullptr, 0, frames, 5, c.wrap, kCMIKStacked);
        // The test lets go of the picture right after the knob is built, as every case in this
        // file does.
        frames->forget();
        knob->setInverted(c.inverted);
        bound(knob, Param, c.start);
        EXPECT_EQ(knob->getType(), kKnobType);

        EXPECT_EQ(down(30, 30, c.buttons), kMouseEventHandled);
        drag(30, 30 - c.up, c.buttons);
        up();
        EXPECT_EQ(gestures(), (Log { "begin 7", "end 7" }));
        // The press, the single drag step and the release leave three calls, and only the middle
        // one, the write, is checked by text.
        ASSERT_EQ(parameters.calls.size(), 3u);
        EXPECT_EQ(parameters.calls[1], "set 7=" + FakeParameters::text(c.written));
        EXPECT_NEAR(parameters.values[Param], c.written, 1e-5f);

        render();
        // An inverted knob draws from the other end: 0.25 written shows frame floor(4 x 0.75) = 3.
        const float shown = c.inverted ? 1.0f - c.written : c.written;
        // The 0.001 keeps a value that lands just under a frame boundary through float arithmetic
        // from picking the frame below.
        EXPECT_EQ(pixel(30, 30), Colours[size_t(4.0f * shown + 0.001f)]);
    }
}

TEST_F(ValueControls, KnobFramesSideBySideAndTheWayAreHonoured)
{
    // Three frames side by side, so a value of 1.0 shows the last, Colours[2].
    CBitmap* frames = film(40, 40, 3, true);
    auto* knob = new CMIKnob(CRect(10, 10, 50, 50), nullptr, 0, frames, 3, false, kCMIKSideBySide);
    frames->forget();
    knob->setWay(60.0f);
    bound(knob, Param, 0.0f);
    down(30, 30);
    drag(30, 0); // 30 pixels of a 60-pixel way: a quarter
    up();
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.25f);
    // The value is changed without the control; the update makes the knob take it before the
    // render.
    parameters.values[Param] = 1.0f;
    edits.back()->update();
    render();
    EXPECT_EQ(pixel(30, 30), Colours[2]);
}

// Each wheel notch is one step call inside its own begin and end, never one gesture for several
// notches.
TEST_F(ValueControls, KnobWheelStepsTheParameterInsideOneGesture)
{
    CBitmap* frames = film(40, 40, 5);
    bound(new CMIKnob(CRect(10, 10, 50, 50), nullptr, 0, frames, 5, false, kCMIKStacked), Param, 0.5f);
    frames->forget();
    EXPECT_TRUE(wheel(30, 30, 1.0f));
    EXPECT_TRUE(wheel(30, 30, -1.0f));
    EXPECT_TRUE(wheel(30, 30, -1.0f));
    EXPECT_EQ(parameters.calls, (Log { "step 7 1", "step 7 -1", "step 7 -1" }));
    EXPECT_EQ(gestures(), (Log { "begin 7", "end 7", "begin 7", "end 7", "begin 7", "end 7" }));
    // From 0.5, one step up and two down end at 0.25, so a step is a quarter here.
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.25f);
}

// ---- Pictures that do not fit ----

struct PictureCase {
    const char* name;
    // Builds the control from the picture the case made.
    std::function<CControlQx*(CBitmap*)> make;
    // Makes the picture; it is released as soon as the control exists.
    std::function<CBitmap*()> picture;
    // The value bound, picked so that a drawn frame would show.
    float value;
};

TEST_F(ValueControls, PictureThatDoesNotFitDrawsNothing)
{
    const CRect place(10, 10, 50, 50);
    const std::vector<PictureCase> cases = {
        { "knob: frame count 0",
            [&](CBitmap* b) { return new CMIKnob(place, nullptr, 0, b, 0, false, kCMIKStacked); },
            [] { return film(40, 40, 5); }, 1.0f },
        { "knob: a picture that did not load",
            [&](CBitmap* b) { return new CMIKnob(place, nullptr, 0, b, 5, false, kCMIKStacked); },
            [] { return new CBitmap(CResourceDescription(-1)); }, 0.0f },
        { "knob: no picture",
            [&](CBitmap*) { return new CMIKnob(place, nullptr, 0, nullptr, 5, false, kCMIKStacked); },
            [] { return film(40, 40, 5); }, 0.0f },
        { "button: 3 states on a picture of 2 frames",
            [&](CBitmap* b) { return new COnOffButtonQx(place, nullptr, 0, b, 3); },
            [] { return film(40, 40, 2); }, 1.0f },
        { "lamp: odd height", [&](CBitmap* b) { return new COnLightQx(place, nullptr, 0, b, 0); },
            [] { return film(40, 81, 1); }, 0.0f },
        { "slider: handle larger than the picture? no handle at all",
            [&](CBitmap*) { return new CSliderQx(place, nullptr, 0, nullptr); },
            [] { return film(40, 10, 1); }, 0.5f },
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // A picture is made even for the cases whose control ignores it, so the forget below
        // always has one to release.
        CBitmap* picture = c.picture();
        CControlQx* control = c.make(picture);
        picture->forget();
        bound(control, Param, c.value);
        render();
        // The whole 320 by 200 picture stays black: not one pixel of the control is drawn.
        EXPECT_EQ(count(CRect(0, 0, 320, 200), kBlackCColor), 320 * 200);
    }
}

// A frame lower than its control (the 200 per cent set draws pictures of
// 100 per cent size in doubled rectangles): the frame the value picks is
// drawn at the control's top-left corner and nothing else, neither the
// next frame nor anything outside the control.
TEST_F(ValueControls, FrameLowerThanItsControlDrawsOnlyThatFrame)
{
    const CRect place(10, 10, 50, 50);
    struct Case {
        const char* name;
        std::function<CControlQx*(CBitmap*)> make;
        std::function<CBitmap*()> picture;
        CColor shown;
        // 40 times this many pixels of the shown colour are expected at the control's top.
        int rows; // of the frame drawn
    };
    const std::vector<Case> cases = {
        { "knob: frames of 20 in a control of 40",
            [&](CBitmap* b) { return new CMIKnob(place, nullptr, 0, b, 4, false, kCMIKStacked); },
            [] { return film(40, 20, 4); }, Colours[3], 20 },
        { "button: frames of 20 in a control of 40",
            [&](CBitmap* b) { return new COnOffButtonQx(place, nullptr, 0, b, 2); },
            [] { return film(40, 20, 2); }, Colours[1], 20 },
        // A strip may hold spare rows after its last frame (the LFO wave
        // knobs' 65 frames of 24 lie in 1608 rows): frames are the
        // height over the count, rounded down, and the spare rows unread.
        { "knob: 5 frames of 10 and 3 spare rows",
            [&](CBitmap* b) { return new CMIKnob(place, nullptr, 0, b, 5, false, kCMIKStacked); },
            [] {
                // Built from a strip of five 10-row frames with three rows added below: 53 rows,
                // and 53 / 5 rounds down to 10 rows a frame.
                CBitmap* frames = film(40, 10, 5);
                RgbaImage image = frames->getImage();
                frames->forget();
                image.height += 3;
                // The added bytes are all 255, opaque white, so drawing any spare row would break
                // the counts below.
                image.pixels.resize(size_t(image.width) * size_t(image.height) * 4, 255);
                return new CBitmap(std::move(image));
            },
            Colours[4], 10 },
        { "lamp: a picture of 40 holds two frames of 20",
            [&](CBitmap* b) { return new COnLightQx(place, nullptr, 0, b, 0); },
            [] { return film(40, 40, 1); }, Colours[0], 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        CBitmap* picture = c.picture();
        CControlQx* control = c.make(picture);
        picture->forget();
        // At 1.0 the knobs pick their last frame and the button its second.
        bound(control, Param, 1.0f);
        render();
        // Only the rows of one frame at the control's top carry its colour; with 40 rows of
        // control that is half of it, the lower half left black.
        EXPECT_EQ(count(CRect(10, 10, 50, 10 + c.rows), c.shown), 40 * c.rows);
        // Every other pixel stays black, so neither the next frame nor anything outside the
        // control was drawn.
        EXPECT_EQ(count(CRect(0, 0, 320, 200), kBlackCColor), 320 * 200 - 40 * c.rows);
    }
}

// ---- Sliders ----

struct SliderCase {
    const char* name;
    CRect place;
    long buttons;
    CPoint moved;
    float written;
    // Checked for the handle's colour after the render.
    CPoint handleAt; // a pixel of the handle after the drag
};

// Traced from the cases: 50 pixels from 0.5 give 0.8 either way, 0.006 a pixel, and with shift
// 0.53, a tenth of that. Horizontally, 0.8 puts the handle's left at 10 + 64 = 74, so pixel 75 is
// in it; at 0 it sits at 10.
TEST_F(ValueControls, SliderDragsAlongItsLongerSideAndMovesItsHandle)
{
    const std::vector<SliderCase> cases = {
        // vertical, 100 high with a 10-high handle: top = 100 - 10 - 90 v
        { "vertical up", CRect(100, 10, 120, 110), kLButton, { 0, -50 }, 0.8f, { 110, 28 } },
        { "vertical fine", CRect(100, 10, 120, 110), kLButton | kShift, { 0, -50 }, 0.53f, { 110, 55 } },
        { "vertical ignores sideways", CRect(100, 10, 120, 110), kLButton, { 40, 0 }, 0.5f, { 110, 55 } },
        // horizontal, 100 wide with a 20-wide handle: left = 10 + 80 v
        { "horizontal right", CRect(10, 150, 110, 160), kLButton, { 50, 0 }, 0.8f, { 75, 155 } },
        { "horizontal stops at the left", CRect(10, 150, 110, 160), kLButton, { -500, 0 }, 0.0f,
            { 12, 155 } },
    };
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The control's shape alone decides its direction: wider than high is horizontal.
        const bool horizontal = c.place.width() > c.place.height();
        // One 20 by 10 handle serves both directions; 200 of its pixels are counted after the
        // drag.
        CBitmap* handle = film(20, 10, 1);
        auto* slider = new CSliderQx(c.place, nullptr, 0, handle);
        handle->forget();
        EXPECT_EQ(slider->isHorizontal(), horizontal);
        EXPECT_EQ(slider->getType(), kSliderType);
        bound(slider, Param, 0.5f);
        // Every drag starts at the control's middle.
        const CPoint middle((c.place.left + c.place.right) / 2, (c.place.top + c.place.bottom) / 2);
        down(middle.x, middle.y, c.buttons);
        drag(middle.x + c.moved.x, middle.y + c.moved.y, c.buttons);
        up();
        EXPECT_NEAR(parameters.values[Param], c.written, 1e-5f);
        EXPECT_EQ(gestures(), (Log { "begin 7", "end 7" }));
        render();
        EXPECT_EQ(pixel(c.handleAt.x, c.handleAt.y), Colours[0]);
        // The whole handle is inside the control, none of it clipped.
        EXPECT_EQ(count(c.place, Colours[0]), 20 * 10);
    }
}

TEST_F(ValueControls, SliderWithoutHandleTakesNoWheel)
{
    // Without a handle the slider reports no control type.
    auto* slider = bound(new CSliderQx(CRect(100, 10, 120, 110), nullptr, 0, nullptr), Param, 0.5f);
    EXPECT_EQ(slider->getType(), kNoControlType);
    // The wheel is still reported as taken, yet no call reaches the parameter.
    EXPECT_TRUE(wheel(110, 50, 1.0f));
    EXPECT_TRUE(parameters.calls.empty());
}

// ---- Numeric fields ----

struct FieldTextCase {
    const char* name;
    // Volume or plain number; the two format differently.
    ParaType_t type;
    // The host's range and decimals for the parameter.
    int low, high, precision;
    float value;
    // Set on the field after binding; empty leaves the formatted value to be drawn.
    std::string shownText;
    CHoriTxtAlign align;
    std::string drawn;
};

// Traced from the cases: a volume of 0..100 at 0.5 is 50, drawn as 10, and -50..50 at 1.0 is also
// 50. A number of -100..100 with two decimals at 0.75 is 50, drawn as 0.50.
TEST_F(ValueControls, VarDisplayDrawsTheTextOrFormatsTheValue)
{
    const std::string longText = "-123456789.0123456789 dB of gain";
    const std::vector<FieldTextCase> cases = {
        { "a volume at 0 is minus infinity", ParaType_t::Volume, 0, 100, 0, 0.0f, "", kCenterText, "-oo" },
        { "a volume counts in fifths", ParaType_t::Volume, 0, 100, 0, 0.5f, "", kCenterText, "10" },
        { "a volume from a low value", ParaType_t::Volume, -50, 50, 0, 1.0f, "", kCenterText, "10" },
        { "two decimals", ParaType_t::Num, -100, 100, 2, 0.75f, "", kCenterText, "0.50" },
        { "no decimals", ParaType_t::Num, 0, 127, 0, 1.0f, "", kCenterText, "127" },
        { "the display text wins", ParaType_t::Num, 0, 127, 0, 1.0f, "Saw", kCenterText, "Saw" },
        { "centred text loses its blanks", ParaType_t::Num, 0, 1, 0, 0.0f, "  12.5 dB  ", kCenterText,
            "12.5 dB" },
        { "left text keeps them", ParaType_t::Num, 0, 1, 0, 0.0f, "  12.5 dB  ", kLeftText, "  12.5 dB  " },
        { "a text longer than the field is cut", ParaType_t::Num, 0, 1, 0, 0.0f, longText, kLeftText,
            longText.substr(0, 23) },
    };
    for (const FieldTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The host's description gives the field its range, decimals and type.
        host.paras[Param] = { c.low, c.high, c.precision, c.type, "", 0 };
        auto* field = new CVarDisplay(CRect(10, 10, 310, 30), nullptr, Param, &host);
        field->setHoriAlign(c.align);
        field->setDrawColor(kWhiteCColor);
        parameters.displayTexts = false;
        bound(field, Param, c.value);
        field->setText(Param, c.shownText);
        // The text is checked as the field gives it, then as it appears in the picture.
        EXPECT_EQ(field->displayText(), c.drawn);
        render();
        EXPECT_TRUE(showsText(field->getViewSize(), c.drawn, kWhiteCColor, c.align));
    }
}

// A number too wide for its display, formatted or given, loses decimals,
// the last first and the point with the last of them, before it would be
// clipped; any other text is shown as it is.
TEST_F(ValueControls, VarDisplayDropsTheDecimalsThatDoNotFit)
{
    struct Case {
        const char* name;
        int cells;
        float value;
        std::string shownText;
        std::string drawn;
    };
    const Case cases[] = {
        { "room for all", 6, 0.0f, "", "-12.00" },
        { "one decimal less", 5, 0.0f, "", "-12.0" },
        { "no decimals and no point", 4, 0.0f, "", "-12" },
        { "a positive value keeps one more", 5, 1.0f, "", "12.00" },
        { "a given number", 4, 0.0f, "-7.25", "-7.2" },
        { "a given text that is not a number", 3, 0.0f, "12.5 dB", "12.5 dB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // -1200..1200 with two decimals, so 0 formats as -12.00 and 1.0 as 12.00.
        host.paras[Param] = { -1200, 1200, 2, ParaType_t::Num, "", 0 };
        // c.cells times 6 pixels wide; six cells hold -12.00 whole.
        const CRect rect(10, 10, 10 + c.cells * 6, 30);
        auto* field = new CVarDisplay(rect, nullptr, Param, &host);
        field->setDrawColor(kWhiteCColor);
        parameters.displayTexts = false;
        bound(field, Param, c.value);
        field->setText(Param, c.shownText);
        render();
        EXPECT_TRUE(showsText(rect, c.drawn, kWhiteCColor));
    }
}

// 50 pixels up from 0.5 give 0.7, four thousandths a pixel; with shift the same drag adds only
// 0.02, a tenth.
TEST_F(ValueControls, VarDisplayDragsFourThousandthsPerPixel)
{
    host.paras[Param] = { 0, 100, 0, ParaType_t::Num, "", 0 };
    bound(new CVarDisplay(CRect(10, 10, 110, 30), nullptr, Param, &host), Param, 0.5f);
    down(50, 20);
    drag(50, -30);
    up();
    EXPECT_NEAR(parameters.values[Param], 0.7f, 1e-5f);
    down(50, 20, kLButton | kShift);
    drag(50, -30, kLButton | kShift);
    up();
    EXPECT_NEAR(parameters.values[Param], 0.72f, 1e-5f);
    EXPECT_EQ(gestures(), (Log { "begin 7", "end 7", "begin 7", "end 7" }));
}

// ---- Modulation amounts ----

class ModDepth : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // Clicks and waits below are timed against the platform's double-click time.
        threshold = uint32_t(OsLib_c::getDoubleClickTreshold());
        // Bound at 0.625, drawn as the amount 0.250.
        depth = bound(new CModDepthDisp(CRect(10, 10, 110, 30), nullptr, 0, &host), Param, 0.625f);
    }
    // Every begin has its end, and no gesture is left open.
    void expectBalanced()
    {
        // Gestures may not nest: at most one is open at any entry, and none at the end.
        int open = 0;
        for (const std::string& entry : log) {
            // rfind at position 0 tests whether the entry starts with the word.
            open += entry.rfind("begin", 0) == 0 ? 1 : entry.rfind("end", 0) == 0 ? -1 : 0;
            ASSERT_GE(open, 0);
            ASSERT_LE(open, 1);
        }
        EXPECT_EQ(open, 0);
        int touched = 0;
        for (const std::string& entry : parameters.calls)
            touched += entry.rfind("touched", 0) == 0 ? 1 : entry.rfind("untouched", 0) == 0 ? -1 : 0;
        // Each touched call has its untouched.
        EXPECT_EQ(touched, 0);
    }
    // Two clicks half the double-click time apart, then a full wait so that nothing pending
    // carries into the next step.
    void doubleClick(int x, int y, long buttons = kLButton)
    {
        click(x, y, buttons);
        advance(threshold / 2);
        click(x, y, buttons | kDoubleClick);
        advance(threshold);
    }
    uint32_t threshold = 0;
    CModDepthDisp* depth = nullptr;
};

struct DepthDragCase {
    const char* name;
    // Negative below the middle line.
    int up; // pixels above the middle line (y = 20)
    long buttons;
    float written;
};

// Each step is 0.00025. Steps grow faster than pixels: 20 pixels give 20 steps, 40 give 50, 100
// give 250, 140 give 500. With shift, 100 pixels count as 20, a fifth, and give 20 steps.
TEST_F(ModDepth, DragAcceleratesWithTheDistanceFromTheMiddle)
{
    const std::vector<DepthDragCase> cases = {
        { "20 pixels: 20 steps", 20, kLButton, 0.625f + 20 * 0.00025f },
        { "40 pixels: 50 steps", 40, kLButton, 0.625f + 50 * 0.00025f },
        { "80 pixels: 160 steps", 80, kLButton, 0.625f + 160 * 0.00025f },
        { "100 pixels: 250 steps", 100, kLButton, 0.625f + 250 * 0.00025f },
        { "140 pixels: 500 steps", 140, kLButton, 0.625f + 500 * 0.00025f },
        { "below: as far down", -40, kLButton, 0.625f - 50 * 0.00025f },
        { "fine: a fifth of the distance", 100, kLButton | kShift, 0.625f + 20 * 0.00025f },
    };
    for (const DepthDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Bound again after the restart, at the same value as in SetUp.
        depth = bound(new CModDepthDisp(CRect(10, 10, 110, 30), nullptr, 0, &host), Param, 0.625f);
        down(60, 20, c.buttons);
        drag(60, 20 - c.up, c.buttons);
        up();
        EXPECT_NEAR(parameters.values[Param], c.written, 1e-5f);
        expectBalanced();
    }
}

TEST_F(ModDepth, SingleClickEndsTheGestureItBegins)
{
    // Let go before the double-click time: the click takes effect when the
    // time has passed, as an edit with its own begin and end.
    down(60, 10);
    // Ten pixels above the middle line: ten steps, 0.625 + 0.0025 = 0.6275.
    up();
    advance(threshold);
    EXPECT_NEAR(parameters.values[Param], 0.625f + 10 * 0.00025f, 1e-5f);
    expectBalanced();
    // Held past the double-click time: a drag that ends with the release.
    down(60, 10);
    advance(threshold);
    drag(60, 0);
    up();
    // From 0.6275, the drag to 20 pixels above the middle adds 20 steps.
    EXPECT_NEAR(parameters.values[Param], 0.6275f + 20 * 0.00025f, 1e-5f);
    expectBalanced();
    // Nothing is open when the editor is left idle afterwards.
    advance(10 * threshold);
    expectBalanced();
    EXPECT_FALSE(depth->isBusy());
}

TEST_F(ModDepth, ControlClickTogglesBetweenTheDefaultAndTheValueBefore)
{
    // A control-click sets the default, 0.5, an amount of 0, and the next one brings back the
    // value before it.
    click(60, 20, kLButton | kControl);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.5f);
    click(60, 20, kLButton | kControl);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.625f);
    click(60, 20, kLButton | kControl);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.5f);
    // A drag forgets the value held: the next control-click sets the default.
    down(60, 20);
    drag(60, 0);
    up();
    EXPECT_NEAR(parameters.values[Param], 0.5f + 20 * 0.00025f, 1e-5f);
    click(60, 20, kLButton | kControl);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.5f);
    expectBalanced();
}

TEST_F(ModDepth, DoubleClickTogglesZeroAmountAndAnOutsideChangeForgets)
{
    doubleClick(60, 20);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.5f);
    doubleClick(60, 20);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.625f);
    doubleClick(60, 20);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.5f);
    parameters.values[Param] = 0.75f; // changed by automation
    edits.back()->update();
    // -1 means that no value is held for the toggle to come back to.
    EXPECT_FLOAT_EQ(depth->getRemembered(), -1.0f);
    doubleClick(60, 20);
    // With nothing held, the double click sets zero amount again.
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.5f);
    expectBalanced();
}

class NumberQuery : public ValueQuery_i {
public:
    float answer = 0.0f;
    float asked = 0.0f;
    // Records the amount shown to the user and answers with the fixed number, always as accepted.
    bool queryValue(float shown, bool, float& out) override
    {
        asked = shown;
        out = answer;
        return true;
    }
};

TEST_F(ModDepth, ValueDialogTakesANumberScaledIntoRange)
{
    NumberQuery query;
    depth->setValueQuery(&query);
    depth->setFlagValueDialogEnabled(true);
    // The answer ends as the amount 0.25, the value 0.625, so nothing changes.
    query.answer = 25.0f; // 2.5, then 0.25
    click(60, 20, kRButton);
    // The dialog is shown the amount, 2 x 0.625 - 1, not the stored value.
    EXPECT_FLOAT_EQ(query.asked, 0.25f);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.625f);
    // -0.5 is taken as the amount: (-0.5 + 1) / 2 = 0.25.
    query.answer = -0.5f;
    click(60, 20, kRButton);
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.25f);
}

// Three decimals, so that the widest amount fits the matrix's column.
TEST_F(ModDepth, DrawsTheAmountWithThreeDecimals)
{
    depth->setDrawColor(kWhiteCColor);
    render();
    // 0.625 is drawn as the amount 0.250, and 0 as -1.000.
    EXPECT_TRUE(showsText(depth->getViewSize(), "0.250", kWhiteCColor));
    parameters.values[Param] = 0.0f;
    edits.back()->update();
    render();
    EXPECT_TRUE(showsText(depth->getViewSize(), "-1.000", kWhiteCColor));
}

// ---- Lamps ----

struct LampCase {
    int mode;
    float value;
    bool lit;
};

// From the cases: mode 0 lights at any value above 0; mode 1 at 1 but not at 0.5; mode 2 at both
// ends but not at 0.5; mode 3 not at 1.
TEST_F(ValueControls, LampLightsByItsMode)
{
    const std::vector<LampCase> cases = {
        { 0, 0.0f, false },
        { 0, 0.001f, true },
        { 0, 1.0f, true },
        { 1, 0.5f, false },
        { 1, 1.0f, true },
        { 2, 0.5f, false },
        { 2, 0.0f, true },
        { 2, 1.0f, true },
        { 3, 1.0f, false },
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.value));
        restart();
        CBitmap* frames = film(20, 20, 2);
        auto* lamp = bound(new COnLightQx(CRect(10, 10, 30, 30), nullptr, 0, frames, c.mode), Param, c.value);
        frames->forget();
        EXPECT_EQ(lamp->isLit(), c.lit);
        render();
        // All 20 x 20 pixels show the lit or the unlit frame, nothing mixed.
        EXPECT_EQ(count(CRect(10, 10, 30, 30), Colours[c.lit ? 1 : 0]), 400);
        // A lamp takes the press but writes nothing and opens no gesture.
        EXPECT_EQ(down(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_TRUE(parameters.calls.empty());
        EXPECT_TRUE(gestures().empty());
    }
}

TEST_F(ValueControls, LampOfModeFourReturnsItsParameterToRest)
{
    CBitmap* frames = film(20, 20, 2);
    auto* lamp = bound(new COnLightQx(CRect(10, 10, 30, 30), nullptr, 0, frames, 4), Param, 0.0f);
    frames->forget();
    EXPECT_FALSE(lamp->isResetPending());
    parameters.values[Param] = 1.0f;
    edits.back()->update();
    render();
    EXPECT_EQ(pixel(20, 20), Colours[1]);
    // 490 ms lit, just short of the 500 ms after which the parameter is set back.
    idleFor(490);
    EXPECT_TRUE(parameters.calls.empty());
    parameters.values[Param] = 1.0f; // lit again: the 500 ms start again
    edits.back()->update();
    idleFor(490);
    EXPECT_TRUE(parameters.calls.empty());
    // 490 + 10 = 500 ms since it was lit again: the write goes out once, and the lamp is drawn
    // unlit.
    idleFor(10);
    EXPECT_EQ(parameters.calls, (Log { "set 7=0.00" }));
    EXPECT_EQ(pixel(20, 20), Colours[0]);
    // At rest it stays quiet.
    idleFor(2000);
    EXPECT_EQ(parameters.calls.size(), 1u);
    EXPECT_FALSE(lamp->isResetPending());
}

TEST_F(ValueControls, LampRestValueFollowsTheMode)
{
    const std::vector<std::pair<int, std::string>> cases = { { 5, "set 7=1.00" }, { 6, "set 7=0.50" } };
    for (const auto& [mode, written] : cases) {
        SCOPED_TRACE(mode);
        restart();
        CBitmap* frames = film(20, 20, 2);
        bound(new COnLightQx(CRect(10, 10, 30, 30), nullptr, 0, frames, mode), Param, 0.25f);
        frames->forget();
        // From 0.25 the lamp writes its mode's rest value after 500 ms: 1.00 for mode 5, 0.50 for
        // mode 6.
        idleFor(500);
        EXPECT_EQ(parameters.calls, (Log { written }));
    }
}

// ---- Buttons ----

struct ButtonCase {
    int states;
    float start;
    long buttons;
    float written;
};

// A left click steps up and a right click down, running round at either end: with 5 states 0.5 is
// state 2, so left gives 0.75 and right 0.25, while 1.0 left gives 0.0.
TEST_F(ValueControls, ButtonStepsThroughItsStatesAndRunsRound)
{
    const std::vector<ButtonCase> cases = {
        { 2, 0.0f, kLButton, 1.0f },
        { 2, 1.0f, kLButton, 0.0f },
        { 2, 0.0f, kRButton, 1.0f },
        { 2, 1.0f, kRButton, 0.0f },
        { 5, 0.5f, kLButton, 0.75f },
        { 5, 0.5f, kRButton, 0.25f },
        { 5, 1.0f, kLButton, 0.0f },
        { 5, 0.0f, kRButton, 1.0f },
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.states) + " states from " + std::to_string(c.start)
            + (c.buttons == kLButton ? " left" : " right"));
        restart();
        CBitmap* frames = film(20, 20, c.states);
        bound(new COnOffButtonQx(CRect(10, 10, 30, 30), nullptr, 0, frames, c.states), Param, c.start);
        frames->forget();
        EXPECT_EQ(down(20, 20, c.buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        const bool right = c.buttons == kRButton;
        // Unlike a drag, a press is written between touched and untouched.
        Log expected { right ? "touched right 7" : "touched 7", "set 7=" + FakeParameters::text(c.written) };
        if (right)
            expected.push_back("group 7"); // a right click is a group edit
        expected.push_back("untouched 7");
        EXPECT_EQ(parameters.calls, expected);
        EXPECT_EQ(gestures(), (Log { "begin 7", "end 7" }));
        render();
        // The frame is the state rounded: 4 x 0.75 + 0.5 picks frame 3.
        EXPECT_EQ(pixel(20, 20), Colours[size_t(float(c.states - 1) * c.written + 0.5f)]);
    }
}

TEST_F(ValueControls, ButtonOfOneStateTakesNoPress)
{
    CBitmap* frames = film(20, 20, 1);
    bound(new COnOffButtonQx(CRect(10, 10, 30, 30), nullptr, 0, frames, 1), Param, 0.0f);
    frames->forget();
    // With a single state there is nothing to step to, so the press is not taken.
    EXPECT_EQ(down(20, 20), kMouseEventNotHandled);
    EXPECT_TRUE(parameters.calls.empty());
    EXPECT_TRUE(gestures().empty());
}

// ---- Labels ----

TEST_F(ValueControls, LabelTakesItsColourFromTheColourParameter)
{
    // One colour for each of the four values the colour parameter can pick.
    const CColor colours[4] = { Colours[0], Colours[1], Colours[2], Colours[3] };
    const std::vector<std::pair<float, int>> cases
        = { { 0.0f, 0 }, { 0.29f, 1 }, { 0.5f, 1 }, { 0.6f, 2 }, { 1.0f, 3 } };
    for (const auto& [value, colour] : cases) {
        SCOPED_TRACE(value);
        restart();
        auto* label
            = new CLabelQx(CRect(10, 10, 110, 30), nullptr, 0, 8, kNormalFontSmall, colours, kLeftText);
        EXPECT_EQ(label->getType(), kMultiValueType);
        bound(label, Param, 0.0f);
        label->setText(Param, "Filter");
        // Slot 8, the one given to the constructor, carries the colour value.
        label->setValue(8, value);
        render();
        EXPECT_TRUE(showsText(CRect(10, 11, 110, 31), "Filter", Colours[size_t(colour)], kLeftText));
    }
}

TEST_F(ValueControls, LabelTakesNoMouseUnlessEnabledThenToggles)
{
    const CColor colour = Colours[4];
    // With -1 as the colour slot the label keeps a single slot.
    auto* label = new CLabelQx(CRect(10, 10, 110, 30), nullptr, 0, -1, nullptr, &colour, kCenterText);
    bound(label, Param, 0.0f);
    EXPECT_EQ(label->getSlotCount(), 1);
    EXPECT_EQ(down(50, 20), kMouseEventNotHandled);
    EXPECT_TRUE(parameters.calls.empty());
    label->setMouseEnabled(true);
    down(50, 20);
    // Once enabled, each press writes the other end, 0 to 1 and back to 0, each as its own touched
    // edit.
    down(50, 20);
    EXPECT_EQ(parameters.calls,
        (Log { "touched 7", "set 7=1.00", "untouched 7", "touched 7", "set 7=0.00", "untouched 7" }));
}

} // namespace
