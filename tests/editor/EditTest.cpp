// The simple binding of one control and one display to one parameter,
// against a fake parameter access: values travel both ways.
#include "ControlRig.h"
#include "FakeParameters.h"

#include "editor/Edit.h"

using namespace rig;

namespace {

class EditBinding : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        // The display has no listener and tag 0; the binding supplies what it shows.
        display = new LinearControl(CRect(10, 60, 110, 90), nullptr, 0);
        display->setAcceptsText(true);
        frame->addView(display);
        // Parameter 30 starts at 0.5 before binding.
        parameters.values[Param] = 0.5f;
        edit.bind(&parameters, Param, control, display);
    }
    void TearDown() override
    {
        edit.unbind();
        ControlFixture::TearDown();
    }

    static constexpr int Param = 30;
    FakeParameters parameters;
    LinearControl* display = nullptr;
    Edit edit;
};

TEST_F(EditBinding, BindingTakesOverTagAndListener)
{
    EXPECT_TRUE(edit.isBound());
    // Binding gives the control the parameter number as its tag and puts the binding in as both
    // its listeners; unbinding takes it out.
    EXPECT_EQ(control->getTag(), Param);
    EXPECT_EQ(control->getListenerQx(), &edit);
    EXPECT_EQ(control->getListener(), &edit);
    edit.unbind();
    EXPECT_FALSE(edit.isBound());
    EXPECT_EQ(control->getListenerQx(), nullptr);
}

TEST_F(EditBinding, UpdateShowsTheParameterOnBoth)
{
    parameters.values[Param] = 0.3f;
    // update reads the parameter into both controls and the display's text from getParaDispStr;
    // 1.7 is then drawn clamped to 1.
    edit.update();
    EXPECT_FLOAT_EQ(control->getDisplayValue(0), 0.3f);
    EXPECT_FLOAT_EQ(display->getDisplayValue(0), 0.3f);
    EXPECT_EQ(display->getShownText(), "0.30 dB");

    parameters.values[Param] = 1.7f; // drawn clamped
    edit.update();
    EXPECT_FLOAT_EQ(control->getDisplayValue(0), 1.0f);
    EXPECT_FLOAT_EQ(display->getDisplayValue(0), 1.0f);
}

TEST_F(EditBinding, DragWritesTheParameterAndShowsIt)
{
    press(35, 20, kLButton);
    // x 85 means 0.75; each change is written at once, between the touch and untouch of the
    // parameter.
    move(85, 20, kLButton);
    release();
    EXPECT_EQ(parameters.calls, (Log { "touched 30", "set 30=0.25", "set 30=0.75", "untouched 30" }));
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.75f);
    EXPECT_FLOAT_EQ(display->getDisplayValue(0), 0.75f);
    EXPECT_EQ(display->getShownText(), "0.75 dB");
    // The editor's brackets now use 30, and the listener logs nothing since the binding replaced
    // it.
    EXPECT_EQ(take(), (Log { "begin 30", "end 30" }));
}

TEST_F(EditBinding, StepsAndGroupEdits)
{
    // A right-button alt press steps at once and again after one repeat period; each step is
    // followed by a group edit carrying the fake's step of 0.25.
    press(35, 20, kRButton | kAlt); // step up, right button
    advance(CControlQx::RepeatMilliseconds);
    release();
    // A right control-click writes the default 0.5 and then a group edit with no delta, and closes
    // itself.
    press(35, 20, kRButton | kControl); // the default, as a group edit without data
    // A left press writes the value and sends no group edit.
    press(35, 20, kLButton); // a plain write, no group edit
    release();
    EXPECT_EQ(parameters.calls,
        (Log { "touched right 30", "step 30 1", "group 30 0.25", "step 30 1", "group 30 0.25", "untouched 30",
            "touched right 30", "set 30=0.50", "group 30", "untouched 30", "touched 30", "set 30=0.25",
            "untouched 30" }));
    EXPECT_FLOAT_EQ(display->getDisplayValue(0), 0.25f);
}

TEST_F(EditBinding, UnboundOrForeignControlsAreIgnored)
{
    Edit unbound;
    // An unbound edit ignores every call, a bound one ignores controls other than its own, and
    // binding to null parameters leaves it unbound, so the fake hears nothing.
    unbound.valueChanged(control);
    unbound.touched(control, false);
    unbound.update();
    edit.valueChanged(display);
    edit.touched(display, true);
    edit.untouched(display);
    unbound.bind(nullptr, 3, control);
    EXPECT_FALSE(unbound.isBound());
    EXPECT_TRUE(parameters.calls.empty());
}

} // namespace
