#include "qt/pictures.h"

#include <stdexcept>
#include <string>

#include <QIcon>
#include <QImage>
#include <QPixmap>

QPixmap PicturePixmap(std::string_view name, double devicePixelRatio)
{
    for (const EmbeddedPicture& picture : EmbeddedPictures()) {
        if (picture.name != name)
            continue;
        // The image only borrows the compiled-in pixels; the pixmap takes its own copy.
        const QImage image(reinterpret_cast<const uchar*>(picture.argb), picture.width, picture.height,
                           picture.width * 4, QImage::Format_ARGB32);
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(devicePixelRatio);
        return pixmap;
    }
    throw std::out_of_range("no picture " + std::string(name));
}

// One picture in several sizes, so that the window manager, the task bar and a scaled
// screen each get a sharp one rather than a scaled 16 or 32 px picture.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const char* size : {"16", "32", "48", "64"})
        icon.addPixmap(PicturePixmap(std::string("icons/quorvex-") + size));
    return icon;
}

// Qt picks the double-size drawing only where the screen's pixel ratio asks for more detail
// than the plain one has, so a screen at 1x shows the 16 px glyph as it is.
QIcon GlyphIcon(std::string_view name)
{
    QIcon icon;
    icon.addPixmap(PicturePixmap(name));
    icon.addPixmap(PicturePixmap(std::string(name) + "@2x", 2.0));
    return icon;
}
