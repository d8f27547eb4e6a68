// The seven built-in pictures: where they are, and that each has the exact format it must. And
// the JPEG pictures a user may pick for a branded copy.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPixmap>
#include <QResource>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A failed open is recorded as a test failure but still returns an empty array, so each caller's
// size assertion stops the test before any byte is indexed.
QByteArray Bytes(const char* path) {
    QFile file(QString::fromLatin1(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// Reads little-endian values, the byte order of both ICO and GIF headers; there is no bounds check
// here, so callers assert the length first.
quint16 U16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// format is the name QImageReader reports, size is the first image's size, and images is the count
// of images in the file.
struct Picture {
    const char* path;  // written as the code names it
    const char* format;
    QSize size;
    int images;
};
// The icon holds nine images and the processing animation four frames; every other picture holds
// one.
const Picture kPictures[] = {
    {":pics/bkg", "png", {960, 540}, 1},
    {":/pics/icon", "ico", {32, 32}, 9},
    {":pics/status_idle", "png", {24, 24}, 1},
    {":pics/status_pending", "png", {24, 24}, 1},
    {":pics/status_processing", "gif", {24, 24}, 4},
    {":pics/status_success", "png", {24, 24}, 1},
    {":pics/status_fail", "png", {24, 24}, 1},
};

TEST(BuiltInPictures, EachLoadsThroughItsPathWithItsFormatAndSize) {
    for (const Picture& p : kPictures) {
        QImageReader reader(QString::fromLatin1(p.path));
        EXPECT_EQ(reader.format(), p.format) << p.path;
        EXPECT_EQ(reader.size(), p.size) << p.path;
        EXPECT_EQ(reader.imageCount(), p.images) << p.path;
        EXPECT_FALSE(reader.read().isNull()) << p.path << ": " << reader.errorString().toStdString();
        EXPECT_EQ(QResource(QString::fromLatin1(p.path)).compressionAlgorithm(), QResource::NoCompression) << p.path;
    }
    // The listing must be exactly these seven names in name order, so an added, missing or renamed
    // picture fails.
    EXPECT_EQ(QDir(QStringLiteral(":/pics")).entryList(QDir::NoFilter, QDir::Name),
              QStringList({"bkg", "icon", "status_fail", "status_idle", "status_pending", "status_processing",
                           "status_success"}));
}

TEST(BuiltInPictures, RelativeAndRootedPathsGiveTheSamePicture) {
    const QImage relative(QStringLiteral(":pics/bkg"));
    const QImage rooted(QStringLiteral(":/pics/bkg"));
    ASSERT_FALSE(relative.isNull());
    EXPECT_EQ(relative.size(), QSize(960, 540));
    EXPECT_EQ(relative, rooted);
}

// IHDR follows the 8-byte signature, its length and its type, with bit depth at 24, colour type at
// 25 and interlace at 28; 8 + 4 + 4 + 13 data + 4 CRC = 33 bytes, hence the size check.
TEST(BuiltInPictures, PngsAreEightBitRgbaNotInterlaced) {
    for (const char* path : {":pics/bkg", ":pics/status_idle", ":pics/status_pending", ":pics/status_success",
                             ":pics/status_fail"}) {
        const QByteArray png = Bytes(path);
        ASSERT_GT(png.size(), 33) << path;
        EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << path;
        EXPECT_EQ(png.mid(12, 4), "IHDR") << path;
        EXPECT_EQ(png.at(24), 8) << path << ": bit depth";
        EXPECT_EQ(png.at(25), 6) << path << ": colour type RGBA";
        EXPECT_EQ(png.at(28), 0) << path << ": interlace";
    }
}

// Every pixel must be fully opaque; at the left edge, middle and right edge, rows 79 to 81 are
// orange, while row 82 and the bottom row 539 are (0, 65, 99).
TEST(BuiltInPictures, BackgroundIsOpaqueWithTheOrangeLineAboveTheTable) {
    const QImage bkg = QImage(QStringLiteral(":pics/bkg")).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bkg.height(); ++y) {
        for (int x = 0; x < bkg.width(); ++x) {
            ASSERT_EQ(qAlpha(bkg.pixel(x, y)), 255) << x << "," << y;
        }
    }
    for (int x : {0, 480, 959}) {
        for (int y : {79, 80, 81}) {
            EXPECT_EQ(bkg.pixelColor(x, y), QColor(255, 88, 0)) << x << "," << y;
        }
        EXPECT_EQ(bkg.pixelColor(x, 82), QColor(0, 65, 99)) << x;
        EXPECT_EQ(bkg.pixelColor(x, 539), QColor(0, 65, 99)) << x;
    }
    // The status pictures have a transparent surround.
    for (const char* path : {":pics/status_idle", ":pics/status_pending", ":pics/status_success",
                             ":pics/status_fail"}) {
        const QImage status(QString::fromLatin1(path));
        EXPECT_EQ(status.pixelColor(0, 0).alpha(), 0) << path;
        EXPECT_EQ(status.pixelColor(23, 0).alpha(), 0) << path;
    }
}

// ICO header: reserved 0, type 1 for icons and a count of 9, then 16-byte directory entries from
// byte 6; a width or height byte of 0 means 256.
TEST(BuiltInPictures, IconHoldsNineImagesInTheirOrder) {
    const QByteArray ico = Bytes(":/pics/icon");
    ASSERT_GE(ico.size(), 6 + 9 * 16);
    EXPECT_EQ(U16(ico, 0), 0);
    EXPECT_EQ(U16(ico, 2), 1);
    ASSERT_EQ(U16(ico, 4), 9);
    struct Entry {
        int size;
        int bits;
    };
    const Entry order[] = {{32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {256, 32}, {48, 32}, {32, 32}, {16, 32}};
    for (int i = 0; i < 9; ++i) {
        const int e = 6 + 16 * i;
        const Entry& want = order[i];
        EXPECT_EQ(quint8(ico.at(e)), want.size == 256 ? 0 : want.size) << "entry " << i;
        EXPECT_EQ(quint8(ico.at(e + 1)), want.size == 256 ? 0 : want.size) << "entry " << i;
        EXPECT_EQ(U16(ico, e + 6), want.bits) << "entry " << i;
        // Bytes 8 and 12 of an entry give the image's length and offset, which must lie inside the
        // file.
        const quint32 length = U32(ico, e + 8);
        const quint32 offset = U32(ico, e + 12);
        ASSERT_LE(quint64(offset) + length, quint64(ico.size())) << "entry " << i;
        // The 256-pixel image is stored as a PNG, and the others as bitmaps.
        if (want.size == 256) {
            EXPECT_EQ(ico.mid(offset, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
            continue;
        }
        // A device-independent bitmap of twice the height (colours, then the AND mask).
        EXPECT_EQ(U32(ico, offset), 40u) << "entry " << i;
        EXPECT_EQ(qint32(U32(ico, offset + 4)), want.size) << "entry " << i;
        EXPECT_EQ(qint32(U32(ico, offset + 8)), 2 * want.size) << "entry " << i;
        EXPECT_EQ(U16(ico, offset + 14), want.bits) << "entry " << i;
        // Rows pad to 4 bytes. For 32 pixels at 4 bits: palette 16 * 4 = 64, colour row 16, mask
        // row (4 + 3) / 4 * 4 = 4, so length = 40 + 64 + 20 * 32 = 744.
        const int palette = want.bits == 32 ? 0 : (1 << want.bits) * 4;
        const int xorRow = (want.size * want.bits / 8 + 3) / 4 * 4;
        const int andRow = (want.size / 8 + 3) / 4 * 4;
        EXPECT_EQ(length, quint32(40 + palette + (xorRow + andRow) * want.size)) << "entry " << i;
    }
}

TEST(BuiltInPictures, ProcessingAnimationIsAFourFrameLoopingGif) {
    const QByteArray gif = Bytes(":pics/status_processing");
    // The 13-byte header and screen descriptor are followed by the 768-byte global table, since
    // low bits of 7 mean 2^(7+1) = 256 entries of 3 bytes each.
    ASSERT_GT(gif.size(), 13 + 768);
    EXPECT_EQ(gif.left(6), "GIF89a");
    EXPECT_EQ(U16(gif, 6), 24);
    EXPECT_EQ(U16(gif, 8), 24);
    const quint8 screen = quint8(gif.at(10));
    EXPECT_TRUE(screen & 0x80) << "global colour table";
    EXPECT_EQ(screen & 0x07, 7) << "256 entries";
    EXPECT_EQ(quint8(gif.at(11)), 255) << "background index";

    // Walk the blocks after the global table.
    int at = 13 + 768;
    int frames = 0;
    int controls = 0;
    bool loopsForever = false;
    // Each sub-block is a length byte followed by that many bytes; a zero length ends the chain,
    // and the final ++at steps past it.
    auto skipSubBlocks = [&] {
        while (at < gif.size() && gif.at(at) != 0) {
            at += 1 + quint8(gif.at(at));
        }
        ++at;
    };
    while (at < gif.size() && quint8(gif.at(at)) != 0x3B) {
        const quint8 introducer = quint8(gif.at(at));
        // Graphic control extension: size byte at +2, then a packed byte at +3 with disposal in
        // bits 2 to 4 and the transparency flag in bit 0, so disposal 2 gives 9; the delay and the
        // transparent index follow.
        if (introducer == 0x21 && quint8(gif.at(at + 1)) == 0xF9) {
            ++controls;
            EXPECT_EQ(quint8(gif.at(at + 3)), (2 << 2) | 1) << "disposal 2 and a transparent colour";
            EXPECT_EQ(U16(gif, at + 4), 50) << "delay in hundredths";
            EXPECT_EQ(quint8(gif.at(at + 6)), 255) << "transparent index";
            // Skipping the introducer and the label leaves at on the block's size byte, which
            // skipSubBlocks treats as the first sub-block.
            at += 2;
            skipSubBlocks();
        } else if (introducer == 0x21 && quint8(gif.at(at + 1)) == 0xFF) {
            EXPECT_EQ(gif.mid(at + 3, 11), "NETSCAPE2.0");
            loopsForever = quint8(gif.at(at + 15)) == 1 && U16(gif, at + 16) == 0;
            at += 2;
            skipSubBlocks();
        } else if (introducer == 0x2C) {
            ++frames;
            EXPECT_EQ(U16(gif, at + 1), 0);
            EXPECT_EQ(U16(gif, at + 3), 0);
            EXPECT_EQ(U16(gif, at + 5), 24);
            EXPECT_EQ(U16(gif, at + 7), 24);
            EXPECT_EQ(quint8(gif.at(at + 9)), 0) << "no local table, not interlaced";
            // Skips the 10-byte image descriptor plus the LZW minimum code size byte, then the
            // image data sub-blocks.
            at += 11;
            skipSubBlocks();
        } else {
            FAIL() << "unexpected block " << int(introducer) << " at " << at;
        }
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(controls, 4);
    EXPECT_TRUE(loopsForever);

    QMovie movie(QStringLiteral(":pics/status_processing"));
    ASSERT_TRUE(movie.isValid());
    EXPECT_EQ(movie.frameCount(), 4);
    // QMovie reports -1 for an endless loop, and the GIF's 50 hundredths become 500 milliseconds
    // per frame.
    EXPECT_EQ(movie.loopCount(), -1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(movie.jumpToFrame(i));
        EXPECT_EQ(movie.nextFrameDelay(), 500) << "frame " << i;
        EXPECT_EQ(movie.currentImage().size(), QSize(24, 24));
    }
}

// A JPEG (16x16, made by another program) that a user picks through "All Files" in branding
// mode: the window decodes it as it decodes the pictures of a branded copy, here as on Linux
// (on Windows through the JPEG reader linked into the program).
TEST(Pictures, AJpegDecodes) {
    const QByteArray jpeg = Bytes(KV_TEST_JPEG);
    QPixmap pixmap;
    ASSERT_TRUE(pixmap.loadFromData(jpeg)) << "no JPEG reader; formats: "
                                           << QImageReader::supportedImageFormats().join(' ').toStdString();
    const QImage image = pixmap.toImage();
    EXPECT_EQ(image.size(), QSize(16, 16));
    const QColor red(200, 30, 40);
    const QColor c = image.pixelColor(8, 8);
    // Sums the channel differences from the expected red; a limit of 12 allows for JPEG's lossy
    // colours.
    const int distance =
        std::abs(c.red() - red.red()) + std::abs(c.green() - red.green()) + std::abs(c.blue() - red.blue());
    EXPECT_LE(distance, 12) << c.name().toStdString();
}

}  // namespace
