// Views in containers and the frame: ownership, mouse routing, focus and
// drawing in the idle pass, and the editor that holds the frame.
#include "platform/vstgui/AEffGUIEditor.h"
#include "platform/vstgui/CControl.h"
#include "platform/vstgui/CDrawContext.h"

#include "platform/vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

using Log = std::vector<std::string>;

// Fills its rectangle and writes what the mouse does; what it answers to a
// press can be set.
class Patch : public CView {
public:
    // log is held by reference and must outlive the Patch, since the destructor writes to it.
    Patch(const CRect& size, CColor color, Log& log, const char* name)
        : CView(size)
        , color(color)
        , log(log)
        , name(name)
    {
    }
    // The entry shows the moment the last reference to the view is released.
    ~Patch() override { log.push_back(name + " gone"); }

    // onMouseDown returns this; kMouseDownEventHandledButDontNeedMovedOrUpEvents makes the frame
    // send no moved or up events for that press.
    CMouseEventResult answer = kMouseEventHandled;
    // Runs inside the press, so a test can change the views while one is being handled.
    std::function<void()> onDown;
    // Counts calls to draw, for the idle-pass checks.
    int draws = 0;

    void draw(CDrawContext* context) override
    {
        ++draws;
        context->setFillColor(color);
        // size is in frame coordinates, as the pixel checks at (0,0) and (99,49) expect.
        context->fillRect(size);
    }
    CMouseEventResult onMouseDown(CPoint& where, const long&) override
    {
        // Logs x so routing checks can see that the frame's own coordinates arrive unchanged.
        log.push_back(name + " down " + std::to_string(where.x));
        if (onDown)
            onDown();
        return answer;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long&) override
    {
        log.push_back(name + " moved " + std::to_string(where.x));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const long&) override
    {
        log.push_back(name + " up");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint&, const long&) override
    {
        log.push_back(name + " entered");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const long&) override
    {
        log.push_back(name + " exited");
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint&, const float& distance, const long&) override
    {
        // int() truncates: 2.0f is logged as "wheel 2".
        log.push_back(name + " wheel " + std::to_string(int(distance)));
        return true;
    }

private:
    CColor color;
    Log& log;
    std::string name;
};

constexpr CColor Red { 255, 0, 0, 255 };
constexpr CColor Blue { 0, 0, 255, 255 };

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame is 100 by 50 and has no window or editor; between left and right, columns 40
        // to 60 hold no view, which the tests use as "nothing there".
        frame = new CFrame(CRect(0, 0, 100, 50), nullptr, nullptr);
        left = new Patch(CRect(0, 0, 40, 50), Red, log, "left");
        right = new Patch(CRect(60, 0, 100, 50), Blue, log, "right");
        frame->addView(left);
        frame->addView(right);
    }
    void TearDown() override
    {
        // Tests that forget the frame themselves set it to null, so it is not forgotten twice.
        if (frame != nullptr)
            frame->forget();
    }
    // Empties the log, so each check sees only what happened since the last take.
    Log take()
    {
        Log taken;
        taken.swap(log);
        return taken;
    }

    Log log;
    CFrame* frame = nullptr;
    Patch* left = nullptr;
    Patch* right = nullptr;
};

TEST_F(FrameFixture, ContainersOwnTheirViews)
{
    EXPECT_TRUE(frame->isChild(left));
    EXPECT_EQ(left->getFrame(), frame);
    EXPECT_EQ(left->getParentView(), frame);
    // The same view added twice, or a null view, is refused.
    EXPECT_FALSE(frame->addView(left));
    EXPECT_FALSE(frame->addView(nullptr));

    left->remember();
    // true releases the container's reference; the remember above keeps left alive at a count of
    // 1.
    EXPECT_TRUE(frame->removeView(left, true));
    EXPECT_EQ(left->getFrame(), nullptr);
    EXPECT_EQ(left->getNbReference(), 1);
    EXPECT_FALSE(frame->removeView(left));
    // The reference given back is the caller's from remember, so the frame's forget at the end
    // destroys left.
    EXPECT_TRUE(frame->addView(left)); // the caller's reference goes back

    // With false the container does not release it, so nothing is logged until the caller's
    // forget.
    frame->removeView(right, false); // the caller takes it over
    EXPECT_TRUE(take().empty());
    right->forget();
    EXPECT_EQ(take(), (Log { "right gone" }));
    frame->forget();
    frame = nullptr;
    EXPECT_EQ(take(), (Log { "left gone" }));
}

TEST_F(FrameFixture, NestedContainersFindTheirViews)
{
    // The page covers the gap and its child is placed in frame coordinates: (50,15) is inside
    // both.
    auto* page = new CViewContainer(CRect(40, 0, 60, 50), frame);
    auto* middle = new Patch(CRect(45, 10, 55, 20), Red, log, "middle");
    page->addView(middle);
    frame->addView(page);
    EXPECT_EQ(middle->getFrame(), frame);
    // getViewAt stops at the direct child, while getMouseViewAt goes down to the deepest view that
    // takes the mouse. The page itself is not one, so (50,30) finds nothing.
    EXPECT_EQ(frame->getViewAt(CPoint(50, 15)), page);
    EXPECT_EQ(page->getViewAt(CPoint(50, 15)), middle);
    EXPECT_EQ(frame->getMouseViewAt(CPoint(50, 15)), middle);
    EXPECT_EQ(frame->getMouseViewAt(CPoint(50, 30)), nullptr);
    EXPECT_TRUE(frame->isChildDeep(middle));
    middle->setMouseEnabled(false);
    EXPECT_EQ(frame->getMouseViewAt(CPoint(50, 15)), nullptr);
    EXPECT_TRUE(page->isTypeOf("CViewContainer"));
    EXPECT_TRUE(frame->isTypeOf("CFrame") && frame->isTypeOf("CView"));
}

TEST_F(FrameFixture, APressBelongsToTheViewThatTookIt)
{
    EXPECT_EQ(frame->mouseDown(CPoint(10, 5), kLButton), kMouseEventHandled);
    // After a handled press, moves go to the pressed view even when over right.
    frame->mouseMoved(CPoint(80, 5), kLButton); // over the other view: still the press
    frame->mouseUp(CPoint(80, 5), 0);
    // Once the button is up, a move over right enters it before moving.
    frame->mouseMoved(CPoint(81, 5), 0);
    EXPECT_EQ(
        take(), (Log { "left down 10", "left moved 80", "left up", "right entered", "right moved 81" }));

    left->answer = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    frame->mouseDown(CPoint(10, 5), kLButton);
    frame->mouseUp(CPoint(10, 5), 0);
    EXPECT_EQ(take(), (Log { "left down 10" }));

    // A press in the gap is not handled.
    EXPECT_EQ(frame->mouseDown(CPoint(50, 5), kLButton), kMouseEventNotHandled); // nothing there
    frame->mouseMoved(CPoint(10, 5), 0);
    // Leaving right comes before entering left.
    EXPECT_EQ(take(), (Log { "right exited", "left entered", "left moved 10" }));
    // The wheel goes to the view under the point; over the gap it is not handled.
    EXPECT_TRUE(frame->mouseWheel(CPoint(70, 5), 2.0f, 0));
    EXPECT_FALSE(frame->mouseWheel(CPoint(50, 5), 2.0f, 0));
    EXPECT_EQ(take(), (Log { "right wheel 2" }));
}

TEST_F(FrameFixture, TheMouseableAreaLimitsPresses)
{
    // Presses outside the area reach no view, so right logs nothing.
    frame->setMouseableArea(CRect(0, 0, 50, 50));
    EXPECT_EQ(frame->mouseDown(CPoint(70, 5), kLButton), kMouseEventNotHandled);
    EXPECT_EQ(frame->mouseDown(CPoint(10, 5), kLButton), kMouseEventHandled);
    EXPECT_EQ(take(), (Log { "left down 10" }));
}

TEST_F(FrameFixture, AViewRemovedDuringItsPressGetsNothingMore)
{
    frame->setFocusView(left);
    // The default removeView releases the view, so "left gone" follows the press at once; the
    // frame then sends nothing more to it and drops its focus.
    left->onDown = [this] { frame->removeView(left); };
    frame->mouseDown(CPoint(10, 5), kLButton);
    frame->mouseMoved(CPoint(11, 5), kLButton);
    frame->mouseUp(CPoint(11, 5), 0);
    EXPECT_EQ(take(), (Log { "left down 10", "left gone" }));
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(FrameFixture, IdlePassDrawsWhatIsDirtyOrInvalid)
{
    frame->setBackgroundColor(CColor { 0, 255, 0, 255 });
    // After this pass the background shows in the gap at (50,25).
    frame->doIdleStuff(); // views are dirty when added
    CDrawContext* context = frame->getDrawContext();
    EXPECT_EQ(context->getPixel(0, 0), Red);
    EXPECT_EQ(context->getPixel(50, 25), (CColor { 0, 255, 0, 255 }));
    EXPECT_EQ(context->getPixel(99, 49), Blue);
    EXPECT_EQ(left->draws, 1);

    frame->doIdleStuff(); // nothing to do
    EXPECT_EQ(left->draws, 1);
    // Invalidating or dirtying right alone still has left drawn again in the next pass.
    right->invalid();
    frame->doIdleStuff();
    EXPECT_EQ(left->draws, 2);
    right->setDirty();
    frame->doIdleStuff();
    EXPECT_EQ(left->draws, 3);
}

TEST_F(FrameFixture, SetSizeResizesTheDrawing)
{
    // The draw context follows the new size; left covers (29,19).
    EXPECT_TRUE(frame->setSize(30, 20));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 30, 20));
    EXPECT_EQ(frame->getDrawContext()->getWidth(), 30);
    frame->doIdleStuff();
    EXPECT_EQ(frame->getDrawContext()->getPixel(29, 19), Red);
    EXPECT_FALSE(frame->setSize(-1, 20));
}

// The host's side of the editor: automation gestures as the plug-in object
// reports them.
class GestureEffect : public AudioEffectX {
public:
    GestureEffect()
        : AudioEffectX(&host, 1, 4)
    {
    }
    // Answers 0 to every request from the plug-in.
    static VstIntPtr VSTCALLBACK host(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
    void processReplacing(float**, float**, VstInt32) override { }
    // Records each automation gesture so the test can check what the frame passed on.
    bool beginEdit(VstInt32 index) override
    {
        gestures.push_back("begin " + std::to_string(index));
        return true;
    }
    bool endEdit(VstInt32 index) override
    {
        gestures.push_back("end " + std::to_string(index));
        return true;
    }
    Log gestures;
};

class TestEditor : public AEffGUIEditor {
public:
    using AEffGUIEditor::AEffGUIEditor;
    bool open(void* window) override
    {
        AEffGUIEditor::open(window);
        // Passing this as the editor is how the frame's beginEdit and endEdit reach the effect.
        frame = new CFrame(CRect(0, 0, 20, 10), window, this);
        // ERect is top, left, bottom, right: bottom 10 and right 20, the frame's 20 by 10.
        rect = { 0, 0, 10, 20 };
        return true;
    }
    void close() override
    {
        frame->forget();
        frame = nullptr;
        AEffGUIEditor::close();
    }
};

TEST(GUIEditor, FrameEditsReachTheHostAndIdleDrawsTheFrame)
{
    GestureEffect effect;
    TestEditor editor(&effect);
    // With no frame, idle must return without doing anything.
    editor.idle(); // no frame yet
    int window = 0;
    ASSERT_TRUE(editor.open(&window));
    EXPECT_TRUE(editor.isOpen());
    ERect* rect = nullptr;
    ASSERT_TRUE(editor.getRect(&rect));
    EXPECT_EQ(rect->right, 20);
    EXPECT_EQ(rect->bottom, 10);

    editor.getFrame()->beginEdit(3);
    editor.getFrame()->endEdit(3);
    EXPECT_EQ(effect.gestures, (Log { "begin 3", "end 3" }));

    // Keys go to the focus view.
    struct KeyView : CView {
        using CView::CView;
        // 1 marks the key as used and -1 as not; the editor's onKeyDown is true only for 1 from
        // the focus view.
        int onKeyDown(VstKeyCode& key) override { return key.character == 'k' ? 1 : -1; }
    };
    auto* keys = new KeyView(CRect(0, 0, 5, 5));
    editor.getFrame()->addView(keys);
    VstKeyCode key { 'k', 0, 0 };
    // With no focus view, no view gets the key.
    EXPECT_FALSE(editor.onKeyDown(key));
    editor.getFrame()->setFocusView(keys);
    EXPECT_TRUE(editor.onKeyDown(key));
    EXPECT_FALSE(editor.onKeyUp(key));
    key.character = 'x';
    EXPECT_FALSE(editor.onKeyDown(key));
    // Removing the focus view clears the focus.
    editor.getFrame()->removeView(keys);
    EXPECT_EQ(editor.getFrame()->getFocusView(), nullptr);

    editor.getFrame()->setBackgroundColor(Blue);
    // Marking the frame dirty is what makes the editor's idle draw it.
    editor.getFrame()->setDirty();
    editor.idle();
    EXPECT_EQ(editor.getFrame()->getDrawContext()->getPixel(5, 5), Blue);
    editor.close();
    EXPECT_FALSE(editor.isOpen());
}

} // namespace
