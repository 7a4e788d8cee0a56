// Build-time tool: turns the program's PNG pictures into C++ arrays of pixels, so that the
// running program shows them without decoding anything. Decoding a PNG at start-up costs
// little by itself, but Qt's image reader first asks every image-format plugin whether it
// knows the file, and so loads each plugin and the libraries behind it before the window
// can appear.
//
//   embed_pictures OUTPUT.cpp NAME=PICTURE.png...
//
// Each picture becomes an entry named NAME of EmbeddedPictures() (see qt/pictures.h), its
// pixels as Qt decodes them (QImage::Format_ARGB32, one 0xAARRGGBB value a pixel).

#include <cstdio>
#include <string>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "embed_pictures: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return Fail(QStringLiteral("usage: embed_pictures OUTPUT.cpp NAME=PICTURE.png..."));
    QString arrays;
    QString entries;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(u'=');
        if (equals <= 0)
            return Fail(QStringLiteral("not NAME=PICTURE.png: ") + argument);
        const QString name = argument.left(equals);
        const QString path = argument.mid(equals + 1);
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (image.isNull())
            return Fail(path + QStringLiteral(": ") + reader.errorString());
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QString array = QStringLiteral("picture%1").arg(i - 2);
        arrays += QStringLiteral("const std::uint32_t %1[] = {").arg(array);
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            arrays += QStringLiteral("\n   ");
            for (int x = 0; x < image.width(); ++x)
                arrays += QStringLiteral(" 0x%1,").arg(row[x], 8, 16, QLatin1Char('0'));
        }
        arrays += QStringLiteral("\n};\n");
        entries += QStringLiteral("        {\"%1\", %2, %3, %4},\n")
                       .arg(name)
                       .arg(image.width())
                       .arg(image.height())
                       .arg(array);
    }
    const QString text = QStringLiteral("// Made by embed_pictures from the PNGs under src/resources; not to be edited.\n"
                                        "#include \"qt/pictures.h\"\n\n"
                                        "#include <cstdint>\n\n"
                                        "namespace {\n")
                         + arrays
                         + QStringLiteral("} // namespace\n\n"
                                          "std::span<const EmbeddedPicture> EmbeddedPictures()\n{\n"
                                          "    static constexpr EmbeddedPicture pictures[] = {\n")
                         + entries + QStringLiteral("    };\n    return pictures;\n}\n");
    QFile output(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = text.toUtf8();
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(bytes) != bytes.size()
        || !output.flush())
        return Fail(output.fileName() + QStringLiteral(": ") + output.errorString());
    return 0;
}
