// The Windows resources of the executable, as the MinGW resource compiler builds them from
// win/KorvalithFlash.rc (the build compiles the script when that compiler is installed):
// the icon group IDI_ICON1 with the nine images of the window icon, and the manifest.
#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "test_support.h"

namespace {

constexpr quint16 kEnglishUnitedStates = 0x0409;
const QString kIcon = QStringLiteral("#3");         // RT_ICON
const QString kIconGroup = QStringLiteral("#14");   // RT_GROUP_ICON
const QString kManifest = QStringLiteral("#24");    // RT_MANIFEST

quint16 U16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// One resource of a compiled resource file. Types and names given by number read "#<number>".
struct Resource {
    QString type;
    QString name;
    quint16 language = 0;
    QByteArray data;
};

// Reads a compiled resource (.res) file: entries one after another, each a header (data size,
// header size, type, name, data version, memory flags, language, version, characteristics)
// and its data, both aligned to four bytes. A type or name is 0xFFFF and a 16-bit number, or
// a zero-terminated UTF-16 text. The file begins with an empty entry, which is left out.
// Returns false when an entry does not fit the file.
bool ReadResources(const QByteArray& res, std::vector<Resource>* out) {
    auto align = [](qsizetype n) { return (n + 3) & ~qsizetype{3}; };
    qsizetype at = 0;
    while (at < res.size()) {
        if (at + 8 > res.size()) return false;
        const quint32 dataSize = U32(res, at);
        const quint32 headerSize = U32(res, at + 4);
        const qsizetype headerEnd = at + qsizetype{headerSize};
        if (headerSize < 32 || headerEnd + qsizetype{dataSize} > res.size()) return false;

        qsizetype field = at + 8;
        auto readId = [&](QString* id) {
            if (field + 4 > headerEnd) return false;
            if (U16(res, field) == 0xFFFF) {
                *id = QStringLiteral("#%1").arg(U16(res, field + 2));
                field += 4;
                return true;
            }
            id->clear();
            for (; field + 2 <= headerEnd; field += 2) {
                const quint16 c = U16(res, field);
                if (c == 0) {
                    field += 2;
                    return true;
                }
                id->append(QChar(c));
            }
            return false;
        };
        Resource r;
        if (!readId(&r.type) || !readId(&r.name)) return false;
        field = at + align(field - at);
        if (field + 16 != headerEnd) return false;
        r.language = U16(res, field + 6);
        r.data = res.mid(headerEnd, dataSize);
        if (!(dataSize == 0 && r.type == QStringLiteral("#0") && r.name == QStringLiteral("#0"))) {
            out->push_back(r);
        }
        at = at + align(headerSize + dataSize);
    }
    return true;
}

class WindowsResources : public testing::Test {
protected:
    void SetUp() override {
#ifndef KV_WINDOWS_RES
        GTEST_SKIP() << "the MinGW resource compiler (x86_64-w64-mingw32-windres) is not installed";
#else
        QFile file(QStringLiteral(KV_WINDOWS_RES));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KV_WINDOWS_RES;
        ASSERT_TRUE(ReadResources(file.readAll(), &resources_));
#endif
    }

    const Resource* Find(const QString& type, const QString& name) const {
        for (const Resource& r : resources_) {
            if (r.type == type && r.name == name) return &r;
        }
        return nullptr;
    }

    std::vector<Resource> resources_;
};

TEST_F(WindowsResources, IconGroupHoldsTheNineImagesOfTheWindowIcon) {
    // Nothing but the nine images, their group and the manifest.
    std::map<QString, int> types;
    for (const Resource& r : resources_) {
        ++types[r.type];
        EXPECT_EQ(r.language, kEnglishUnitedStates) << (r.type + QLatin1Char(' ') + r.name).toStdString();
    }
    EXPECT_EQ(types, (std::map<QString, int>{{kIcon, 9}, {kIconGroup, 1}, {kManifest, 1}}));

    // The window icon: a directory of 16-byte entries (width, height, colours, reserved, planes,
    // bits per pixel, size, offset) after a 6-byte header.
    QFile file(QStringLiteral(":/pics/icon"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    ASSERT_GE(ico.size(), 6 + 9 * 16);
    ASSERT_EQ(U16(ico, 4), 9);

    // The group: the same header, and 14-byte entries whose last field names an icon resource.
    const Resource* group = Find(kIconGroup, QStringLiteral("IDI_ICON1"));
    ASSERT_NE(group, nullptr);
    const QByteArray& dir = group->data;
    ASSERT_EQ(dir.size(), 6 + 9 * 14);
    EXPECT_EQ(dir.left(6), ico.left(6));
    for (int i = 0; i < 9; ++i) {
        const qsizetype icoEntry = 6 + i * 16;
        const qsizetype groupEntry = 6 + i * 14;
        EXPECT_EQ(dir.mid(groupEntry, 12), ico.mid(icoEntry, 12)) << "image " << i;
        const Resource* image = Find(kIcon, QStringLiteral("#%1").arg(U16(dir, groupEntry + 12)));
        ASSERT_NE(image, nullptr) << "image " << i;
        EXPECT_EQ(image->data, ico.mid(U32(ico, icoEntry + 12), U32(ico, icoEntry + 8))) << "image " << i;
    }
}

TEST_F(WindowsResources, ManifestAsksForAsInvokerAndCommonControlsSix) {
    const Resource* manifest = Find(kManifest, QStringLiteral("#1"));
    ASSERT_NE(manifest, nullptr);
    QString level;
    QStringList assemblies;  // "name version" of every dependent assembly
    QXmlStreamReader xml(manifest->data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QStringLiteral("requestedExecutionLevel")) {
            level = xml.attributes().value(QStringLiteral("level")).toString();
        } else if (xml.name() == QStringLiteral("assemblyIdentity")) {
            assemblies << xml.attributes().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                              xml.attributes().value(QStringLiteral("version")).toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(level, QStringLiteral("asInvoker"));
    EXPECT_EQ(assemblies, QStringList{QStringLiteral("Microsoft.Windows.Common-Controls 6.0.0.0")});
}

}  // namespace
