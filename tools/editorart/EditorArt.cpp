// Draws the editor's page backgrounds at 100, 150 and 200 per cent and
// writes them as bmpNNNNN.png into the folder given, where the editor's
// bitmap loading finds them (id + 200 per resolution step).
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"

#include <cstdio>
#include <string>

using namespace VSTGUI;

namespace {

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
    context.fillRect(CRect(0, 0, w, band));
    context.setFrameColor(page.accent);
    context.setLineWidth(1);
    for (int x = w / 6; x < w - w / 12; x += w / 6) {
        context.moveTo(CPoint(x, band + band / 2));
        context.lineTo(CPoint(x, h - band / 2));
    }
    context.drawRect(CRect(0, 0, w, h));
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
            const std::string path = folder + "/" + CBitmap::resourceFileName(page.id + 200 * r);
            if (!context.savePNG(path)) {
                std::fprintf(stderr, "EditorArt: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
