/*
 * Implements the hashwrapper steps over an MD5 engine and a context that each object owns, so one
 * object works on one digest at a time and cannot be copied.
 */
#pragma once

// MD5 digests of texts and files as 32 lower-case hexadecimal digits.

#include <memory>
#include <string>

#include "md5/hashwrapper.h"
#include "md5/md5.h"

class md5wrapper : public hashwrapper
{
public:
    md5wrapper();
    ~md5wrapper() override;
    md5wrapper(const md5wrapper&) = delete;
    md5wrapper& operator=(const md5wrapper&) = delete;

    std::string finishDigest() override;
    std::string toHexString(const unsigned char* pDigest) override;
    void addBytes(const char* pData, unsigned nCount) override;
    void resetDigest() override;

private:
    std::unique_ptr<MD5> m_pMd5;
    HL_MD5_CTX m_ctx;
};
