// The edit slots of the control base: addressing, the refresh from the
// editor, the listener's poll, texts and copies.
#include "ControlRig.h"

#include "platform/vstgui/CBitmap.h"

using namespace rig;

namespace {

class ControlQxSlots : public ControlFixture {
protected:
    // Three slots: 7 (the tag), then 20 and 21.
    LinearControl* makeMulti()
    {
        // Three slots, with slot 0 taking the tag as its edit index; the strip at y 60 to 90 keeps
        // the x mapping, so (35, 70) means 0.25.
        auto* multi = new LinearControl(CRect(10, 60, 110, 90), &listener, Tag, 3);
        // The overridden handlers write through log, so it must be set before any press.
        multi->log = &log;
        // setEditIdx takes the edit index first and the slot second.
        multi->setEditIdx(20, 1);
        multi->setEditIdx(21, 2);
        frame->addView(multi);
        return multi;
    }
};

TEST_F(ControlQxSlots, ConstructionSetsUpSlotsAndType)
{
    EXPECT_EQ(control->getSlotCount(), 1);
    EXPECT_EQ(control->getTag(), Tag);
    EXPECT_FLOAT_EQ(control->getDefaultValue(0), 0.5f);
    // -9.9 is what the start value reads before any press.
    EXPECT_FLOAT_EQ(control->getStartValue(), -9.9f);
    EXPECT_FLOAT_EQ(control->getWheelInc(), 0.1f);
    EXPECT_EQ(control->getDrawColor(), (CColor { 255, 0, 0, 255 }));
    EXPECT_EQ(control->getHoriAlign(), kCenterText);

    // A standalone control with one slot has no type, while three slots give kMultiValueType; the
    // fixture's control is a knob only because SetUp sets it.
    LinearControl single(CRect(0, 0, 10, 10), &listener, 3, 1);
    EXPECT_EQ(single.getType(), kNoControlType);
    LinearControl* multi = makeMulti();
    EXPECT_EQ(multi->getType(), kMultiValueType);
    EXPECT_EQ(multi->getEditIdx(0), Tag);
    EXPECT_EQ(multi->getEditIdx(1), 20);
    // Slot numbers are clamped into range.
    EXPECT_EQ(multi->getEditIdx(99), 21);
    EXPECT_EQ(multi->getEditIdx(-4), Tag);
}

TEST_F(ControlQxSlots, TheToolkitsValueRangeIsNotUsed)
{
    // Through the toolkit's base class, its min, max, old and default values are ignored and read
    // 0, and the background is not kept: the bitmap's count stays 1, so the test's own forget
    // releases it.
    CControl* base = control;
    base->setMin(3.0f);
    base->setMax(9.0f);
    base->setOldValue(4.0f);
    base->setDefaultValue(0.7f);
    auto* bitmap = new CBitmap(4, 4);
    base->setBackground(bitmap);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    bitmap->forget();
    EXPECT_EQ(control->getMin(), 0.0f);
    EXPECT_EQ(control->getMax(), 0.0f);
    EXPECT_EQ(control->getOldValue(), 0.0f);
    EXPECT_EQ(control->getDefaultValue(), 0.0f);
    EXPECT_EQ(control->getBackground(), nullptr);
}

TEST_F(ControlQxSlots, RefreshShowsTheValueClampedAndMarksOnlyChanges)
{
    LinearControl* multi = makeMulti();
    // setValue addresses a slot by edit index; 1.7 is shown clamped to 1.
    multi->setValue(20, 0.3f);
    multi->setValue(21, 1.7f);
    EXPECT_FLOAT_EQ(multi->getDisplayValue(1), 0.3f);
    EXPECT_FLOAT_EQ(multi->getDisplayValue(2), 1.0f);
    EXPECT_TRUE(multi->isDirty());
    // Drawing clears the dirty mark; after that only a shown value that differs marks it again.
    multi->draw(frame->getDrawContext());
    EXPECT_FALSE(multi->isDirty());
    multi->setValue(20, 0.3f); // as drawn
    multi->setValue(99, 0.9f); // no slot
    EXPECT_FALSE(multi->isDirty());
    // Slot 0 has drawn 0 all along, so -2, clamped to 0, marks nothing, while 2, clamped to 1,
    // does.
    multi->setValue(Tag, -2.0f); // clamped to 0, as drawn
    EXPECT_FLOAT_EQ(multi->getDisplayValue(0), 0.0f);
    EXPECT_FALSE(multi->isDirty());
    multi->setValue(Tag, 2.0f);
    EXPECT_FLOAT_EQ(multi->getDisplayValue(0), 1.0f);
    EXPECT_TRUE(multi->isDirty());

    multi->setInverted(true);
    // The one-argument setValue writes slot 0; inverted, 0.25 is shown as 0.75.
    multi->setValue(0.25f);
    EXPECT_FLOAT_EQ(multi->getDisplayValue(0), 0.75f);
}

TEST_F(ControlQxSlots, PollHandsOutEachChangeOnceInSlotOrder)
{
    LinearControl* multi = makeMulti();
    // setUserValue queues a change for the poll, which hands out each once in slot order: the
    // tag's slot before slot 2 although set later.
    multi->setUserValue(21, 0.4f);
    multi->setUserValue(Tag, 0.9f);
    int editIdx = -1;
    float value = -1.0f;
    ASSERT_TRUE(multi->getValue(&editIdx, &value));
    EXPECT_EQ(editIdx, Tag);
    EXPECT_FLOAT_EQ(value, 0.9f);
    ASSERT_TRUE(multi->getValue(&editIdx, &value));
    EXPECT_EQ(editIdx, 21);
    EXPECT_FLOAT_EQ(value, 0.4f);
    EXPECT_FALSE(multi->getValue(&editIdx, &value));

    multi->setUserValue(Tag, 0.2f);
    // The toolkit's plain read of slot 0 also consumes its queued change, so the poll then has
    // nothing.
    EXPECT_FLOAT_EQ(multi->getValue(), 0.2f); // the toolkit's read counts too
    EXPECT_FALSE(multi->getValue(&editIdx, &value));
}

TEST_F(ControlQxSlots, APressReportsOnlyTheSlotsItChanged)
{
    LinearControl* multi = makeMulti();
    // Values from the editor are shown but never queued, so the press reports slot 0 alone.
    multi->setValue(20, 0.7f); // shown, but never the user's value
    multi->setValue(21, 0.1f);
    CPoint where(35, 70);
    multi->onMouseDown(where, kLButton);
    multi->onMouseUp(where, 0);
    EXPECT_EQ(take(), (Log { "touched", "begin 7", "changed 7=0.25", "end 7", "untouched" }));
}

TEST_F(ControlQxSlots, DefaultsAreClamped)
{
    LinearControl* multi = makeMulti();
    // setDefault takes the edit index first, setDefaultValue the value first and the slot second;
    // both clamp into 0 to 1, and the unknown edit index leaves slot 0 at 0.5.
    multi->setDefault(20, 1.5f);
    multi->setDefaultValue(-0.5f, 2);
    multi->setDefault(99, 0.1f); // no slot
    EXPECT_FLOAT_EQ(multi->getDefaultValue(1), 1.0f);
    EXPECT_FLOAT_EQ(multi->getDefaultValue(2), 0.0f);
    EXPECT_FLOAT_EQ(multi->getDefaultValue(0), 0.5f);
}

TEST_F(ControlQxSlots, WithoutSlotsEverythingReadsZero)
{
    // With no slots the tag 5 is not kept: every setter below does nothing and every getter reads
    // 0.
    auto* empty = new LinearControl(CRect(10, 60, 110, 90), &listener, 5, 0);
    empty->log = &log;
    frame->addView(empty);
    empty->setValue(5, 0.5f);
    empty->setValue(0.5f);
    empty->setUserValue(5, 0.5f);
    empty->setEditIdx(9, 0);
    empty->setDefaultValue(0.3f, 0);
    EXPECT_EQ(empty->getEditIdx(0), 0);
    EXPECT_EQ(empty->getTag(), 0);
    EXPECT_EQ(empty->getUserValue(0), 0.0f);
    EXPECT_EQ(empty->getValue(), 0.0f);
    int editIdx = -1;
    float value = 0.0f;
    EXPECT_FALSE(empty->getValue(&editIdx, &value));
    CPoint where(35, 70);
    // A control-click still brackets an edit, under index 0, and reports no values.
    empty->onMouseDown(where, kLButton | kControl);
    EXPECT_EQ(take(), (Log { "touched", "begin 0", "changed ctrl", "end 0", "untouched" }));
}

TEST_F(ControlQxSlots, TextIsTakenOnlyWhereItIsShown)
{
    // Text is ignored until the control accepts text.
    control->setText(Tag, "12 ms");
    EXPECT_TRUE(control->getShownText().empty());

    control->setAcceptsText(true);
    // Drawing first clears the dirty mark, so the check below sees only the text; text for another
    // tag is ignored.
    control->draw(frame->getDrawContext());
    control->setText(Tag + 1, "12 ms");
    EXPECT_TRUE(control->getShownText().empty());
    control->setText(Tag, "12 ms");
    EXPECT_EQ(control->getShownText(), "12 ms");
    EXPECT_TRUE(control->isDirty());
    control->draw(frame->getDrawContext());
    // The same text again after a draw does not mark the control.
    control->setText(Tag, "12 ms");
    EXPECT_FALSE(control->isDirty());
}

TEST_F(ControlQxSlots, TagAndDrawColourAndFont)
{
    // setTag also sets slot 0's edit index.
    control->setTag(12);
    EXPECT_EQ(control->getTag(), 12);
    EXPECT_EQ(control->getEditIdx(0), 12);

    control->draw(frame->getDrawContext());
    // The colour already in use marks nothing; a new one does.
    control->setDrawColor(CColor { 255, 0, 0, 255 });
    EXPECT_FALSE(control->isDirty());
    control->setDrawColor(CColor { 0, 0, 255, 255 });
    EXPECT_TRUE(control->isDirty());

    auto* font = new CFontDesc("Arial", 20);
    control->setFont(font);
    // After the test's forget the font's count is still 1.
    font->forget(); // the control keeps its own reference
    EXPECT_EQ(control->getFont()->getSize(), 20);
    EXPECT_EQ(font->getNbReference(), 1);
}

TEST_F(ControlQxSlots, TypeNames)
{
    EXPECT_TRUE(control->isTypeOf("CControlQx"));
    EXPECT_TRUE(control->isTypeOf("CControl"));
    EXPECT_TRUE(control->isTypeOf("CView"));
    EXPECT_FALSE(control->isTypeOf("CViewContainer"));
}

TEST_F(ControlQxSlots, CopyHasItsOwnSlotsAndNoTimers)
{
    LinearControl* multi = makeMulti();
    multi->setValue(20, 0.6f);
    CPoint where(35, 70);
    // The original is left repeating so the copy can be seen not to take over its timer.
    multi->onMouseDown(where, kLButton | kAlt);
    ASSERT_TRUE(multi->isRepeating());

    CView* copyView = multi->newCopy();
    ASSERT_NE(copyView, nullptr);
    auto* copy = static_cast<CControlQx*>(copyView);
    EXPECT_FALSE(copy->isRepeating());
    EXPECT_FALSE(copy->isBusy());
    EXPECT_EQ(copy->getFrame(), nullptr);
    EXPECT_EQ(copy->getSlotCount(), 3);
    EXPECT_FLOAT_EQ(copy->getDisplayValue(1), 0.6f);
    // Writing the copy leaves the original's slot alone.
    copy->setValue(20, 0.1f);
    EXPECT_FLOAT_EQ(multi->getDisplayValue(1), 0.6f);
    // The copy is in no frame, so the test releases it, and forceMouseUp stops the original's
    // timer before teardown.
    copy->forget();
    multi->forceMouseUp();
}

} // namespace
