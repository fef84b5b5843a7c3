// Frames of the partner-node link: messages split anywhere, garbage before a
// marker, altered, replayed and dropped frames, lengths out of range, a
// stream without a marker, an undecodable body, and the largest messages.
#include "sipSyncFrame.h"

#include "OpRtt.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const vyt::pair::tPairKey kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

std::string frames(const std::vector<std::string>& msgs, uint64_t firstSeq = 0)
{
    std::string out;
    uint64_t seq = firstSeq;
    for (const std::string& m : msgs)
        EXPECT_TRUE(sipSyncEncodeFrame(kKey, seq++, m.data(), m.size(), out));
    return out;
}

std::string gWhy;   // why the last reader closed

// Feeds the stream in pieces of `step` bytes; the messages read and the last result.
cSipSyncFrameReader::eResult readAll(const std::string& stream, std::size_t step, std::vector<std::string>& got,
                                     int* dropped = nullptr)
{
    cSipSyncFrameReader reader(kKey);
    cSipSyncFrameReader::eResult last = cSipSyncFrameReader::NEED_MORE;
    for (std::size_t pos = 0; pos < stream.size(); pos += step)
    {
        reader.append(stream.data() + pos, std::min(step, stream.size() - pos));
        std::string msg;
        while ((last = reader.next(msg)) == cSipSyncFrameReader::MESSAGE || last == cSipSyncFrameReader::DROPPED)
        {
            if (last == cSipSyncFrameReader::MESSAGE)
                got.push_back(msg);
            else if (dropped != nullptr)
                ++*dropped;
        }
        if (last == cSipSyncFrameReader::CLOSE)
        {
            gWhy = reader.why();
            return last;
        }
    }
    return last;
}

std::string le32(int32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return s;
}

TEST(SyncFrameTest, MessagesSurviveAnySplitAndGarbageBeforeAMarker)
{
    const std::vector<std::string> msgs = {"poll", std::string(25000, 'c'), std::string(SIP_SYNC_MAX_MSG, 'x')};
    const std::string stream = frames(msgs);
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, stream.size()})
    {
        std::vector<std::string> got;
        EXPECT_EQ(readAll(stream, step, got), cSipSyncFrameReader::NEED_MORE) << step << ": " << gWhy;
        EXPECT_TRUE(got == msgs) << step << ": " << got.size() << " messages";
    }
    // 0x01 0x01 0x80 0x5B 0x76: the marker starts at the second byte.
    std::vector<std::string> got;
    EXPECT_EQ(readAll(std::string("\x33\x01\x80\x01", 4) + frames({"after garbage"}), 3, got),
              cSipSyncFrameReader::NEED_MORE);
    EXPECT_EQ(got, std::vector<std::string>{"after garbage"});
}

std::string traceFileText()
{
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each skipped byte is traced; a second byte that is the first marker byte
// again is told apart (the match starts anew there), any other mismatch,
// a 0x01 further into the marker too, is a plain bad byte (that 0x01 still
// starts a new match, so the frame's own first byte after it is a repeated
// first byte).
TEST(SyncFrameTest, SkippedBytesAreTracedAndARepeatedFirstByteIsToldApart)
{
    struct sCase
    {
        std::string garbage;
        std::vector<std::string> lines;     // in this order
        std::vector<std::string> notLines;
    };
    const std::string plain01 = "Received bad magic number 0x01\n";
    const std::string repeated01 = "Received bad magic number 0x01, continuous first byte case";
    const sCase cases[] = {
        {std::string("\x01", 1), {repeated01}, {plain01}},
        {std::string("\x55"), {"Received bad magic number 0x55\n"}, {repeated01}},
        {std::string("\x01\x80\x01", 3), {plain01, repeated01}, {}},
        {std::string("\x01\x80\x5B\x01", 4), {plain01, repeated01}, {}},
        {std::string("\x01\x80\x5B\x33", 4), {"Received bad magic number 0x33\n"}, {repeated01}},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    for (const sCase& c : cases)
    {
        const std::size_t from = traceFileText().size();
        std::vector<std::string> got;
        EXPECT_EQ(readAll(c.garbage + frames({"hello"}), 1, got), cSipSyncFrameReader::NEED_MORE);
        ASSERT_EQ(got, std::vector<std::string>{"hello"});
        const std::string lines = traceFileText().substr(from);
        std::size_t at = 0;
        for (const std::string& want : c.lines)
        {
            const std::size_t found = lines.find(want, at);
            EXPECT_NE(found, std::string::npos) << "missing '" << want << "' in\n" << lines;
            at = found == std::string::npos ? at : found + want.size();
        }
        for (const std::string& not_ : c.notLines)
            EXPECT_EQ(lines.find(not_), std::string::npos) << "unexpected '" << not_ << "' in\n" << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SyncFrameTest, UntrustworthyStreamsClose)
{
    const std::string two = frames({"first", "second"});
    const std::size_t firstLen = frames({"first"}).size();
    std::string altered = two;
    altered[firstLen + 10] ^= 0x20;
    std::string badMac = two;
    badMac[firstLen - 1] ^= 0x01;
    const std::string marker("\x01\x80\x5B\x76", 4);
    struct sCase
    {
        const char* name;
        std::string stream;
        std::size_t before;   // messages read before the close
    };
    const sCase cases[] = {
        {"altered body", altered, 1},
        {"altered mac", badMac, 0},
        {"replayed frame", two.substr(0, firstLen) + two.substr(0, firstLen), 1},
        {"dropped frame", two.substr(firstLen), 0},
        {"other key", frames({"x"}, 0).substr(0, 0) + [] {
             std::string out;
             vyt::pair::tPairKey other{};
             sipSyncEncodeFrame(other, 0, "x", 1, out);
             return out;
         }(), 0},
        {"negative length", marker + le32(-5) + std::string(64, 'z'), 0},
        {"length above the limit", marker + le32(static_cast<int32_t>(sipSyncMaxBody() + 1)), 0},
        {"70000", marker + le32(70000), 0},
        {"no marker", std::string(SIP_SYNC_SCAN_BUDGET, '\x02'), 0},
    };
    for (const sCase& c : cases)
    {
        std::vector<std::string> got;
        EXPECT_EQ(readAll(c.stream, 5, got), cSipSyncFrameReader::CLOSE) << c.name;
        EXPECT_EQ(got.size(), c.before) << c.name;
    }
    // Just inside the scan budget the next marker is still found.
    std::vector<std::string> got;
    EXPECT_EQ(readAll(std::string(SIP_SYNC_SCAN_BUDGET - 1, '\x02') + frames({"late"}), 100, got),
              cSipSyncFrameReader::NEED_MORE);
    EXPECT_EQ(got, std::vector<std::string>{"late"});
}

TEST(SyncFrameTest, UndecodableBodyIsDroppedAndTheLinkGoesOn)
{
    // A frame with a valid mac over a body that is not a zlib stream.
    std::string out;
    ASSERT_TRUE(sipSyncEncodeFrame(kKey, 0, "abc", 3, out));
    std::string bogus = out.substr(0, SIP_SYNC_HEAD_LEN) + std::string(out.size() - SIP_SYNC_HEAD_LEN - 32, '\x7f');
    const vyt::pair::tPairMac mac =
        vyt::pair::pairMac(std::string_view(reinterpret_cast<const char*>(kKey.data()), kKey.size()),
                           {std::string(8, '\0'), bogus});
    bogus.append(reinterpret_cast<const char*>(mac.data()), mac.size());
    std::vector<std::string> got;
    int dropped = 0;
    EXPECT_EQ(readAll(bogus + frames({"next"}, 1), 9, got, &dropped), cSipSyncFrameReader::NEED_MORE);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(got, std::vector<std::string>{"next"});
}

TEST(SyncFrameTest, WriterRefusesWhatCannotBeSentWhole)
{
    std::string out = "kept";
    const std::string tooLong(SIP_SYNC_MAX_MSG + 1, 'y');
    EXPECT_FALSE(sipSyncEncodeFrame(kKey, 0, tooLong.data(), tooLong.size(), out));
    EXPECT_FALSE(sipSyncEncodeFrame(kKey, 0, "", 0, out));
    EXPECT_EQ(out, "kept");
}
} // namespace
