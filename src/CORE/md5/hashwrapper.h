#pragma once

// Digest interface: texts and files to lower-case hexadecimal digests. Used to tell an edited picture from
// its backup copy and to send the digest of each uploaded photo. Plain C++, one object per thread.

#include <string>

class hashwrapper
{
public:
    virtual std::string finishDigest() = 0;
    virtual std::string toHexString(const unsigned char* pDigest) = 0;
    virtual void addBytes(const char* pData, unsigned nCount) = 0;
    virtual void resetDigest() = 0;
    virtual ~hashwrapper() = default;

    virtual std::string hashOfText(std::string strText);
    // Throws hlException: 1 when the file cannot be opened, 2 when reading it fails.
    virtual std::string hashOfFileWide(const wchar_t* szPath);
    virtual std::string hashOfFile(std::string strPath);

private:
    std::string hashOfOpenFile(const std::string& strNativePath, const std::string& strMessage);
};
