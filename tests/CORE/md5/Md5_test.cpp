/*
 * Checks md5wrapper against known digests and against Qt's own MD5. The same content goes through
 * up to three routes, as text in memory, as a file named by encoded bytes and as a file named by
 * wide characters, and each must give the same lower-case hex digest. One wrapper serves a whole
 * test, so every call also shows that the one before it left nothing behind in the digest state.
 * Failures are expected as hlException with a code and a message.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TextFiles.h"

#include <string>

#include "md5/hlException.h"
#include "md5/md5wrapper.h"

namespace
{
struct SVector
{
    const char* szText;
    const char* szDigest;
};

// The test suite of RFC 1321.
const SVector c_aRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Fills the array with a repeatable byte sequence: 7, 138, then 269 & 0xFF = 13. Since 131 is odd,
// 256 bytes in a row hold each value once, so zeros and bytes above 0x7F occur in the longer
// contents and a lost or swapped block changes the digest.
QByteArray pattern(int nSize)
{
    QByteArray ba(nSize, '\0');
    for (int i = 0; i < nSize; ++i)
        ba[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return ba;
}

} // namespace

TEST(Md5, RfcSuiteForTextsAndFiles)
{
    QTemporaryDir dir;
    md5wrapper md5;
    int i = 0;
    for (const SVector& v : c_aRfcSuite)
    {
        SCOPED_TRACE(v.szText);
        EXPECT_EQ(md5.hashOfText(v.szText), v.szDigest);
        const QString strPath = dir.filePath(QString("vector%1").arg(i++));
        ASSERT_TRUE(tz::test::writeFile(strPath, v.szText));
        // For the first vector this is an empty file that can be read, so it must give the digest
        // of empty input and not an exception.
        EXPECT_EQ(md5.hashOfFile(QFile::encodeName(strPath).toStdString()), v.szDigest);
        EXPECT_EQ(md5.hashOfFileWide(strPath.toStdWString().c_str()), v.szDigest);
    }
    // Feeding in pieces gives the digest of the whole.
    md5.resetDigest();
    // The counts leave out the closing zero of the literals: 8 + 6 bytes make the 14 of "message
    // digest".
    md5.addBytes("message ", 8);
    md5.addBytes("digest", 6);
    EXPECT_EQ(md5.finishDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
    // Bytes above 0x7F and inner zeros count like any other.
    const std::string strBinary("\xff\x00\x80", 3);
    EXPECT_EQ(md5.hashOfText(strBinary),
              QCryptographicHash::hash(QByteArray(strBinary.data(), 3), QCryptographicHash::Md5).toHex().toStdString());
}

// MD5 pads with one byte and an 8-byte length. 55 + 9 = 64 still fits one block, while 56 bytes
// spill into a second. 100000 is 1562 blocks and 32 bytes over.
TEST(Md5, FilesAroundTheBlockSize)
{
    QTemporaryDir dir;
    md5wrapper md5;
    for (const int nSize : {55, 56, 63, 64, 1023, 1024, 1025, 2048, 100000})
    {
        SCOPED_TRACE(nSize);
        const QByteArray baContent = pattern(nSize);
        // The Cyrillic name makes the narrow and the wide route each carry a path outside ASCII to
        // the same file.
        const QString strPath = dir.filePath(QString::fromUtf8("снимок %1.jpg").arg(nSize));
        ASSERT_TRUE(tz::test::writeFile(strPath, baContent));
        const std::string strExpected =
            QCryptographicHash::hash(baContent, QCryptographicHash::Md5).toHex().toStdString();
        EXPECT_EQ(md5.hashOfText(baContent.toStdString()), strExpected);
        EXPECT_EQ(md5.hashOfFile(QFile::encodeName(strPath).toStdString()), strExpected);
        EXPECT_EQ(md5.hashOfFileWide(strPath.toStdWString().c_str()), strExpected);
    }
}

TEST(Md5, UnreadableFilesThrow)
{
    QTemporaryDir dir;
    md5wrapper md5;
    const std::string strMissing = QFile::encodeName(dir.filePath("missing.jpg")).toStdString();
    const struct
    {
        std::string strPath;
        bool bWide;
        // 1 is expected where the file cannot be opened, 2 where it opens but reading fails.
        int nCode;
        // The narrow call quotes the path in its message; the wide call gives the fixed text
        // alone.
        std::string strMessage;
    } cases[] = {
        {strMissing, false, 1, "Cannot read file \"" + strMissing + "\"."},
        {strMissing, true, 1, "Cannot read file"},
        {std::string(), false, 1, "Cannot read file \"\"."},
        // A folder opens but cannot be read: no digest of nothing.
        {QFile::encodeName(dir.path()).toStdString(), false, 2,
         "Cannot read file \"" + QFile::encodeName(dir.path()).toStdString() + "\"."},
        {QFile::encodeName(dir.path()).toStdString(), true, 2, "Cannot read file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strPath + (c.bWide ? " (wide)" : ""));
        try
        {
            if (c.bWide)
                md5.hashOfFileWide(QFile::decodeName(QByteArray::fromStdString(c.strPath)).toStdWString().c_str());
            else
                md5.hashOfFile(c.strPath);
            // Reached only if the call returned. It records a failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "no exception";
        }
        catch (const hlException& e)
        {
            EXPECT_EQ(e.error_number(), c.nCode);
            EXPECT_EQ(e.error_message(), c.strMessage);
        }
    }
    // The wrapper stays usable after a failure.
    EXPECT_EQ(md5.hashOfText("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_THROW(md5.hashOfFileWide(nullptr), hlException);
}
