#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class QIcon;
class QPixmap;

// A picture compiled into the program: its pixels as 0xAARRGGBB values, row by row.
struct EmbeddedPicture {
    std::string_view name; // its file under src/resources, without ".png"
    int width;
    int height;
    const std::uint32_t* argb;
};

// Every picture the program shows, made at build time from the PNGs under src/resources.
std::span<const EmbeddedPicture> EmbeddedPictures();

// The picture of that name (as "glyphs/invert@2x"), drawn for a screen of that pixel ratio;
// throws std::out_of_range for a name that was not compiled in.
QPixmap PicturePixmap(std::string_view name, double devicePixelRatio = 1.0);

// The program's picture in every size made for the window manager and the task bar.
QIcon ProgramIcon();
// A tool button's glyph, with its double-size drawing for scaled screens.
QIcon GlyphIcon(std::string_view name);
