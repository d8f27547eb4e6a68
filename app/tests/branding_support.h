// Pictures and pixel checks shared by the branding tests.
#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "customdata.h"

namespace branding_test {

// Points of the 960x540 window where no child widget covers the background: the band at the
// top, the left and right margins, the gap between table and help pane, the button row's middle.
inline constexpr std::array<QPoint, 7> kBackgroundPoints{{
    {900, 40}, {480, 60}, {2, 5}, {4, 300}, {955, 250}, {500, 412}, {550, 520}}};

// A window-sized picture whose colour changes with the position, so that a picture drawn
// elsewhere or at another scale shows other colours at the same points. Variants differ
// everywhere.
inline QImage Pattern(int variant) {
    QImage image(960, 540, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int across = x * 255 / 959;
            const int down = y * 255 / 539;
            image.setPixel(x, y, variant == 0 ? qRgb(across, down, 60) : qRgb(210, 255 - across, down));
        }
    }
    return image;
}

inline QString SavePattern(const QString& path, int variant, const char* format = "PNG") {
    Pattern(variant).save(path, format);
    return path;
}

// "" when `shown` has the colours of `expected` at every background point; else the first
// difference.
inline std::string BackgroundDiffers(const QImage& shown, const QImage& expected) {
    if (shown.isNull()) {
        return "no picture of the window";
    }
    for (const QPoint& p : kBackgroundPoints) {
        const QColor a = shown.pixelColor(p);
        const QColor b = expected.pixelColor(p);
        if (a.rgb() != b.rgb()) {
            return "at (" + std::to_string(p.x()) + "," + std::to_string(p.y()) + "): shown " +
                   a.name().toStdString() + ", expected " + b.name().toStdString();
        }
    }
    return "";
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline constexpr QFileDevice::Permissions kRunBits =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// What a branded copy holds, checked against the program it was copied from and the picture
// file: the program's bytes unchanged, then exactly one block, of type 1, named
// "BrandingBackground", holding the picture's bytes; and the program's run permission.
inline std::string CopyProblems(const QString& copy, const QString& program, const QString& picture) {
    const QByteArray copyBytes = FileBytes(copy);
    const QByteArray programBytes = FileBytes(program);
    const QByteArray pictureBytes = FileBytes(picture);
    if (copyBytes.isEmpty() || programBytes.isEmpty() || pictureBytes.isEmpty()) {
        return "a file is missing or empty";
    }
    if (copyBytes.size() != programBytes.size() + pictureBytes.size() + 64) {
        return "size " + std::to_string(copyBytes.size()) + ", expected " +
               std::to_string(programBytes.size() + pictureBytes.size() + 64);
    }
    if (!copyBytes.startsWith(programBytes)) {
        return "the program's bytes are not at the start";
    }
    const QByteArray path = copy.toUtf8();
    const std::vector<CustomDataRecord> blocks = CustomData_List(path.constData());
    if (blocks.size() != 1) {
        return std::to_string(blocks.size()) + " blocks";
    }
    const CustomDataRecord& block = blocks.front();
    if (block.Trailer.Type != 1 || std::string(block.Trailer.Name) != "BrandingBackground") {
        return "block of type " + std::to_string(block.Trailer.Type) + " named " + std::string(block.Trailer.Name);
    }
    if (copyBytes.mid(block.PayloadOffset, block.Trailer.PayloadSize) != pictureBytes) {
        return "the block does not hold the picture's bytes";
    }
    if ((QFile::permissions(copy) & kRunBits) != (QFile::permissions(program) & kRunBits)) {
        return "run permission differs from the program's";
    }
    return "";
}

}  // namespace branding_test
