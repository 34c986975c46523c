// The simple binding of one control and one display to one parameter,
// against a fake parameter access: values travel both ways.
#include "ControlRig.h"

#include "editor/Edit.h"
#include "editor/GroupDeltaValue.h"
#include "editor/ParameterAccess.h"

#include <cstdio>
#include <map>

using namespace rig;

namespace {

class FakeParameters : public ParameterAccess_i {
public:
    std::map<int, float> values;
    Log calls;
    // Each step moves a parameter by a quarter.
    static constexpr float Step = 0.25f;

    float getParameterQx(int local) override { return values[local]; }
    void setParameterAutomated(int local, float value) override
    {
        values[local] = value;
        calls.push_back("set " + std::to_string(local) + "=" + text(value));
    }
    void stepParameterAutomated(int local, int steps) override
    {
        values[local] = std::clamp(values[local] + float(steps) * Step, 0.0f, 1.0f);
        calls.push_back("step " + std::to_string(local) + " " + std::to_string(steps));
    }
    void getParaDispStr(int local, Qua::String_c& out) override { out = text(values[local]) + " dB"; }
    void touchedControl(int local, bool rightButton) override
    {
        calls.push_back(std::string(rightButton ? "touched right " : "touched ") + std::to_string(local));
    }
    void untouchedControl(int local) override { calls.push_back("untouched " + std::to_string(local)); }
    void productSpecificUpdate(int local, PSUData_i* data) override
    {
        auto* delta = dynamic_cast<GroupDeltaValue_c*>(data);
        calls.push_back(
            "group " + std::to_string(local) + (delta != nullptr ? " " + text(delta->getDelta()) : ""));
    }

    static std::string text(float value)
    {
        char out[32];
        std::snprintf(out, sizeof out, "%.2f", double(value));
        return out;
    }
};

class EditBinding : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        display = new LinearControl(CRect(10, 60, 110, 90), nullptr, 0);
        display->setAcceptsText(true);
        frame->addView(display);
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
    move(85, 20, kLButton);
    release();
    EXPECT_EQ(parameters.calls, (Log { "touched 30", "set 30=0.25", "set 30=0.75", "untouched 30" }));
    EXPECT_FLOAT_EQ(parameters.values[Param], 0.75f);
    EXPECT_FLOAT_EQ(display->getDisplayValue(0), 0.75f);
    EXPECT_EQ(display->getShownText(), "0.75 dB");
    EXPECT_EQ(take(), (Log { "begin 30", "end 30" }));
}

TEST_F(EditBinding, StepsAndGroupEdits)
{
    press(35, 20, kRButton | kAlt); // step up, right button
    advance(CControlQx::RepeatMilliseconds);
    release();
    press(35, 20, kRButton | kControl); // the default, as a group edit without data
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
