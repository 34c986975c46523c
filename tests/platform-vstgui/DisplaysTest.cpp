// The toolkit's option menu entries, text field and level meter.
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"
#include "platform/vstgui/COptionMenu.h"
#include "platform/vstgui/CParamDisplay.h"
#include "platform/vstgui/CVuMeter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VSTGUI;

namespace {

struct Heard : CControlListener {
    void valueChanged(CControl* control) override { changed.push_back(control); }
    std::vector<CControl*> changed;
};

VstKeyCode typed(int character, unsigned char virt = 0)
{
    return VstKeyCode { character, virt, 0 };
}

} // namespace

// Disabled entries and titles are never chosen; setCurrent checks the
// entry alone under the check style; a checked entry starts checked.
TEST(OptionMenuEntries, FlagsAndCurrent)
{
    Heard heard;
    auto* menu = new COptionMenu(CRect(0, 0, 50, 14), &heard, 3, nullptr, nullptr, COptionMenu::kCheckStyle);
    menu->addEntry("Title", -1, COptionMenu::kTitle);
    menu->addEntry("Off", -1, COptionMenu::kDisabled);
    menu->addEntry("On", -1, COptionMenu::kChecked);
    EXPECT_TRUE(menu->isCheckEntry(2));
    EXPECT_FALSE(menu->isChoosable(0));
    EXPECT_FALSE(menu->isChoosable(1));
    EXPECT_TRUE(menu->isChoosable(2));

    int pick = 0;
    COptionMenu::setPopupHook([&pick](COptionMenu* opened, COptionMenu*& chosen, int& index) {
        chosen = opened;
        index = pick;
        return true;
    });
    for (pick = 0; pick < 2; ++pick)
        EXPECT_FALSE(menu->popup()) << pick;
    EXPECT_TRUE(heard.changed.empty());
    pick = 2;
    EXPECT_TRUE(menu->popup());
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    COptionMenu::setPopupHook(nullptr);

    EXPECT_TRUE(menu->setCurrent(1));
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_TRUE(menu->isCheckEntry(1));
    EXPECT_FALSE(menu->isCheckEntry(2));
    EXPECT_FALSE(menu->setCurrent(3));
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    menu->forget();
}

// A menu shows its current entry by its characters: blanks at either end
// of an entry (fixed-width texts keep them) neither push a centred entry
// off the middle nor cost it room, and a left-aligned entry keeps them.
TEST(OptionMenuEntries, CentredEntryStandsByItsCharacters)
{
    struct Case {
        const char* name;
        CHoriTxtAlign align;
        const char* padded;
        const char* shown;
    };
    const Case cases[] = {
        { "blanks before", kCenterText, "      - - -", "- - -" },
        { "blanks after", kCenterText, "LFO 1           ", "LFO 1" },
        { "blanks only", kCenterText, "    ", "" },
        { "wider than the menu with its blanks", kCenterText, "   Dark Tri 2   ", "Dark Tri 2" },
        { "left-aligned", kLeftText, "  x", "  x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFontDesc font("Arial", 8);
        const auto draw = [&](const char* entry) {
            CDrawContext context(66, 14);
            auto* menu = new COptionMenu(CRect(0, 0, 66, 14), nullptr, 1);
            menu->setFont(&font);
            menu->setHoriAlign(c.align);
            menu->addEntry(entry);
            menu->setCurrent(0);
            std::vector<CDrawContext::DrawnText> drawn;
            context.setTextObserver([&drawn](const CDrawContext::DrawnText& t) { drawn.push_back(t); });
            menu->draw(&context);
            menu->forget();
            return std::make_pair(context.getImage().pixels, drawn);
        };
        const auto [padded, drawnPadded] = draw(c.padded);
        const auto [shown, drawnShown] = draw(c.shown);
        EXPECT_TRUE(padded == shown) << "the entry does not stand where \"" << c.shown << "\" does";
        ASSERT_EQ(drawnPadded.size(), drawnShown.size());
        if (!drawnPadded.empty()) {
            EXPECT_EQ(drawnPadded[0].text, c.shown);
        }
    }
}

// A click gives the text field the focus; typed characters edit a copy of
// its text, return hands the text to the listener, escape drops it.
TEST(TextEdit, TypesAndHandsOverOnReturn)
{
    Heard heard;
    CFrame frame(CRect(0, 0, 100, 40), nullptr, nullptr);
    auto* field = new CTextEdit(CRect(10, 10, 90, 24), &heard, 7, "ab");
    frame.addView(field);
    EXPECT_EQ(frame.mouseDown(CPoint(20, 15), kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(frame.getFocusView(), field);
    for (VstKeyCode key : { typed('c'), typed(0, kVstKeyBack), typed(0, kVstKeyBack), typed('x') })
        EXPECT_EQ(frame.onKeyDown(key), 1);
    EXPECT_STREQ(field->getText(), "ab");
    VstKeyCode enter = typed(0, kVstKeyReturn);
    frame.onKeyDown(enter);
    EXPECT_STREQ(field->getText(), "ax");
    ASSERT_EQ(heard.changed.size(), 1u);
    EXPECT_EQ(frame.getFocusView(), nullptr);

    frame.mouseDown(CPoint(20, 15), kLButton);
    VstKeyCode y = typed('y');
    frame.onKeyDown(y);
    VstKeyCode escape = typed(0, kVstKeyEscape);
    frame.onKeyDown(escape);
    EXPECT_STREQ(field->getText(), "ax");
    EXPECT_EQ(heard.changed.size(), 1u);
    // Without the focus keys go by.
    EXPECT_EQ(field->onKeyDown(y), -1);
}

// A field over a page shows the page's picture from its back offset on:
// its own place on the page.
TEST(TextEdit, BackgroundFromTheBackOffset)
{
    RgbaImage page { 40, 20, {} };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            page.pixels.insert(page.pixels.end(), { uint8_t(x * 6), uint8_t(y * 12), 0, 255 });
    auto* picture = new CBitmap(page);
    CTextEdit field(CRect(0, 0, 10, 6), nullptr, 1, "", picture);
    picture->forget();
    field.setBackOffset(CPoint(25, 9));
    CDrawContext context(10, 6);
    field.draw(&context);
    EXPECT_EQ(context.getPixel(0, 0), (CColor { 25 * 6, 9 * 12, 0, 255 }));
    EXPECT_EQ(context.getPixel(9, 5), (CColor { 34 * 6, 14 * 12, 0, 255 }));
}

// The meter lights whole LEDs by its value, from the left, over its dark
// picture; values outside 0..1 are held at the ends.
TEST(VuMeter, LightsWholeLeds)
{
    RgbaImage lit { 32, 6, std::vector<uint8_t>(32 * 6 * 4, 255) };
    RgbaImage dark { 32, 6, {} };
    for (int i = 0; i < 32 * 6; ++i)
        dark.pixels.insert(dark.pixels.end(), { 40, 40, 40, 255 });
    auto* on = new CBitmap(lit);
    auto* off = new CBitmap(dark);
    CVuMeter meter(CRect(4, 2, 36, 8), on, off, 4, kHorizontal);
    on->forget();
    off->forget();
    CDrawContext context(40, 10);
    struct Case {
        float value;
        int leds;
    };
    for (Case c : { Case { 0.0f, 0 }, Case { 0.3f, 1 }, Case { 0.5f, 2 }, Case { 1.0f, 4 }, Case { 7.0f, 4 },
             Case { -1.0f, 0 } }) {
        SCOPED_TRACE(c.value);
        meter.setValue(c.value);
        EXPECT_EQ(meter.litLeds(), c.leds);
        meter.draw(&context);
        int white = 0;
        for (int x = 0; x < 40; ++x)
            white += context.getPixel(x, 4) == kWhiteCColor ? 1 : 0;
        EXPECT_EQ(white, 8 * c.leds);
        EXPECT_EQ(context.getPixel(4 + 8 * c.leds, 4).red, c.leds == 4 ? 0 : 40);
    }
}
