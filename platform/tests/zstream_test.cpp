#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "platform/zstream.h"

namespace {
std::vector<BYTE> ZBytes(const std::string& str) { return std::vector<BYTE>(str.begin(), str.end()); }

std::vector<BYTE> ZRandomBytes(size_t n, uint32_t nSeed)
{
    std::mt19937 rng(nSeed);
    std::vector<BYTE> bytes(n);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(rng());
    return bytes;
}

bool ZEndsWithSyncMarker(const std::vector<BYTE>& bytes)
{
    return bytes.size() >= 4 && bytes[bytes.size() - 4] == 0 && bytes[bytes.size() - 3] == 0 &&
           bytes[bytes.size() - 2] == 0xFF && bytes[bytes.size() - 1] == 0xFF;
}
}  // namespace

// Each send is complete on its own (sync flush), the stream runs on across sends and is never finished;
// the receiver inflates whatever pieces arrive, one byte at a time included.
TEST(ZStream, SendsInflateCompletelyInAnyPieces)
{
    std::vector<std::vector<BYTE>> arrSends = {
        ZBytes("CNPROP\r"), ZBytes(std::string(5000, 'a') + "\r"), ZRandomBytes(300000, 1), {},
        ZBytes("HEARTB 1 00000000010000000002\r"),
    };
    for (size_t nPiece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        CDeflateStream deflater;
        CInflateStream inflater;
        ASSERT_TRUE(deflater.Init());
        ASSERT_TRUE(inflater.Init());
        for (const auto& send : arrSends) {
            std::vector<BYTE> wire, received;
            ASSERT_TRUE(deflater.Compress(send.data(), send.size(), wire));
            EXPECT_TRUE(send.empty() || ZEndsWithSyncMarker(wire));
            for (size_t nDone = 0; nDone < wire.size(); nDone += nPiece) {
                ASSERT_TRUE(inflater.Decompress(wire.data() + nDone, std::min(nPiece, wire.size() - nDone), received))
                    << inflater.GetErrorText().GetString();
            }
            EXPECT_EQ(received, send) << "piece " << nPiece;  // all of it arrived with its own send
        }
        EXPECT_EQ(deflater.GetTotalIn(), inflater.GetTotalOut());
        EXPECT_EQ(deflater.GetTotalOut(), inflater.GetTotalIn());
    }
}

// The stream is zlib's own, byte for byte, as a peer that wraps deflate in zlib's header sends it.
TEST(ZStream, BytesAreThoseOfAZlibWrappedStream)
{
    const std::vector<std::vector<BYTE>> arrSends = {
        ZBytes("CNPROP 2024-05-01T10:00:00+02:00 1 1\r"), ZBytes("HEARTB 1 00000000010000000002\r"),
        ZBytes(std::string(70000, 'q')), ZRandomBytes(100000, 2), ZBytes("TTSYNC 0\r"),
    };
    for (int nLevel : {-1, 1, 4, 9}) {
        SCOPED_TRACE(nLevel);
        CDeflateStream deflater;
        ASSERT_TRUE(deflater.Init(nLevel));
        z_stream reference{};
        ASSERT_EQ(deflateInit2(&reference, nLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<BYTE> arrOurs, arrTheirs;
        for (const auto& send : arrSends) {
            ASSERT_TRUE(deflater.Compress(send.data(), send.size(), arrOurs));
            reference.next_in = const_cast<Bytef*>(send.data());
            reference.avail_in = static_cast<uInt>(send.size());
            do {
                BYTE arrChunk[4096];
                reference.next_out = arrChunk;
                reference.avail_out = sizeof arrChunk;
                deflate(&reference, Z_SYNC_FLUSH);
                arrTheirs.insert(arrTheirs.end(), arrChunk, arrChunk + (sizeof arrChunk - reference.avail_out));
            } while (reference.avail_out == 0);
            ASSERT_EQ(arrOurs, arrTheirs);
        }
        EXPECT_EQ(deflater.GetTotalOut(), reference.total_out);
        EXPECT_EQ(deflater.GetTotalIn(), reference.total_in);
        deflateEnd(&reference);
    }
    // Stepwise into small targets, the header included.
    CDeflateStream deflater;
    ASSERT_TRUE(deflater.Init());
    BYTE arrOut[1];
    EXPECT_EQ(deflater.Deflate(reinterpret_cast<const BYTE*>("abc"), 3, arrOut, 1), 1);
    EXPECT_EQ(arrOut[0], 0x78);
    EXPECT_EQ(deflater.Deflate(nullptr, 0, arrOut, 1), 1);
    EXPECT_EQ(arrOut[0], 0x9C);
}

TEST(ZStream, StepwiseCallsDrainPendingOutput)
{
    CDeflateStream deflater;
    CInflateStream inflater;
    ASSERT_TRUE(deflater.Init(-1));
    ASSERT_TRUE(inflater.Init());
    std::string strText(20000, 'x');
    std::vector<BYTE> wire;
    ASSERT_TRUE(deflater.Compress(strText.data(), strText.size(), wire));
    // A small target takes the output in steps; a call with nothing pending reports no progress.
    std::vector<BYTE> received;
    BYTE arrTarget[100];
    int n = inflater.Inflate(wire.data(), static_cast<int>(wire.size()), arrTarget, sizeof arrTarget);
    while (n > 0) {
        received.insert(received.end(), arrTarget, arrTarget + n);
        n = inflater.Inflate(nullptr, 0, arrTarget, sizeof arrTarget);
    }
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(inflater.IsBroken());
    EXPECT_EQ(std::string(received.begin(), received.end()), strText);

    BYTE arrOut[256];
    int nOut = deflater.Deflate(reinterpret_cast<const BYTE*>("abc"), 3, arrOut, sizeof arrOut);
    ASSERT_GT(nOut, 4);
    EXPECT_EQ(arrOut[nOut - 1], 0xFF);
    EXPECT_EQ(deflater.Deflate(nullptr, 0, arrOut, sizeof arrOut), -1);  // nothing to do
}

TEST(ZStream, CorruptOrFinishedInputBreaksTheStream)
{
    CDeflateStream deflater;
    ASSERT_TRUE(deflater.Init());
    std::vector<BYTE> wire;
    ASSERT_TRUE(deflater.Compress("hello world hello world", 23, wire));

    std::vector<std::vector<BYTE>> arrBad;
    arrBad.push_back({0x78, 0x9C, 0xFF, 0xFF, 0xFF});  // invalid block type
    arrBad.push_back({0x12, 0x34});                    // not a zlib header
    std::vector<BYTE> flipped = wire;
    flipped[4] ^= 0x55;
    arrBad.push_back(flipped);
    arrBad.push_back({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // a finished empty stream

    for (const auto& bad : arrBad) {
        CInflateStream inflater;
        ASSERT_TRUE(inflater.Init());
        std::vector<BYTE> out;
        bool bOk = true;
        for (BYTE b : bad)  // fed byte by byte: the error shows up whenever the bad byte comes
            bOk = bOk && inflater.Decompress(&b, 1, out);
        EXPECT_FALSE(bOk);
        EXPECT_TRUE(inflater.IsBroken());
        EXPECT_FALSE(inflater.GetErrorText().IsEmpty());
        // Broken for good: valid data afterwards does not revive it.
        EXPECT_FALSE(inflater.Decompress(wire.data(), wire.size(), out));
        BYTE arrTarget[64];
        EXPECT_EQ(inflater.Inflate(wire.data(), static_cast<int>(wire.size()), arrTarget, sizeof arrTarget), -1);
    }
    CInflateStream notInitialised;
    std::vector<BYTE> out;
    EXPECT_FALSE(notInitialised.Decompress(wire.data(), wire.size(), out));
}
