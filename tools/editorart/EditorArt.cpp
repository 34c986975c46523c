// Draws the editor's pictures at 100, 150 and 200 per cent and writes them
// as bmpNNNNN.png into the folder given, where the editor's bitmap loading
// finds them (id + 200 per resolution step): the two page backgrounds and
// every control picture of the effect's layout, at the sizes and frame
// counts the layout reads. Pictures of the 200 per cent set other than the
// main page have their 100 per cent size.
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using namespace VSTGUI;

namespace {

constexpr CColor Accent { 214, 142, 52, 255 };
constexpr CColor Light { 236, 232, 236, 255 };
constexpr CColor Dark { 18, 20, 26, 255 };
constexpr CColor Clear { 0, 0, 0, 0 };

struct Page {
    int id;
    int sizes[3][2]; // width, height per resolution
    CColor base;
    CColor accent;
};

const Page pages[] = {
    { 1, { { 903, 350 }, { 1355, 525 }, { 1806, 700 } }, CColor { 38, 44, 56, 255 },
        CColor { 214, 142, 52, 255 } },
    { 9, { { 903, 350 }, { 1355, 525 }, { 903, 350 } }, CColor { 30, 52, 44, 255 },
        CColor { 120, 200, 160, 255 } },
};

// A plain panel: a vertical shade of the base colour, a title band, a
// frame line and a grid of thin section lines, all in proportion to the
// picture's size.
void drawPage(CDrawContext& context, const Page& page)
{
    const int w = context.getWidth();
    const int h = context.getHeight();
    for (int y = 0; y < h; ++y) {
        const int shade = 24 * y / h;
        context.setFillColor(CColor { uint8_t(page.base.red + shade), uint8_t(page.base.green + shade),
            uint8_t(page.base.blue + shade), 255 });
        context.fillRect(CRect(0, y, w, y + 1));
    }
    const int band = h / 10;
    context.setFillColor(page.accent);
    context.fillRect(CRect(0, 0, w, band / 4));
    context.setFrameColor(page.accent);
    context.setLineWidth(1);
    for (int x = w / 6; x < w - w / 12; x += w / 6) {
        context.moveTo(CPoint(x, band + band / 2));
        context.lineTo(CPoint(x, h - band / 2));
    }
    context.drawRect(CRect(0, 0, w, h));
}

void clear(CDrawContext& context)
{
    for (int y = 0; y < context.getHeight(); ++y)
        for (int x = 0; x < context.getWidth(); ++x)
            context.setPixel(x, y, Clear);
}

void fill(CDrawContext& context, const CRect& r, CColor c)
{
    context.setFillColor(c);
    context.fillRect(r);
}

CColor mix(CColor a, CColor b, float t)
{
    const auto m = [t](uint8_t x, uint8_t y) { return uint8_t(float(x) + (float(y) - float(x)) * t + 0.5f); };
    return { m(a.red, b.red), m(a.green, b.green), m(a.blue, b.blue), m(a.alpha, b.alpha) };
}

// One knob frame in the square at (0, top) of side s: a disc with a rim and
// a pointer turned by t (0..1) over 270 degrees.
void knobFrame(CDrawContext& context, int top, int s, float t, CColor pointer)
{
    const float c = float(s - 1) / 2.0f;
    const float r = float(s) / 2.0f - 0.5f;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float d = std::hypot(float(x) - c, float(y) - c);
            if (d <= r - 1.0f)
                context.setPixel(x, top + y, mix(CColor { 70, 76, 90, 255 }, Dark, d / r));
            else if (d <= r)
                context.setPixel(x, top + y, Light);
        }
    const float angle = (-135.0f + 270.0f * t) * 3.14159265f / 180.0f;
    context.setFrameColor(pointer);
    context.setLineWidth(std::max(1, s / 12));
    context.moveTo(CPoint(int(c + 0.5f), top + int(c + 0.5f)));
    context.lineTo(CPoint(
        int(c + std::sin(angle) * (r - 2.0f) + 0.5f), top + int(c - std::cos(angle) * (r - 2.0f) + 0.5f)));
}

// Frames lie at the picture's height over the count (rounded down), as the
// editor reads them; spare rows at the end stay clear.
void knobStrip(CDrawContext& context, int frames, CColor pointer)
{
    clear(context);
    const int slot = context.getHeight() / frames;
    const int s = std::min(context.getWidth(), slot);
    for (int i = 0; i < frames; ++i)
        knobFrame(context, i * slot, s, frames > 1 ? float(i) / float(frames - 1) : 0.0f, pointer);
}

// A labelled button: frame 0 idle, frame 1 pressed or lit.
void buttonPair(CDrawContext& context, const char* label, CColor lit)
{
    const int w = context.getWidth();
    const int h = context.getHeight() / 2;
    for (int i = 0; i < 2; ++i) {
        const CRect r(0, i * h, w, i * h + h);
        fill(context, r, i == 0 ? CColor { 58, 64, 78, 255 } : lit);
        context.setFrameColor(Light);
        context.setLineWidth(1);
        context.drawRect(r);
        const int large = h >= 28 && int(std::string(label).size()) * 12 <= w ? 16 : 8;
        CFontDesc font("", large, kNormalFace);
        context.setFont(&font);
        context.setFontColor(i == 0 ? Light : Dark);
        context.drawString(label, r, true, kCenterText);
    }
}

void lampPair(CDrawContext& context, CColor on)
{
    const int w = context.getWidth();
    const int h = context.getHeight() / 2;
    fill(context, CRect(0, 0, w, h), CColor { 50, 40, 30, 255 });
    fill(context, CRect(0, h, w, 2 * h), on);
}

// The vertical slider's handle: a grip narrower than the picture, so that
// neighbouring sliders 34 pixels apart do not touch.
void handleV(CDrawContext& context)
{
    const int w = context.getWidth();
    const int h = context.getHeight();
    clear(context);
    const CRect grip(w * 5 / 19, h / 4, w - w * 5 / 19, h - h / 4);
    fill(context, grip, CColor { 196, 198, 206, 255 });
    fill(context, CRect(grip.left, h / 2, grip.right, h / 2 + std::max(1, h / 12)), Accent);
}

void handleH(CDrawContext& context)
{
    const int w = context.getWidth();
    const int h = context.getHeight();
    clear(context);
    const CRect grip(w / 4, h * 5 / 19, w - w / 4, h - h * 5 / 19);
    fill(context, grip, CColor { 196, 198, 206, 255 });
    fill(context, CRect(w / 2, grip.top, w / 2 + std::max(1, w / 12), grip.bottom), Accent);
}

// A wheel of 128 frames: ridges that move down the wheel with the value.
void wheelStrip(CDrawContext& context, int frames)
{
    const int w = context.getWidth();
    const int h = context.getHeight() / frames;
    for (int i = 0; i < frames; ++i) {
        const int top = i * h;
        fill(context, CRect(0, top, w, top + h), Dark);
        const int shift = i * 12 / frames;
        for (int y = 2; y < h - 2; ++y) {
            const bool ridge = (y + shift) % 6 < 2;
            const float edge = std::sin(3.14159265f * float(y) / float(h));
            const CColor body = mix(Dark, CColor { 150, 154, 166, 255 }, edge);
            fill(context, CRect(3, top + y, w - 3, top + y + 1), ridge ? mix(body, Light, 0.4f) : body);
        }
        // The value as a lit band at the side.
        const int level = (h - 4) * i / (frames - 1);
        fill(context, CRect(w - 3, top + h - 2 - level, w - 1, top + h - 2), Accent);
    }
}

void meter(CDrawContext& context, bool on)
{
    const int w = context.getWidth();
    const int h = context.getHeight();
    const CColor lit[4]
        = { { 70, 200, 90, 255 }, { 120, 220, 80, 255 }, { 230, 200, 60, 255 }, { 230, 70, 50, 255 } };
    fill(context, CRect(0, 0, w, h), Dark);
    for (int i = 0; i < 4; ++i) {
        const CRect led(i * w / 4 + 1, 1, (i + 1) * w / 4 - 1, h - 1);
        fill(context, led, on ? lit[i] : mix(lit[i], Dark, 0.8f));
    }
}

void stepMarker(CDrawContext& context)
{
    const int w = context.getWidth();
    const int h = context.getHeight() / 2;
    clear(context);
    fill(context, CRect(1, h - 3, w - 1, h - 1), CColor { 90, 90, 100, 255 });
    fill(context, CRect(1, 2 * h - 3, w - 1, 2 * h - 1), Accent);
}

void waveScreen(CDrawContext& context)
{
    const int w = context.getWidth();
    const int h = context.getHeight();
    fill(context, CRect(0, 0, w, h), CColor { 12, 26, 22, 255 });
    context.setFrameColor(CColor { 30, 60, 50, 255 });
    context.setLineWidth(1);
    for (int x = w / 8; x < w; x += w / 8) {
        context.moveTo(CPoint(x, 0));
        context.lineTo(CPoint(x, h - 1));
    }
    context.moveTo(CPoint(0, h / 2));
    context.lineTo(CPoint(w - 1, h / 2));
    context.setFrameColor(Light);
    context.drawRect(CRect(0, 0, w, h));
}

// A control picture: its size at 100 and 150 per cent (the 200 per cent
// set repeats the 100 per cent size) and how to draw it.
struct Picture {
    int id;
    int width;
    int height;
    int width150;
    int height150;
    std::function<void(CDrawContext&)> draw;
};

const Picture pictures[] = {
    { 10, 24, 1944, 36, 2916, [](CDrawContext& c) { knobStrip(c, 81, Accent); } },
    { 11, 24, 1608, 36, 2412,
        [](CDrawContext& c) {
            knobStrip(c, 65, CColor { 120, 200, 240, 255 });
        } },
    { 12, 16, 1456, 24, 2184, [](CDrawContext& c) { knobStrip(c, 91, Light); } },
    { 13, 40, 60, 60, 90,
        [](CDrawContext& c) {
            const char* labels[3] = { "LOCK", "FILL", "BLEND" };
            const int h = c.getHeight() / 3;
            for (int i = 0; i < 3; ++i) {
                const CRect r(0, i * h, c.getWidth(), (i + 1) * h);
                fill(c, r, mix(CColor { 58, 64, 78, 255 }, Accent, float(i) / 2.0f));
                c.setFrameColor(Light);
                c.drawRect(r);
                CFontDesc font("", h >= 28 ? 16 : 8, kNormalFace);
                c.setFont(&font);
                c.setFontColor(Light);
                c.drawString(labels[i], r, true, kCenterText);
            }
        } },
    { 14, 38, 24, 57, 36, handleV },
    { 15, 8, 8, 12, 12,
        [](CDrawContext& c) {
            lampPair(c, CColor { 120, 220, 255, 255 });
        } },
    { 16, 30, 11264, 45, 16896, [](CDrawContext& c) { wheelStrip(c, 128); } },
    { 18, 24, 38, 36, 57, handleH },
    { 19, 24, 38, 36, 57, handleH },
    { 20, 24, 38, 36, 57, handleH },
    { 21, 32, 6, 48, 9, [](CDrawContext& c) { meter(c, true); } },
    { 22, 32, 6, 48, 9, [](CDrawContext& c) { meter(c, false); } },
    { 23, 13, 30, 20, 45, stepMarker },
    { 24, 38, 40, 57, 60,
        [](CDrawContext& c) {
            buttonPair(c, "LEARN", CColor { 230, 70, 50, 255 });
        } },
    { 25, 8, 8, 12, 12,
        [](CDrawContext& c) {
            lampPair(c, CColor { 255, 190, 60, 255 });
        } },
    { 26, 44, 38, 66, 57, [](CDrawContext& c) { buttonPair(c, "LOAD", Accent); } },
    { 28, 44, 38, 66, 57, [](CDrawContext& c) { buttonPair(c, "SAVE", Accent); } },
    { 38, 38, 40, 57, 60, [](CDrawContext& c) { buttonPair(c, "SNAP", Accent); } },
    { 41, 96, 49, 144, 74, waveScreen },
};

bool save(CDrawContext& context, const std::string& folder, int id)
{
    const std::string path = folder + "/" + CBitmap::resourceFileName(id);
    if (context.savePNG(path))
        return true;
    std::fprintf(stderr, "EditorArt: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: EditorArt <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const Page& page : pages) {
        for (int r = 0; r < 3; ++r) {
            CDrawContext context(page.sizes[r][0], page.sizes[r][1]);
            drawPage(context, page);
            if (!save(context, folder, page.id + 200 * r))
                return 1;
        }
    }
    for (const Picture& picture : pictures) {
        for (int r = 0; r < 3; ++r) {
            const bool large = r == 1;
            CDrawContext context(
                large ? picture.width150 : picture.width, large ? picture.height150 : picture.height);
            picture.draw(context);
            if (!save(context, folder, picture.id + 200 * r))
                return 1;
        }
    }
    return 0;
}
