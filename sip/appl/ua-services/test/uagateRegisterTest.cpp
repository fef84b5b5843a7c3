// Registrations on the wire with digest on: sipp as phone 2002 registers
// through the transport process and uagate under vytnode; the test process
// plays the registrar at "XdmSipAlias" (it keeps the bindings in the
// translation data, as the registrar does, and answers with the code the
// test chooses, or not at all). After each exchange uagate's pools are back.
#include "DalDb.h"
#include "RssSip.h"
#include "XdmRegisterContact.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipDigestTestText.h"
#include "uagateCallFixture.h"
#include "uagateWirePhone.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using namespace uagatecall;

namespace
{
constexpr const char* kPassword = "Rg4wLp9xTq2mZs7k";
constexpr const char* kRealm = "127.0.0.1";
constexpr int32_t kEndpoint2002 = 2;
constexpr int32_t kSampleBinding2002 = 2;

class UagateRegister : public UagateCall
{
protected:
    static void SetUpTestSuite() { startSuite(""); }
    static void startSuite(const std::string& extraConfig, int replyTimeoutMs = 1500, bool digest = true)
    {
        startCallNode(std::string("Quv/Sip/AuthEnabled = ") + (digest ? "VytTrue" : "VytFalse") +
                      "\nQuv/Sip/Min_Register_Time = 60000\n"
                      "Quv/Sip/RegistrarReplyTimeout = " + std::to_string(replyTimeoutMs) + "\n" + extraConfig);
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        if (RSS::rssSeedSubSip("2002", kRealm, "2002", kPassword) != RSS::RSS_OK ||
            RSS::rssSeedSubSip("2001", kRealm, "2001", kPassword) != RSS::RSS_OK)
            s_startFailures += "the subscribers' credentials were not stored\n";
        ::unsetenv("DAL_DB_FILE");
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        // 2002 is reached only where it registered: its sample binding goes.
        XLA::xlaRemoveContact(kSampleBinding2002);
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "XdmSipAlias");
        if (VytComRegister(2, &reg) != VytSuccess)
            s_startFailures += "the test could not play the registrar\n";
        s_stop = false;
        s_registrar = std::thread(registrar);
    }
    static void TearDownTestSuite()
    {
        s_stop = true;
        if (s_registrar.joinable())
            s_registrar.join();
        VytComUnregister();
        XLA::xlaSetDbPath("");
        uagatenode::stopNode(s_node);
        keepNodeDir(s_dir);
    }
    void SetUp() override
    {
        UagateCall::SetUp();
        std::lock_guard<std::mutex> lock(s_lock);
        s_requests.clear();
        s_code = 0;
        s_silent = false;
    }

    // The registrar: every request is kept; its contacts are bound (time to
    // live above 0) or unbound (0) in the translation data, then answered
    // to the process alias the request names, with the test's code.
    static void registrar()
    {
        while (!s_stop.load())
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 100, 0) != VytSuccess)
                continue;
            if (msg.type == 0x1000683 && msg.data != nullptr)
                serve(static_cast<const unsigned char*>(msg.data), msg.length);
            std::free(msg.data);
        }
    }
    static void serve(const unsigned char* data, int length)
    {
        XdmRegisterContactRequest_t req;
        int remaining = length;
        if (req.decode(data, remaining) <= 0)
            return;
        // The request is applied to the bindings before a test can see it
        // (and answer it itself): an answer lists the bindings as they are
        // when it arrives, so it must not overtake the change it answers.
        std::unique_lock<std::mutex> lock(s_lock);
        const int32_t code = s_code;
        const bool silent = s_silent;
        if (code == 0)
            for (int i = 0; i < req.m_count; ++i)
            {
                const XdmRegisterContact_t& c = req.m_contacts[i];
                unbind(c.m_contactUri);
                if (c.m_timeToLive <= 0)
                    continue;
                XLA::XlaContact b;
                b.m_bindingId = ++s_lastBinding;
                std::snprintf(b.m_host, sizeof b.m_host, "%.*s", static_cast<int>(sizeof b.m_host - 1), c.m_host);
                b.m_port = static_cast<uint16_t>(c.m_port);
                std::snprintf(b.m_contactUri, sizeof b.m_contactUri, "%.*s", static_cast<int>(sizeof b.m_contactUri - 1),
                              c.m_contactUri);
                b.m_epId = req.m_endpointId;
                b.m_timeToLive = c.m_timeToLive;
                b.m_expiration = static_cast<int32_t>(std::time(nullptr)) + c.m_timeToLive;
                if (XLA::xlaProvisionContact(req.m_endpointId, b) == 0)
                    s_bindings.emplace_back(b.m_bindingId, c.m_contactUri);
            }
        s_requests.push_back(req);
        lock.unlock();
        if (silent)
            return;
        reply(req, code);
    }
    // The registrar's reply with the code to the request's process alias,
    // for the context that waits.
    static void reply(const XdmRegisterContactRequest_t& req, int32_t code)
    {
        XdmRegisterContactAck_t ack;
        const bool flags[2] = {false, false};
        const int32_t occupancy[2] = {0, 0};
        ack.set(flags, occupancy, static_cast<int16_t>(code), "", 0, req.getContext(), 0, nullptr, 0, nullptr, 0);
        unsigned char frame[XDM_REGISTER_BUFFER_SIZE];
        int space = XDM_REGISTER_BUFFER_SIZE;
        bool complete = false;
        const int n = ack.encode(frame, space, complete);
        VytComMsg_t answer{0x1000683, VYT_COM_MSG_VERSION, n, frame};
        VytComSendMessage(req.m_sipProcessAlias, &answer, 2);
    }
    static void unbind(const char* uri)
    {
        for (auto it = s_bindings.begin(); it != s_bindings.end();)
            if (it->second == uri)
            {
                XLA::xlaRemoveContact(it->first);
                it = s_bindings.erase(it);
            }
            else
                ++it;
    }

    // Runs the scenario as 2002 from its phone port; sipp's exit status and
    // its messages.
    static int registerAs2002(const char* scenario, std::string& log)
    {
        sSipp run = startSipp(scenario, "phone", s_phonePort[1], "-s 2002 -au 2002 -ap " + std::string(kPassword), 15);
        const int status = finish(run, 40000);
        log = readFile(run.messages) + readFile(run.out);
        return status;
    }
    static std::vector<XdmRegisterContactRequest_t> requests()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_requests;
    }
    // The final answer to the last REGISTER sipp sent: its status line and
    // headers.
    static std::string lastAnswer(const std::string& log)
    {
        const std::size_t at = log.rfind("SIP/2.0 ");
        if (at == std::string::npos)
            return {};
        const std::size_t end = log.find("\r\n\r\n", at);
        return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    // No error line (severity 1-3) reached the operator log since the mark
    // but those with one of the expected texts.
    static void expectNoOperatorErrors(const sNodeMark& before, std::initializer_list<const char*> expected = {})
    {
        std::istringstream lines(operatorLogSince(before));
        const std::regex error(" sev=[0-3] ");
        std::string unexpected;
        for (std::string line; std::getline(lines, line);)
        {
            bool known = false;
            for (const char* text : expected)
                known = known || line.find(text) != std::string::npos;
            if (!known && std::regex_search(line, error))
                unexpected += line + "\n";
        }
        EXPECT_EQ(unexpected, "");
    }

    // The registrar forgets what it kept and keeps the next requests
    // unanswered, until a test replies to them itself.
    static void holdRegistrar()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_requests.clear();
        s_silent = true;
    }

    static inline std::thread s_registrar;
    static inline std::atomic<bool> s_stop{false};
    static inline std::mutex s_lock;
    static inline std::vector<XdmRegisterContactRequest_t> s_requests;
    static inline int32_t s_code = 0;
    static inline bool s_silent = false;
    static inline int32_t s_lastBinding = 5000;
    static inline std::vector<std::pair<int32_t, std::string>> s_bindings;
};
} // namespace

// Challenged, then registered: the registrar gets the binding with the
// digest user, realm and HA1, this process by its instance key, the
// context that waits; the 200 lists the binding with its expires. A refresh
// with the same Call-ID moves the binding on.
TEST_F(UagateRegister, DigestRegistrationIsChallengedThenBoundAndRefreshed)
{
    const sNodeMark before = markNode();
    std::string log;
    ASSERT_EQ(registerAs2002("register_auth.xml", log), 0) << log << logs();
    const std::vector<XdmRegisterContactRequest_t> got = requests();
    // The challenged REGISTERs never reach the registrar.
    ASSERT_EQ(got.size(), 2u) << log;
    const XdmRegisterContactRequest_t& first = got[0];
    EXPECT_STREQ(first.m_sipProcessAlias, "uagate_G1");
    EXPECT_EQ(first.m_clusterNodeId, 11);
    EXPECT_EQ(first.m_endpointId, kEndpoint2002);
    EXPECT_STREQ(first.m_addressOfRecord, "2002");
    EXPECT_STREQ(first.m_userName, "2002");
    EXPECT_STREQ(first.m_realm, kRealm);
    const unsigned char zero[16] = {};
    EXPECT_NE(std::memcmp(first.m_a1, zero, 16), 0);
    EXPECT_GE(first.getContext(), 0);
    EXPECT_EQ(first.m_cSeq, 2);
    ASSERT_EQ(first.m_count, 1);
    EXPECT_STREQ(first.m_contacts[0].m_host, "127.0.0.1");
    EXPECT_EQ(first.m_contacts[0].m_port, s_phonePort[1]);
    EXPECT_EQ(first.m_contacts[0].m_timeToLive, 120);
    EXPECT_STREQ(first.m_contacts[0].m_contactUuid, "00000000-00");
    const XdmRegisterContactRequest_t& refresh = got[1];
    EXPECT_STREQ(refresh.m_callId, first.m_callId);
    EXPECT_EQ(refresh.m_cSeq, 4);
    const std::string answer = lastAnswer(log);
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Contact: <sip:2002@127.0.0.1:" + std::to_string(s_phonePort[1]) + ">;expires=1"),
              std::string::npos)
        << answer;
    expectPoolsBack(before);
    expectNoOperatorErrors(before);
}

namespace
{
// A phone of its own on a UDP socket: what it sends, and the datagrams that
// come back to it.
class cRegisterTestPhone
{
public:
    cRegisterTestPhone()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof own;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&own), sizeof own) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&own), &length) == 0)
            m_port = ntohs(own.sin_port);
    }
    ~cRegisterTestPhone()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    cRegisterTestPhone(const cRegisterTestPhone&) = delete;
    cRegisterTestPhone& operator=(const cRegisterTestPhone&) = delete;

    uint16_t port() const { return m_port; }
    bool send(const std::string& text, uint16_t to) const
    {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(to);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) ==
               static_cast<ssize_t>(text.size());
    }
    // The next datagram, empty when none comes in time.
    std::string receive(int timeoutMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace

// The first REGISTER, without credentials, is challenged without state: its
// repeat (the same request again, as a phone resends it over UDP) gets the
// same 401 byte for byte (same nonce, same To tag), sent where the Via asks
// (rport: the source port, not the sent-by port), and nothing of it is kept:
// no context or dialog, and no server transaction that holds its branch for
// 32 s, so that the REGISTER with credentials for that nonce is taken as the
// new request it is even on the same branch (as phones of RFC 2543's time
// send it), not answered the kept 401. It is accepted: the registrar gets it
// with the user, realm and HA1.
TEST_F(UagateRegister, AChallengeKeepsNothingAndItsRepeatGetsTheSameAnswer)
{
    const sNodeMark before = markNode();
    cRegisterTestPhone phone;
    ASSERT_NE(phone.port(), 0);
    const std::string uri = "sip:127.0.0.1:" + std::to_string(s_port);
    const std::string callId = "stateless-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string contact = "sip:2002@127.0.0.1:" + std::to_string(phone.port());
    const auto request = [&](int cseq, const std::string& branch, const std::string& authorization) {
        return "REGISTER " + uri + " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 127.0.0.1:9;branch=" + branch + ";rport\r\n"
               "From: <sip:2002@127.0.0.1>;tag=phone-stateless\r\n"
               "To: <sip:2002@127.0.0.1>\r\n"
               "Call-ID: " + callId + "\r\n"
               "CSeq: " + std::to_string(cseq) + " REGISTER\r\n"
               "Contact: <" + contact + ">\r\n" + authorization +
               "Expires: 120\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    };

    const std::string first = request(1, "z9hG4bK-stateless-1", "");
    ASSERT_TRUE(phone.send(first, s_port));
    const std::string challenge = phone.receive(10000);
    ASSERT_EQ(challenge.rfind("SIP/2.0 401", 0), 0u) << challenge << logs();
    EXPECT_NE(header(challenge, "To").find(";tag="), std::string::npos) << challenge;
    // The first step of digest authentication: no Warning.
    EXPECT_EQ(header(challenge, "Warning"), "") << challenge;
    EXPECT_EQ(header(challenge, "CSeq"), "1 REGISTER") << challenge;
    ASSERT_TRUE(phone.send(first, s_port));
    EXPECT_EQ(phone.receive(10000), challenge);
    EXPECT_EQ(poolCounts(), before.pools) << "before: " << describe(before.pools) << "\nafter:  "
                                          << describe(poolCounts());

    const std::string www = header(challenge, "WWW-Authenticate");
    const std::string nonce = siptest::digestParam(www, "nonce");
    const std::string realm = siptest::digestParam(www, "realm");
    ASSERT_FALSE(nonce.empty()) << www;
    EXPECT_EQ(realm, kRealm) << www;
    unsigned char ha1Raw[16];
    const std::string ha1 = siptest::digestMd5Hex("2002:" + realm + ":" + kPassword, ha1Raw);
    const std::string ha2 = siptest::digestMd5Hex("REGISTER:" + uri);
    const std::string cnonce = "0a4f113b";
    const std::string response = siptest::digestMd5Hex(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2);
    const std::string authorization = "Authorization: Digest username=\"2002\", realm=\"" + realm + "\", nonce=\"" +
                                      nonce + "\", uri=\"" + uri + "\", response=\"" + response +
                                      "\", algorithm=MD5, qop=auth, nc=00000001, cnonce=\"" + cnonce + "\"\r\n";
    ASSERT_TRUE(phone.send(request(2, "z9hG4bK-stateless-1", authorization), s_port));
    const std::string answer = phone.receive(10000);
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer << logs();
    const std::vector<XdmRegisterContactRequest_t> got = requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0].m_userName, "2002");
    EXPECT_STREQ(got[0].m_realm, kRealm);
    EXPECT_EQ(std::memcmp(got[0].m_a1, ha1Raw, 16), 0);
    EXPECT_EQ(got[0].m_cSeq, 2);
    ASSERT_EQ(got[0].m_count, 1);
    EXPECT_STREQ(got[0].m_contacts[0].m_contactUri, contact.c_str());
    expectPoolsBack(before);
    expectNoOperatorErrors(before);
    // The binding goes with the test (the next ones count 2002's bindings);
    // the registrar has answered and waits for no other request.
    std::lock_guard<std::mutex> lock(s_lock);
    unbind(contact.c_str());
}

// Over TCP a REGISTER is challenged on its connection; a REGISTER followed
// in the same write by a line that frames no message is challenged too,
// before the transport closes that connection in order; the REGISTER after
// the junk is not taken.
TEST_F(UagateRegister, OverTcpARegisterFollowedByJunkIsStillChallengedBeforeTheClose)
{
    using namespace uagatewire;
    const sNodeMark before = markNode();
    const std::string uri = "sip:127.0.0.1:" + std::to_string(s_port);
    const auto request = [&](const cWireSocket& phone, const std::string& callId) {
        const std::string self = "127.0.0.1:" + std::to_string(phone.localPort());
        return "REGISTER " + uri + " SIP/2.0\r\n"
               "Via: SIP/2.0/TCP " + self + ";branch=z9hG4bK-" + callId + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:2002@127.0.0.1>;tag=" + callId + "\r\n"
               "To: <sip:2002@127.0.0.1>\r\n"
               "Call-ID: " + callId + "@127.0.0.1\r\n"
               "CSeq: 1 REGISTER\r\n"
               "Contact: <sip:2002@" + self + ";transport=tcp>\r\n"
               "Expires: 120\r\n"
               "Content-Length: 0\r\n\r\n";
    };
    const std::string tag = std::to_string(::getpid());
    cWireSocket alone = cWireSocket::tcp(s_port);
    ASSERT_TRUE(alone.valid());
    ASSERT_TRUE(alone.sendAll(request(alone, "tcp-alone-" + tag)));
    const std::string first = alone.message();
    EXPECT_EQ(first.rfind("SIP/2.0 401", 0), 0u) << first << logs();

    cWireSocket junk = cWireSocket::tcp(s_port);
    ASSERT_TRUE(junk.valid());
    ASSERT_TRUE(junk.sendAll(request(junk, "tcp-junk-" + tag) + "this line frames nothing\r\n" +
                             request(junk, "tcp-after-" + tag)));
    const std::string challenge = junk.message();
    EXPECT_EQ(challenge.rfind("SIP/2.0 401", 0), 0u) << challenge << logs();
    EXPECT_EQ(header(challenge, "Call-ID"), "tcp-junk-" + tag + "@127.0.0.1") << challenge;
    EXPECT_TRUE(junk.endsInOrder()) << logs();
    // The connection that carried a whole REGISTER only is still open.
    ASSERT_TRUE(alone.sendAll(request(alone, "tcp-again-" + tag)));
    EXPECT_EQ(alone.message().rfind("SIP/2.0 401", 0), 0u) << logs();
    EXPECT_TRUE(requests().empty());
    expectPoolsBack(before);
}

// Contact * with Expires 0 sends every binding of 2002 with time to live 0;
// the answer lists none.
TEST_F(UagateRegister, StarWithExpiresZeroRemovesEveryBinding)
{
    std::string log;
    ASSERT_EQ(registerAs2002("register_auth.xml", log), 0) << log << logs();
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_requests.clear();
    }
    const sNodeMark before = markNode();
    ASSERT_EQ(registerAs2002("register_remove_all.xml", log), 0) << log << logs();
    const std::vector<XdmRegisterContactRequest_t> got = requests();
    ASSERT_EQ(got.size(), 1u) << log;
    ASSERT_EQ(got[0].m_count, 1);
    EXPECT_EQ(got[0].m_contacts[0].m_timeToLive, 0);
    EXPECT_EQ(std::string(got[0].m_contacts[0].m_contactUri),
              "sip:2002@127.0.0.1:" + std::to_string(s_phonePort[1]));
    const std::string answer = lastAnswer(log);
    EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_EQ(answer.find("Contact:"), std::string::npos) << answer;
    expectPoolsBack(before);
}

// Refusals made before the registrar is asked: less than the minimum is 423
// with Min-Expires, three Contacts 403 with a Warning, Contact * with an
// Expires other than 0 400, a wrong password the digest check's refusal.
TEST_F(UagateRegister, RequestsTheNodeRefusesNeverReachTheRegistrar)
{
    const sNodeMark before = markNode();
    std::string log;
    ASSERT_EQ(registerAs2002("register_too_short.xml", log), 0) << log << logs();
    EXPECT_NE(lastAnswer(log).find("Min-Expires: 60"), std::string::npos) << lastAnswer(log);
    ASSERT_EQ(registerAs2002("register_three_contacts.xml", log), 0) << log << logs();
    EXPECT_NE(lastAnswer(log).find("Warning: 399"), std::string::npos) << lastAnswer(log);
    // Contact * asks for removal: only with Expires 0.
    ASSERT_EQ(registerAs2002("register_star_long.xml", log), 0) << log << logs();
    // A wrong password is refused by the digest check; nothing is bound.
    const std::string wrong = "-au 2002 -ap " + std::string(kPassword) + "x";
    sSipp run = startSipp("register_once.xml", "phone", s_phonePort[1], wrong, 15);
    ASSERT_EQ(finish(run, 40000), 0) << readFile(run.out);
    const std::string refused = lastAnswer(readFile(run.messages));
    EXPECT_TRUE(refused.rfind("SIP/2.0 401", 0) == 0 || refused.rfind("SIP/2.0 403", 0) == 0) << refused;
    EXPECT_TRUE(requests().empty());
    expectPoolsBack(before);
    // The node's error answers are reported to the operator log.
    expectNoOperatorErrors(before, {"Digest Authentication failure for message REGISTER", "Sent SIP error code <423>",
                                    "Sent SIP error code <400>", "Sent SIP error code <403>"});
}

// Provisioning changes 2002's entry while uagate keeps it from the last
// registration: the next REGISTER sees the change. A changed password
// refuses the old one at once and takes the new one; a removed entry is
// refused (the phone's endpoint stays: refused without a challenge, or
// after one). Only the accepted ones reach the registrar.
TEST_F(UagateRegister, ACredentialsChangeIsSeenByTheNextRegistration)
{
    const sNodeMark before = markNode();
    // The answers to one REGISTER exchange of 2002 with that password (sipp
    // fails the scenario when the first one is not a challenge).
    const auto registerWith = [](const std::string& password) {
        sSipp run = startSipp("register_once.xml", "phone", s_phonePort[1], "-au 2002 -ap " + password, 15);
        (void)finish(run, 40000);
        return messagesStartingWith(readFile(run.messages), "SIP/2.0 ");
    };
    // A write of the node database from this process, through the data layer
    // as provisioning writes it.
    const auto provision = [](const std::function<void()>& write) {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        write();
        ::unsetenv("DAL_DB_FILE");
    };
    const std::string changed = "Nw8vKc3pXe5hJr1d";

    std::vector<std::string> answers = registerWith(kPassword);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind("SIP/2.0 200", 0), 0u) << answers[1];

    provision([&] { ASSERT_EQ(RSS::rssSeedSubSip("2002", kRealm, "2002", changed.c_str()), RSS::RSS_OK); });
    answers = registerWith(kPassword);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].rfind("SIP/2.0 401", 0) == 0 || answers[1].rfind("SIP/2.0 403", 0) == 0) << answers[1];
    answers = registerWith(changed);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind("SIP/2.0 200", 0), 0u) << answers[1];

    provision([] {
        sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), nullptr);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM rss_sub_sip WHERE dn = '2002'", nullptr, nullptr, nullptr), SQLITE_OK);
    });
    answers = registerWith(changed);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().rfind("SIP/2.0 403", 0), 0u) << answers.back();
    if (answers.size() == 2)
    {
        EXPECT_EQ(answers[0].rfind("SIP/2.0 401", 0), 0u) << answers[0];
    }

    // The entry as the suite seeded it.
    provision([] { ASSERT_EQ(RSS::rssSeedSubSip("2002", kRealm, "2002", kPassword), RSS::RSS_OK); });
    answers = registerWith(kPassword);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind("SIP/2.0 200", 0), 0u) << answers[1];
    EXPECT_EQ(requests().size(), 3u);
    expectPoolsBack(before);
    // The refusals, and sipp's BYE when the scenario ends on an unexpected 403.
    expectNoOperatorErrors(before, {"Digest Authentication failure for message REGISTER",
                                    "Sent SIP error code <403>", "Method = <BYE>"});
}

// A number the node does not know is challenged first, as a known one is
// (same realm and challenge form), so the first answer does not tell which
// numbers exist; only its credentials are refused, and nothing is bound.
TEST_F(UagateRegister, AnUnknownNumberIsChallengedFirstLikeAKnownOne)
{
    const sNodeMark before = markNode();
    sSipp run = startSipp("register_stranger.xml", "phone", s_phonePort[1], "-au 2777 -ap guessed", 15);
    ASSERT_EQ(finish(run, 40000), 0) << readFile(run.out) << readFile(run.messages) << logs();
    const std::string log = readFile(run.messages);
    const std::vector<std::string> answers = messagesStartingWith(log, "SIP/2.0 ");
    ASSERT_EQ(answers.size(), 2u) << log;
    EXPECT_EQ(answers[0].rfind("SIP/2.0 401", 0), 0u) << answers[0];
    const std::string challenge = header(answers[0], "WWW-Authenticate");
    EXPECT_NE(challenge.find("realm=\"" + std::string(kRealm) + "\""), std::string::npos) << challenge;
    EXPECT_NE(challenge.find("nonce=\""), std::string::npos) << challenge;
    EXPECT_EQ(answers[1].rfind("SIP/2.0 403", 0), 0u) << answers[1];
    EXPECT_TRUE(requests().empty());
    expectPoolsBack(before);
}

// The node's nonce secret is a setting: a nonce uagate gave before it was
// killed is still its own after the restart, and within its life the
// phone's refresh with the old nonce is accepted as it stands.
class UagateRegisterSipKilled : public UagateRegister
{
protected:
    static void SetUpTestSuite() { startSuite("Quv/Sip/AuthNonceSecret = register-test-secret-1\n"); }

    // Sends one request to the phone's port, to wake a scenario waiting
    // for it.
    static bool sendToPhone(const std::string& text, uint16_t port) { return sendDatagram(text, "127.0.0.1", port); }
};

TEST_F(UagateRegisterSipKilled, ANonceFromBeforeTheRestartIsAcceptedWithinItsLife)
{
    sSipp run = startSipp("register_across_restart.xml", "phone", s_phonePort[1],
                          "-au 2002 -ap " + std::string(kPassword), 30);
    ASSERT_TRUE(waitFor([&] { return readFile(run.messages).find("SIP/2.0 200") != std::string::npos; }))
        << readFile(run.out) << logs();
    const pid_t sip = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uagate11");
    ASSERT_GT(sip, 0);
    ASSERT_EQ(::kill(sip, SIGKILL), 0);
    ASSERT_GT(waitRestarted("uagate11", sip), 0) << logs();

    std::smatch callId;
    const std::string before = readFile(run.messages);
    ASSERT_TRUE(std::regex_search(before, callId, std::regex("Call-ID: *([^\r\n]+)"))) << before;
    const std::string wake = "MESSAGE sip:2002@127.0.0.1:" + std::to_string(s_phonePort[1]) + " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-wake\r\n"
                             "From: <sip:test@127.0.0.1>;tag=wake\r\nTo: <sip:2002@127.0.0.1>\r\n"
                             "Call-ID: " + callId[1].str() + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(sendToPhone(wake, s_phonePort[1]));
    ASSERT_EQ(finish(run, 60000), 0) << readFile(run.out) << readFile(run.messages) << logs();

    std::string refresh;
    for (const std::string& m : messagesStartingWith(readFile(run.messages), "SIP/2.0 "))
        if (m.find("CSeq: 3 REGISTER") != std::string::npos)
            refresh = m;
    ASSERT_FALSE(refresh.empty()) << readFile(run.messages);
    EXPECT_EQ(refresh.rfind("SIP/2.0 200", 0), 0u) << refresh;
}

// The registrar's codes become the answers the road sets; a registrar that
// does not answer gets the REGISTER a 503 with Retry-After after the
// time-out (the phone registers again). Each 500, and the 503 of no reply,
// says in the operator log what it comes from.
TEST_F(UagateRegister, RegistrarCodesAndSilenceBecomeTheirAnswers)
{
    struct Case
    {
        int32_t code;
        bool silent;
        const char* status;
        const char* header;
        const char* logged;  // the operator-log line's cause, for a 500 or no reply
    };
    const Case cases[] = {
        {405, false, "SIP/2.0 503", "Retry-After:", nullptr},
        {380, false, "SIP/2.0 404", "", nullptr},
        {999, false, "SIP/2.0 500", "", "answered 500 Internal Server Error: the registrar refused it with code 999"},
        {0, true, "SIP/2.0 503", "Retry-After: 5", "answered 503 Service Unavailable: no registrar reply within (ms)"},
    };
    for (const Case& c : cases)
    {
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_code = c.code;
            s_silent = c.silent;
        }
        const sNodeMark before = markNode();
        std::string log;
        ASSERT_EQ(registerAs2002("register_once.xml", log), 0) << c.code << log << logs();
        const std::string answer = lastAnswer(log);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.code << "\n" << answer;
        EXPECT_NE(answer.find(c.header), std::string::npos) << c.code << "\n" << answer;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(waitFor([&] { return operatorLogSince(before).find(c.logged) != std::string::npos; }))
                << c.code << "\n" << operatorLogSince(before);
        }
        expectPoolsBack(before);
    }
    // uagate went through every exchange of the suite without a restart.
    const std::string log = readFile(s_dir + "/log/vytnode.log");
    EXPECT_EQ(log.find("restarted uagate11"), std::string::npos) << log;
}

// 2002 registered from its phone (no sample binding names the address):
// 2001, authenticated, calls 2002 and the INVITE reaches the registered
// contact; the call leaves nothing behind.
TEST_F(UagateRegister, ARegisteredPhoneIsCalledAtItsContact)
{
    std::string log;
    ASSERT_EQ(registerAs2002("register_auth.xml", log), 0) << log << logs();
    const sNodeMark before = markNode();
    const sCallRun call =
        runCall("call_uas.xml", "call_uac_auth.xml", "-s 2002 -d 1000 -au 2001 -ap " + std::string(kPassword));
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(call.calleeStatus, 0) << call.report;
    EXPECT_NE(call.bLog.find("INVITE sip:2002@127.0.0.1:" + std::to_string(s_phonePort[1])), std::string::npos)
        << call.bLog;
    expectCallCleared(before, {.answered = true, .cause = 16});
}

// REGISTERs from a phone of the test's own (its datagrams, byte for byte),
// the registrar's replies sent when the test chooses. The registrar's
// time-out is long here, so that a reply the test sends is the one that
// ends a registration.
class UagateRegisterPhone : public UagateRegister
{
protected:
    static void SetUpTestSuite() { startSuite("", 60000); }

    // A REGISTER of the number from the phone under the Call-ID, asking for
    // the expiry, with the Authorization line given (or none) and the extra
    // header lines (a Record-Route: the REGISTER keeps its dialog).
    static std::string registerText(const cRegisterTestPhone& phone, const std::string& number,
                                    const std::string& callId, int cseq, const std::string& authorization,
                                    int expires = 120, const std::string& extra = "")
    {
        const std::string port = std::to_string(phone.port());
        return "REGISTER " + ownUri() + " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=z9hG4bK-" + callId.substr(0, callId.find('@')) + "-" +
               std::to_string(cseq) + ";rport\r\n"
               "From: <sip:" + number + "@127.0.0.1>;tag=phone-" + number + "\r\n"
               "To: <sip:" + number + "@127.0.0.1>\r\n"
               "Call-ID: " + callId + "\r\n"
               "CSeq: " + std::to_string(cseq) + " REGISTER\r\n"
               "Contact: <sip:" + number + "@127.0.0.1:" + port + ">\r\n" + authorization + extra +
               "Expires: " + std::to_string(expires) + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    }
    static std::string ownUri() { return "sip:127.0.0.1:" + std::to_string(s_port); }
    // The Authorization line for the nonce (its count nc) and password.
    static std::string authorization(const std::string& number, const std::string& nonce, const std::string& password,
                                     int nc = 1)
    {
        char count[9];
        std::snprintf(count, sizeof count, "%08x", static_cast<unsigned>(nc));
        const std::string ha1 = siptest::digestMd5Hex(number + ":" + kRealm + ":" + password);
        const std::string ha2 = siptest::digestMd5Hex("REGISTER:" + ownUri());
        const std::string response =
            siptest::digestMd5Hex(ha1 + ":" + nonce + ":" + count + ":0a4f113b:auth:" + ha2);
        return "Authorization: Digest username=\"" + number + "\", realm=\"" + kRealm + "\", nonce=\"" + nonce +
               "\", uri=\"" + ownUri() + "\", response=\"" + response + "\", algorithm=MD5, qop=auth, nc=" + count +
               ", cnonce=\"0a4f113b\"\r\n";
    }
    // The number registers from the phone: challenged (CSeq 1), then sent
    // on with credentials (CSeq 2) to the registrar, which keeps it
    // unanswered. The nonce of the challenge, empty on a failure.
    static std::string registerAndWait(const cRegisterTestPhone& phone, const std::string& number,
                                       const std::string& callId, const std::string& extra = "")
    {
        const std::size_t held = requests().size();
        if (!phone.send(registerText(phone, number, callId, 1, "", 120, extra), s_port))
            return {};
        const std::string challenge = phone.receive(10000);
        EXPECT_EQ(challenge.rfind("SIP/2.0 401", 0), 0u) << challenge << logs();
        const std::string nonce = siptest::digestParam(header(challenge, "WWW-Authenticate"), "nonce");
        if (nonce.empty() ||
            !phone.send(registerText(phone, number, callId, 2, authorization(number, nonce, kPassword), 120, extra),
                        s_port) ||
            !waitFor([held] { return requests().size() == held + 1; }))
            return {};
        return nonce;
    }
};

// The registrar never answers (it is starting again, or its queue lost the
// request), on a node whose clock the test moves: once the clock is past the
// time-out the phone gets 503 with a short
// Retry-After (a 500 would leave it unregistered until its next refresh),
// the operator log says why, and the registration leaves nothing behind.
class UagateRegisterSilentRegistrar : public UagateRegisterPhone
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        startSuite("", 60000);
        s_extraNode = nullptr;
    }
};

TEST_F(UagateRegisterSilentRegistrar, ARegisterTheRegistrarNeverAnswersIsRefusedForALittleWhile)
{
    holdRegistrar();
    const sNodeMark before = markNode();
    cRegisterTestPhone phone;
    ASSERT_NE(phone.port(), 0);
    const std::string callId = "silent-" + std::to_string(::getpid()) + "@127.0.0.1";
    ASSERT_FALSE(registerAndWait(phone, "2002", callId).empty()) << logs();
    // The node's clock past the time-out.
    ASSERT_TRUE(advanceClock(61));
    const std::string answer = phone.receive(10000);
    ASSERT_EQ(answer.rfind("SIP/2.0 503", 0), 0u) << answer << logs();
    EXPECT_EQ(header(answer, "Retry-After"), "5") << answer;
    EXPECT_EQ(header(answer, "CSeq"), "2 REGISTER") << answer;
    EXPECT_TRUE(waitFor([&] {
        return operatorLogSince(before).find("answered 503 Service Unavailable: no registrar reply within (ms) 60000") !=
               std::string::npos;
    })) << operatorLogSince(before);
    EXPECT_EQ(requests().size(), 1u);
    expectPoolsBack(before);
}

// A registration waits for the registrar while another REGISTER of its
// Call-ID comes (a phone that gave up waiting, or another under the same
// Call-ID) and is challenged or refused: that refusal ends only its own
// request, with or without a dialog kept for either REGISTER. The waiting
// registration keeps its context: a registration that
// starts next (another phone, another Call-ID) gets a context of its own,
// and each registrar reply reaches the REGISTER it answers. Nothing is left
// behind.
TEST_F(UagateRegisterPhone, ARefusedRegisterOfTheCallIdLeavesTheWaitingOneAlone)
{
    struct Case
    {
        const char* name;
        // The second REGISTER's Authorization: none, a wrong password for
        // the nonce, a nonce the node never gave.
        bool credentials;
        const char* password;
        bool ownNonce;
        const char* answers;  // the status codes it may get
        int cseq = 3;         // below the waiting one's 2: out of order
        // Record-Routes of the waiting REGISTER and of the second: a
        // REGISTER with one keeps its dialog, as does one whose context
        // already has a dialog.
        bool waitingRouted = false;
        bool secondRouted = false;
    };
    const Case cases[] = {
        {"no credentials", false, "", true, "401"},
        {"wrong password", true, "wrong-password", true, "401 403"},
        {"unknown nonce", true, kPassword, false, "401 403"},
        {"CSeq below the waiting one's", true, kPassword, true, "503", 1},
        {"CSeq below the waiting one's, both with their dialogs", true, kPassword, true, "503", 1, true, true},
        {"CSeq below the waiting one's, which has a dialog", true, kPassword, true, "503", 1, true, false},
        {"CSeq below the waiting one's, the second with a dialog", true, kPassword, true, "503", 1, false, true},
    };
    const std::string recordRoute = "Record-Route: <sip:proxy.example.invalid;lr>\r\n";
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        holdRegistrar();
        const sNodeMark before = markNode();
        cRegisterTestPhone phone;
        cRegisterTestPhone other;
        ASSERT_NE(phone.port(), 0);
        ASSERT_NE(other.port(), 0);
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++round);
        const std::string callId = "waiting-" + tag + "@127.0.0.1";
        const std::string nonce = registerAndWait(phone, "2002", callId, c.waitingRouted ? recordRoute : "");
        ASSERT_FALSE(nonce.empty()) << logs();

        // The second REGISTER of the Call-ID, challenged or refused.
        const std::string credentials =
            !c.credentials ? std::string()
                           : authorization("2002", c.ownNonce ? nonce : "bm90LWEtbm9uY2UtZnJvbS10aGlzLW5vZGU=",
                                           c.password);
        ASSERT_TRUE(
            phone.send(registerText(phone, "2002", callId, c.cseq, credentials, 120, c.secondRouted ? recordRoute : ""),
                       s_port));
        const std::string refusal = phone.receive(10000);
        ASSERT_EQ(refusal.rfind("SIP/2.0 ", 0), 0u) << refusal << logs();
        EXPECT_NE(std::string(c.answers).find(refusal.substr(8, 3)), std::string::npos) << refusal;
        EXPECT_EQ(header(refusal, "CSeq"), std::to_string(c.cseq) + " REGISTER") << refusal;

        // Another phone's registration starts and waits too.
        ASSERT_FALSE(registerAndWait(other, "2001", "other-" + tag + "@127.0.0.1").empty()) << logs();
        const std::vector<XdmRegisterContactRequest_t> held = requests();
        ASSERT_EQ(held.size(), 2u);
        EXPECT_NE(held[0].getContext(), held[1].getContext());

        // Each reply reaches its own REGISTER.
        reply(held[0], 0);
        const std::string answer = phone.receive(10000);
        EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer << logs();
        EXPECT_EQ(header(answer, "CSeq"), "2 REGISTER") << answer;
        EXPECT_EQ(header(answer, "Call-ID"), callId) << answer;
        reply(held[1], 0);
        const std::string otherAnswer = other.receive(10000);
        EXPECT_EQ(otherAnswer.rfind("SIP/2.0 200", 0), 0u) << otherAnswer << logs();
        EXPECT_EQ(header(otherAnswer, "CSeq"), "2 REGISTER") << otherAnswer;
        expectPoolsBack(before);
        std::lock_guard<std::mutex> lock(s_lock);
        s_silent = false;
        unbind(("sip:2002@127.0.0.1:" + std::to_string(phone.port())).c_str());
        unbind(("sip:2001@127.0.0.1:" + std::to_string(other.port())).c_str());
    }
    const std::string log = readFile(s_dir + "/log/vytnode.log");
    EXPECT_EQ(log.find("restarted uagate11"), std::string::npos) << log;
}

// A second REGISTER of a Call-ID that passes the digest check while the
// first still waits for the registrar (CSeq 2 waits, CSeq 3 comes, here
// unregistering the contact, by itself or by "*"): the registrar gets them
// one after the other in CSeq order, the second only once the first is
// answered; each gets one final answer of its own, and the binding ends as
// the later one says. Nothing is left behind.
TEST_F(UagateRegisterPhone, ASecondRegisterOfTheCallIdIsTakenAfterTheFirst)
{
    struct Case
    {
        const char* name;
        bool star;  // the second's Contact is "*"
    };
    const Case cases[] = {{"its contact with expires 0", false}, {"\"*\" with expires 0", true}};
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        holdRegistrar();
        const sNodeMark before = markNode();
        cRegisterTestPhone phone;
        ASSERT_NE(phone.port(), 0);
        const std::string callId =
            "overlap-" + std::to_string(::getpid()) + "-" + std::to_string(++round) + "@127.0.0.1";
        const std::string contact = "sip:2002@127.0.0.1:" + std::to_string(phone.port());
        const std::string nonce = registerAndWait(phone, "2002", callId);
        ASSERT_FALSE(nonce.empty()) << logs();

        // The second arrives while the first waits: uagate holds it behind
        // the first (its trace says so).
        const auto heldCount = [] {
            const std::string trace = uagateTraces(s_dir);
            const std::string line = "waits for the one before it of its Call-ID";
            std::size_t n = 0;
            for (std::size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1))
                ++n;
            return n;
        };
        const std::size_t heldBefore = heldCount();
        std::string second = registerText(phone, "2002", callId, 3, authorization("2002", nonce, kPassword, 2), 0);
        if (c.star)
            second.replace(second.find("Contact: <" + contact + ">"), contact.size() + 11, "Contact: *");
        ASSERT_TRUE(phone.send(second, s_port));
        ASSERT_TRUE(waitFor([&] { return heldCount() == heldBefore + 1; })) << logs();

        // The registrar answers each request as it comes; the phone's
        // answers by CSeq.
        std::map<std::string, std::vector<std::string>> answers;
        std::vector<int32_t> cseqs;
        std::size_t replied = 0;
        const auto done = [&] { return !answers["2 REGISTER"].empty() && !answers["3 REGISTER"].empty(); };
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !done() && std::chrono::steady_clock::now() < end;)
        {
            const std::vector<XdmRegisterContactRequest_t> held = requests();
            for (; replied < held.size(); ++replied)
            {
                cseqs.push_back(held[replied].m_cSeq);
                reply(held[replied], 0);
            }
            const std::string answer = phone.receive(100);
            if (!answer.empty())
                answers[header(answer, "CSeq")].push_back(answer);
        }
        const auto seen = [&] {
            std::string text = "registrar got CSeq";
            for (const int32_t n : cseqs)
                text += " " + std::to_string(n);
            text += "; answered:";
            for (const auto& [cseq, got] : answers)
                text += " " + cseq + " x" + std::to_string(got.size());
            return text;
        };
        ASSERT_TRUE(done()) << seen() << logs();
        EXPECT_EQ(cseqs, (std::vector<int32_t>{2, 3}));
        // No second answer to either (a late one would come within this).
        for (std::string late = phone.receive(1000); !late.empty(); late = phone.receive(1000))
            answers[header(late, "CSeq")].push_back(late);
        ASSERT_EQ(answers["2 REGISTER"].size(), 1u) << seen();
        ASSERT_EQ(answers["3 REGISTER"].size(), 1u) << seen();
        EXPECT_EQ(answers.size(), 2u) << seen();
        const std::string& first = answers["2 REGISTER"][0];
        const std::string& last = answers["3 REGISTER"][0];
        EXPECT_EQ(first.rfind("SIP/2.0 200", 0), 0u) << first;
        EXPECT_NE(first.find("Contact: <" + contact + ">;expires="), std::string::npos) << first;
        EXPECT_EQ(last.rfind("SIP/2.0 200", 0), 0u) << last;
        EXPECT_EQ(last.find("Contact:"), std::string::npos) << last;
        {
            std::lock_guard<std::mutex> lock(s_lock);
            const bool bound = std::any_of(s_bindings.begin(), s_bindings.end(),
                                           [&](const auto& b) { return b.second == contact; });
            EXPECT_FALSE(bound);
        }
        expectPoolsBack(before);
        std::lock_guard<std::mutex> lock(s_lock);
        s_silent = false;
        unbind(contact.c_str());
    }
}

namespace
{
// What an answer shows on the wire, but for the texts that change from run
// to run (tags, nonce, ports): the status line and each header's name in
// order, the parameters' names of the Via and a WWW-Authenticate, whether the To has a
// tag, the CSeq and the Warning, and each Contact with its expires.
std::string answerShape(const std::string& answer, const std::string& contact)
{
    std::istringstream lines(answer.substr(0, answer.find("\r\n\r\n")));
    std::string shape;
    std::string line;
    std::getline(lines, line);
    shape = line.substr(0, line.find('\r'));
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        shape += "\n" + name;
        if (name == "To")
            shape += value.find(";tag=") != std::string::npos ? " (tagged)" : " (no tag)";
        else if (name == "CSeq" || name == "Warning")
            shape += ": " + value;
        else if (name == "Via")
        {
            // The parameters' names, in order.
            const std::regex param(";([a-z]+)");
            for (auto it = std::sregex_iterator(value.begin(), value.end(), param); it != std::sregex_iterator(); ++it)
                shape += " " + (*it)[1].str();
        }
        else if (name == "Contact")
        {
            if (value.rfind("<" + contact + ">", 0) == 0)
                value = "<phone>" + value.substr(contact.size() + 2);
            // The expires left is counted from the binding's end in whole
            // seconds: a second that passes meanwhile takes one off.
            std::smatch left;
            if (std::regex_search(value, left, std::regex(";expires=([0-9]+)")) && std::stoi(left[1].str()) >= 110 &&
                std::stoi(left[1].str()) < 120)
                value.replace(static_cast<std::size_t>(left.position(1)), static_cast<std::size_t>(left.length(1)), "120");
            shape += ": " + value;
        }
        else if (name == "WWW-Authenticate")
        {
            // The parameters' names, in order.
            shape += ": " + value.substr(0, value.find(' '));
            const std::regex param("([a-z]+)=");
            for (auto it = std::sregex_iterator(value.begin(), value.end(), param); it != std::sregex_iterator(); ++it)
                shape += " " + (*it)[1].str();
        }
    }
    return shape;
}
} // namespace

// The answers a phone gets, header by header: challenged, registered with
// credentials, refreshed on the same nonce, the refresh sent again, refused
// for a wrong password, unregistered. (A plain registration, on a node
// without digest, follows.)
TEST_F(UagateRegisterPhone, TheAnswersOnTheWireKeepTheirForm)
{
    const sNodeMark before = markNode();
    cRegisterTestPhone phone;
    ASSERT_NE(phone.port(), 0);
    const std::string callId = "answers-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string contact = "sip:2002@127.0.0.1:" + std::to_string(phone.port());
    std::string nonce;
    struct Case
    {
        const char* name;
        std::function<std::string()> request;
        const char* shape;
        bool sameAsLast = false;  // the answer before it, byte for byte
    };
    std::string lastRequest;
    std::string lastAnswer;
    const Case cases[] = {
        {"challenged", [&] { return registerText(phone, "2002", callId, 1, ""); },
         "SIP/2.0 401 Unauthorized\n"
         "Via branch rport\nFrom\nCall-ID\nCSeq: 1 REGISTER\nTo (tagged)\n"
         "WWW-Authenticate: Digest realm nonce algorithm qop\nContent-Length"},
        {"credentialed", [&] { return registerText(phone, "2002", callId, 2, authorization("2002", nonce, kPassword)); },
         "SIP/2.0 200 OK\nCall-ID\nCSeq: 2 REGISTER\nFrom\nTo (tagged)\nVia branch rport received\n"
         "Contact: <phone>;expires=120\n"
         "Content-Length"},
        {"refresh", [&] { return registerText(phone, "2002", callId, 3, authorization("2002", nonce, kPassword, 2)); },
         "SIP/2.0 200 OK\nCall-ID\nCSeq: 3 REGISTER\nFrom\nTo (tagged)\nVia branch rport received\n"
         "Contact: <phone>;expires=120\n"
         "Content-Length"},
        // The refresh again, as a phone resends it over UDP: the kept 200,
        // byte for byte.
        {"refresh sent again", [&] { return lastRequest; },
         "SIP/2.0 200 OK\nCall-ID\nCSeq: 3 REGISTER\nFrom\nTo (tagged)\nVia branch rport received\n"
         "Contact: <phone>;expires=120\n"
         "Content-Length",
         true},
        {"wrong password",
         [&] { return registerText(phone, "2002", callId, 4, authorization("2002", nonce, "wrong-password", 3)); },
         "SIP/2.0 401 Unauthorized\n"
         "Warning: 399 127.0.0.1 \"Authentication: Failed to validate DA credentials - 11.\"\n"
         "Via branch rport\nFrom\nCall-ID\nCSeq: 4 REGISTER\nTo (tagged)\n"
         "WWW-Authenticate: Digest realm nonce algorithm qop\nContent-Length"},
        {"unregister",
         [&] { return registerText(phone, "2002", callId, 5, authorization("2002", nonce, kPassword, 4), 0); },
         "SIP/2.0 200 OK\nCall-ID\nCSeq: 5 REGISTER\nFrom\nTo (tagged)\nVia branch rport received\n"
         "Content-Length"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string request = c.request();
        ASSERT_TRUE(phone.send(request, s_port));
        const std::string answer = phone.receive(10000);
        ASSERT_FALSE(answer.empty()) << logs();
        if (nonce.empty())
            nonce = siptest::digestParam(header(answer, "WWW-Authenticate"), "nonce");
        EXPECT_EQ(answerShape(answer, contact), c.shape) << answer;
        if (c.sameAsLast)
        {
            EXPECT_EQ(answer, lastAnswer);
        }
        lastRequest = request;
        lastAnswer = answer;
    }
    expectPoolsBack(before);
    std::lock_guard<std::mutex> lock(s_lock);
    unbind(contact.c_str());
}

// Without digest the first REGISTER is registered at once.
class UagateRegisterPlain : public UagateRegisterPhone
{
protected:
    static void SetUpTestSuite() { startSuite("", 60000, false); }
};

TEST_F(UagateRegisterPlain, ThePlainAnswerKeepsItsForm)
{
    const sNodeMark before = markNode();
    cRegisterTestPhone phone;
    ASSERT_NE(phone.port(), 0);
    const std::string contact = "sip:2002@127.0.0.1:" + std::to_string(phone.port());
    ASSERT_TRUE(phone.send(registerText(phone, "2002", "plain-" + std::to_string(::getpid()) + "@127.0.0.1", 1, ""),
                           s_port));
    const std::string answer = phone.receive(10000);
    EXPECT_EQ(answerShape(answer, contact),
              "SIP/2.0 200 OK\nCall-ID\nCSeq: 1 REGISTER\nFrom\nTo (tagged)\nVia branch rport received\n"
              "Contact: <phone>;expires=120\nContent-Length")
        << answer << logs();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_STREQ(requests()[0].m_userName, "");
    expectPoolsBack(before);
    std::lock_guard<std::mutex> lock(s_lock);
    unbind(contact.c_str());
}

// The address of record is the To URI's, whatever the From names: the From
// is read for the subscriber the parse thread found (the To's when both
// name the same user and host, in any letter case), a REGISTER in another's
// name (a third party's) is looked up by its To, an unknown To is 404.
TEST_F(UagateRegisterPlain, TheToNamesTheEndpointWhateverTheFromNames)
{
    const sNodeMark before = markNode();
    cRegisterTestPhone phone;
    ASSERT_NE(phone.port(), 0);
    const std::string contact = "sip:2002@127.0.0.1:" + std::to_string(phone.port());
    const struct
    {
        const char* name;
        const char* from;
        const char* to;
        const char* status;
        const char* addressOfRecord;  // sent to the registrar (null: nothing sent)
    } cases[] = {
        {"the same URI", "<sip:2002@127.0.0.1>", "<sip:2002@127.0.0.1>", "SIP/2.0 200", "2002"},
        {"the same URI, the To bare", "<sip:2002@127.0.0.1>", "sip:2002@127.0.0.1", "SIP/2.0 200", "2002"},
        {"the From's host in capitals", "<sip:2002@LOCALHOST>", "<sip:2002@localhost>", "SIP/2.0 200", "2002"},
        {"a third party's", "<sip:2001@127.0.0.1>", "<sip:2002@127.0.0.1>", "SIP/2.0 200", "2002"},
        {"a third party's, the To bare", "<sip:2001@127.0.0.1>", "sip:2002@127.0.0.1", "SIP/2.0 200", "2002"},
        {"an unknown To", "<sip:2002@127.0.0.1>", "<sip:2999@127.0.0.1>", "SIP/2.0 404", nullptr},
        {"an unknown To, a known From's host", "<sip:2001@127.0.0.1>", "<sip:2999@127.0.0.1>", "SIP/2.0 404", nullptr},
    };
    int cseq = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_requests.clear();
        }
        std::string text = registerText(phone, "2002", "third-" + std::to_string(::getpid()) + "@127.0.0.1", ++cseq, "");
        const auto swapLine = [&text](const std::string& name, const std::string& value) {
            const std::size_t at = text.find("\r\n" + name + ": ");
            ASSERT_NE(at, std::string::npos);
            const std::size_t end = text.find("\r\n", at + 2);
            const std::string tail = name == "From" ? ";tag=phone-2002" : "";
            text.replace(at + 2, end - at - 2, name + ": " + value + tail);
        };
        swapLine("From", c.from);
        swapLine("To", c.to);
        ASSERT_TRUE(phone.send(text, s_port));
        const std::string answer = phone.receive(10000);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer << logs();
        const std::vector<XdmRegisterContactRequest_t> sent = requests();
        if (c.addressOfRecord == nullptr)
        {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].m_endpointId, kEndpoint2002);
        EXPECT_STREQ(sent[0].m_addressOfRecord, c.addressOfRecord);
    }
    expectPoolsBack(before);
    std::lock_guard<std::mutex> lock(s_lock);
    unbind(contact.c_str());
}

// A REGISTER asking for a time from 2^31-1 up, in its Expires header or in
// its Contact's expires alike, is bound for the registrar's longest time
// (7 days), never taken as a removal or as a default: up to 2^32-1 is a
// valid delta and a larger one is taken as 2^32-1 (RFC 3261 20.19), and
// each is capped as any long time is.
TEST_F(UagateRegisterPlain, AHugeExpiresIsNeverARemoval)
{
    constexpr int32_t kLongest = 7 * 24 * 3600;
    const sNodeMark before = markNode();
    cRegisterTestPhone phone;
    ASSERT_NE(phone.port(), 0);
    const std::string contact = "sip:2002@127.0.0.1:" + std::to_string(phone.port());
    const struct
    {
        const char* expires;       // the Expires header's value
        const char* contactParam;  // after the Contact's URI
    } cases[] = {
        {"2147483647", ""},
        {"2147483648", ""},
        {"4294967295", ""},
        {"4294967296", ""},
        {"99999999999", ""},
        {"18446744073709551616", ""},
        {"100000000000000000000", ""},
        {"120", ";expires=2147483647"},
        {"120", ";expires=2147483648"},
        {"120", ";expires=4294967295"},
        {"120", ";expires=4294967296"},
        {"120", ";expires=99999999999"},
        {"120", ";expires=100000000000000000000"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("Expires: ") + c.expires + ", Contact" + c.contactParam);
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_requests.clear();
        }
        std::string text =
            registerText(phone, "2002", "huge-" + std::to_string(++n) + "-" + std::to_string(::getpid()) + "@127.0.0.1",
                         1, "");
        const std::size_t expiresAt = text.find("\r\nExpires: 120\r\n");
        ASSERT_NE(expiresAt, std::string::npos);
        text.replace(expiresAt, 17, std::string("\r\nExpires: ") + c.expires + "\r\n");
        const std::size_t contactEnd = text.find(">", text.find("\r\nContact: "));
        text.insert(contactEnd + 1, c.contactParam);
        ASSERT_TRUE(phone.send(text, s_port));
        const std::string answer = phone.receive(10000);
        ASSERT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer << logs();
        const std::vector<XdmRegisterContactRequest_t> sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].m_count, 1);
        EXPECT_EQ(sent[0].m_contacts[0].m_timeToLive, kLongest);
        // The 200 lists the binding with what is left of its time.
        std::smatch left;
        ASSERT_TRUE(std::regex_search(answer, left, std::regex("Contact: <" + contact + ">;expires=([0-9]+)")))
            << answer;
        EXPECT_GE(std::stoll(left[1].str()), kLongest - 60) << answer;
        EXPECT_LE(std::stoll(left[1].str()), kLongest) << answer;
        std::lock_guard<std::mutex> lock(s_lock);
        unbind(contact.c_str());
    }
    expectPoolsBack(before);
}
