#pragma once

// What a fresh effect object's editor shows when it opens: its software
// render, to hold a screenshot of the editor in a host's window against.
#include "editor/VekEditor.h"
#include "effect/Vek.h"
#include "platform/vstgui/CDrawContext.h"

#include <cstdint>
#include <functional>
#include <string>

// The render with the pictures of `folder`; empty when the editor does not
// open.
inline VSTGUI::RgbaImage renderFreshEditor(const std::string& folder)
{
    VSTGUI::RgbaImage image;
    VSTGUI::CBitmap::setResourceFolder(folder);
    {
        Vek_c effect(nullptr);
        effect.open();
        auto* editor = dynamic_cast<VekEditor_c*>(effect.getEditor());
        // Not a window: the editor draws only into its frame.
        static int token = 0;
        if (effect.getFlagInitialized() && editor != nullptr && editor->open(&token)) {
            editor->idle();
            editor->getFrame()->redraw();
            image = editor->getFrame()->getDrawContext()->getImage();
            editor->close();
        }
        effect.close();
    }
    VSTGUI::CBitmap::setResourceFolder("");
    return image;
}

// How many pixels of the render the screenshot shows otherwise; `shown`
// gives the screenshot's pixel at (x, y) as 0xRRGGBB. All of them when the
// sizes differ.
inline int differingPixels(
    const VSTGUI::RgbaImage& render, int width, int height, const std::function<uint32_t(int, int)>& shown)
{
    if (render.width != width || render.height != height)
        return width * height;
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = shown(x, y);
            const uint8_t* q = &render.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            differing
                += ((p >> 16) & 0xff) == q[0] && ((p >> 8) & 0xff) == q[1] && (p & 0xff) == q[2] ? 0 : 1;
        }
    return differing;
}
