// Queued message record: built from text and from a transport-in message (addresses, connection
// handle and path, common name), length checks against the platform message, and freeing what it owns.
#include "sipCmnControl.h"
#include "sipQMessageDelete.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Checks how a queued record takes over a SIP text or a message from the transport process, and
// what it releases at its end. transportBody lays out the bytes, sReceived wraps them in a
// platform message, and the record is built from both. The record keeps its own copy, so the
// sender's buffer may change afterwards, and it trusts the lengths inside the body only as far as
// the platform message length allows. The connection path is looked up in the global
// sipCmnControl, whose interface lists must be emptied again after use.
std::string cSip::null_str;

namespace
{
// A transport-in body as the transport process writes it.
std::vector<char> transportBody(const std::string& text, const std::string& commonName, int32_t conHdl,
                                int32_t transport, int8_t nameLenByte = -128)
{
    // The body is the head, the text, then a length byte with the common name 4 bytes behind it.
    // Zero filling gives the gaps between these parts a fixed value.
    std::vector<char> body(ttudInMsgSize(text.size(), commonName.size()), 0);
    ttudMessageIn_t head{};
    head.conHdl = conHdl;
    head.transport = transport;
    head.remoteAddr.setIPAddress("192.0.2.7");
    head.remotePort = 5070;
    head.localAddr.setIPAddress("192.0.2.1");
    head.localPort = 5060;
    head.length = static_cast<int32_t>(text.size());
    std::memcpy(body.data(), &head, sizeof(head));
    std::memcpy(body.data() + TTUD_IN_HEAD_SIZE, text.data(), text.size());
    // The name part does not follow the text directly: for the 5 bytes of "HELLO" the length byte
    // lies at byte 8 of the text area.
    const std::size_t at = ttudInCommonNameOffset(text.size());
    // The default -128 stands for "write the real length". Other values are written as they are,
    // so that a test can claim a false length.
    body[at] = (nameLenByte == -128) ? static_cast<char>(commonName.size()) : static_cast<char>(nameLenByte);
    std::memcpy(body.data() + at + 4, commonName.data(), commonName.size());
    return body;
}

// Owns the body that msg.data points into. A copied object would still point into the buffer of
// the first one, so it is used in place.
struct sReceived
{
    std::vector<char> body;
    VytComMsg_t msg{};
    VytComMsgInfo_t info{};
    explicit sReceived(std::vector<char> b, int32_t lengthDelta = 0) : body(std::move(b))
    {
        msg.type = static_cast<int32_t>(SRS_TTUD_IN_MSG);
        msg.version = TTUD_MSG_VERSION;
        // This is the length the record has to check the inner lengths against; some tests change
        // it after construction.
        msg.length = static_cast<int32_t>(body.size()) + lengthDelta;
        msg.data = body.data();
        info.msgType = msg.type;
        std::strcpy(info.senderName, "ttudProc1");
    }
    // A view of the start of the same bytes that msg.data points to, not a copy.
    ttudMessageIn_t* in() { return reinterpret_cast<ttudMessageIn_t*>(body.data()); }
};
} // namespace

TEST(QMessage, FromTextCopiesTheGivenLength)
{
    const char text[] = "INVITE sip:a@b SIP/2.0\r\n";  // 24 characters and more
    // Ten characters end after "INVITE sip". The record has to add its own terminator, since the
    // source text goes on.
    auto* r = new sip_msg_struct_t(text, 10, 77, true);
    EXPECT_STREQ(r->pMsg, "INVITE sip");
    EXPECT_EQ(r->m_msgLength, 10);
    EXPECT_EQ(r->m_traceCallId, 77u);
    EXPECT_EQ(r->m_flags, sip_msg_struct_t::FLAG_CALL_TRACE);
    EXPECT_EQ(r->m_transport, 3);
    EXPECT_EQ(r->m_connHdl.m_connId, -1);
    EXPECT_EQ(r->m_connHdl.m_connPath, cConnHdl::defConnPath);
    EXPECT_EQ(r->m_reserved3, -1);
    EXPECT_EQ(r->m_index1, -1);
    EXPECT_EQ(r->accountAuth, 1);
    EXPECT_EQ(r->m_platformMsg.data, nullptr);
    EXPECT_EQ(r->m_recvTime, 0);
    EXPECT_EQ(r->defaultHomeDn[0], '\0');
    delete r;  // frees only pMsg (checked by the sanitizer builds)

    // Null text counts as empty whatever length is given. pMsg must still point to an empty
    // string, because EXPECT_STREQ tells a null pointer from "".
    sip_msg_struct_t empty(nullptr, 5, 0, false);
    EXPECT_STREQ(empty.pMsg, "");
    EXPECT_EQ(empty.m_msgLength, 0);
    EXPECT_EQ(empty.m_flags, 0);
}

TEST(QMessage, FromTransportWithCommonName)
{
    sReceived rx(transportBody("HELLO", "peer.x", 42, WIB_TT_TLS));
    sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
    EXPECT_STREQ(r.pMsg, "HELLO");
    EXPECT_EQ(r.m_msgLength, 5);
    EXPECT_EQ(r.m_transport, WIB_TT_TLS);
    EXPECT_EQ(r.m_connHdl.m_connId, 42);
    EXPECT_EQ(r.m_remoteAddr.m_port, 5070);
    EXPECT_EQ(r.m_localAddr.m_port, 5060);
    char text[64];
    EXPECT_STREQ(r.m_remoteAddr.m_addr.getIPAddressText(text, sizeof(text)), "192.0.2.7");
    EXPECT_GT(r.m_recvTime, 0);
    // Stops the test on a wrong length, because the next line reads six bytes through the pointer.
    ASSERT_EQ(r.m_commonNameLength, 6);
    EXPECT_EQ(std::string(r.m_commonName, 6), "peer.x");
    // The name lies in the record's own copy of the body (byte 8 + 4 of the text area).
    EXPECT_NE(r.m_platformMsg.data, rx.body.data());
    EXPECT_EQ(r.m_commonName, static_cast<char*>(r.m_platformMsg.data) + TTUD_IN_HEAD_SIZE + 12);
    // The flag goes with a usable common name; the tests with an empty name or a false length
    // expect it to be off.
    EXPECT_TRUE(r.m_flags2 & sip_msg_struct_t::FLAG2_MTLS);
    EXPECT_STREQ(r.m_platformMsgInfo.senderName, "ttudProc1");
    // The size stays the same, so the buffer is overwritten in place and a pointer kept into it
    // would now show 'Z'.
    rx.body.assign(rx.body.size(), 'Z');  // the sender's buffer may go
    EXPECT_STREQ(r.pMsg, "HELLO");
    EXPECT_EQ(std::string(r.m_commonName, 6), "peer.x");
}

TEST(QMessage, ConnectionIdAndPath)
{
    struct sCase
    {
        int32_t conHdl;
        int32_t transport;
        int32_t expected;
    };
    // Handle 0 is a real connection only with TLS; with TCP it becomes -1, the value for no
    // connection. Other handles, such as 9, are kept.
    const sCase cases[] = {{0, WIB_TT_TCP, -1}, {0, WIB_TT_TLS, 0}, {-1, WIB_TT_UDP, -1}, {9, WIB_TT_TCP, 9}};
    for (const auto& c : cases)
    {
        sReceived rx(transportBody("X", "", c.conHdl, c.transport));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_connHdl.m_connId, c.expected) << c.conHdl << "/" << c.transport;
        EXPECT_EQ(r.m_commonName, nullptr);
        EXPECT_FALSE(r.m_flags2 & sip_msg_struct_t::FLAG2_MTLS);
    }

    // The address is the remote one that transportBody writes. It is entered in the second
    // description only, which gives path 3 and marks the connection as server to server.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces&, cSmNetworkInterfaces& s) { s.add("192.0.2.7", 2, 3); });
    {
        sReceived rx(transportBody("X", "", 5, WIB_TT_TCP));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_connHdl.m_connPath, 3);
        EXPECT_TRUE(r.m_connHdl.m_server2server);
    }
    // The normal description is asked first.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) { n.add("192.0.2.7", 1, 4); });
    {
        sReceived rx(transportBody("X", "", 5, WIB_TT_TCP));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_connHdl.m_connPath, 4);
        EXPECT_FALSE(r.m_connHdl.m_server2server);
    }
    // The lists are global and the other tests use the same remote address, so leftovers would
    // change their paths.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        s.clear();
    });
}

TEST(QMessage, LengthsAreCheckedAgainstThePlatformMessage)
{
    // Text length claiming more than the message holds: no text is taken.
    {
        auto body = transportBody("HELLO", "", 1, WIB_TT_TCP);
        // Only the inner length is false; the platform length still gives the real size. The text
        // is dropped whole and not cut to what is there.
        reinterpret_cast<ttudMessageIn_t*>(body.data())->length = 1000;
        sReceived rx(std::move(body));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_msgLength, 0);
        EXPECT_STREQ(r.pMsg, "");
    }
    // Negative text length.
    {
        auto body = transportBody("HELLO", "", 1, WIB_TT_TCP);
        reinterpret_cast<ttudMessageIn_t*>(body.data())->length = -4;
        sReceived rx(std::move(body));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_msgLength, 0);
    }
    // The largest text that fits is taken whole.
    {
        sReceived rx(transportBody("HELLO", "", 1, WIB_TT_TCP));
        // Ends the message right behind the text. The buffer still has bytes after that, but they
        // no longer count, so no name may be read.
        rx.msg.length = static_cast<int32_t>(TTUD_IN_HEAD_SIZE + 5);  // no trailer at all
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_STREQ(r.pMsg, "HELLO");
        EXPECT_EQ(r.m_commonName, nullptr);
    }
    // A common-name length beyond the message is ignored.
    {
        // The length byte claims 100 where the name has 3 bytes. Only the name is dropped; the
        // text was checked separately and stays.
        sReceived rx(transportBody("HELLO", "abc", 1, WIB_TT_TLS, 100));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_STREQ(r.pMsg, "HELLO");
        EXPECT_EQ(r.m_commonName, nullptr);
        EXPECT_EQ(r.m_commonNameLength, 0);
        EXPECT_FALSE(r.m_flags2 & sip_msg_struct_t::FLAG2_MTLS);
    }
    // A negative common-name length means no mutual TLS.
    {
        sReceived rx(transportBody("HELLO", "abc", 1, WIB_TT_TLS, -3));
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_commonName, nullptr);
    }
    // Shorter than the head.
    {
        sReceived rx(transportBody("HELLO", "", 1, WIB_TT_TCP));
        // The buffer is complete, but by its length the message does not even hold the head, so no
        // field of it may be used and no copy is made.
        rx.msg.length = 20;
        sip_msg_struct_t r(rx.in(), rx.msg, rx.info);
        EXPECT_EQ(r.m_msgLength, 0);
        EXPECT_STREQ(r.pMsg, "");
        EXPECT_EQ(r.m_platformMsg.data, nullptr);
    }
}

// Gives the record one of each kind of member it owns. The two flags prove that the objects were
// deleted; the other members would show up only as leaks in a memory checker.
TEST(QMessage, DestructorFreesOwnedMembers)
{
    auto* r = new sip_msg_struct_t("abc", 3, 0, false);
    r->pSipObject = new cSip();
    r->m_daSyncData = new sDASyncData();
    r->m_daSyncData->m_userName = "user";
    // These bodies come from malloc and the objects around them from new, so the destructor has to
    // release each in the matching way.
    r->pXmlBody = static_cast<char*>(std::malloc(8));
    r->pJsonBody = static_cast<char*>(std::malloc(8));
    r->ssoDocBody = static_cast<char*>(std::malloc(8));
    r->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
    // Deleted through a base pointer, which reaches this destructor because the one in
    // cSipMsgOwned is virtual.
    struct sOwned : cSipMsgOwned
    {
        explicit sOwned(bool* flag) : m_flag(flag) {}
        ~sOwned() override { *m_flag = true; }
        bool* m_flag;
    };
    bool smsGone = false, objGone = false;
    r->pSmsObject = new sOwned(&smsGone);
    r->m_object1 = new sOwned(&objGone);
    delete r;
    EXPECT_TRUE(smsGone);
    EXPECT_TRUE(objGone);
}
