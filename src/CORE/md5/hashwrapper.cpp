/*
 * Feeds texts and files piece by piece to a digest algorithm that subclasses supply. Each run
 * resets the digest, adds the bytes and finishes it, so an object can be reused but serves one run
 * at a time. Both file methods end in the same reading loop.
 */
#include "md5/hashwrapper.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "md5/hlException.h"

std::string hashwrapper::hashOfText(std::string strText)
{
    resetDigest();
    // addBytes counts in unsigned: feed very long texts in pieces.
    const size_t c_nPiece = 1u << 30;
    // A text of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; an empty text adds nothing and
    // gives the digest of no bytes.
    for (size_t nPos = 0; nPos < strText.size(); nPos += c_nPiece)
    {
        const size_t nCount = std::min(c_nPiece, strText.size() - nPos);
        addBytes(strText.data() + nPos, static_cast<unsigned>(nCount));
    }
    return finishDigest();
}

std::string hashwrapper::hashOfFileWide(const wchar_t* szPath)
{
    // A null path becomes an empty one, which hashOfOpenFile reports as exception 1.
    const QString strPath = szPath ? QString::fromWCharArray(szPath) : QString();
    return hashOfOpenFile(QFile::encodeName(strPath).toStdString(), "Cannot read file");
}

std::string hashwrapper::hashOfFile(std::string strPath)
{
    return hashOfOpenFile(strPath, "Cannot read file \"" + strPath + "\".");
}

std::string hashwrapper::hashOfOpenFile(const std::string& strNativePath, const std::string& strMessage)
{
    resetDigest();
    // The owning pointer closes the file on the throwing paths too.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(strNativePath.empty() ? nullptr
                                                                           : std::fopen(strNativePath.c_str(), "rb"),
                                                     [](FILE* p) { return p ? std::fclose(p) : 0; });
    if (!file)
        throw hlException(1, strMessage);
    char acBuffer[1024];
    for (;;)
    {
        const size_t nRead = std::fread(acBuffer, 1, sizeof(acBuffer), file.get());
        // Added before the end is tested, because the last read is usually partial: 2500 bytes
        // arrive as 1024, 1024 and 452.
        if (nRead > 0)
            addBytes(acBuffer, static_cast<unsigned>(nRead));
        if (nRead < sizeof(acBuffer))
        {
            // A failed read must not pass for the end of the file: the digest would be of a part of it.
            if (std::ferror(file.get()))
                throw hlException(2, strMessage);
            if (std::feof(file.get()))
                break;
        }
    }
    return finishDigest();
}
