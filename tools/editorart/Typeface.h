#pragma once

// Text of the editor's pictures in a real typeface: FreeType renders each
// glyph anti-aliased at the pixel size asked for, light hinting keeps small
// sizes crisp, and the coverage is blended over what is drawn already.
#include "platform/vstgui/CDrawContext.h"

#include <functional>
#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

class Typeface {
public:
    explicit Typeface(const std::string& file);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    bool isLoaded() const { return face != nullptr; }
    const std::string& getFile() const { return file; }

    // A line of text at a size: how far the pen moves, the face's ascent
    // and descent, and where the glyphs' pixels fall, all relative to the
    // pen's start on the baseline.
    struct Extent {
        int advance = 0;
        int ascent = 0;
        int descent = 0;
        VSTGUI::CRect ink;
    };
    Extent measure(const std::string& text, int pixels) const;

    // Draws UTF-8 text with the pen starting at origin on the baseline and
    // returns the rectangle its pixels cover. Turned, the line reads
    // upwards: the baseline runs up from origin and the glyphs stand to its
    // left.
    VSTGUI::CRect draw(VSTGUI::CDrawContext& context, const std::string& text, int pixels,
        VSTGUI::CPoint origin, VSTGUI::CColor ink, bool turned = false) const;

    // One character in whole pixels, as a face drawn ahead of time keeps
    // it: visit(x, y) for each of its pixels relative to the pen's start
    // on the baseline; returns the pen's advance.
    int eachPixel(char32_t c, int pixels, const std::function<void(int, int)>& visit) const;
    // The rows above and below the baseline a line of the face takes.
    int ascent(int pixels) const;
    int descent(int pixels) const;

private:
    template <class Visit> Extent layout(const std::string& text, int pixels, Visit&& visit) const;

    std::string file;
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
};
