// What the photo upload prepares per picture (downscaled copy, digest, post id, addresses, description)
// and how it reads the service's replies.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include "Image/CFIBitmap.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/ServiceFixtures.h"

namespace
{
CSettings& store()
{
    return tz::test::initialisedSettings();
}

// uploadDescription takes no option arguments. It sees these values through the settings, so a
// test changes its output by writing here before the call.
void setOption(const char* szKey, const QVariant& value)
{
    store().setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QString::fromLatin1(szKey), value);
}

// Puts the six flags off and the two choices at 0, the state the first expectation in Description
// relies on: whoSeeFoto 0 yields access "public", and a flag that is off adds no element, except
// no_more_participation, which is then written as false.
void resetOptions()
{
    for (const char* szKey : {"forbindComments", "adultFotos", "doNotShowOriginal", "doNotShowInNew", "limitPublic", "noVote"})
        setOption(szKey, false);
    setOption("whoSeeFoto", 0);
    setOption("bigFotoWhatDo", 0);
}

// A failed write is recorded as a test failure but does not stop the test. The path is returned
// either way, so later steps may then run on a file that is missing.
QString jpeg(const QTemporaryDir& dir, const QString& strName, const QSize& size)
{
    const QString strPath = dir.filePath(strName);
    EXPECT_TRUE(tz::test::writePicture(tz::test::quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::yellow), strPath, FIF_JPEG, 90));
    return strPath;
}

// A picture that does not load gives the invalid QSize(-1, -1), which can't equal an expected
// size, so a load failure shows up as a size mismatch.
QSize pictureSize(const QString& strPath)
{
    CFIBitmap bitmap;
    return bitmap.loadImage(strPath) == QLM::RESULTS(0) ? bitmap.size() : QSize();
}

// Returns -1 when the tag is absent, which keeps "no orientation" apart from 1, the value for
// upright. The metadata has to be read before exifData() holds anything.
int orientationOf(const QString& strPath)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == image->exifData().end() ? -1 : int(it->toLong());
}

// Fixture for the tests that touch options or files. GoogleTest builds a new object per test, so
// each test gets its own m_dir, while the settings and the resize folder are shared and must be
// put back by hand.
class PhotoPrepare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store();
        resetOptions();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        // The options live in the shared settings and would otherwise carry over into the next
        // test.
        resetOptions();
        // The copies are written to resizeFolder(), which does not depend on m_dir, so deleting
        // the temporary directory would not remove them.
        QDir(CTarvikImzelProcess::resizeFolder()).removeRecursively();
    }
    QTemporaryDir m_dir;
};
} // namespace

TEST(PhotoUploadTexts, RandomDigits)
{
    // Anchoring makes the whole string count: exactly 13 characters, each from 1 to 9. Without it
    // a longer string containing such a run would pass too.
    const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[1-9]{13}")));
    const QString strFirst = CTarvikImzelProcess::randomDigits(13);
    const QString strSecond = CTarvikImzelProcess::randomDigits(13);
    EXPECT_TRUE(re.match(strFirst).hasMatch()) << strFirst.toStdString();
    EXPECT_TRUE(re.match(strSecond).hasMatch());
    // With evenly drawn digits two equal strings have a chance of 1 in 9^13, about 2.5 million
    // million, so a match points to a repeated sequence and not to bad luck.
    EXPECT_NE(strFirst, strSecond);
    EXPECT_EQ(CTarvikImzelProcess::randomDigits(20).size(), 20);
    // Every digit appears, none is a zero.
    const QString strMany = CTarvikImzelProcess::randomDigits(2000);
    // Over 2000 even draws, the chance that some digit never turns up is negligible, so this loop
    // does not make the test flaky.
    for (char ch = '1'; ch <= '9'; ++ch)
        EXPECT_TRUE(strMany.contains(QLatin1Char(ch)));
    EXPECT_FALSE(strMany.contains(QLatin1Char('0')));
}

TEST_F(PhotoPrepare, Description)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    // One call covers several rules. The cookie is the digest followed by the post id ("d41d" +
    // "1234"). The largest 64-bit album id must not come out as -1. Markup characters are escaped,
    // and the file name serves as title too. The %1 and %2 inside the values must survive, which
    // they would not if a later QString::arg call treated them as placeholders.
    EXPECT_EQ(CTarvikImzelProcess::uploadDescription("d41d", "1234", ~quint64(0), QStringLiteral("x%1&<y>.jpg"),
                                                     {QStringLiteral("a&b"), QStringLiteral("c")}, QStringLiteral("Море %2 & <солнце>")),
              head + "<client-upload md5=\"d41d\" cookie=\"d41d1234\"><filename>x%1&amp;&lt;y&gt;.jpg</filename>"
                     "<title>x%1&amp;&lt;y&gt;.jpg</title><albumId>18446744073709551615</albumId><tags>a&amp;b, c</tags>"
                     "<no_more_participation>false</no_more_participation><access>public</access><description>" +
                  QStringLiteral("Море %2 &amp; &lt;солнце&gt;").toUtf8() + "</description><copyright>0</copyright></client-upload>");
    // No tags: no element; an album id as an unsigned number.
    const QByteArray noTags = CTarvikImzelProcess::uploadDescription("m", "p", 77, QStringLiteral("a.jpg"), {}, QString());
    EXPECT_FALSE(noTags.contains("<tags>"));
    EXPECT_TRUE(noTags.contains("<albumId>77</albumId>"));

    // The options in their order; "friends" with every flag off leaves only the participation element.
    setOption("whoSeeFoto", 1);
    const QByteArray friends = CTarvikImzelProcess::uploadDescription("m", "p", 1, QStringLiteral("a.jpg"), {}, QString());
    // The match starts at </albumId> and runs on without a gap, so it also proves that nothing was
    // written for the tags or for the flags that are off.
    EXPECT_TRUE(friends.contains("</albumId><no_more_participation>false</no_more_participation><access>friends</access>"));
    for (const char* szKey : {"forbindComments", "adultFotos", "doNotShowOriginal", "doNotShowInNew", "limitPublic", "noVote"})
        setOption(szKey, true);
    setOption("whoSeeFoto", 2);
    // With all flags on, the unbroken string pins both the presence and the order of the elements
    // between the album id and the access value.
    EXPECT_TRUE(CTarvikImzelProcess::uploadDescription("m", "p", 1, QStringLiteral("a.jpg"), {}, QString())
                    .contains("</albumId><disable_comments>true</disable_comments><xxx>true</xxx><hide_orig>true</hide_orig>"
                              "<no_more_participation>true</no_more_participation><copyrighted>true</copyrighted>"
                              "<disable_votes>true</disable_votes><access>private</access>"));
}

TEST(PhotoUploadTexts, DownscaleTable)
{
    // Option 1 fits the picture into 1024 x 768, turned to 768 x 1024 for portrait; options 2 and
    // 3 limit the long side to 800 and 640. Options 0 and 4, a zero side, and a picture that
    // already fits give an invalid size. The tighter side decides and fractions are cut: for 1025
    // x 769 the height limit gives 1025 * 768 / 769 = 1023.67, hence 1023 and not 1024.
    struct SCase
    {
        int nOption;
        QSize in;
        QSize out;  // invalid: sent as it is
    } const cases[] = {
        {1, {1200, 1600}, {768, 1024}}, {1, {2000, 1000}, {1024, 512}}, {1, {1024, 768}, {}},
        {2, {2000, 1000}, {800, 400}},  {2, {1200, 1600}, {600, 800}},  {3, {2000, 1000}, {640, 320}},
        {0, {2000, 1000}, {}},          {1, {0, 1000}, {}},             {1, {2000, 0}, {}},
        {1, {1025, 769}, {1023, 768}},  {1, {3000, 2001}, {1024, 683}}, {4, {4000, 3000}, {}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CTarvikImzelProcess::downscaledSize(c.in.width(), c.in.height(), c.nOption), c.out)
            << c.nOption << " " << c.in.width() << "x" << c.in.height();
}

TEST_F(PhotoPrepare, CopiesAreUprightPrivateAndUnique)
{
    const QString strWide = jpeg(m_dir, QStringLiteral("wide.jpg"), QSize(2000, 1000));
    // The arguments after the source path are the catalogue's name and size and the downscale
    // option, with the same meaning as in DownscaleTable.
    const QString strCopy = CTarvikImzelProcess::makeResizedCopy(strWide, QStringLiteral("IMG_1.JPG"), 2000, 1000, 1);
    ASSERT_FALSE(strCopy.isEmpty());
    EXPECT_EQ(pictureSize(strCopy), QSize(1024, 512));
    EXPECT_EQ(QFileInfo(strCopy).absolutePath(), QDir(CTarvikImzelProcess::resizeFolder()).absolutePath());
    // The mask keeps just the group and other bits. If any one of them is set the result is not
    // empty and the check fails, so the folder must be open to its owner alone.
    EXPECT_EQ(QFileInfo(CTarvikImzelProcess::resizeFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther |
                                                                             QFile::ExeOther | QFile::ExeGroup | QFile::WriteGroup),
              QFile::Permissions());
    // Same source and same name again: the second copy needs a path of its own and must leave the
    // first in place, since two pictures may share a catalogue name.
    const QString strSecond = CTarvikImzelProcess::makeResizedCopy(strWide, QStringLiteral("IMG_1.JPG"), 2000, 1000, 1);
    EXPECT_NE(strSecond, strCopy);
    EXPECT_TRUE(QFileInfo::exists(strCopy));
    EXPECT_TRUE(QFileInfo::exists(strSecond));
    // A catalogue name with a path in it stays in the folder.
    const QString strEscape = CTarvikImzelProcess::makeResizedCopy(strWide, QStringLiteral("../x.jpg"), 2000, 1000, 1);
    ASSERT_FALSE(strEscape.isEmpty());
    EXPECT_EQ(QFileInfo(strEscape).absolutePath(), QDir(CTarvikImzelProcess::resizeFolder()).absolutePath());
    // Joining "../x.jpg" to the folder unchanged would put the file in the parent directory, so
    // that is where this looks.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(CTarvikImzelProcess::resizeFolder()).absolutePath() + QStringLiteral("/x.jpg")));

    // A camera's turned JPEG: catalogue 4000 x 3000 (unturned), stored pixels 400 x 300 with orientation 6.
    const QString strTurned = jpeg(m_dir, QStringLiteral("turned.jpg"), QSize(4000, 3000));
    ASSERT_TRUE(tz::test::setExifOrientation(strTurned, 6));
    const QString strUpright = CTarvikImzelProcess::makeResizedCopy(strTurned, QStringLiteral("turned.jpg"), 4000, 3000, 1);
    ASSERT_FALSE(strUpright.isEmpty());
    // Orientation 6 means the picture is shown after a quarter turn, so 4000 x 3000 becomes 3000 x
    // 4000 and then, by a factor of 1024 / 4000, 768 x 1024.
    EXPECT_EQ(pictureSize(strUpright), QSize(768, 1024));
    // The pixels are already turned, so the tag must say 1. If 6 were carried over, a viewer would
    // turn the picture a second time.
    EXPECT_EQ(orientationOf(strUpright), 1);

    // Nothing to do, or a file that does not load: no copy, the picture goes as it is.
    EXPECT_TRUE(CTarvikImzelProcess::makeResizedCopy(strWide, QStringLiteral("w.jpg"), 1024, 512, 1).isEmpty());
    // The call above passes 1024 x 512 for a file that is really 2000 x 1000, so the passed size
    // decides whether a copy is needed. Here 4000 x 3000 does ask for one, and the empty result
    // comes from the failed load.
    QFile broken(m_dir.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    EXPECT_TRUE(CTarvikImzelProcess::makeResizedCopy(broken.fileName(), QStringLiteral("b.jpg"), 4000, 3000, 1).isEmpty());
}

TEST_F(PhotoPrepare, Digest)
{
    // The sizes cover an empty file, a single byte, exactly 64 KiB, one byte more, and a length
    // that is several times 64 KiB plus a remainder.
    for (int nSize : {0, 1, 65536, 65537, 300000})
    {
        QByteArray data(nSize, Qt::Uninitialized);
        // As 31 is odd, the pattern runs through all 256 byte values before it repeats, zero bytes
        // and values above 127 included.
        for (int i = 0; i < nSize; ++i)
            data[i] = char((i * 31) & 0xff);
        QFile file(m_dir.filePath(QStringLiteral("d%1.bin").arg(nSize)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // Closing flushes the buffered data; fileMd5 opens the file by name and would otherwise
        // see it incomplete.
        file.close();
        bool bOk = false;
        const QString strMd5 = CTarvikImzelProcess::fileMd5(file.fileName(), bOk);
        EXPECT_TRUE(bOk);
        EXPECT_EQ(strMd5, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex())) << nSize;
    }
    // The flag starts at the opposite of the expected outcome, here and in the loop, so the check
    // passes only if fileMd5 really sets it.
    bool bOk = true;
    EXPECT_TRUE(CTarvikImzelProcess::fileMd5(m_dir.filePath(QStringLiteral("missing")), bOk).isEmpty());
    EXPECT_FALSE(bOk);
}

TEST_F(PhotoPrepare, Replies)
{
    // One client serves all the replies, because the upload cookie is kept in the object between
    // calls.
    CTarvikImzelProcess client(0);
    // Only status "ok" counts as success. Codes 1 to 3 and 6 to 9 have their own texts; 0, 4, 5,
    // 100, the unlisted 42 and a missing code or status share the general service error. Malformed
    // XML or another root element fails without setting a text, so a caller must supply its own
    // message for that case.
    struct SCase
    {
        const char* szReply;
        bool bOk;
        const char* szError;  // null: left as it was
    } const cases[] = {
        {"<response status=\"ok\" cookie=\"C1\"/>", true, nullptr},
        {"<response cookie=\"C1\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"<response status=\"error\" exception=\"0\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"<response status=\"error\" exception=\"1\"/>", false, "Некорректный формат файла. Пожалуйста, выберите файл, содержащий изображение. "},
        {"<response status=\"error\" exception=\"2\"/>", false, "Ошибка авторизации. Пожалуйста, введите свои логин и пароль. "},
        {"<response status=\"error\" exception=\"3\"/>", false, "Указанный альбом не существует. Пожалуйста, обновите список альбомов. "},
        {"<response status=\"error\" exception=\"4\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"<response status=\"error\" exception=\"5\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"<response status=\"error\" exception=\"6\"/>", false, "Название альбома должно содержать хотя бы один символ. "},
        {"<response status=\"error\" exception=\"7\"/>", false, "Вы не зарегистрированы на Тарвик.Имзел. "},
        {"<response status=\"error\" exception=\"8\"/>", false,
         "Ваши действия ограничены модераторами сервиса. Для разъяснений обратитесь в службу поддержки Dovidar. "},
        {"<response status=\"error\" exception=\"9\"/>", false,
         "Ваши действия временно ограничены. Пожалуйста, повторите попытку через некоторое время. "},
        {"<response status=\"error\" exception=\"100\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"<response status=\"error\" exception=\"42\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"<response status=\"error\"/>", false, "Ошибка сервиса. Пожалуйста, повторите действие. "},
        {"not xml <", false, nullptr},
        {"<other status=\"ok\"/>", false, nullptr},
    };
    for (const SCase& c : cases)
    {
        // The marker text shows whether the parser wrote to strError at all, which a check for an
        // empty string could not tell.
        QString strError = QStringLiteral("untouched");
        EXPECT_EQ(client.parseUploadResponse(c.szReply, strError, false), c.bOk) << c.szReply;
        EXPECT_EQ(strError, c.szError ? QString::fromUtf8(c.szError) : QStringLiteral("untouched")) << c.szReply;
    }
    QString strError;
    // The last argument tells the parser to store the reply's cookie.
    EXPECT_TRUE(client.parseUploadResponse("<response status=\"ok\" cookie=\"C7\"/>", strError, true));
    EXPECT_EQ(client.uploadCookie(), QStringLiteral("C7"));
    // With false the stored cookie stays, so C7 is still there after a reply that has none.
    EXPECT_TRUE(client.parseUploadResponse("<response status=\"ok\"/>", strError, false));
    EXPECT_EQ(client.uploadCookie(), QStringLiteral("C7"));
    // With true a reply without a cookie clears the stored one, so an old value can't be taken for
    // the new one.
    EXPECT_TRUE(client.parseUploadResponse("<response status=\"ok\"/>", strError, true));
    EXPECT_TRUE(client.uploadCookie().isEmpty());
}
