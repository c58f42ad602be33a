/*
 * Computes an MD5 digest piece by piece. MD5Init sets the starting state, MD5Update accepts input
 * of any length and runs MD5Transform on each full 64-byte block, and MD5Final pads, adds the bit
 * count and writes the result. Bytes short of a full block wait in the context's buffer between
 * calls. MD5Final zeroes the context, so MD5Init must run again before it is reused.
 */
#include "md5/md5.h"

#include <cstring>

namespace
{
// Rotation amounts, one row per round; the four values of a row are used in turn by successive
// steps.
constexpr int S11 = 7, S12 = 12, S13 = 17, S14 = 22;
constexpr int S21 = 5, S22 = 9, S23 = 14, S24 = 20;
constexpr int S31 = 4, S32 = 11, S33 = 16, S34 = 23;
constexpr int S41 = 6, S42 = 10, S43 = 15, S44 = 21;

// A single 1 bit, then zeros. MD5Final takes at most 64 bytes of it, so the array is long enough.
const unsigned char c_aPadding[64] = {0x80};

// F and G in the equal forms with one operation fewer.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z)
{
    return z ^ (x & (y ^ z));
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (z & (x ^ y));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (x | ~z);
}
inline uint32_t rotateLeft(uint32_t x, int n)
{
    // n must lie between 1 and 31, since shifting by 32 is undefined; the constants above run from
    // 4 to 23.
    return (x << n) | (x >> (32 - n));
}
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = rotateLeft(a + F(b, c, d) + x + ac, s) + b;
}
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = rotateLeft(a + G(b, c, d) + x + ac, s) + b;
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = rotateLeft(a + H(b, c, d) + x + ac, s) + b;
}
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = rotateLeft(a + I(b, c, d) + x + ac, s) + b;
}
} // namespace

void MD5::MD5Init(HL_MD5_CTX* pContext)
{
    pContext->count[0] = pContext->count[1] = 0;
    pContext->state[0] = 0x67452301;
    pContext->state[1] = 0xefcdab89;
    pContext->state[2] = 0x98badcfe;
    pContext->state[3] = 0x10325476;
}

void MD5::MD5Update(HL_MD5_CTX* pContext, const unsigned char* pInput, unsigned nInputLen)
{
    // The count is in bits: after 100 bytes it is 800, so 800 / 8 modulo 64 gives 36 bytes waiting
    // in the buffer.
    unsigned nIndex = (pContext->count[0] >> 3) & 0x3F;
    const uint32_t nBits = static_cast<uint32_t>(nInputLen) << 3;
    // An unsigned sum smaller than its addend has wrapped, which is the carry into the high word.
    if ((pContext->count[0] += nBits) < nBits)
        pContext->count[1]++;
    // Adds the three top bits that the shift by 3 pushed out: 0x20000000 bytes give nBits 0 and 1
    // here.
    pContext->count[1] += static_cast<uint32_t>(nInputLen) >> 29;

    const unsigned nPartLen = 64 - nIndex;
    unsigned i = 0;
    if (nInputLen >= nPartLen)
    {
        std::memcpy(&pContext->buffer[nIndex], pInput, nPartLen);
        MD5Transform(pContext->state, pContext->buffer);
        // Full blocks are read straight from the input. With an empty buffer and 130 bytes, the
        // first 64 go through the buffer, one block is taken at i = 64, and 2 bytes remain.
        for (i = nPartLen; i + 63 < nInputLen; i += 64)
            MD5Transform(pContext->state, &pInput[i]);
        nIndex = 0;
    }
    // Stores the tail for the next call; an empty input copies nothing.
    if (nInputLen > i)
        std::memcpy(&pContext->buffer[nIndex], &pInput[i], nInputLen - i);
}

void MD5::MD5Final(unsigned char digest[16], HL_MD5_CTX* pContext)
{
    unsigned char bits[8];
    // The length must be saved before padding, because MD5Update counts the padding bytes too.
    Encode(bits, pContext->count, 8);
    const unsigned nIndex = (pContext->count[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, leaving 8 bytes for the length: 3 bytes waiting take 53, while 60 take
    // 60 and spill into another block. At least one byte is added, and 56 waiting take 64.
    const unsigned nPadLen = nIndex < 56 ? 56 - nIndex : 120 - nIndex;
    MD5Update(pContext, c_aPadding, nPadLen);
    // These 8 bytes complete the block, so MD5Update transforms it and the state is final.
    MD5Update(pContext, bits, 8);
    Encode(digest, pContext->state, 16);
    std::memset(pContext, 0, sizeof(*pContext));
}

void MD5::MD5Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    Decode(x, block, 64);

    // Round 1 takes the words in order. Each step uses the variable the previous one changed, so
    // the steps cannot be reordered.
    FF(a, b, c, d, x[0], S11, 0xd76aa478);
    FF(d, a, b, c, x[1], S12, 0xe8c7b756);
    FF(c, d, a, b, x[2], S13, 0x242070db);
    FF(b, c, d, a, x[3], S14, 0xc1bdceee);
    FF(a, b, c, d, x[4], S11, 0xf57c0faf);
    FF(d, a, b, c, x[5], S12, 0x4787c62a);
    FF(c, d, a, b, x[6], S13, 0xa8304613);
    FF(b, c, d, a, x[7], S14, 0xfd469501);
    FF(a, b, c, d, x[8], S11, 0x698098d8);
    FF(d, a, b, c, x[9], S12, 0x8b44f7af);
    FF(c, d, a, b, x[10], S13, 0xffff5bb1);
    FF(b, c, d, a, x[11], S14, 0x895cd7be);
    FF(a, b, c, d, x[12], S11, 0x6b901122);
    FF(d, a, b, c, x[13], S12, 0xfd987193);
    FF(c, d, a, b, x[14], S13, 0xa679438e);
    FF(b, c, d, a, x[15], S14, 0x49b40821);

    // Round 2 steps through the words by 5, modulo 16, from 1: 1, 6, 11, 0.
    GG(a, b, c, d, x[1], S21, 0xf61e2562);
    GG(d, a, b, c, x[6], S22, 0xc040b340);
    GG(c, d, a, b, x[11], S23, 0x265e5a51);
    GG(b, c, d, a, x[0], S24, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], S21, 0xd62f105d);
    GG(d, a, b, c, x[10], S22, 0x02441453);
    GG(c, d, a, b, x[15], S23, 0xd8a1e681);
    GG(b, c, d, a, x[4], S24, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], S21, 0x21e1cde6);
    GG(d, a, b, c, x[14], S22, 0xc33707d6);
    GG(c, d, a, b, x[3], S23, 0xf4d50d87);
    GG(b, c, d, a, x[8], S24, 0x455a14ed);
    GG(a, b, c, d, x[13], S21, 0xa9e3e905);
    GG(d, a, b, c, x[2], S22, 0xfcefa3f8);
    GG(c, d, a, b, x[7], S23, 0x676f02d9);
    GG(b, c, d, a, x[12], S24, 0x8d2a4c8a);

    // Round 3 steps by 3 from 5: 5, 8, 11, 14, 1.
    HH(a, b, c, d, x[5], S31, 0xfffa3942);
    HH(d, a, b, c, x[8], S32, 0x8771f681);
    HH(c, d, a, b, x[11], S33, 0x6d9d6122);
    HH(b, c, d, a, x[14], S34, 0xfde5380c);
    HH(a, b, c, d, x[1], S31, 0xa4beea44);
    HH(d, a, b, c, x[4], S32, 0x4bdecfa9);
    HH(c, d, a, b, x[7], S33, 0xf6bb4b60);
    HH(b, c, d, a, x[10], S34, 0xbebfbc70);
    HH(a, b, c, d, x[13], S31, 0x289b7ec6);
    HH(d, a, b, c, x[0], S32, 0xeaa127fa);
    HH(c, d, a, b, x[3], S33, 0xd4ef3085);
    HH(b, c, d, a, x[6], S34, 0x04881d05);
    HH(a, b, c, d, x[9], S31, 0xd9d4d039);
    HH(d, a, b, c, x[12], S32, 0xe6db99e5);
    HH(c, d, a, b, x[15], S33, 0x1fa27cf8);
    HH(b, c, d, a, x[2], S34, 0xc4ac5665);

    // Round 4 steps by 7 from 0: 0, 7, 14, 5.
    II(a, b, c, d, x[0], S41, 0xf4292244);
    II(d, a, b, c, x[7], S42, 0x432aff97);
    II(c, d, a, b, x[14], S43, 0xab9423a7);
    II(b, c, d, a, x[5], S44, 0xfc93a039);
    II(a, b, c, d, x[12], S41, 0x655b59c3);
    II(d, a, b, c, x[3], S42, 0x8f0ccc92);
    II(c, d, a, b, x[10], S43, 0xffeff47d);
    II(b, c, d, a, x[1], S44, 0x85845dd1);
    II(a, b, c, d, x[8], S41, 0x6fa87e4f);
    II(d, a, b, c, x[15], S42, 0xfe2ce6e0);
    II(c, d, a, b, x[6], S43, 0xa3014314);
    II(b, c, d, a, x[13], S44, 0x4e0811a1);
    II(a, b, c, d, x[4], S41, 0xf7537e82);
    II(d, a, b, c, x[11], S42, 0xbd3af235);
    II(c, d, a, b, x[2], S43, 0x2ad7d2bb);
    II(b, c, d, a, x[9], S44, 0xeb86d391);

    // Adding to the old state instead of replacing it chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof(x));
}

void MD5::Encode(unsigned char* pOutput, const uint32_t* pInput, unsigned nLen)
{
    // nLen counts bytes and must be a multiple of 4. Low byte first, whatever the byte order of
    // the machine.
    for (unsigned i = 0, j = 0; j < nLen; ++i, j += 4)
    {
        pOutput[j] = static_cast<unsigned char>(pInput[i] & 0xff);
        pOutput[j + 1] = static_cast<unsigned char>((pInput[i] >> 8) & 0xff);
        pOutput[j + 2] = static_cast<unsigned char>((pInput[i] >> 16) & 0xff);
        pOutput[j + 3] = static_cast<unsigned char>((pInput[i] >> 24) & 0xff);
    }
}

void MD5::Decode(uint32_t* pOutput, const unsigned char* pInput, unsigned nLen)
{
    // Each byte is widened before shifting, as a promoted int could overflow at 24 bits.
    for (unsigned i = 0, j = 0; j < nLen; ++i, j += 4)
        pOutput[i] = static_cast<uint32_t>(pInput[j]) | (static_cast<uint32_t>(pInput[j + 1]) << 8) |
                     (static_cast<uint32_t>(pInput[j + 2]) << 16) | (static_cast<uint32_t>(pInput[j + 3]) << 24);
}
