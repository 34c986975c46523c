#pragma once

#include <cstdint>

namespace VSTGUI::Glyphs {

// The toolkit's one built-in face: 5 x 7 pixel glyphs in cells of 6 x 8.
constexpr int Width = 5;
constexpr int Height = 7;
constexpr int CellWidth = 6;
constexpr int CellHeight = 8;

// The glyph's seven rows; characters beyond printable ASCII show as '?'.
const uint8_t* rows(char32_t c);

} // namespace VSTGUI::Glyphs
