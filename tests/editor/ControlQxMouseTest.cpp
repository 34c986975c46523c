// The mouse behaviour of the control base: what one press, a drag, the
// wheel and the timers report to the listener and to the frame's editor.
#include "ControlRig.h"

#include "foundation/OsLib.h"

#include <functional>

using namespace rig;

namespace {

// One row of the press table: setup prepares the fixture's control, where and buttons go to
// onMouseDown, result is what that call must return, and expected is the whole log of the press
// and the following release together, so a row passes whichever of the two closes the edit.
struct PressCase {
    const char* name;
    std::function<void(LinearControl&)> setup;
    CPoint where;
    long buttons;
    CMouseEventResult result;
    Log expected; // the press and then a mouse-up
};

class ControlQxMouse : public ControlFixture { };

TEST_F(ControlQxMouse, OnePressReportsByButtonsAndPlace)
{
    // Setup for the rows that press the control exactly as the fixture built it.
    auto none = [](LinearControl&) {};
    // The control spans x 10 to 110, so x 35 means (35 - 10) / 100 = 0.25; shift halves it to
    // 0.125, inversion gives 1 - 0.25 = 0.75, and alt steps up above the middle line y 30 but down
    // on it or below; control-click restores the default, 0.5 unless set.
    const std::vector<PressCase> cases = {
        { "left click sets the value under the mouse", none, { 35, 20 }, kLButton, kMouseEventHandled,
            { "touched", "begin 7", "changed 7=0.25", "end 7", "untouched" } },
        { "shift drags finely", none, { 35, 20 }, kLButton | kShift, kMouseEventHandled,
            { "touched", "begin 7", "changed 7=0.125", "end 7", "untouched" } },
        { "a click on the value held changes nothing", [](LinearControl& c) { c.setValue(0.25f); },
            { 35, 20 }, kLButton, kMouseEventHandled, { "touched", "begin 7", "end 7", "untouched" } },
        { "an inverted control runs the other way", [](LinearControl& c) { c.setInverted(true); }, { 35, 20 },
            kLButton, kMouseEventHandled, { "touched", "begin 7", "changed 7=0.75", "end 7", "untouched" } },
        { "control-click restores the default", [](LinearControl& c) { c.setValue(0.25f); }, { 35, 20 },
            kLButton | kControl, kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched", "begin 7", "changed ctrl 7=0.5", "end 7", "untouched" } },
        { "control-click with the right button restores a set default",
            [](LinearControl& c) { c.setDefault(Tag, 0.8f); }, { 35, 20 }, kRButton | kControl,
            kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched right", "begin 7", "changed right ctrl 7=0.8", "end 7", "untouched" } },
        { "alt-click in the upper half steps up", none, { 35, 20 }, kLButton | kAlt, kMouseEventHandled,
            { "touched", "begin 7", "changed up", "end 7", "untouched" } },
        { "alt-click on the middle line steps down", none, { 35, 30 }, kLButton | kAlt, kMouseEventHandled,
            { "touched", "begin 7", "changed down", "end 7", "untouched" } },
        { "alt-click in the lower half steps down", none, { 35, 45 }, kLButton | kAlt, kMouseEventHandled,
            { "touched", "begin 7", "changed down", "end 7", "untouched" } },
        { "alt-click with the right button steps as a group edit", none, { 35, 20 }, kRButton | kAlt,
            kMouseEventHandled, { "touched right", "begin 7", "changed up right", "end 7", "untouched" } },
        { "alt without a button does nothing", none, { 35, 20 }, kAlt,
            kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched", "begin 7", "end 7", "untouched" } },
        { "right click without the value dialog does nothing", none, { 35, 20 }, kRButton,
            kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched right", "begin 7", "end 7", "untouched" } },
        { "right click opens the value dialog when enabled",
            [](LinearControl& c) { c.setFlagValueDialogEnabled(true); }, { 35, 20 }, kRButton,
            kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched right", "begin 7", "dialog", "changed", "end 7", "untouched" } },
        { "no button does nothing", none, { 35, 20 }, 0, kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched", "begin 7", "end 7", "untouched" } },
        { "a command control hands out its text without an edit bracket",
            [](LinearControl& c) {
                // A command control reports through TextFromPoint instead of a value, so the log
                // shows the text and no begin or end from the editor.
                c.setCommandControl(true);
                c.command = "load";
            },
            { 35, 20 }, kRButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents,
            { "touched right", "changed right text=load", "untouched" } },
        { "a command control without a command tells nothing",
            [](LinearControl& c) { c.setCommandControl(true); }, { 35, 20 }, kLButton,
            kMouseDownEventHandledButDontNeedMovedOrUpEvents, { "touched", "untouched" } },
    };
    // Each row rebuilds the frame and control by hand, since gtest runs SetUp once per test and
    // not per row; the first TearDown disposes of the frame the test began with.
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setup(*control);
        // Drops anything the setup logged, so only the press and release are compared.
        take();
        EXPECT_EQ(press(c.where.x, c.where.y, c.buttons), c.result);
        release();
        EXPECT_EQ(take(), c.expected);
        // After the release no press may be left open and no step timer may still run, whatever
        // the row did.
        EXPECT_FALSE(control->isBusy());
        EXPECT_FALSE(control->isRepeating());
    }
}

TEST_F(ControlQxMouse, WithoutListenerNothingHappens)
{
    // Built with no listener, below the fixture's control at y 60 to 90, so the point (35, 70)
    // lies inside it.
    auto* lonely = new LinearControl(CRect(10, 60, 110, 90), nullptr, 8);
    frame->addView(lonely);
    CPoint where(35, 70);
    // Without a listener the press is refused before any edit opens: not even the editor's begin
    // is logged.
    EXPECT_EQ(lonely->onMouseDown(where, kLButton), kMouseEventNotHandled);
    EXPECT_FALSE(lonely->isBusy());
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlQxMouse, DragReportsOnlyChangesAndClamps)
{
    // The press sets 0.25; moves map x the same way: 60 gives 0.5, while 500 gives 4.9 and -100
    // gives -1.1, clamped to 1 and 0.
    press(35, 20, kLButton);
    EXPECT_EQ(move(60, 25, kLButton), kMouseEventHandled);
    // x is still 60, so the value is 0.5 again and the listener hears nothing.
    move(60, 40, kLButton); // the same value again
    move(500, 20, kLButton);
    move(-100, 20, kLButton);
    // The drag point follows every move, even outside the control, while the last mouse point
    // stays at the press point.
    EXPECT_EQ(control->getDragPoint(), CPoint(-100, 20));
    EXPECT_EQ(control->getLastMousePoint(), CPoint(35, 20));
    release();
    EXPECT_EQ(take(),
        (Log { "touched", "begin 7", "changed 7=0.25", "changed 7=0.5", "changed 7=1", "changed 7=0", "end 7",
            "untouched" }));
    // Once released, a move is not handled and reports nothing.
    EXPECT_EQ(move(70, 20, kLButton), kMouseEventNotHandled);
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlQxMouse, DragWithTheRightButtonIsAGroupEdit)
{
    press(35, 20, kLButton);
    // The right flag comes from each move's buttons: the left press logs plainly, the right-button
    // move logs "right".
    move(60, 20, kRButton);
    release();
    EXPECT_EQ(take(),
        (Log { "touched", "begin 7", "changed 7=0.25", "changed right 7=0.5", "end 7", "untouched" }));
}

TEST_F(ControlQxMouse, StartValueIsTheShownValueInParameterTerms)
{
    control->setInverted(true);
    // Inverted, the shown value is 1 - 0.2 = 0.8, but the start value of a press must be the
    // parameter's 0.2.
    control->setValue(0.2f);
    EXPECT_FLOAT_EQ(control->getDisplayValue(0), 0.8f);
    // Alt without a button changes nothing, so the start value is read as it was.
    press(10, 20, kAlt); // no value change
    EXPECT_FLOAT_EQ(control->getStartValue(), 0.2f);
    EXPECT_FLOAT_EQ(control->getUserValue(0), 0.2f);
}

TEST_F(ControlQxMouse, PressWhileBusyEndsTheOldPressFirst)
{
    press(35, 20, kLButton);
    // The second press comes without a release; the first is closed with end and untouched before
    // the new one is touched.
    press(60, 20, kLButton);
    release();
    EXPECT_EQ(take(),
        (Log { "touched", "begin 7", "changed 7=0.25", "end 7", "untouched", "touched", "begin 7",
            "changed 7=0.5", "end 7", "untouched" }));
}

TEST_F(ControlQxMouse, ForceMouseUpEndsAPress)
{
    // An alt press starts stepping; its own reports are dropped so only what forceMouseUp logs is
    // checked.
    press(35, 20, kLButton | kAlt);
    take();
    control->forceMouseUp();
    EXPECT_EQ(take(), (Log { "end 7", "untouched" }));
    EXPECT_FALSE(control->isBusy());
    EXPECT_FALSE(control->isRepeating());
    // With no press open, a second forceMouseUp logs nothing.
    control->forceMouseUp();
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlQxMouse, AltClickRepeatsEveryStepWhileHeld)
{
    // The press reports the first step at once; the timer repeats it.
    press(35, 20, kLButton | kAlt);
    EXPECT_EQ(take(), (Log { "touched", "begin 7", "changed up" }));
    // One millisecond short of the repeat time nothing fires; the next advance reaches it and the
    // one after that a second period, giving two more steps.
    advance(CControlQx::RepeatMilliseconds - 1);
    EXPECT_TRUE(take().empty());
    advance(1);
    advance(CControlQx::RepeatMilliseconds);
    EXPECT_EQ(take(), (Log { "changed up", "changed up" }));
    // Moving while stepping changes no value.
    EXPECT_EQ(move(90, 20, kLButton), kMouseEventHandled);
    EXPECT_TRUE(take().empty());
    release();
    // Ten more periods add nothing once released; the end and untouched taken below were logged by
    // the release.
    advance(10 * CControlQx::RepeatMilliseconds);
    EXPECT_EQ(take(), (Log { "end 7", "untouched" }));
}

TEST_F(ControlQxMouse, DeletingAControlStopsItsTimers)
{
    // Leaves a repeating timer running, then takes the control out of the frame.
    press(35, 20, kLButton | kAlt);
    frame->removeView(control);
    // The test treats the control as gone, so the pointer is cleared to keep it from being used
    // again.
    control = nullptr;
    take();
    // Had the timer outlived the control, these periods would have logged steps.
    advance(10 * CControlQx::RepeatMilliseconds);
    EXPECT_TRUE(take().empty());
}

class ControlQxDoubleClick : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        control->setDoubleClickEnable(true);
        threshold = uint32_t(OsLib_c::getDoubleClickTreshold());
        // A threshold above 1 keeps threshold - 1 and threshold / 2 above zero and below the
        // threshold, so the tests can stop short of it.
        ASSERT_GT(threshold, 1u);
    }
    uint32_t threshold = 0;
};

TEST_F(ControlQxDoubleClick, SingleClickWaitsForTheDoubleClickTime)
{
    // With double clicks enabled a plain click is held back: the press opens an edit but sets no
    // value yet.
    EXPECT_EQ(press(35, 20, kLButton), kMouseEventHandled);
    EXPECT_TRUE(control->isDoubleClickPending());
    EXPECT_EQ(release(), kMouseEventHandled);
    EXPECT_EQ(take(), (Log { "touched", "begin 7", "end 7", "untouched" }));
    // The held click fires only once the full threshold has passed since the press.
    advance(threshold - 1);
    EXPECT_TRUE(take().empty());
    advance(1);
    // The click takes effect as a whole edit of its own.
    EXPECT_EQ(take(), (Log { "touched", "begin 7", "changed 7=0.25", "end 7", "untouched" }));
    EXPECT_FALSE(control->isBusy());
    EXPECT_FALSE(control->isDoubleClickPending());
}

TEST_F(ControlQxDoubleClick, SecondClickInTimeIsADoubleClickWithoutDragStep)
{
    press(35, 20, kLButton);
    release();
    advance(threshold / 2);
    // The second press at x 80 would mean 0.7, but a double click applies no drag step, and the
    // press asks for no moves or release.
    EXPECT_EQ(press(80, 20, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(take(),
        (Log { "touched", "begin 7", "end 7", "untouched", "touched", "begin 7", "double", "changed", "end 7",
            "untouched" }));
    // The first click's held value is dropped, so its timer adds nothing.
    advance(threshold);
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlQxDoubleClick, TheSystemsDoubleClickBitCountsAtOnce)
{
    // The system's kDoubleClick bit makes the very first press a double click, with no wait.
    EXPECT_EQ(press(35, 20, kLButton | kDoubleClick), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(take(), (Log { "touched", "begin 7", "double", "changed", "end 7", "untouched" }));
    EXPECT_FALSE(control->isDoubleClickPending());
}

TEST_F(ControlQxDoubleClick, HeldClickBecomesADragWhenTheTimeHasPassed)
{
    press(35, 20, kLButton);
    // Held past the threshold, the click's 0.25 is applied inside the same edit and the drag goes
    // on from there to 0.5.
    advance(threshold);
    move(60, 20, kLButton);
    release();
    EXPECT_EQ(
        take(), (Log { "touched", "begin 7", "changed 7=0.25", "changed 7=0.5", "end 7", "untouched" }));
}

TEST_F(ControlQxDoubleClick, MovingBeforeTheTimeLetsTheClickTakeEffectFirst)
{
    press(35, 20, kLButton);
    // A move ends the wait early: the click's 0.25 is reported before the move's 0.5.
    move(60, 20, kLButton);
    EXPECT_FALSE(control->isDoubleClickPending());
    release();
    EXPECT_EQ(
        take(), (Log { "touched", "begin 7", "changed 7=0.25", "changed 7=0.5", "end 7", "untouched" }));
}

TEST_F(ControlQxDoubleClick, ModifiedClicksDoNotWait)
{
    // Control-click and a plain right click skip the wait, so each finishes at once.
    press(35, 20, kLButton | kControl);
    EXPECT_FALSE(control->isDoubleClickPending());
    press(35, 20, kRButton);
    EXPECT_FALSE(control->isDoubleClickPending());
    EXPECT_EQ(take(),
        (Log { "touched", "begin 7", "changed ctrl 7=0.5", "end 7", "untouched", "touched right", "begin 7",
            "end 7", "untouched" }));
}

// One wheel row: type and inverted set up the control, mouseEnabled switches input on or off, the
// sign of distance picks the direction, and result is what onWheel must return.
struct WheelCase {
    const char* name;
    tControlType type;
    bool inverted;
    bool mouseEnabled;
    float distance;
    bool result;
    Log expected;
};

TEST_F(ControlQxMouse, WheelStepsByTypeAndDirection)
{
    // Wheel reports are bracketed by begin and end with no touched or untouched; -2 logs one step
    // just as -1 does, and inversion swaps the direction; the two types that take no wheel still
    // return true, while a disabled control returns false.
    const std::vector<WheelCase> cases = {
        { "up", kKnobType, false, true, 1.0f, true, { "begin 7", "changed up", "end 7" } },
        { "down", kSliderType, false, true, -2.0f, true, { "begin 7", "changed down", "end 7" } },
        { "up on an inverted control", kKnobType, true, true, 1.0f, true,
            { "begin 7", "changed down", "end 7" } },
        { "down on an inverted control", kKnobType, true, true, -1.0f, true,
            { "begin 7", "changed up", "end 7" } },
        { "a control of no type takes none", kNoControlType, false, true, 1.0f, true, {} },
        { "the no-wheel type takes none", kNoWheelType, false, true, 1.0f, true, {} },
        { "a disabled control refuses", kKnobType, false, false, 1.0f, false, {} },
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each row, as in the press table.
        TearDown();
        SetUp();
        control->setType(c.type);
        control->setInverted(c.inverted);
        control->setMouseEnabled(c.mouseEnabled);
        take();
        EXPECT_EQ(control->onWheel(CPoint(35, 20), c.distance, 0), c.result);
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(ControlQxMouse, WheelStepsStayUntilTheNextPress)
{
    // A wheel step leaves its step-up flag set and takes the frame's focus; only the next press
    // clears the flag.
    control->onWheel(CPoint(35, 20), 1.0f, 0);
    EXPECT_TRUE(control->getStepUp());
    EXPECT_EQ(frame->getFocusView(), control);
    press(35, 20, kLButton);
    EXPECT_FALSE(control->getStepUp());
}

TEST_F(ControlQxMouse, MouseOverIsTracedWhileTracingIsOn)
{
    CPoint where(35, 20);
    EXPECT_EQ(control->onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_TRUE(control->isMouseOver());
    move(40, 20, 0); // not pressed: traced, not handled
    // After entering and one move with no button the listener has been traced twice.
    EXPECT_EQ(listener.traced, 2);
    EXPECT_EQ(control->onMouseExited(where, 0), kMouseEventHandled);
    EXPECT_FALSE(control->isMouseOver());
    // After the exit an unpressed move is no longer traced.
    move(40, 20, 0);
    EXPECT_EQ(listener.traced, 2);

    // With tracing off, entry and exit are refused, and a press neither marks the mouse as over
    // nor traces.
    control->setTraceMouseOver(false);
    EXPECT_EQ(control->onMouseEntered(where, 0), kMouseEventNotHandled);
    EXPECT_EQ(control->onMouseExited(where, 0), kMouseEventNotHandled);
    press(35, 20, kLButton);
    EXPECT_FALSE(control->isMouseOver());
    EXPECT_EQ(listener.traced, 2);
}

TEST_F(ControlQxMouse, ThroughTheFrameAFinishedPressGetsNoMoreEvents)
{
    // A control-click that asks for no more events gets no move or release from the frame, so the
    // move to x 60, which would mean 0.5, changes nothing.
    EXPECT_EQ(frame->mouseDown(CPoint(35, 20), kLButton | kControl),
        kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame->mouseMoved(CPoint(60, 20), kLButton);
    frame->mouseUp(CPoint(60, 20), 0);
    EXPECT_EQ(take(), (Log { "touched", "begin 7", "changed ctrl 7=0.5", "end 7", "untouched" }));

    EXPECT_EQ(frame->mouseDown(CPoint(35, 20), kLButton), kMouseEventHandled);
    // y 95 is below the control, which ends at y 50, yet the frame keeps sending this press's
    // events to it, so x 60 still sets 0.5.
    frame->mouseMoved(CPoint(60, 95), kLButton); // outside the control, still its press
    frame->mouseUp(CPoint(60, 95), 0);
    EXPECT_EQ(
        take(), (Log { "touched", "begin 7", "changed 7=0.25", "changed 7=0.5", "end 7", "untouched" }));
}

} // namespace
