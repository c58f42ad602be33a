// The saved form of the settings, byte for byte: what earlier runs wrote must read back the same, and
// what we write must be what they would have written.

#include <QColor>

#include <gtest/gtest.h>

#include "Settings/SettingsBlob.h"

namespace
{
QByteArray hex(const char* szHex)
{
    return QByteArray::fromHex(QByteArray(szHex).replace(' ', ""));
}

// Group 33 with one key of every type ("a" to "i", written from the last key to the first), then group 2
// with an empty key; groups are written from the highest.
QByteArray fixtureBlob()
{
    return hex("00000003 00 00000002") +
           // group 33, nine keys
           hex("00000021 00000009") + hex("00000002 0069  00000000 01 ffffffff") +            // i: invalid
           hex("00000002 0068  00000043 00 01 ffff ffff ffff ffff 0000") +                    // h: white
           hex("00000002 0067  00000008 00 00000002"                                          // g: map
               "  00000002 006e  00000000 01 ffffffff"                                        //    n: invalid
               "  00000002 006d  0000000c 00 00000002 0102") +                                //    m: bytes
           hex("00000002 0066  00000009 00 00000002  00000002 00 00000001  00000001 00 01") + // f: [1, true]
           hex("00000002 0065  0000000b 00 00000001 00000002 0078") +                         // e: ["x"]
           hex("00000002 0064  0000000a 00 00000002 0424") +                                  // d: "Ф"
           hex("00000002 0063  00000006 00 3ff8000000000000") +                               // c: 1.5
           hex("00000002 0062  00000002 00 0000013b") +                                       // b: 315
           hex("00000002 0061  00000001 00 01") +                                             // a: true
           // group 2, the empty key
           hex("00000002 00000001 ffffffff 00000001 00 00");
}

SETTINGS_MAP fixtureMap()
{
    SETTINGS_MAP map;
    SETTINGS_GROUP& group = map[33];
    group["a"] = true;
    group["b"] = 315;
    group["c"] = 1.5;
    group["d"] = QStringLiteral("Ф");
    group["e"] = QStringList{"x"};
    group["f"] = QVariantList{1, true};
    group["g"] = QVariantMap{{"m", QByteArray("\x01\x02", 2)}, {"n", QVariant()}};
    group["h"] = QVariant::fromValue(QColor(255, 255, 255, 255));
    group["i"] = QVariant();
    map[2][QString()] = false;
    return map;
}

bool sameMaps(const SETTINGS_MAP& a, const SETTINGS_MAP& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it)
    {
        const SETTINGS_GROUP& other = b[it.key()];
        if (it->keys() != other.keys())
            return false;
        for (auto itKey = it->constBegin(); itKey != it->constEnd(); ++itKey)
            if (!SETTINGSBLOB::sameVariant(itKey.value(), other[itKey.key()]))
                return false;
    }
    return true;
}
} // namespace

TEST(SettingsBlob, WritesTheSavedFormByteForByte)
{
    EXPECT_EQ(SETTINGSBLOB::write(false, fixtureMap()).toHex(' '), fixtureBlob().toHex(' '));
}

TEST(SettingsBlob, ReadsTheSavedFormIntoEveryType)
{
    SETTINGS_MAP map;
    ASSERT_EQ(SETTINGSBLOB::read(fixtureBlob(), map), SETTINGSBLOB::RR_OK);
    EXPECT_TRUE(sameMaps(map, fixtureMap()));
    EXPECT_EQ(map[33]["h"].metaType().id(), QMetaType::QColor);
    EXPECT_EQ(map[33]["g"].toMap()["m"].metaType().id(), QMetaType::QByteArray);
    EXPECT_FALSE(map[33]["i"].isValid());
    // and what was read writes the same bytes again
    EXPECT_EQ(SETTINGSBLOB::write(false, map), fixtureBlob());
}

TEST(SettingsBlob, DropFlagAndOtherVersionsLeaveTheMapAlone)
{
    SETTINGS_MAP map;
    map[5]["kept"] = 1;
    QByteArray baDropped = SETTINGSBLOB::write(true, fixtureMap());
    EXPECT_EQ(baDropped.mid(0, 5).toHex(), QByteArray("0000000301"));
    EXPECT_EQ(SETTINGSBLOB::read(baDropped, map), SETTINGSBLOB::RR_DROPPED);
    QByteArray baOther = fixtureBlob();
    baOther[3] = 2;
    EXPECT_EQ(SETTINGSBLOB::read(baOther, map), SETTINGSBLOB::RR_OTHER_VERSION);
    EXPECT_EQ(map[5]["kept"], QVariant(1));
}

TEST(SettingsBlob, BrokenFormsAreRefusedWithoutTouchingTheMap)
{
    const QByteArray baGood = fixtureBlob();
    QByteArray baUnknownType = baGood;
    baUnknownType.replace(hex("00000002 0062  00000002"), hex("00000002 0062  00000040")); // a font: not ours
    QByteArray baHugeCount = baGood;
    baHugeCount.replace(0, 9, hex("00000003 00 7fffffff"));
    struct SCase
    {
        const char* szName;
        QByteArray baBlob;
    };
    const SCase cases[] = {
        {"empty", QByteArray()},
        {"version only", baGood.left(4)},
        {"cut in a key", baGood.left(20)},
        {"cut in the last value", baGood.left(baGood.size() - 1)},
        {"trailing bytes", baGood + hex("00")},
        {"unknown type", baUnknownType},
        {"impossible count", baHugeCount},
    };
    for (const SCase& c : cases)
    {
        SETTINGS_MAP map;
        map[5]["kept"] = 1;
        EXPECT_EQ(SETTINGSBLOB::read(c.baBlob, map), SETTINGSBLOB::RR_CORRUPT) << c.szName;
        EXPECT_EQ(map.size(), 1) << c.szName;
    }
}

TEST(SettingsBlob, VariantsAreEqualOnlyWithTheSameTypeAndValue)
{
    EXPECT_TRUE(SETTINGSBLOB::sameVariant(QVariant(), QVariant()));
    EXPECT_TRUE(SETTINGSBLOB::sameVariant(QVariant(3), QVariant(3)));
    EXPECT_FALSE(SETTINGSBLOB::sameVariant(QVariant(1), QVariant(true)));
    EXPECT_FALSE(SETTINGSBLOB::sameVariant(QVariant(1), QVariant(1.0)));
    EXPECT_FALSE(SETTINGSBLOB::sameVariant(QVariant(), QVariant(QString())));
    EXPECT_FALSE(SETTINGSBLOB::sameVariant(QVariant(2), QVariant(3)));
}
