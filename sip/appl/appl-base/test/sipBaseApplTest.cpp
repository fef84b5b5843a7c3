// The application base: the order of an event's processing, the network
// sorting by sender and id, the shared header lines and the state-time items
// of the partner stream.
#include "sipBaseAppl.h"
#include "sipCmnControl.h"
#include "sipDialogBase.h"
#include "sipEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Records which of its hooks ran, in order.
class cProbeAppl : public cSipBaseAppl
{
public:
    // What sipPreProcessEvent answers; false lets a test refuse the event.
    bool m_accept = true;
    std::vector<std::string> m_calls;

    // Each processing hook returns a number of its own, 21, 22 or 23, so the result of
    // process_event also tells which one ran.
    int sipProcessNetworkRequest(cSipEvent&) override { return note("request", 21); }
    int sipProcessNetworkResponse(cSipEvent&) override { return note("response", 22); }
    int sipProcessVytEvent(cSipEvent&) override { return note("vyt", 23); }
    bool sipPreProcessEvent(cSipEvent&) override
    {
        m_calls.push_back("pre");
        return m_accept;
    }
    void sipPostProcessEvent(cSipEvent&) override { m_calls.push_back("post"); }

private:
    // Records the hook's name and passes its return code through, which keeps each override to one
    // line.
    int note(const char* what, int rc)
    {
        m_calls.push_back(what);
        return rc;
    }
};

// A sender whose type differs from the dialog's, as a transaction would be.
class cTransactionLike : public cSipEventHandler
{
public:
    int handlerType() override { return 0; }
};

// Says it is a dialog without being one.
class cDialogTypeOnly : public cSipEventHandler
{
public:
    int handlerType() override { return 1; }
};

class SipBaseApplTest : public ::testing::Test
{
protected:
    // The tests set the global clock themselves, so state times are exact; TearDown resets it for
    // the next test.
    void SetUp() override { g_sip_time = 1000; }
    void TearDown() override { g_sip_time = 0; }
};

// Each case gives an event id, a sender, the expected return code and the hooks in order. Requests
// and responses reach the network hooks only from a dialog, other ids go to the vyt hook whoever
// sent them, and an ignored network event returns 1.
TEST_F(SipBaseApplTest, EventsTakeTheirPathByIdAndSender)
{
    cSipDialogBase dialog;
    cTransactionLike transaction;
    struct sCase
    {
        int32_t id;
        cSipEventHandler* sender;
        int rc;
        std::vector<std::string> calls;
    };
    const std::vector<sCase> cases = {
        {cSipEvent::eRequest, &dialog, 21, {"pre", "request", "post"}},
        {cSipEvent::eRequestAck, &dialog, 21, {"pre", "request", "post"}},
        {cSipEvent::eUpdateReceived, &dialog, 21, {"pre", "request", "post"}},
        {cSipEvent::eReserved_2, &dialog, 21, {"pre", "request", "post"}},
        {cSipEvent::eByeReceived, &dialog, 21, {"pre", "request", "post"}},
        {cSipEvent::e1XXResponse, &dialog, 22, {"pre", "response", "post"}},
        {cSipEvent::e6XXResponse, &dialog, 22, {"pre", "response", "post"}},
        // No response is not a network event, although it is a response id.
        {cSipEvent::eNoResponse, &dialog, 23, {"pre", "vyt", "post"}},
        {cSipEvent::eTimerExpired, nullptr, 23, {"pre", "vyt", "post"}},
        {306, &dialog, 23, {"pre", "vyt", "post"}},
        {9, &dialog, 23, {"pre", "vyt", "post"}},
        // A network event that no dialog passed up is ignored; post still runs.
        {cSipEvent::eRequest, &transaction, 1, {"pre", "post"}},
        {cSipEvent::e2XXResponse, nullptr, 1, {"pre", "post"}},
    };
    for (const sCase& c : cases)
    {
        // A new probe per case, so the recorded calls of one case do not run into the next.
        cProbeAppl appl;
        cSipEvent event;
        event.m_eventId = c.id;
        event.m_sourceHandler = c.sender;
        EXPECT_EQ(appl.process_event(event), c.rc) << "event " << c.id;
        EXPECT_EQ(appl.m_calls, c.calls) << "event " << c.id;
    }
}

// The dialog an event's sender is: the dialog itself, seen through the
// handler base it derives from virtually; no dialog for a transaction, an
// application, a plain handler, one that only claims the dialog's type, or
// no sender.
TEST_F(SipBaseApplTest, TheDialogOfAnEventsSender)
{
    cSipDialogBase dialog;
    cTransactionLike transaction;
    cSipBaseAppl appl;
    cSipEventHandler plain;
    cDialogTypeOnly claims;
    struct
    {
        const char* name;
        cSipEventHandler* sender;
        cSipDialogBase* dialog;
    } const cases[] = {
        {"dialog", &dialog, &dialog},     {"transaction", &transaction, nullptr}, {"application", &appl, nullptr},
        {"plain handler", &plain, nullptr}, {"claims the type", &claims, nullptr}, {"no sender", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(sipDialogOf(c.sender), c.dialog) << c.name;
        // asDialog is a member call and needs an object, whereas sipDialogOf also accepts null, as
        // the last case shows.
        if (c.sender != nullptr)
        {
            EXPECT_EQ(c.sender->asDialog(), c.dialog) << c.name;
        }
    }
    // With a virtual base the handler part may lie at another address than the dialog. Comparing
    // as void* proves that the pointer was really adjusted back to the dialog and not just
    // reinterpreted.
    cSipEventHandler* asBase = &dialog;
    EXPECT_EQ(static_cast<void*>(sipDialogOf(asBase)), static_cast<void*>(&dialog));
}

// The application takes its state time from the clock when it is made. A refused event returns 1,
// leaves that time alone and runs neither the processing nor the post hook; an accepted one moves
// it to the current clock.
TEST_F(SipBaseApplTest, StateTimeMovesOnlyWithAcceptedEvents)
{
    cProbeAppl appl;
    EXPECT_EQ(appl.getStateTime(), 1000);
    cSipEvent event;
    event.m_eventId = cSipEvent::eTimerExpired;
    g_sip_time = 1500;
    appl.m_accept = false;
    EXPECT_EQ(appl.process_event(event), 1);
    EXPECT_EQ(appl.getStateTime(), 1000);
    EXPECT_EQ(appl.m_calls, std::vector<std::string>{"pre"});
    appl.m_accept = true;
    EXPECT_EQ(appl.process_event(event), 23);
    EXPECT_EQ(appl.getStateTime(), 1500);
    // The clock is read as an unsigned 32-bit value.
    g_sip_time = -2;
    // -2 read as unsigned 32 bits is 4294967296 - 2 = 4294967294; sign extension would give -2
    // instead.
    appl.process_event(event);
    EXPECT_EQ(appl.getStateTime(), 4294967294LL);
}

// The base accepts an event and answers 0 for both the network and the internal path, so a derived
// class need override only the hooks it uses.
TEST_F(SipBaseApplTest, BaseHooksAcceptAndDoNothing)
{
    cSipBaseAppl appl;
    cSipDialogBase dialog;
    cSipEvent event;
    event.m_eventId = cSipEvent::eRequest;
    event.m_sourceHandler = &dialog;
    EXPECT_EQ(appl.process_event(event), 0);
    event.m_eventId = cSipEvent::eTimerExpired;
    EXPECT_EQ(appl.process_event(event), 0);
    EXPECT_EQ(appl.sipProcessInternalEvent(event), 0);
    EXPECT_EQ(appl.sipValidateSIPVersion(nullptr), 0);
    // The handler part keeps its defaults.
    EXPECT_EQ(appl.handlerType(), 2);
    EXPECT_EQ(appl.getKey(), nullptr);
    EXPECT_EQ(appl.getIndex(), 0);
    EXPECT_EQ(appl.m_parent.Get(), nullptr);
}

TEST_F(SipBaseApplTest, HeaderLines)
{
    struct sCase
    {
        // A plain function pointer is enough, as the lambdas capture nothing; each builds its own
        // text and returns it.
        std::string (*build)();
        const char* text;
    };
    const std::vector<sCase> cases = {
        {[] {
             std::string t;
             cSipBaseAppl::constructMaxForwardsHeader(t, 70);
             return t;
         },
         "Max-Forwards: 70\r\n"},
        {[] {
             // The text present beforehand shows that header lines are appended and never replace
             // what is there. The -1 shows that the length is written as given.
             std::string t = "X\r\n";
             cSipBaseAppl::constructContentLengthHeader(t, -1);
             return t;
         },
         "X\r\nContent-Length: -1\r\n"},
        {[] {
             std::string t;
             cSipBaseAppl::constructContentTypeHeader(t, "application", "sdp", "", "");
             return t;
         },
         "Content-Type: application/sdp\r\n"},
        {[] {
             std::string t;
             cSipBaseAppl::constructContentTypeHeader(t, "multipart", "mixed", "", "boundary=b1");
             return t;
         },
         "Content-Type: multipart/mixed;boundary=b1\r\n"},
        {[] {
             std::string t;
             cSipBaseAppl::constructContentTypeHeader(t, "application", "isup", "version=itu-t92+", "base=itu-t92+");
             return t;
         },
         "Content-Type: application/isup;version=itu-t92+;base=itu-t92+\r\n"},
        {[] {
             std::string t;
             cSipBaseAppl::constructContentDispositionHeader(t, "session;handling=required");
             return t;
         },
         "Content-Disposition: session;handling=required\r\n"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.build(), c.text);
}

// Encoding stops before the first item that does not fit as a whole, returns 1 and leaves cursor,
// encoded and remaining in step with what was written.
TEST_F(SipBaseApplTest, EncodeWritesWhatFits)
{
    struct sCase
    {
        int room;
        int rc;
        int written;
    };
    // 16 bytes make both items; 12..15 only the state time; below 12 nothing.
    for (const sCase c : {sCase{64, 0, 16}, sCase{16, 0, 16}, sCase{15, 1, 12}, sCase{12, 1, 12}, sCase{11, 1, 0},
                          sCase{0, 1, 0}})
    {
        cSipBaseAppl appl;
        appl.m_stateTime = 0x0102030405060708LL;
        char buffer[64] = {};
        char* cursor = buffer;
        // Starting at 5 instead of 0 shows that encode adds to the caller's count and does not set
        // it.
        int encoded = 5;
        int remaining = c.room;
        EXPECT_EQ(appl.encode(cursor, encoded, remaining), c.rc) << c.room;
        EXPECT_EQ(cursor - buffer, c.written) << c.room;
        EXPECT_EQ(encoded, 5 + c.written) << c.room;
        EXPECT_EQ(remaining, c.room - c.written) << c.room;
        if (c.written >= 12)
        {
            // An item is a tag and a length of two bytes each, low byte first, then the value. E4
            // 25 is 0x25E4 = 9700, 8 0 is the length 8, and the state time follows with its lowest
            // byte first.
            const unsigned char item[12] = {0xE4, 0x25, 8, 0, 8, 7, 6, 5, 4, 3, 2, 1};
            EXPECT_EQ(std::memcmp(buffer, item, 12), 0);
        }
        if (c.written == 16)
        {
            // 47 26 is 0x2647 = 9799, the end item with length 0.
            const unsigned char end[4] = {0x47, 0x26, 0, 0};
            EXPECT_EQ(std::memcmp(buffer + 12, end, 4), 0);
        }
    }
}

TEST_F(SipBaseApplTest, DecodeReadsUpToTheEndItem)
{
    cSipBaseAppl from;
    from.m_stateTime = 123456789012LL;
    char buffer[32] = {};
    char* w = buffer;
    int encoded = 0;
    int room = sizeof buffer;
    ASSERT_EQ(from.encode(w, encoded, room), 0);
    // Data of the caller behind the end item stays unread.
    buffer[16] = 0x11;

    cSipBaseAppl to;
    // A value unlike the encoded one, so the check below can pass only if decode really sets it.
    to.m_stateTime = 7;
    const char* r = buffer;
    int offset = 0;
    to.decode(r, sizeof buffer, offset);
    EXPECT_EQ(to.m_stateTime, 123456789012LL);
    // 12 bytes of state time and 4 of end item; the end item itself is consumed, and the caller
    // continues right behind it.
    EXPECT_EQ(offset, 16);
    EXPECT_EQ(r, buffer + 16);

    // Only the end item: nothing changes.
    const unsigned char endOnly[4] = {0x47, 0x26, 0, 0};
    r = reinterpret_cast<const char*>(endOnly);
    offset = 0;
    to.decode(r, 4, offset);
    EXPECT_EQ(to.m_stateTime, 123456789012LL);
    EXPECT_EQ(offset, 4);
}

// Whatever is wrong with an item, the state time keeps its value. Reading stops behind the 4-byte
// header of a refused item, or at 0 when not even a header is there, so the offset shows how far
// decode got.
TEST_F(SipBaseApplTest, DecodeRefusesBadItems)
{
    struct sCase
    {
        const char* what;
        std::vector<unsigned char> data;
        int offset;  // where reading stops
    };
    const std::vector<sCase> cases = {
        // A state time of another length is never copied.
        {"short state time", {0xE4, 0x25, 4, 0, 1, 2, 3, 4, 0x47, 0x26, 0, 0}, 4},
        {"long state time", {0xE4, 0x25, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4},
        // A value beyond the data.
        {"cut state time", {0xE4, 0x25, 8, 0, 1, 2, 3}, 4},
        {"unknown tag", {0x10, 0x27, 0, 0, 0x47, 0x26, 0, 0}, 4},
        {"cut header", {0xE4, 0x25}, 0},
    };
    for (const sCase& c : cases)
    {
        cSipBaseAppl appl;
        appl.m_stateTime = 42;
        const char* r = reinterpret_cast<const char*>(c.data.data());
        int offset = 0;
        appl.decode(r, static_cast<int>(c.data.size()), offset);
        EXPECT_EQ(appl.m_stateTime, 42) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
    }
}

// The state time item is complete after 12 bytes, so from there on the value is taken even though
// the end item is cut or absent. With -5 all high bytes are 0xFF, which would show up a partly
// copied value.
TEST_F(SipBaseApplTest, DecodeOfEveryCutLeavesTheTimeOrSetsItWhole)
{
    cSipBaseAppl from;
    from.m_stateTime = -5;
    char buffer[16];
    char* w = buffer;
    int encoded = 0;
    int room = sizeof buffer;
    ASSERT_EQ(from.encode(w, encoded, room), 0);
    for (int cut = 0; cut <= 16; ++cut)
    {
        cSipBaseAppl to;
        to.m_stateTime = 9;
        const char* r = buffer;
        int offset = 0;
        to.decode(r, cut, offset);
        EXPECT_EQ(to.m_stateTime, cut >= 12 ? -5 : 9) << cut;
        EXPECT_LE(offset, cut) << cut;
    }
}
} // namespace

// ---- the call application's base part for the partner node ----

#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"

namespace
{
// Reads the stream independently of the decoder: it collects each tag and steps over the 4-byte
// header and the value. Fewer than 4 bytes left end the walk, so an empty stream gives no tags.
std::vector<int> tagsOf(const char* data, int length)
{
    std::vector<int> tags;
    for (int at = 0; at + 4 <= length;)
    {
        const int tag = static_cast<int16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
        const int len = static_cast<int16_t>(static_cast<uint8_t>(data[at + 2]) | (static_cast<uint8_t>(data[at + 3]) << 8));
        tags.push_back(tag);
        at += 4 + len;
    }
    return tags;
}

// The base items 9700 and 9799 come first, then those of the call application, closed by 9999.
// Comparing the whole list of tags fixes the order as well as the contents; item 9801 appears only
// with a context.
TEST_F(SipBaseApplTest, CallApplicationPartRoundTrip)
{
    cSipBaseCallpAppl from;
    from.setKey("partner@call");
    from.setCallState(APPL_CALL_HOLDING);
    from.m_videoCallAllowed = true;
    from.m_noLongCallAudit = true;
    from.m_stateTime = 4321;
    cSipContext ctx;
    ctx.setIndex(9);
    char buffer[256];
    char* w = buffer;
    int encoded = 0;
    int room = sizeof buffer;
    EXPECT_LE(from.addEncodeBufferLength(&ctx), 199u);
    ASSERT_EQ(from.encode(&ctx, w, encoded, room), 0);
    EXPECT_EQ(tagsOf(buffer, encoded), (std::vector<int>{9700, 9799, 9800, 9805, 9802, 9804, 9801, 9999}));
    // Without a context: no context item.
    char plain[256];
    char* p = plain;
    int plainLen = 0;
    int plainRoom = sizeof plain;
    ASSERT_EQ(from.encode(nullptr, p, plainLen, plainRoom), 0);
    EXPECT_EQ(tagsOf(plain, plainLen), (std::vector<int>{9700, 9799, 9800, 9805, 9802, 9804, 9999}));

    // Data behind the end item stay unread.
    buffer[encoded] = 0x55;
    cSipBaseCallpAppl to;
    const char* r = buffer;
    // The end includes the stray byte, so stopping at encoded is due to the end item and not to
    // running out of data.
    int end = encoded + 1;
    int offset = 0;
    EXPECT_EQ(to.sipDecodeBaseCallpAppl(nullptr, nullptr, r, end, offset), 0);
    EXPECT_EQ(offset, encoded);
    EXPECT_STREQ(to.getKey(), "partner@call");
    EXPECT_EQ(to.getCallState(), APPL_CALL_HOLDING);
    EXPECT_TRUE(to.m_videoCallAllowed);
    EXPECT_TRUE(to.m_noLongCallAudit);
    EXPECT_EQ(to.m_stateTime, 4321);
}

// Walks the limits item by item. With a 128-character key, 16 + 133 + 8 + 5 + 5 + 4 = 171 bytes
// are just enough, and one byte less loses the end item. The items already written stay in the
// buffer although the result is 1.
TEST_F(SipBaseApplTest, CallApplicationPartNeedsRoomForEachWholeItem)
{
    struct sCase
    {
        int keyLength;
        int room;
        int rc;
        std::vector<int> tags;
    };
    // 16 bytes of base items; the key item needs more than 133 whatever the
    // key's length, the state 8, each flag 5, the end 4.
    const std::vector<sCase> cases = {
        {1, 16 + 132, 1, {9700, 9799}},
        {1, 16 + 133, 1, {9700, 9799}},
        {128, 16 + 133, 1, {9700, 9799}},
        {1, 16 + 134, 0, {9700, 9799, 9800, 9805, 9802, 9804, 9999}},
        {128, 16 + 134, 1, {9700, 9799, 9800}},
        {128, 16 + 133 + 7, 1, {9700, 9799, 9800}},
        {128, 16 + 133 + 8 + 5 + 5 + 3, 1, {9700, 9799, 9800, 9805, 9802, 9804}},
        {128, 16 + 133 + 8 + 5 + 5 + 4, 0, {9700, 9799, 9800, 9805, 9802, 9804, 9999}},
        {0, 11, 1, {}},
    };
    for (const sCase& c : cases)
    {
        cSipBaseCallpAppl appl;
        appl.setKey(std::string(static_cast<std::size_t>(c.keyLength), 'k').c_str());
        // Larger than every room in the cases, so the room passed in is the limit being tested and
        // not the buffer.
        std::vector<char> buffer(400);
        char* w = buffer.data();
        int encoded = 0;
        int room = c.room;
        EXPECT_EQ(appl.encode(nullptr, w, encoded, room), c.rc) << c.keyLength << "/" << c.room;
        EXPECT_EQ(tagsOf(buffer.data(), encoded), c.tags) << c.keyLength << "/" << c.room;
        // Bytes written and room left must always add up to the room at the start, on failure too.
        EXPECT_EQ(encoded + room, c.room);
    }
}

TEST_F(SipBaseApplTest, CallApplicationPartDecodeOfHostileItems)
{
    // Builds one item by hand, tag and length with the low byte first, so the test can make
    // streams the encoder would never write.
    auto item = [](int16_t tag, const std::string& value) {
        std::string out(4, '\0');
        out[0] = static_cast<char>(tag & 0xFF);
        out[1] = static_cast<char>((tag >> 8) & 0xFF);
        out[2] = static_cast<char>(value.size() & 0xFF);
        out[3] = static_cast<char>((value.size() >> 8) & 0xFF);
        return out + value;
    };
    // A Call-ID of 200 characters without NUL keeps 128; an unknown item is
    // skipped; a wider state value is cut to the field.
    const std::string data = item(9800, std::string(200, 'x')) + item(10, "abc") +
                             item(9805, std::string("\x03\0\0\0\x7f\x7f", 6)) + item(9999, "");
    cSipBaseCallpAppl appl;
    const char* r = data.data();
    int end = static_cast<int>(data.size());
    int offset = 0;
    EXPECT_EQ(appl.sipDecodeBaseCallpAppl(nullptr, nullptr, r, end, offset), 0);
    EXPECT_EQ(std::string(appl.getKey()), std::string(128, 'x'));
    // The state item has 6 value bytes; the first four, low byte first, make 3, and the two 0x7f
    // bytes behind them must not reach the field.
    EXPECT_EQ(appl.getCallState(), APPL_CALL_RINGING);
    EXPECT_EQ(offset, end);
    // Every cut of a valid stream is read within its bytes.
    cSipBaseCallpAppl from;
    from.setKey("cut@call");
    char buffer[256];
    char* w = buffer;
    int encoded = 0;
    int room = sizeof buffer;
    ASSERT_EQ(from.encode(nullptr, w, encoded, room), 0);
    for (int cut = 0; cut <= encoded; ++cut)
    {
        // Each cut is copied into a vector of exactly that size, so a read past the cut leaves the
        // allocation and a memory checker can see it, while in the full buffer it would go
        // unnoticed.
        std::vector<char> bytes(buffer, buffer + cut);
        cSipBaseCallpAppl to;
        const char* rc = bytes.data();
        int e = cut;
        int o = 0;
        to.sipDecodeBaseCallpAppl(nullptr, nullptr, rc, e, o);
        EXPECT_LE(o, cut);
    }
}
} // namespace
