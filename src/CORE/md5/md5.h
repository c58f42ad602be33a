#pragma once

// The MD5 message digest algorithm of RFC 1321. The engine keeps no data; all state is in the context.

#include <cstdint>

struct HL_MD5_CTX
{
    uint32_t state[4];
    uint32_t count[2]; // number of bits, modulo 2^64, low word first
    unsigned char buffer[64];
};

class MD5
{
public:
    void MD5Init(HL_MD5_CTX* pContext);
    void MD5Update(HL_MD5_CTX* pContext, const unsigned char* pInput, unsigned nInputLen);
    // Writes the 16 bytes of the digest and clears the whole context.
    void MD5Final(unsigned char digest[16], HL_MD5_CTX* pContext);

private:
    void MD5Transform(uint32_t state[4], const unsigned char block[64]);
    void Encode(unsigned char* pOutput, const uint32_t* pInput, unsigned nLen);
    void Decode(uint32_t* pOutput, const unsigned char* pInput, unsigned nLen);
};
