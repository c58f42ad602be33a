/*
 * Feeds the caller's bytes to one MD5 context and returns the digest as text. finishDigest leaves
 * the context zeroed, so resetDigest must come before the next digest.
 */
#include "md5/md5wrapper.h"

md5wrapper::md5wrapper() : m_pMd5(new MD5), m_ctx()
{
    m_pMd5->MD5Init(&m_ctx);
}

md5wrapper::~md5wrapper() = default;

std::string md5wrapper::finishDigest()
{
    unsigned char digest[16];
    m_pMd5->MD5Final(digest, &m_ctx);
    return toHexString(digest);
}

std::string md5wrapper::toHexString(const unsigned char* pDigest)
{
    static const char c_acHex[] = "0123456789abcdef";
    std::string strHex;
    strHex.reserve(32);
    for (int i = 0; i < 16; ++i)
    {
        // High half first: 0x3a gives "3", then "a".
        strHex += c_acHex[pDigest[i] >> 4];
        strHex += c_acHex[pDigest[i] & 0x0F];
    }
    return strHex;
}

void md5wrapper::addBytes(const char* pData, unsigned nCount)
{
    m_pMd5->MD5Update(&m_ctx, reinterpret_cast<const unsigned char*>(pData), nCount);
}

void md5wrapper::resetDigest()
{
    m_pMd5->MD5Init(&m_ctx);
}
