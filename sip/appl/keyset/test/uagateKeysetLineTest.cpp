// A keyset phone's keyset-info subscription to its line, end to end: the
// phone of keyset subscriber 2010 (sipp) subscribes, refreshes and ends its
// subscription; each SUBSCRIBE is answered and followed by a NOTIFY with the
// line's state; afterwards the node holds no dialog or subscription of it.
#include "uagateBandwidthUsage.h"
#include "uagateCallFixture.h"
#include "uagateConsultationCall.h"

#include "DalDb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>

using namespace uagatecall;

namespace
{
// One call between two phones given by their ports, each run to its end.
struct sKeysetCall
{
    int callerStatus = -1;
    int calleeStatus = -1;
    int primeStatus = -1;
    std::string aLog, bLog, pLog, report;
};

// The keyset device of 2010 as raw SIP on its own port: it subscribes to
// its line's keyset-info and answers the line's subscription to it, in the
// two dialogs a sipp scenario cannot hold at once.
class cKeysetDevice
{
public:
    cKeysetDevice(uint16_t port, uint16_t nodePort) : m_port(port), m_nodePort(nodePort)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~cKeysetDevice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    cKeysetDevice(const cKeysetDevice&) = delete;
    cKeysetDevice& operator=(const cKeysetDevice&) = delete;

    bool bound() const { return m_bound; }
    const std::string& log() const { return m_log; }

    void send(const std::string& text)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(m_nodePort);
        m_log += "--- sent\n" + text;
        ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // Takes what the node sends until `done` holds for a message (true) or
    // the time is up (false). Each request of the node is answered 200 (the
    // line's SUBSCRIBE with the device's tag), repeats of one already taken
    // included; `done` sees every message once.
    bool until(const std::function<bool(const std::string&)>& done, int timeoutMs = 20000 * SW_TEST_TIME_FACTOR)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
                return false;
            char buffer[8192];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                continue;
            const std::string msg(buffer, static_cast<std::size_t>(n));
            m_log += "--- received\n" + msg;
            const bool request = msg.compare(0, 8, "SIP/2.0 ") != 0;
            // An ACK is never answered; a request the device's own handler
            // takes is answered there.
            if (request && msg.compare(0, 4, "ACK ") != 0 && !(m_onRequest && m_onRequest(msg)))
                send(okTo(msg));
            const std::string key = msg.substr(0, msg.find("\r\n")) + "|" + header(msg, "Call-ID") + "|" +
                                    header(msg, "CSeq");
            if (std::find(m_taken.begin(), m_taken.end(), key) != m_taken.end())
                continue;
            m_taken.push_back(key);
            if (request && msg.compare(0, 10, "SUBSCRIBE ") == 0)
                m_lineSubscribe = msg;
            if (done(msg))
                return true;
        }
    }

    // The device's SUBSCRIBE to its line's keyset-info (in its dialog once
    // the node's 200 gave it the To tag).
    std::string subscribe(int cseq, int expires, const std::string& toTag = "", const std::string& line = "2010") const
    {
        const std::string own = "127.0.0.1:" + std::to_string(m_port);
        const std::string node = "127.0.0.1:" + std::to_string(m_nodePort);
        return "SUBSCRIBE sip:" + line + "@" + node + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own + ";branch=z9hG4bK-kdev-s" +
               std::to_string(cseq) + "\r\nFrom: <sip:" + line + "@" + own + ">;tag=kdevsub\r\nTo: <sip:" + line + "@" + node + ">" +
               (toTag.empty() ? "" : ";tag=" + toTag) + "\r\nCall-ID: kdev-sub@127.0.0.1\r\nCSeq: " +
               std::to_string(cseq) + " SUBSCRIBE\r\nContact: <sip:" + line + "@" + own +
               ">\r\nMax-Forwards: 70\r\nUser-Agent: brd-keyset 4.1\r\nEvent: keyset-info\r\n"
               "Accept: application/keyset-info+xml\r\nExpires: " +
               std::to_string(expires) + "\r\nContent-Length: 0\r\n\r\n";
    }

    // The device's report of the line in the dialog of the line's own
    // subscription: its keyset-info event and its dialog's state.
    std::string report(int cseq, const char* kiEvent, const char* dialogState) const
    {
        const std::string own = "127.0.0.1:" + std::to_string(m_port);
        const std::string body = std::string("<?xml version=\"1.0\"?>\r\n"
                                             "<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\"\r\n"
                                             " version=\"") +
                                 std::to_string(cseq) + "\" entity=\"sip:2010@" + own +
                                 "\">\r\n  <ki-data>\r\n    <ki-state>\"unconfirmed\"</ki-state>\r\n"
                                 "    <ki-event>\"" +
                                 kiEvent + "\"</ki-event>\r\n  </ki-data>\r\n  <di:dialog id=\"kdev-line\">\r\n"
                                 "  <di:state>" +
                                 dialogState + "</di:state>\r\n  </di:dialog>\r\n</keyset-info>\r\n";
        const std::string& s = m_lineSubscribe;
        std::string target = header(s, "Contact");
        if (const std::size_t lt = target.find('<'); lt != std::string::npos)
            target = target.substr(lt + 1, target.find('>', lt) - lt - 1);
        return "NOTIFY " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own + ";branch=z9hG4bK-kdev-n" +
               std::to_string(cseq) + "\r\nMax-Forwards: 70\r\nFrom: " + header(s, "To") + ";tag=" + kLineTag +
               "\r\nTo: " + header(s, "From") + "\r\nCall-ID: " + header(s, "Call-ID") + "\r\nCSeq: " +
               std::to_string(cseq) + " NOTIFY\r\nContact: <sip:2010@" + own +
               ">\r\nEvent: keyset-info\r\nSubscription-State: active;expires=10000\r\n"
               "Content-Type: application/keyset-info+xml\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // A device that answers requests itself (a call offered to it): true
    // when the handler answered the request.
    void onRequest(std::function<bool(const std::string&)> handler) { m_onRequest = std::move(handler); }

    // The device's answer to a request of the node: its own tag added to
    // the To of a request outside a dialog, its offer as the body.
    std::string answer(const std::string& request, const std::string& status, const std::string& toTag,
                       const std::string& sdp = "") const
    {
        std::string to = header(request, "To");
        if (!toTag.empty() && to.find(";tag=") == std::string::npos)
            to += ";tag=" + toTag;
        std::string out = "SIP/2.0 " + status + "\r\nVia: " + header(request, "Via") + "\r\nFrom: " +
                          header(request, "From") + "\r\nTo: " + to + "\r\nCall-ID: " + header(request, "Call-ID") +
                          "\r\nCSeq: " + header(request, "CSeq") + "\r\nContact: <sip:device@127.0.0.1:" +
                          std::to_string(m_port) + ">\r\n";
        if (!sdp.empty())
            out += "Content-Type: application/sdp\r\n";
        return out + "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    }
    // An audio offer or answer of PCMU from the device's address.
    std::string sdp() const
    {
        return "v=0\r\no=device 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
               std::to_string(m_port + 1000) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    }
    uint16_t port() const { return m_port; }

    bool hasLineSubscription() const { return !m_lineSubscribe.empty(); }
    const std::string& lineSubscribe() const { return m_lineSubscribe; }

private:
    static constexpr const char* kLineTag = "kdevline";

    std::string okTo(const std::string& request) const
    {
        std::string to = header(request, "To");
        if (request.compare(0, 10, "SUBSCRIBE ") == 0 && to.find(";tag=") == std::string::npos)
            to += std::string(";tag=") + kLineTag;
        std::string out = "SIP/2.0 200 OK\r\nVia: " + header(request, "Via") + "\r\nFrom: " +
                          header(request, "From") + "\r\nTo: " + to + "\r\nCall-ID: " + header(request, "Call-ID") +
                          "\r\nCSeq: " + header(request, "CSeq") + "\r\n";
        if (request.compare(0, 10, "SUBSCRIBE ") == 0)
            out += "Contact: <sip:2010@127.0.0.1:" + std::to_string(m_port) + ">\r\nExpires: " +
                   header(request, "Expires") + "\r\n";
        return out + "Content-Length: 0\r\n\r\n";
    }

    int m_fd = -1;
    bool m_bound = false;
    uint16_t m_port;
    uint16_t m_nodePort;
    std::string m_lineSubscribe;
    std::string m_log;
    std::vector<std::string> m_taken;  // start line, Call-ID and CSeq of each message taken
    std::function<bool(const std::string&)> m_onRequest;
};

// A message of the node's keyset-info NOTIFYs to the device's own
// subscription (its Call-ID) that shows the line with that event.
bool lineShown(const std::string& msg, const char* kiEvent, const char* dialogState)
{
    return msg.compare(0, 7, "NOTIFY ") == 0 && header(msg, "Call-ID") == "kdev-sub@127.0.0.1" &&
           msg.find(std::string("<ki-event>\"") + kiEvent + "\"</ki-event>") != std::string::npos &&
           (dialogState == nullptr || msg.find(std::string(">") + dialogState + "</") != std::string::npos);
}

class UagateKeysetLine : public UagateConsultationCall
{
protected:
    static sKeysetCall runKeysetCall(const char* callerScenario, uint16_t callerPort, const std::string& callerExtra,
                                     uint16_t calleePort, int seconds = 30, const char* primeScenario = nullptr,
                                     uint16_t primePort = 0, const char* calleeScenario = "call_uas.xml",
                                     const std::string& calleeExtra = "")
    {
        sKeysetCall run;
        sSipp prime;
        if (primeScenario != nullptr)
        {
            prime = startSipp(primeScenario, "kprime", primePort, "", seconds);
            if (!listening(primePort))
                ADD_FAILURE() << "the prime device's sipp does not listen\n" << readFile(prime.out);
        }
        sSipp callee = startSipp(calleeScenario, "kcallee", calleePort, calleeExtra, seconds);
        if (!listening(calleePort))
            ADD_FAILURE() << "the callee's sipp does not listen\n" << readFile(callee.out);
        sSipp caller = startSipp(callerScenario, "kcaller", callerPort, callerExtra, seconds);
        const int boundMs = (seconds + 20) * 1000;
        run.callerStatus = finish(caller, boundMs);
        run.calleeStatus = finish(callee, boundMs);
        run.aLog = readFile(caller.messages);
        run.bLog = readFile(callee.messages);
        run.report = "--- caller\n" + readFile(caller.out) + run.aLog + "--- callee\n" + readFile(callee.out) +
                     run.bLog;
        if (primeScenario != nullptr)
        {
            run.primeStatus = finish(prime, boundMs);
            run.pLog = readFile(prime.messages);
            run.report += "--- prime device\n" + readFile(prime.out) + run.pLog;
        }
        run.report += logs();
        return run;
    }

    // Seconds of the day at which sipp logged the first message starting
    // with `start` (its log's time stamp line before it), -1 when none.
    static double messageTime(const std::string& log, const std::string& start)
    {
        const std::size_t at = log.find("\n\n" + start);
        if (at == std::string::npos)
            return -1;
        const std::size_t line = log.rfind("----- ", at);
        if (line == std::string::npos)
            return -1;
        int h = 0, m = 0;
        double sec = 0;
        // "----- <date> <time>": the time follows the date's blank.
        const std::size_t clock = log.find(' ', line + 6);
        if (clock == std::string::npos || std::sscanf(log.c_str() + clock + 1, "%d:%d:%lf", &h, &m, &sec) != 3)
            return -1;
        return h * 3600 + m * 60 + sec;
    }

    // The lines of a text that hold `part`.
    static std::string linesWith(const std::string& text, const std::string& part)
    {
        std::string out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos)
                out += line + "\n";
        return out;
    }
    // The part of uagate's trace written since `from` bytes.
    static std::size_t traceSize() { return uagateTraces(s_dir).size(); }
    static std::string traceSince(std::size_t from)
    {
        const std::string t = uagateTraces(s_dir);
        return t.size() > from ? t.substr(from) : std::string();
    }

    // The device subscribes to its line (the line's own subscription back
    // to it answered) and seizes it; toTag: the node's tag of the device's
    // subscription. False when an answer or NOTIFY did not come.
    static bool subscribeAndReserve(cKeysetDevice& device, std::string& toTag)
    {
        std::string subscribed;
        bool notified = false;
        device.send(device.subscribe(1, 10000));
        if (!device.until([&](const std::string& m) {
                if (m.compare(0, 11, "SIP/2.0 200") == 0 && header(m, "CSeq") == "1 SUBSCRIBE")
                    subscribed = m;
                notified =
                    notified || (m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "kdev-sub@127.0.0.1");
                return !subscribed.empty() && notified && device.hasLineSubscription();
            }))
            return false;
        toTag = tagOf(header(subscribed, "To"));
        device.send(device.report(1, "reserve", "trying"));
        bool accepted = false, shown = false;
        return device.until([&](const std::string& m) {
            accepted = accepted || (m.compare(0, 11, "SIP/2.0 200") == 0 && header(m, "CSeq") == "1 NOTIFY");
            shown = shown || lineShown(m, "reserve", nullptr);
            return accepted && shown;
        });
    }
    static uint16_t keysetPort() { return s_phonePort[2]; }
    static uint16_t secondDevicePort() { return s_phonePort[3]; }

    static void SetUpTestSuite() { startKeysetNode(""); }

    // extraSeed: records written after the lines' own (a record of the same
    // key replaces the line's), made once the phones' ports are known.
    static void startKeysetNode(const std::string& extraConfig, std::function<std::string()> extraSeed = nullptr)
    {
        // 2010: a line with one device, whose prime line it is. 2012: a
        // line on two devices, the prime device of 2012 (the phone of 2004)
        // and the device of 2010, for which 2012 is a secondary line. 2014:
        // a secondary line of the device of 2010 alone. 2016: a secondary
        // line of the device of 2012 alone, whose contact takes SDES-keyed
        // secure media.
        s_extraSeed = [] {
            const std::string a = std::to_string(keysetPort());
            const std::string b = std::to_string(secondDevicePort());
            return "endpoint 10 8 auth=1 public=2010 sub=2010 attrs=64\n"
                   "alias 2010 10\n"
                   "contact 100 10 127.0.0.1 " + a + "\n"
                   "subscriber 2010 2010\n"
                   "endpoint 12 8 auth=1 public=2012 sub=2012 attrs=64\n"
                   "alias 2012 12\n"
                   "contact 120 12 127.0.0.1 " + b + "\n"
                   "contact 121 12 127.0.0.1 " + a + "\n"
                   "subscriber 2012 2012 bg=12\n"
                   // Line 2012's business group keeps a line 60 s for the
                   // device reserving it (the seconds' bytes at offset 12
                   // of the group's data: "<" is 60).
                   "groupservice 12 110 data=aaaaaaaaaaaa<\n"
                   // Line 2012 is not private; 8211 is the privacy toggle's
                   // access code.
                   "keyset 2012\n"
                   "accesscode 8211 211\n"
                   "endpoint 14 8 auth=1 public=2014 sub=2014 attrs=64\n"
                   "alias 2014 14\n"
                   "contact 140 14 127.0.0.1 " + a + "\n"
                   "subscriber 2014 2014\n"
                   "endpoint 16 8 auth=1 public=2016 sub=2016 attrs=64\n"
                   "alias 2016 16\n"
                   "contact 160 16 127.0.0.1 " + b + " attrs=65536\n"
                   "subscriber 2016 2016\n"
                   "device 127.0.0.1 " + a + " 2010\n"
                   "device 127.0.0.1 " + b + " 2012\n" + (s_lineExtraSeed ? s_lineExtraSeed() : std::string());
        };
        s_lineExtraSeed = std::move(extraSeed);
        // The conference controller answers a device's bridge onto a call
        // of its line.
        s_beforeStart = [] {
            std::filesystem::copy_file(SCC_PLUGIN, s_dir + "/callp/lib/services/libscc.so");
            // The call-transfer service carries out the REFERs of the lines' devices.
            std::filesystem::copy_file(CTSVC_PLUGIN, s_dir + "/callp/lib/services/libctsvc.so");
            if (s_lineBeforeStart)
                s_lineBeforeStart();
        };
        startCallNode(extraConfig);
        s_extraSeed = nullptr;
        s_beforeStart = nullptr;
        s_lineExtraSeed = nullptr;
        s_lineBeforeStart = nullptr;
    }
    static inline std::function<std::string()> s_lineExtraSeed;
    // Run once the node's files are written, before it starts.
    static inline std::function<void()> s_lineBeforeStart;
};
// Calls on the keyset lines, on a node of their own: the line's own
// SUBSCRIBE to the device of 2010, which the subscription test leaves
// unanswered, is repeated for half a minute to the port the calls use.
class UagateKeysetLineCall : public UagateKeysetLine
{
};
// Calls on the keyset lines of a node that takes reliable provisional
// responses (a SIP appliance).
class UagateKeysetLineReliableCall : public UagateKeysetLine
{
protected:
    static void SetUpTestSuite() { startKeysetNode("Quv/Main/YOCOperatingAsASSIPAppliance = VytTrue\n"); }
};
// Calls on the keyset lines of a node that offers best-effort secure media
// (SDES-keyed SRTP beside plain RTP) to the contacts that take it.
class UagateKeysetLineSecureCall : public UagateKeysetLine
{
protected:
    static void SetUpTestSuite() { startKeysetNode("Quv/Sip/BestEffortSRTPSDES = VytTrue\n"); }
};
// The line's reservation time when its business group has no service
// entry of its own.
constexpr int kReservationSeconds = 120;

// A keyset node on a clock the test moves, for a line reserved while the
// SIP process is killed.
class UagateKeysetLineKilled : public UagateKeysetLine
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        startKeysetNode("");
        s_extraNode = nullptr;
    }
};
// Line calls of a node whose line 2010 has the conference service (186)
// and a conference focus, 7900 (an endpoint marked a focus in its fourth
// attribute word).
class UagateKeysetLineConference : public UagateKeysetLine
{
protected:
    static constexpr const char* kFocus = "7900";
    static void SetUpTestSuite()
    {
        startKeysetNode("", [] { return std::string("endpoint 79 8 attrs4=0x40000\nalias 7900 79\nservice 2010 186\n"); });
    }
    // The rows of a table of the node's database (0 when it has none).
    static int rowsIn(const std::string& table)
    {
        sqlite3* db = nullptr;
        int n = 0;
        if (sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
};
} // namespace

TEST_F(UagateKeysetLine, KeysetInfoSubscriptionIsAnsweredNotifiedRefreshedAndEnded)
{
    sNodeMark before = markNode();
    const int seconds = 30;
    sSipp phone = startSipp("keyset_info_subscribe.xml", "keyset", keysetPort(), "", seconds);
    const int status = finish(phone, (seconds + 20) * 1000);
    const std::string log = readFile(phone.messages);
    const std::string report = readFile(phone.out) + log + logs();
    ASSERT_EQ(status, 0) << report;

    const auto oks = messagesStartingWith(log, "SIP/2.0 200");
    const auto notifies = messagesStartingWith(log, "NOTIFY ");
    ASSERT_EQ(notifies.size(), 3U) << report;
    const std::vector<std::string> subscribeAnswers = answersTo(oks, "SUBSCRIBE");
    ASSERT_EQ(subscribeAnswers.size(), 3U) << report;
    EXPECT_EQ(header(subscribeAnswers[0], "Expires"), "10000");
    EXPECT_EQ(header(subscribeAnswers[1], "Expires"), "12000");
    EXPECT_EQ(header(subscribeAnswers[2], "Expires"), "");
    const std::string states[] = {"active;expires=10000", "active;expires=12000", "terminated"};
    for (std::size_t i = 0; i < notifies.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(header(notifies[i], "Event"), "keyset-info");
        EXPECT_EQ(header(notifies[i], "Subscription-state"), states[i]);
        EXPECT_EQ(header(notifies[i], "Content-Type"), "application/keyset-info+xml");
        EXPECT_NE(notifies[i].find("version=\"" + std::to_string(i) + "\""), std::string::npos) << notifies[i];
        EXPECT_NE(notifies[i].find("<ki-state>\"unconfirmed\"</ki-state>"), std::string::npos) << notifies[i];
        EXPECT_NE(notifies[i].find("<di:local-uri>sip:2010@"), std::string::npos) << notifies[i];
        EXPECT_EQ(header(notifies[i], "Call-ID"), header(subscribeAnswers[0], "Call-ID"));
    }

    // The line subscribes back to the phone's own keyset-info, in a dialog
    // of its own.
    std::vector<std::string> lineSubscribes;
    for (const std::string& m : messagesStartingWith(log, "SUBSCRIBE "))
        if (header(m, "Call-ID") != header(subscribeAnswers[0], "Call-ID"))
            lineSubscribes.push_back(m);
    ASSERT_FALSE(lineSubscribes.empty()) << report;
    EXPECT_EQ(header(lineSubscribes.front(), "Event"), "keyset-info");
    EXPECT_EQ(header(lineSubscribes.front(), "Expires"), "10000");

    // The line appearance stays for the number; nothing else of the
    // subscription is left.
    before.pools[DYN_SHM_LINE_APP] += 1;
    expectPoolsBack(before);
}

// The engine's SETUP to the keyset line of 2010 is taken by a keyset line
// call: the line's device is sent the INVITE (To the line's number, a dialog
// of its own), answers, and the call is released by the caller; the keyset
// call, its dialog and its context are all given back.
TEST_F(UagateKeysetLineCall, ACallToTheLineRingsItsDeviceWhichAnswers)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call = runKeysetCall("call_uac.xml", s_phonePort[0], "-s 2010 -d 2000", keysetPort());
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto bInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(bInvite.size(), 1U) << call.report;
    EXPECT_NE(header(bInvite.front(), "To").find("sip:2010@"), std::string::npos) << bInvite.front();
    // The INVITE is the keyset call's own: the caller as From, the set-up's
    // header lines once each, the offer as body.
    EXPECT_NE(header(bInvite.front(), "From").find("sip:2001@"), std::string::npos) << bInvite.front();
    auto lines = [&](const std::string& name) {
        std::size_t n = 0;
        for (std::size_t at = bInvite.front().find("\n" + name + ":"); at != std::string::npos;
             at = bInvite.front().find("\n" + name + ":", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(lines("Allow"), 1u) << bInvite.front();
    EXPECT_EQ(lines("Max-Forwards"), 1u) << bInvite.front();
    EXPECT_EQ(lines("Contact"), 1u) << bInvite.front();
    EXPECT_LE(lines("P-Asserted-Identity"), 1u) << bInvite.front();
    EXPECT_LE(lines("Alert-Info"), 1u) << bInvite.front();
    EXPECT_LE(lines("Supported"), 1u) << bInvite.front();
    EXPECT_NE(header(bInvite.front(), "Content-Type").find("application/sdp"), std::string::npos) << bInvite.front();
    EXPECT_NE(bInvite.front().find("\nm=audio "), std::string::npos) << bInvite.front();
    EXPECT_FALSE(messagesStartingWith(call.bLog, "BYE ").empty()) << call.report;
    EXPECT_NE(traceSince(traceAt).find("Returning cSipKeysetLineCall"), std::string::npos) << "not a keyset line call";
    // The line appearance of the number stays; nothing of the call does.
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = true, .cause = 16});
    EXPECT_EQ(poolCounts()[DYN_SHM_KEYSET], before.pools[DYN_SHM_KEYSET]);
}

// The device of line 2010 answers 2001's call and transfers it to 2002 with
// a REFER: 2002 rings and answers, the REFER is accepted (202), the device is
// sent a BYE, 2001 is re-INVITEd with 2002's media and talks to 2002 until it
// hangs up. The keyset line call and both engine calls end (a record each).
TEST_F(UagateKeysetLineCall, ALineDeviceTransfersItsCallWithARefer)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sPhonesRun run = runPhones({{"caller", "call_uac_transferred.xml", s_phonePort[0], "-s 2010 -d 1500"},
                                      {"device", "call_uas_refer.xml", keysetPort(), "-key me 2010 -key target 2002"},
                                      {"target", "call_uas_transfer_target.xml", s_phonePort[1], "-key me 2002"}});
    for (std::size_t n = 0; n < run.status.size(); ++n)
        EXPECT_EQ(run.status[n], 0) << "phone " << n << "\n" << run.report;
    const auto referAnswers = answersTo(messagesStartingWith(run.log[1], "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << run.log[1];
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 202"), 0) << referAnswers.back();
    EXPECT_EQ(messagesStartingWith(run.log[1], "BYE ").size(), 1u) << run.log[1];
    const auto aInvites = messagesStartingWith(run.log[0], "INVITE ");
    ASSERT_EQ(aInvites.size(), 2u) << run.log[0];
    EXPECT_NE(aInvites[1].find("m=audio " + std::to_string(mediaPortFor(s_phonePort[1])) + " RTP/AVP"),
              std::string::npos)
        << aInvites[1];
    EXPECT_EQ(messagesStartingWith(run.log[2], "BYE ").size(), 1u) << run.log[2];
    // The line appearance of the number stays; nothing of the calls does.
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallsCleared(before, {"2001->2010 44", "2001->2002 44"});
}

// The device of line 2010 consults: it calls 2001 from its line, holds it,
// calls 2002 and REFERs 2001 to 2002 with a Replaces naming that dialog:
// 2001 and 2002 are joined and the device's two dialogs end; when 2002 hung
// up first, the REFER gets 480 (see UagateConsultationCall). The line
// appearance stays; nothing of the calls does.
TEST_F(UagateKeysetLineCall, ALineDeviceTransfersAfterAConsultation)
{
    const int linesBefore = poolCounts()[DYN_SHM_LINE_APP];
    const auto settle = [&](sNodeMark& before) {
        waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    };
    const sConsultationParty device{"2010", keysetPort()};
    const sConsultationParty held{"2001", s_phonePort[0]};
    const sConsultationParty consulted{"2002", s_phonePort[1]};
    {
        SCOPED_TRACE("2002 answered the consultation");
        expectConsultationJoins(device, held, consulted, REFER_IN_HELD_CALL, {"2010->2001 44", "2010->2002 44"},
                                settle);
    }
    {
        SCOPED_TRACE("2002 hung up first");
        expectGoneConsultationRefused(device, held, consulted, 2, {"2010->2001 44", "2010->2002 44"}, settle);
    }
}

// The device of line 2010 is in a call with 2002, holding 2001, and
// REFERs 2001's call to the conference focus with a Replaces naming the
// call with 2002: the conference service sets up the conference and points
// the device's call at the focus first (a re-INVITE the device answers),
// and only then is the REFER accepted (202) and its progress reported
// (NOTIFY "100 Trying", then "200 OK"). Neither party is re-INVITEd. When
// the parties hang up nothing is left: no call, context or pool entry, no
// conference or served-call row, one record per call.
TEST_F(UagateKeysetLineConference, ALineDeviceConferencesItsCallsAtTheFocus)
{
    const int linesBefore = poolCounts()[DYN_SHM_LINE_APP];
    sNodeMark before = markNode();
    const sConsultationParty device{"2010", keysetPort()};
    const sConsultationParty held{"2001", s_phonePort[0]};
    const sConsultationParty consulted{"2002", s_phonePort[1]};
    sConsultation c = startConsultation(device, held, consulted, std::string("-set focus ") + kFocus);
    ASSERT_TRUE(cue(c.transferorRun.messages, device.port, REFER_IN_HELD_CALL)) << report(c);
    const auto notifies = [&] { return messagesStartingWith(readFile(c.transferorRun.messages), "NOTIFY "); };
    ASSERT_TRUE(waitFor([&] { return notifies().size() >= 2; }, kBoundMs)) << "the REFER's progress\n" << report(c);
    EXPECT_EQ(rowsIn("ssal_conference"), 1) << "the conference in the conference service";
    EXPECT_TRUE(cue(c.transfereeRun.messages, held.port));
    EXPECT_TRUE(cue(c.consultedRun.messages, consulted.port));
    expectPassed(c);

    const std::string a = readFile(c.transferorRun.messages);
    const auto refers = messagesStartingWith(a, "REFER ");
    ASSERT_EQ(refers.size(), 1u) << a;
    EXPECT_NE(header(refers.front(), "Refer-To").find(std::string("sip:") + kFocus + "@"), std::string::npos);
    const auto referAnswers = answersTo(messagesStartingWith(a, "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << a;
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 202"), 0) << referAnswers.back();
    // The node's re-INVITE (its From is not the device) in the REFER's
    // dialog, before the 202.
    std::string pointing;
    for (const std::string& invite : messagesStartingWith(a, "INVITE "))
        if (header(invite, "From").find("SIPpTag") == std::string::npos)
            pointing = invite;
    ASSERT_NE(pointing, "") << "the device's call pointed at the focus\n" << a;
    EXPECT_EQ(header(pointing, "Call-ID"), header(refers.front(), "Call-ID"));
    EXPECT_LT(a.find(pointing), a.find(referAnswers.back())) << "pointed at the focus before the 202";
    const auto progress = notifies();
    ASSERT_EQ(progress.size(), 2u) << a;
    EXPECT_NE(progress[0].find("SIP/2.0 100 Trying"), std::string::npos) << progress[0];
    EXPECT_NE(progress[1].find("SIP/2.0 200 OK"), std::string::npos) << progress[1];
    EXPECT_EQ(countOf(c.transfereeRun.messages, "INVITE "), 2u) << "2001 keeps its media (its call and the hold)";
    EXPECT_EQ(countOf(c.consultedRun.messages, "INVITE "), 1u) << "2002 keeps its media";

    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallsCleared(before, {"2010->2001 44", "2010->2002 44"});
    EXPECT_EQ(rowsIn("ssal_conference"), 0) << "the conference ends with its call";
    EXPECT_EQ(rowsIn("ssal_conference_participant"), 0);
    EXPECT_EQ(rowsIn("scc_served_call"), 0) << "the calls the conference service served";
}

// The keyset device of 2010 places a call from its line to 2002: the keyset
// line call serves its INVITE, the callee answers, the caller releases.
TEST_F(UagateKeysetLineCall, ACallFromTheLineIsServedByAKeysetLineCall)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call =
        runKeysetCall("call_uac_keyset.xml", keysetPort(), "-s 2002 -d 2000", s_phonePort[1]);
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("Returning cSipKeysetLineCall"), std::string::npos) << "not a keyset line call";
    // The SETUP names the device's prime line.
    EXPECT_NE(trace.find("Prime Line = 2010"), std::string::npos);
    // The engine's address-complete is the keyset call's own 180 on the
    // device's INVITE.
    const auto ringing = messagesStartingWith(call.aLog, "SIP/2.0 180");
    ASSERT_FALSE(ringing.empty()) << call.report;
    EXPECT_EQ(header(ringing.front(), "CSeq"), "1 INVITE") << ringing.front();
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2010", .dest = "2002", .answered = true, .cause = 16});
}

// A line on two devices: the prime device is offered the call first; when it
// rings the secondary device is offered it too, answers, and the prime
// device's INVITE is cancelled. Both devices' dialogs share the Call-ID and
// differ in their From tag; nothing of the call is left.
TEST_F(UagateKeysetLineCall, ThePrimeDeviceRingsFirstTheSecondaryAnswersThePrimeIsCancelled)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sKeysetCall call = runKeysetCall("call_uac.xml", s_phonePort[0], "-s 2012 -d 2000", keysetPort(), 30,
                                           "call_uas_ring_cancel.xml", secondDevicePort());
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.primeStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto primeInvite = messagesStartingWith(call.pLog, "INVITE ");
    const auto secondInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_FALSE(primeInvite.empty()) << call.report;
    ASSERT_FALSE(secondInvite.empty()) << call.report;
    EXPECT_EQ(header(primeInvite.front(), "Call-ID"), header(secondInvite.front(), "Call-ID"));
    EXPECT_NE(tagOf(header(primeInvite.front(), "From")), tagOf(header(secondInvite.front(), "From")));
    EXPECT_NE(header(secondInvite.front(), "To").find("sip:2012@"), std::string::npos) << secondInvite.front();
    EXPECT_FALSE(messagesStartingWith(call.pLog, "CANCEL ").empty()) << call.report;
    EXPECT_FALSE(messagesStartingWith(call.bLog, "BYE ").empty()) << call.report;
    // The line appearance of 2012 stays (made by this call unless an earlier
    // test made it).
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    // Line 2012's two devices hold no keyset-info subscription: the
    // operator log reports the irregular counts.
    expectCallCleared(before, {.orig = "2001", .dest = "2012", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count"});
}

// The prime device neither rings nor answers: after the 4 s of the
// prime-line response timer the secondary device is offered the call,
// answers, and the prime device's INVITE is cancelled.
TEST_F(UagateKeysetLineCall, ASilentPrimeDeviceHandsTheCallToTheSecondaryAfterFourSeconds)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sKeysetCall call = runKeysetCall("call_uac.xml", s_phonePort[0], "-s 2012 -d 1000", keysetPort(), 30,
                                           "call_uas_trying_cancel.xml", secondDevicePort());
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.primeStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto primeInvite = messagesStartingWith(call.pLog, "INVITE ");
    const auto secondInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_FALSE(primeInvite.empty()) << call.report;
    ASSERT_FALSE(secondInvite.empty()) << call.report;
    // The secondary's INVITE went out when the timer expired, not before.
    const double primeAt = messageTime(call.pLog, "INVITE ");
    const double secondAt = messageTime(call.bLog, "INVITE ");
    ASSERT_GE(primeAt, 0) << call.pLog;
    ASSERT_GE(secondAt, 0) << call.bLog;
    EXPECT_GE(secondAt - primeAt, 3.9) << call.report;
    EXPECT_FALSE(messagesStartingWith(call.pLog, "CANCEL ").empty()) << call.report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    // Line 2012's two devices hold no keyset-info subscription: the
    // operator log reports the irregular counts.
    expectCallCleared(before, {.orig = "2001", .dest = "2012", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count"});
}

// While the prime device of 2012 talks on the line, the line's other device
// placing a call from it is refused 486 with the Warning "Line currently in
// use."; the call on the line is not disturbed.
TEST_F(UagateKeysetLineCall, ALineHeldByOneDeviceRefusesACallFromAnother)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const int seconds = 30;
    sSipp callee = startSipp("call_uas.xml", "kcallee", s_phonePort[1], "", seconds);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp holder = startSipp("call_uac_keyset2012.xml", "kholder", secondDevicePort(), "-s 2002 -d 4000", seconds);
    // The holder's call is answered and acknowledged.
    const bool established = waitFor([&] { return readFile(callee.messages).find("\n\nACK ") != std::string::npos; });
    sSipp other;
    int otherStatus = -1;
    if (established)
    {
        other = startSipp("call_uac_keyset_busy.xml", "kother", keysetPort(), "-s 2002", seconds);
        otherStatus = finish(other, (seconds + 20) * 1000);
    }
    const int holderStatus = finish(holder, (seconds + 20) * 1000);
    const int calleeStatus = finish(callee, (seconds + 20) * 1000);
    const std::string report = "--- holder\n" + readFile(holder.out) + readFile(holder.messages) + "--- other\n" +
                               (established ? readFile(other.out) + readFile(other.messages) : std::string()) +
                               "--- callee\n" + readFile(callee.out) + readFile(callee.messages) + logs();
    ASSERT_TRUE(established) << report;
    EXPECT_EQ(otherStatus, 0) << report;
    EXPECT_EQ(holderStatus, 0) << report;
    EXPECT_EQ(calleeStatus, 0) << report;
    const auto busy = messagesStartingWith(readFile(other.messages), "SIP/2.0 486");
    ASSERT_FALSE(busy.empty()) << report;
    EXPECT_NE(header(busy.front(), "Warning").find("399"), std::string::npos) << busy.front();
    EXPECT_NE(header(busy.front(), "Warning").find("Line currently in use."), std::string::npos) << busy.front();
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2012", .dest = "2002", .answered = true, .cause = 16});
}

// The keyset device of 2010 puts its call from the line on hold: its
// re-INVITE is served by the keyset line call, the engine's media change
// reaches 2002 as a re-INVITE with the hold offer, and the keyset line call
// answers the device with 2002's answer; the call then ends as usual.
TEST_F(UagateKeysetLineCall, AHoldFromTheLineIsAnsweredByTheKeysetLineCall)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call = runKeysetCall("call_uac_keyset_hold.xml", keysetPort(), "-s 2002 -d 1000",
                                           s_phonePort[1], 30, nullptr, 0, "call_uas_hold.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto aInvites = messagesStartingWith(call.aLog, "INVITE ");
    const auto aOks = messagesStartingWith(call.aLog, "SIP/2.0 200");
    const auto bInvites = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(aInvites.size(), 2u) << call.aLog;
    ASSERT_GE(aOks.size(), 2u) << call.aLog;
    // 2002 is offered the hold and 2010 gets its answer in the 200.
    const std::string& bHold = bInvites.size() >= 2 ? bInvites[1] : std::string();
    // Held with a zero address (the node's default): 0.0.0.0, every medium
    // inactive.
    EXPECT_NE(bHold.find("c=IN IP4 0.0.0.0"), std::string::npos) << call.bLog;
    EXPECT_NE(bHold.find("a=inactive"), std::string::npos) << call.bLog;
    const std::string& held = aOks[1];
    EXPECT_EQ(header(held, "CSeq"), header(aInvites[1], "CSeq")) << held;
    EXPECT_NE(held.find("a=recvonly"), std::string::npos) << held;
    EXPECT_EQ(held.find("Max-Forwards"), std::string::npos) << "a response carries no Max-Forwards: " << held;
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("Returning cSipKeysetLineCall"), std::string::npos) << "not a keyset line call";
    // The 200 to the hold is the keyset line call's own answer.
    EXPECT_NE(trace.find("(2010) sending 200 OK"), std::string::npos) << trace.substr(0, 20000);
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2010", .dest = "2002", .answered = true, .cause = 16});
}

// 2001 calls the line of 2010 and puts the call on hold: the engine's media
// change reaches the keyset device as the keyset line call's own re-INVITE
// in its dialog, and the device's answer goes back to 2001.
TEST_F(UagateKeysetLineCall, AHoldTowardsTheLineIsAReInviteOfTheKeysetLineCall)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call = runKeysetCall("call_uac_hold.xml", s_phonePort[0], "-s 2010 -d 1000", keysetPort(), 30,
                                           nullptr, 0, "call_uas_hold.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto bInvites = messagesStartingWith(call.bLog, "INVITE ");
    const auto bOks = messagesStartingWith(call.bLog, "SIP/2.0 200");
    const auto aOks = messagesStartingWith(call.aLog, "SIP/2.0 200");
    ASSERT_EQ(bInvites.size(), 2u) << call.bLog;
    ASSERT_GE(bOks.size(), 2u) << call.bLog;
    ASSERT_GE(aOks.size(), 2u) << call.aLog;
    const std::string& hold = bInvites[1];
    EXPECT_NE(hold.find("c=IN IP4 0.0.0.0"), std::string::npos) << hold;
    EXPECT_NE(hold.find("a=inactive"), std::string::npos) << hold;
    // In the device's dialog: its Call-ID and tags, a higher CSeq, one
    // Max-Forwards.
    EXPECT_EQ(header(hold, "Call-ID"), header(bInvites[0], "Call-ID"));
    EXPECT_EQ(tagOf(header(hold, "From")), tagOf(header(bInvites[0], "From")));
    EXPECT_EQ(tagOf(header(hold, "To")), tagOf(header(bOks[0], "To")));
    EXPECT_GT(std::atol(header(hold, "CSeq").c_str()), std::atol(header(bInvites[0], "CSeq").c_str()));
    EXPECT_EQ(hold.find("Max-Forwards"), hold.rfind("Max-Forwards")) << hold;
    EXPECT_NE(aOks[1].find("a=recvonly"), std::string::npos) << aOks[1];
    const auto bAcks = messagesStartingWith(call.bLog, "ACK ");
    ASSERT_EQ(bAcks.size(), 2u) << call.bLog;
    EXPECT_EQ(std::atol(header(bAcks[1], "CSeq").c_str()), std::atol(header(hold, "CSeq").c_str()));
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("Returning cSipKeysetLineCall"), std::string::npos) << "not a keyset line call";
    EXPECT_NE(trace.find("keyset re-INVITE on dialog"), std::string::npos) << "not the keyset line call's re-INVITE";
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = true, .cause = 16});
}

namespace
{
// Keyset line calls of a node that keeps DTLS keying away from contacts
// that do not take it (the keyset devices' contacts do not).
class UagateKeysetLineDtlsSuppressed : public UagateKeysetLine
{
protected:
    static void SetUpTestSuite() { startKeysetNode("Quv/Sip/SuppressDTLS = VytTrue\n"); }
};
} // namespace

// 2001 puts its call to the line of 2010 on hold with an offer keyed by
// DTLS: the keyset line call's re-INVITE is a new offer of a media change,
// shaped for the device, which does not take DTLS: it leaves without the
// DTLS attributes, and the dialog keeps the offer as sent.
TEST_F(UagateKeysetLineDtlsSuppressed, AMediaChangeOfferToTheDeviceLeavesWithoutWhatItCannotTake)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call = runKeysetCall("call_uac_hold_dtls.xml", s_phonePort[0], "-s 2010 -d 1000", keysetPort(),
                                           30, nullptr, 0, "call_uas_hold.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto bInvites = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(bInvites.size(), 2u) << call.bLog;
    const std::string& hold = bInvites[1];
    EXPECT_NE(hold.find("c=IN IP4 0.0.0.0"), std::string::npos) << hold;
    EXPECT_NE(hold.find("a=inactive"), std::string::npos) << hold;
    EXPECT_EQ(hold.find("a=fingerprint"), std::string::npos) << hold;
    EXPECT_EQ(hold.find("a=setup"), std::string::npos) << hold;
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("keyset re-INVITE on dialog"), std::string::npos) << "not the keyset line call's re-INVITE";
    EXPECT_NE(trace.find("sipCtx offer_answer state[1] mediaModify[1] 422Received[0], sesTimerRefreshReq[false]"),
              std::string::npos)
        << trace.substr(0, 20000);
    EXPECT_NE(trace.find("Save Modified SDP"), std::string::npos) << trace.substr(0, 20000);
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = true, .cause = 16});
}

// The device of 2010 calls line 2012, which it also shows: the line rings
// only its other device (the calling phone is never offered its own call),
// which answers.
TEST_F(UagateKeysetLineCall, ACallFromADeviceOfTheLineDoesNotRingThatDevice)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call = runKeysetCall("call_uac_keyset.xml", keysetPort(), "-s 2012 -d 1000", secondDevicePort());
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    // The caller's log holds its own INVITE only.
    EXPECT_EQ(messagesStartingWith(call.aLog, "INVITE ").size(), 1u) << call.aLog;
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("Keyset setup data: calling host = 127.0.0.1:" + std::to_string(keysetPort())),
              std::string::npos);
    EXPECT_NE(trace.find("SKIPPING INVITE to SAME PHONE"), std::string::npos);
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    // Line 2012's two devices hold no keyset-info subscription: the
    // operator log reports the irregular counts.
    expectCallCleared(before, {.orig = "2010", .dest = "2012", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count"});
}

// The device of 2010 calls line 2014, on which it is the only device: nobody
// is left to ring and the engine is told so (430); the device's INVITE is
// refused and the device is never offered its own call.
TEST_F(UagateKeysetLineCall, ACallToALineOnlyTheCallerShowsIsRefused)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    sSipp self = startSipp("call_uac_keyset_self.xml", "kself", keysetPort(), "-s 2014", 30);
    const int status = finish(self, 50000);
    const std::string log = readFile(self.messages);
    const std::string report = readFile(self.out) + log + logs();
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(messagesStartingWith(log, "INVITE ").size(), 1u) << "the device is not offered its own call\n" << log;
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("one contact registered, and it is on calling device."), std::string::npos) << report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2010", .dest = "2014", .answered = false});
}

// A device of line 2012 calls 2002, which is busy: the engine's release
// before the answer reaches the device as 486, and nothing of the keyset
// line call is left once the device acknowledged it.
TEST_F(UagateKeysetLineCall, ACallFromTheLineToABusyPartyLeavesNothing)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const int seconds = 30;
    sSipp callee = startSipp("call_uas_busy.xml", "kbusy", s_phonePort[1], "", seconds);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_keyset_busy.xml", "kcaller", secondDevicePort(), "-s 2002", seconds);
    const int callerStatus = finish(caller, (seconds + 20) * 1000);
    const int calleeStatus = finish(callee, (seconds + 20) * 1000);
    const std::string report = readFile(caller.out) + readFile(caller.messages) + readFile(callee.out) +
                               readFile(callee.messages) + logs();
    EXPECT_EQ(callerStatus, 0) << report;
    EXPECT_EQ(calleeStatus, 0) << report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2012", .dest = "2002", .answered = false, .cause = 17});
}

// The caller gives up while the line's device rings: the engine's release
// reaches the keyset call while its INVITE is pending, the device gets
// CANCEL, answers it and ends its INVITE with 487; nothing of the call is
// left.
TEST_F(UagateKeysetLineCall, ACallerGivingUpWhileTheLineRingsCancelsTheDevice)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    const sKeysetCall call = runKeysetCall("call_uac_cancel.xml", s_phonePort[0], "-s 2010", keysetPort(), 30,
                                           nullptr, 0, "call_uas_ring_cancel.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    EXPECT_EQ(messagesStartingWith(call.bLog, "CANCEL ").size(), 1U) << call.report;
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 487").empty()) << call.report;
    EXPECT_NE(traceSince(traceAt).find("Returning cSipKeysetLineCall"), std::string::npos) << "not a keyset line call";
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = false, .cause = 16});
    EXPECT_EQ(poolCounts()[DYN_SHM_KEYSET], before.pools[DYN_SHM_KEYSET]);
}

// The caller gives up while the line's device rings, and the device answers
// just as the keyset call's CANCEL reaches it: its 200 crossed the CANCEL,
// in each order with each answer to the CANCEL (200, or 481 when its
// INVITE's transaction ended with the 200). The node acknowledges the
// device's 200 and ends the dialog it opened with BYE, so the device is not
// left with a call nobody holds; the caller's INVITE gets its 487 and nothing
// of the call is left.
TEST_F(UagateKeysetLineCall, ADeviceAnswerThatCrossesTheCancelIsAcknowledgedAndEnded)
{
    for (const sAnswerCrossing& c : kAnswerCrossings)
    {
        SCOPED_TRACE(std::string(c.order) + " " + c.cancelAnswer);
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        const sKeysetCall call = runKeysetCall("call_uac_cancel.xml", s_phonePort[0], "-s 2010", keysetPort(), 40,
                                               nullptr, 0, "call_uas_answer_crosses_cancel.xml", c.options());
        ASSERT_EQ(call.callerStatus, 0) << call.report;
        ASSERT_EQ(call.calleeStatus, 0) << call.report;
        EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 487").empty()) << call.report;
        expectCrossedAnswerEnded(call.bLog);
        if (HasFatalFailure())
            return;
        waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        if (c.refused())
            expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = false, .cause = 16},
                              {"Received SIP error code <481>"});
        else
            expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = false, .cause = 16});
        EXPECT_EQ(poolCounts()[DYN_SHM_KEYSET], before.pools[DYN_SHM_KEYSET]);
    }
}

// The device of line 2010 bridges with Join onto a call the line does not
// have: the INVITE is refused 480 with the bridge's Warning before any call
// reaches the engine, and nothing of the keyset line call is left.
TEST_F(UagateKeysetLineCall, AJoinOntoACallTheLineDoesNotHaveIsRefused)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const int storedBefore = storedCalls();
    sSipp joiner = startSipp("call_uac_keyset_join_unknown.xml", "kjoin", keysetPort(), "-s 2002", 30);
    const int status = finish(joiner, 50000);
    const std::string log = readFile(joiner.messages);
    const std::string report = readFile(joiner.out) + log + logs();
    EXPECT_EQ(status, 0) << report;
    const auto refused = messagesStartingWith(log, "SIP/2.0 480");
    ASSERT_EQ(refused.size(), 1u) << report;
    EXPECT_NE(header(refused.front(), "Warning").find("399"), std::string::npos) << refused.front();
    EXPECT_NE(header(refused.front(), "Warning").find("Bridge Rejected: Unable to find line call based on join Call Id."),
              std::string::npos)
        << refused.front();
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectPoolsBack(before);
    EXPECT_EQ(storedCalls(), storedBefore) << "no call reached the engine's store";
}

// The only device of line 2010 is busy: its 486 reaches the caller, the
// call ends and nothing of the keyset line call is left.
TEST_F(UagateKeysetLineCall, TheLinesOnlyDeviceBusyRefusesTheCall)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sKeysetCall call = runKeysetCall("call_uac_busy.xml", s_phonePort[0], "-s 2010", keysetPort(), 30, nullptr, 0,
                                           "call_uas_busy.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    EXPECT_EQ(messagesStartingWith(call.bLog, "INVITE ").size(), 1u) << call.report;
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 486").empty()) << call.report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = false, .cause = 17});
}

// The prime device of 2012 rings, the secondary device answers with a
// reliable 180: its PRACK goes to that device on its own dialog (the prime
// device sees none), then its answer takes the call and the prime device is
// cancelled.
TEST_F(UagateKeysetLineReliableCall, AReliableRingOfTheSecondaryDeviceIsAcknowledgedOnItsOwnDialog)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sKeysetCall call = runKeysetCall("call_uac.xml", s_phonePort[0], "-s 2012 -d 2000", keysetPort(), 30,
                                           "call_uas_ring_cancel.xml", secondDevicePort(),
                                           "call_uas_keyset_100rel.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.primeStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto pracks = messagesStartingWith(call.bLog, "PRACK ");
    ASSERT_EQ(pracks.size(), 1u) << call.report;
    const auto secondInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_FALSE(secondInvite.empty()) << call.report;
    // RAck: the 180's RSeq and the INVITE's CSeq.
    EXPECT_EQ(header(pracks.front(), "RAck"), "1 " + header(secondInvite.front(), "CSeq") + " ") << pracks.front();
    EXPECT_EQ(header(pracks.front(), "Call-ID"), header(secondInvite.front(), "Call-ID"));
    EXPECT_EQ(tagOf(header(pracks.front(), "From")), tagOf(header(secondInvite.front(), "From")));
    EXPECT_TRUE(messagesStartingWith(call.pLog, "PRACK ").empty()) << call.report;
    EXPECT_FALSE(messagesStartingWith(call.pLog, "CANCEL ").empty()) << call.report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2012", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count"});
}

// On a node that takes no reliable provisional responses, the prime device
// of 2012 rings and the secondary device rings with a reliable 180: the node
// releases the call, and every device still ringing, the prime device and
// the secondary device, is cancelled (each answers 487 and has it
// acknowledged); the caller's INVITE ends with an error answer and nothing
// of the call is left.
TEST_F(UagateKeysetLineCall, AReliableRingTheNodeDoesNotTakeCancelsEveryRingingDevice)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sKeysetCall call = runKeysetCall("call_uac_released.xml", s_phonePort[0], "-s 2012", keysetPort(), 15,
                                           "call_uas_ring_cancel.xml", secondDevicePort(),
                                           "call_uas_keyset_100rel_cancel.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.primeStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    EXPECT_EQ(messagesStartingWith(call.pLog, "CANCEL ").size(), 1u) << call.report;
    EXPECT_EQ(messagesStartingWith(call.bLog, "CANCEL ").size(), 1u) << call.report;
    EXPECT_TRUE(messagesStartingWith(call.bLog, "PRACK ").empty()) << call.report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    expectCallCleared(before, {.orig = "2001", .dest = "2012", .answered = false, .cause = 16},
                      {"has registration, subscription irregularities count"});
}

// The only device of 2016 refuses the caller's best-effort secure offer with
// 488: the keyset call sends the device a new INVITE of the same call (new
// CSeq, no To tag) whose offer has no secure media left; the device answers
// it and the call goes on to its end, leaving nothing behind.
TEST_F(UagateKeysetLineSecureCall, AMediaRefusalOfTheDeviceIsAnsweredByANewInviteWithoutSecureMedia)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const sKeysetCall call = runKeysetCall("call_uac_best_effort_srtp.xml", s_phonePort[0], "-s 2016 -d 500",
                                           secondDevicePort(), 30, nullptr, 0, "call_uas_media_refused.xml");
    ASSERT_EQ(call.callerStatus, 0) << call.report;
    ASSERT_EQ(call.calleeStatus, 0) << call.report;
    const auto invites = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(invites.size(), 2u) << call.report;
    EXPECT_NE(invites[0].find("a=crypto"), std::string::npos) << "the first offer is the caller's\n" << invites[0];
    EXPECT_EQ(header(invites[1], "Call-ID"), header(invites[0], "Call-ID"));
    EXPECT_EQ(tagOf(header(invites[1], "From")), tagOf(header(invites[0], "From")));
    EXPECT_NE(header(invites[1], "CSeq"), header(invites[0], "CSeq"));
    EXPECT_EQ(header(invites[1], "To").find("tag="), std::string::npos) << invites[1];
    EXPECT_NE(header(invites[1], "Content-Type").find("application/sdp"), std::string::npos) << invites[1];
    EXPECT_NE(invites[1].find("\nm=audio "), std::string::npos) << invites[1];
    EXPECT_EQ(invites[1].find("a=crypto"), std::string::npos) << invites[1];
    EXPECT_FALSE(messagesStartingWith(call.bLog, "BYE ").empty()) << call.report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    // The operator log reports the refusal and the resend.
    expectCallCleared(before, {.orig = "2001", .dest = "2016", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count", "Received SIP error code <488>",
                       "Will resend INVITE with alternate SDP"});
}

// The device of 2010 seizes its idle line; the SIP process is stopped, the
// clock moved past the line's reservation time (its timer's expiry goes to
// the stopped process and dies with it) and the process killed. The new
// process finds the reservation's timer gone: it starts it again for what
// is left of the reservation (nothing, so it ends at once), and the line
// is shown free to its watcher; the line takes a reservation again, and
// once the device gives the line up and ends its subscription nothing is
// left but the line appearance.
TEST_F(UagateKeysetLineKilled, AReservationOfAKilledProcessEndsAndTheLineIsFreeAgain)
{
    sNodeMark before = markNode();
    cKeysetDevice device(keysetPort(), s_port);
    ASSERT_TRUE(device.bound());
    // The seizure: answered, and shown to the line's watcher.
    std::string toTag;
    ASSERT_TRUE(subscribeAndReserve(device, toTag)) << device.log() << logs();
    bool accepted = false, shown = false;
    const std::size_t traceAt = traceSize();

    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uagate11");
    ASSERT_GT(old, 0);
    ASSERT_EQ(::kill(old, SIGSTOP), 0);
    const bool moved = advanceClock(kReservationSeconds + 60);
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_TRUE(moved) << readFile(s_dir + "/vytclock.out");
    const pid_t restarted = waitRestarted("uagate11", old);
    ASSERT_GT(restarted, 0) << logs();

    // The line is shown free: the device's dialog on it terminated.
    EXPECT_TRUE(device.until([&](const std::string& m) { return lineShown(m, "unknown", "terminated"); }))
        << device.log() << logs();
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("Reservation timer of line 2010 lost with the ended process: started again"),
              std::string::npos)
        << trace.substr(trace.size() > 20000 ? trace.size() - 20000 : 0);

    // The line takes a reservation again, and the device gives it up.
    device.send(device.report(2, "reserve", "trying"));
    accepted = shown = false;
    EXPECT_TRUE(device.until([&](const std::string& m) {
        accepted = accepted || (m.compare(0, 11, "SIP/2.0 200") == 0 && header(m, "CSeq") == "2 NOTIFY");
        shown = shown || lineShown(m, "reserve", nullptr);
        return accepted && shown;
    })) << "the free line takes a reservation again\n" << device.log() << logs();
    device.send(device.report(3, "unknown", "terminated"));
    EXPECT_TRUE(device.until([&](const std::string& m) { return lineShown(m, "unknown", "terminated"); }))
        << device.log() << logs();

    // The end of the subscription: its final NOTIFY.
    device.send(device.subscribe(2, 0, toTag));
    EXPECT_TRUE(device.until([&](const std::string& m) {
        return m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "kdev-sub@127.0.0.1" &&
               header(m, "Subscription-state").rfind("terminated", 0) == 0;
    })) << device.log() << logs();
    // Whatever else the node sends (its own subscription's end) is answered
    // while the pools come back; the line appearance stays for the number.
    before.pools[DYN_SHM_LINE_APP] = std::max(before.pools[DYN_SHM_LINE_APP], poolCounts()[DYN_SHM_LINE_APP]);
    EXPECT_TRUE(waitFor([&] {
        device.until([](const std::string&) { return false; }, 200);
        return poolCounts() == before.pools && storedCalls() == before.storedCalls;
    })) << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << device.log() << logs();
}

// A device's SUBSCRIBE and un-SUBSCRIBE sent by another socket in its name
// (its Contact, another source) are refused: the named device keeps its
// subscription and its reservation of the line, refreshes it and gives
// both up itself.
TEST_F(UagateKeysetLineCall, ASubscribeSentInAnotherDevicesNameChangesNothing)
{
    sNodeMark before = markNode();
    cKeysetDevice device(keysetPort(), s_port);
    cKeysetDevice forger(s_phonePort[1], s_port);
    ASSERT_TRUE(device.bound() && forger.bound());
    std::string toTag;
    ASSERT_TRUE(subscribeAndReserve(device, toTag)) << device.log() << logs();

    // The forger's requests: the device's texts, in dialogs of their own.
    const struct
    {
        const char* name;
        int expires;
    } forged[] = {{"an un-SUBSCRIBE", 0}, {"a SUBSCRIBE", 10000}};
    int n = 0;
    for (const auto& f : forged)
    {
        SCOPED_TRACE(f.name);
        std::string text = device.subscribe(1, f.expires);
        const std::string callId = "kdev-sub@127.0.0.1";
        const std::string other = "forged" + std::to_string(++n) + "@127.0.0.1";
        for (std::size_t at = text.find(callId); at != std::string::npos; at = text.find(callId, at + other.size()))
            text.replace(at, callId.size(), other);
        // Its own Via, for the answer to reach it; the Contact is the device's.
        const std::string via = "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(keysetPort());
        text.replace(text.find(via), via.size(), "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(s_phonePort[1]));
        forger.send(text);
        std::string refusal;
        EXPECT_TRUE(forger.until([&](const std::string& m) {
            if (m.compare(0, 8, "SIP/2.0 ") == 0 && header(m, "Call-ID") == other)
                refusal = m;
            return !refusal.empty();
        })) << forger.log() << logs();
        EXPECT_EQ(refusal.substr(0, 11), "SIP/2.0 403") << refusal;
        EXPECT_NE(header(refusal, "Warning").find("Contact is not the sending device."), std::string::npos)
            << refusal;
    }

    // The device's own refresh is taken in its dialog; it gives the line up
    // and ends its subscription.
    device.send(device.subscribe(2, 10000, toTag));
    std::string refreshed;
    EXPECT_TRUE(device.until([&](const std::string& m) {
        if (m.compare(0, 8, "SIP/2.0 ") == 0 && header(m, "CSeq") == "2 SUBSCRIBE")
            refreshed = m;
        return !refreshed.empty();
    })) << device.log() << logs();
    EXPECT_EQ(refreshed.substr(0, 11), "SIP/2.0 200") << "the device's subscription is still there\n" << refreshed;
    device.send(device.report(2, "unknown", "terminated"));
    EXPECT_TRUE(device.until([&](const std::string& m) { return lineShown(m, "unknown", "terminated"); }))
        << "the reservation was still the device's\n" << device.log() << logs();
    device.send(device.subscribe(3, 0, toTag));
    EXPECT_TRUE(device.until([&](const std::string& m) {
        return m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "kdev-sub@127.0.0.1" &&
               header(m, "Subscription-state").rfind("terminated", 0) == 0;
    })) << device.log() << logs();
    before.pools[DYN_SHM_LINE_APP] = std::max(before.pools[DYN_SHM_LINE_APP], poolCounts()[DYN_SHM_LINE_APP]);
    EXPECT_TRUE(waitFor([&] {
        device.until([](const std::string&) { return false; }, 200);
        return poolCounts() == before.pools && storedCalls() == before.storedCalls;
    })) << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << device.log() << logs();
}

// The line proofs on the wire: each row sets up what a line faces, runs it
// to its end and checks what the phones saw; after every row the node holds
// no context, its pools are back and the engine wrote one record per call.
struct sLineProof
{
    const char* name;
    void (*run)();
};

class UagateKeysetLineProof : public UagateKeysetLine, public ::testing::WithParamInterface<sLineProof>
{
public:
    // A line holds eight calls: 2001 calls line 2010 nine times at once and
    // its device answers each call it is offered. Eight calls talk; the
    // ninth is refused before it reaches the device, and the refusal is
    // traced. Each of the nine calls gets its record.
    static void ninthCallOfAFullLine()
    {
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        const std::size_t traceAt = traceSize();
        sSipp callee = startSipp("call_uas.xml", "kfullcallee", keysetPort(), "-m 8", 40);
        ASSERT_TRUE(listening(keysetPort())) << readFile(callee.out);
        // All nine within the first second; the answered ones talk until
        // the ninth has had its answer, then each caller hangs up.
        sSipp caller = startSipp("call_uac_or_refused_until_message.xml", "kfullcaller", s_phonePort[0],
                                 "-s 2010 -m 9 -l 9 -r 9", 40);
        const auto answers = [&caller](std::size_t& refusedOnes) {
            std::vector<std::string> ok;
            refusedOnes = 0;
            for (const std::string& m : messagesStartingWith(readFile(caller.messages), "SIP/2.0 "))
            {
                if (header(m, "CSeq") != "1 INVITE")
                    continue;
                const int code = std::atoi(m.c_str() + 8);
                if (code == 200)
                    ok.push_back(m);
                refusedOnes += code >= 400 ? 1 : 0;
            }
            return ok;
        };
        std::size_t refusedSoFar = 0;
        waitFor([&] { return answers(refusedSoFar).size() >= 8 && refusedSoFar >= 1; }, 30000);
        for (const std::string& ok : answers(refusedSoFar))
            EXPECT_TRUE(wakeHeldCall(ok, s_phonePort[0]));
        const int callerStatus = finish(caller, 60000);
        const int calleeStatus = finish(callee, 60000);
        const std::string aLog = readFile(caller.messages);
        const std::string bLog = readFile(callee.messages);
        const std::string report = readFile(caller.out) + aLog + "--- device\n" + readFile(callee.out) + bLog + logs();
        EXPECT_EQ(callerStatus, 0) << report;
        EXPECT_EQ(calleeStatus, 0) << report;
        EXPECT_EQ(messagesStartingWith(bLog, "INVITE ").size(), 8u) << "the device is offered eight calls\n" << report;
        std::size_t answered = 0, refused = 0;
        for (const std::string& m : messagesStartingWith(aLog, "SIP/2.0 "))
        {
            if (header(m, "CSeq") != "1 INVITE")
                continue;
            const int code = std::atoi(m.c_str() + 8);
            answered += code == 200 ? 1 : 0;
            refused += code >= 400 ? 1 : 0;
        }
        EXPECT_EQ(answered, 8u) << report;
        EXPECT_EQ(refused, 1u) << report;
        // The trace file may be written a little after the answer went.
        std::string trace;
        waitFor([&] { return (trace = traceSince(traceAt)).find("Line 2010 holds 8 calls - call") != std::string::npos; });
        EXPECT_NE(trace.find("Line 2010 holds 8 calls - call"), std::string::npos) << "the refusal is traced";
        waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        waitFor([&] {
            return storedCalls() == before.storedCalls && poolCounts() == before.pools &&
                   cdrRows().size() >= before.records + 9;
        });
        EXPECT_EQ(storedCalls(), before.storedCalls) << "a call context is left in the store";
        EXPECT_EQ(poolCounts(), before.pools)
            << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
        EXPECT_EQ(cdrRows().size(), before.records + 9) << "one call record per call";
    }

    // The device answers the line's INVITE to it at once (200 with its
    // offer, tag `tag`); an INVITE it is offered but does not take (the
    // line's other device) rings until its CANCEL, then ends with 487.
    static void answerCalls(cKeysetDevice& device, const char* tag, std::string& offered)
    {
        device.onRequest([&device, tag, &offered](const std::string& m) {
            if (m.compare(0, 7, "INVITE ") == 0 && header(m, "To").find(";tag=") == std::string::npos)
            {
                offered = m;
                device.send(device.answer(m, "180 Ringing", tag));
                device.send(device.answer(m, "200 OK", tag, device.sdp()));
                return true;
            }
            return false;
        });
    }
    static void ringUntilCancelled(cKeysetDevice& device, std::string& offered)
    {
        device.onRequest([&device, &offered](const std::string& m) {
            if (m.compare(0, 7, "INVITE ") == 0 && header(m, "To").find(";tag=") == std::string::npos)
            {
                offered = m;
                device.send(device.answer(m, "180 Ringing", "kring"));
                return true;
            }
            return cancelled(device, m, offered, "kring");
        });
    }
    // A CANCEL of the INVITE the device rings for (`offered`, its tag
    // `tag`): answered, and the INVITE ended 487. False for another request.
    static bool cancelled(cKeysetDevice& device, const std::string& m, const std::string& offered, const char* tag)
    {
        if (m.compare(0, 7, "CANCEL ") != 0 || offered.empty())
            return false;
        device.send(device.answer(m, "200 OK", ""));
        device.send(device.answer(offered, "487 Request Terminated", tag));
        return true;
    }
    // Waits (bounded) for sipp's end while the devices answer what the
    // node sends them: sipp's exit status, -1 when it was stopped.
    static int finishServing(sSipp& run, std::initializer_list<cKeysetDevice*> devices, int timeoutMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (::waitpid(run.pid, &status, WNOHANG) == run.pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            for (cKeysetDevice* d : devices)
                d->until([](const std::string&) { return false; }, 10);
        }
        return finish(run, 0);
    }
    // Line 2012's two devices as raw SIP: the prime device answers the
    // call it is offered, the other device rings until it is cancelled.
    struct sLineDevices
    {
        cKeysetDevice prime{secondDevicePort(), s_port};
        cKeysetDevice other{keysetPort(), s_port};
        std::string offered, offeredOther;
        sLineDevices()
        {
            answerCalls(prime, "kprime", offered);
            ringUntilCancelled(other, offeredOther);
        }
        bool bound() const { return prime.bound() && other.bound(); }
    };
    // A request of the device in the dialog of the call it was offered
    // (`offered`, the node's INVITE; the device's tag `tag`).
    static std::string inDialog(const cKeysetDevice& device, const std::string& offered, const char* tag,
                                const std::string& method, int cseq, const std::string& sdp = "")
    {
        std::string target = header(offered, "Contact");
        if (const std::size_t lt = target.find('<'); lt != std::string::npos)
            target = target.substr(lt + 1, target.find('>', lt) - lt - 1);
        const std::string own = "127.0.0.1:" + std::to_string(device.port());
        std::string out = method + " " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own + ";branch=z9hG4bK-kdlg-" + method +
                          std::to_string(cseq) + "\r\nFrom: " + header(offered, "To") + ";tag=" + tag + "\r\nTo: " +
                          header(offered, "From") + "\r\nCall-ID: " + header(offered, "Call-ID") + "\r\nCSeq: " +
                          std::to_string(cseq) + " " + method + "\r\nContact: <sip:device@" + own +
                          ">\r\nMax-Forwards: 70\r\n";
        if (!sdp.empty())
            out += "Content-Type: application/sdp\r\n";
        return out + "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    }
    // The ACK of a device to the node's final answer `final` of its INVITE.
    static std::string ackOf(const cKeysetDevice& device, const std::string& invite, const std::string& final)
    {
        std::string out = invite.substr(0, invite.find("\r\n"));
        out.replace(0, out.find(' '), "ACK");
        out.replace(out.rfind(' '), std::string::npos, " SIP/2.0");
        const std::string own = "127.0.0.1:" + std::to_string(device.port());
        const bool success = final.compare(0, 9, "SIP/2.0 2") == 0;
        return out + "\r\nVia: SIP/2.0/UDP " + own + ";branch=" +
               (success ? std::string("z9hG4bK-kack") + std::to_string(std::rand()) : sipdlgBranch(invite)) +
               "\r\nFrom: " + header(invite, "From") + "\r\nTo: " + header(final, "To") + "\r\nCall-ID: " +
               header(invite, "Call-ID") + "\r\nCSeq: " + header(invite, "CSeq").substr(0, header(invite, "CSeq").find(' ')) +
               " ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    }
    static std::string sipdlgBranch(const std::string& request)
    {
        const std::string via = header(request, "Via");
        const std::size_t at = via.find("branch=");
        return at == std::string::npos ? std::string() : via.substr(at + 7, via.find(';', at) - at - 7);
    }
    // The INVITE of the line's other device (tag and Call-ID from `tag`)
    // whose `name` header (Replaces or Join) names the prime device's
    // dialog of the call it was offered (`offered`; the prime's tag kprime).
    static std::string inviteNaming(const cKeysetDevice& device, const std::string& offered, const char* name,
                                    const std::string& tag)
    {
        const std::string own = "127.0.0.1:" + std::to_string(device.port());
        const std::string node = "127.0.0.1:" + std::to_string(s_port);
        const std::string body = device.sdp();
        return "INVITE sip:2001@" + node + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own + ";branch=z9hG4bK-" + tag +
               "\r\nFrom: <sip:2012@" + own + ">;tag=" + tag + "\r\nTo: <sip:2001@" + node + ">\r\nCall-ID: " + tag +
               "@127.0.0.1\r\nCSeq: 1 INVITE\r\nContact: <sip:2012@" + own + ">\r\nMax-Forwards: 70\r\n" + name +
               ": " + header(offered, "Call-ID") + ";to-tag=" + tagOf(header(offered, "From")) +
               ";from-tag=kprime\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }
    // Sends the device's INVITE and acknowledges its final answer, which
    // is returned (empty when none came).
    static std::string inviteAndAcknowledge(cKeysetDevice& device, const std::string& invite)
    {
        device.send(invite);
        const std::string final = finalAnswer(device, invite);
        if (!final.empty())
            device.send(ackOf(device, invite, final));
        return final;
    }
    // Takes messages until the device's INVITE `invite` gets a final
    // answer, which is returned (empty when none came).
    static std::string finalAnswer(cKeysetDevice& device, const std::string& invite)
    {
        std::string final;
        device.until([&](const std::string& m) {
            if (m.compare(0, 8, "SIP/2.0 ") == 0 && header(m, "Call-ID") == header(invite, "Call-ID") &&
                header(m, "CSeq") == header(invite, "CSeq") && m.compare(8, 1, "1") != 0)
                final = m;
            return !final.empty();
        });
        return final;
    }

    // 2001 calls line 2012 and its prime device answers; the prime device
    // holds the call (re-INVITE sendonly, which reaches 2001 as a hold). The
    // line's other device sends an INVITE with a Call-ID of its own whose
    // Replaces names the held dialog. Taken: 2001's media move to the new
    // device (a re-INVITE), which gets 200, and the old dialog gets BYE; the
    // call ends with 2001's BYE on the new dialog. Refused by the engine
    // (2001 refuses the media change): the new device gets an error answer,
    // the held call goes on on the old dialog to 2001's BYE.
    static void retrieve(const char* callerScenario, bool taken)
    {
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        sLineDevices line;
        ASSERT_TRUE(line.bound());
        cKeysetDevice& prime = line.prime;
        cKeysetDevice& other = line.other;
        const std::string& offered = line.offered;
        sSipp caller = startSipp(callerScenario, "kretrieve", s_phonePort[0], "-s 2012 -d 2000", 40);
        ASSERT_TRUE(prime.until([](const std::string& m) { return m.compare(0, 4, "ACK ") == 0; }))
            << prime.log() << logs();

        std::string holdSdp = prime.sdp() + "a=sendonly\r\n";
        const std::string hold = inDialog(prime, offered, "kprime", "INVITE", 1, holdSdp);
        prime.send(hold);
        const std::string held = finalAnswer(prime, hold);
        ASSERT_EQ(held.substr(0, 11), "SIP/2.0 200") << prime.log() << logs();
        prime.send(ackOf(prime, hold, held));

        const std::string final = inviteAndAcknowledge(other, inviteNaming(other, offered, "Replaces", "ktake"));
        ASSERT_FALSE(final.empty()) << other.log() << logs();
        if (taken)
        {
            EXPECT_EQ(final.substr(0, 11), "SIP/2.0 200") << final << other.log() << logs();
            EXPECT_NE(final.find("\nm=audio "), std::string::npos) << "2001's answer goes to the new device\n" << final;
            // The old dialog ends; 2001 ends the call on the new one.
            EXPECT_TRUE(prime.until([&](const std::string& m) {
                return m.compare(0, 4, "BYE ") == 0 && header(m, "Call-ID") == header(offered, "Call-ID");
            })) << prime.log() << logs();
            EXPECT_TRUE(other.until([&](const std::string& m) {
                return m.compare(0, 4, "BYE ") == 0 && header(m, "Call-ID") == "ktake@127.0.0.1";
            })) << other.log() << logs();
        }
        else
        {
            EXPECT_GE(std::atoi(final.c_str() + 8), 400) << final;
            // The held call goes on on the old dialog, to 2001's BYE.
            EXPECT_TRUE(prime.until([&](const std::string& m) {
                return m.compare(0, 4, "BYE ") == 0 && header(m, "Call-ID") == header(offered, "Call-ID");
            })) << prime.log() << logs();
        }
        const int status = finishServing(caller, {&prime, &other});
        EXPECT_EQ(status, 0) << readFile(caller.out) << readFile(caller.messages) << logs();
        waitFor([&] {
            prime.until([](const std::string&) { return false; }, 100);
            other.until([](const std::string&) { return false; }, 100);
            return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET];
        });
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        const sExpectedRecord record{.orig = "2001", .dest = "2012", .answered = true, .cause = 16};
        if (taken)
            expectCallCleared(before, record, {"has registration, subscription irregularities count"});
        else
            expectCallCleared(before, record,
                              {"has registration, subscription irregularities count", "Received SIP error code <488>",
                               "Sent SIP error code"});
    }
    // 2001 calls line 2012 and its prime device answers; the line's other
    // device bridges onto the call with an INVITE whose Join names it.
    static void bridge() { bridgeWith(false); }
    static void privacyToggleDuringABridge() { bridgeWith(true); }
    // privacy: while bridged, the bridging device toggles the privacy of
    // line 2012 (a keyset-toggle SUBSCRIBE to its access code): the line is
    // not private, so the toggle goes to the engine through the bridged
    // call; the device then ends the toggle's subscription.
    static void bridgeWith(bool privacy)
    {
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        const std::size_t traceAt = traceSize();
        sLineDevices line;
        ASSERT_TRUE(line.bound());
        cKeysetDevice& prime = line.prime;
        cKeysetDevice& other = line.other;
        const std::string& offered = line.offered;
        // The bridging device watches line 2012.
        // (A CSeq of each row's own: the rows may share a node, on which
        // the device subscribes under the same Call-ID and tag.)
        const int cseq = privacy ? 11 : 1;
        std::string subscribed;
        other.send(other.subscribe(cseq, 10000, "", "2012"));
        ASSERT_TRUE(other.until([&](const std::string& m) {
            if (m.compare(0, 11, "SIP/2.0 200") == 0 && header(m, "CSeq") == std::to_string(cseq) + " SUBSCRIBE")
                subscribed = m;
            return !subscribed.empty();
        })) << other.log() << logs();
        // 2001's call is held until the test wakes its caller.
        sSipp caller = startSipp("call_uac_until_message.xml", "kbridge", s_phonePort[0], "-s 2012", 40);
        ASSERT_TRUE(prime.until([](const std::string& m) { return m.compare(0, 4, "ACK ") == 0; }))
            << prime.log() << logs();
        const std::string own = "127.0.0.1:" + std::to_string(other.port());
        const std::string join = inviteNaming(other, offered, "Join", privacy ? "kjoinp" : "kjoin");
        const std::string final = inviteAndAcknowledge(other, join);
        ASSERT_FALSE(final.empty()) << other.log() << logs();
        ASSERT_EQ(final.substr(0, 11), "SIP/2.0 200") << final << other.log() << logs();
        // The watcher sees the line's calls bridged.
        EXPECT_TRUE(other.until([](const std::string& m) {
            return m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "kdev-sub@127.0.0.1" &&
                   m.find("<ki-state>\"bridged\"</ki-state>") != std::string::npos;
        })) << other.log() << logs();
        if (privacy)
            togglePrivacy(other, traceAt);
        // The bridging device leaves: its call ends, the bridge with it.
        std::string target = header(final, "Contact");
        if (const std::size_t lt = target.find('<'); lt != std::string::npos)
            target = target.substr(lt + 1, target.find('>', lt) - lt - 1);
        const std::string bye = "BYE " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own +
                                ";branch=z9hG4bK-kjoinbye\r\nFrom: " + header(join, "From") + "\r\nTo: " +
                                header(final, "To") + "\r\nCall-ID: " + header(join, "Call-ID") + "\r\nCSeq: 2 BYE\r\n"
                                "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        other.send(bye);
        EXPECT_EQ(finalAnswer(other, bye).substr(0, 11), "SIP/2.0 200") << other.log() << logs();
        // The other device keeps 2001: the call goes on to 2001's BYE, sent
        // now.
        const std::vector<std::string> answered = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
        EXPECT_FALSE(answered.empty()) << readFile(caller.messages);
        if (!answered.empty())
        {
            EXPECT_TRUE(wakeHeldCall(answered.front(), s_phonePort[0]));
        }
        EXPECT_TRUE(prime.until([&](const std::string& m) {
            return m.compare(0, 4, "BYE ") == 0 && header(m, "Call-ID") == header(offered, "Call-ID");
        })) << prime.log() << logs();
        const int status = finishServing(caller, {&prime, &other});
        EXPECT_EQ(status, 0) << readFile(caller.out) << readFile(caller.messages) << logs();
        // The watcher ends its subscription.
        other.send(other.subscribe(cseq + 1, 0, tagOf(header(subscribed, "To")), "2012"));
        EXPECT_TRUE(other.until([](const std::string& m) {
            return m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "kdev-sub@127.0.0.1" &&
                   header(m, "Subscription-state").rfind("terminated", 0) == 0;
        })) << other.log() << logs();
        waitFor([&] {
            prime.until([](const std::string&) { return false; }, 100);
            other.until([](const std::string&) { return false; }, 100);
            return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET] &&
                   poolCounts()[DYN_SHM_SUBSCRIPTION] == before.pools[DYN_SHM_SUBSCRIPTION];
        });
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        // Two calls, two records: the bridging call (2012 to 2001, which the
        // engine never routed: the controller answered it) and 2001's call.
        waitFor([&] {
            return storedCalls() == before.storedCalls && poolCounts() == before.pools &&
                   cdrRows().size() >= before.records + 2;
        });
        EXPECT_EQ(storedCalls(), before.storedCalls) << "a call context is left in the store";
        expectPoolsBack(before);
        const std::vector<sCdrRow> rows = cdrRows();
        ASSERT_EQ(rows.size(), before.records + 2) << "one call record per call";
        EXPECT_EQ(rows[before.records].orig + ">" + rows[before.records].dest, "2012>2001") << "the bridge ends first";
        EXPECT_EQ(rows[before.records + 1].orig + ">" + rows[before.records + 1].dest, "2001>2012");
        EXPECT_GT(rows[before.records + 1].answerSec, 0) << "2001's call was answered";
        const std::string trace = traceSince(traceAt);
        EXPECT_NE(trace.find("Bridging scenario. Notify later."), std::string::npos) << "not a bridge of the line";
    }
    // 2001 calls line 2010, whose device answers 302 with the marks of a
    // direct-station-selection redirect and a Contact naming line 2012:
    // line 2012 is reserved for the redirecting device (the To of its 302);
    // the line's other device, which watches 2012, seizes it and is
    // refused 503.
    // The device toggles line 2012's privacy: the SUBSCRIBE is answered
    // 200, uagate sends the toggle to the engine through the call the
    // device is bridged into and the engine's call takes it; the device
    // ends the subscription (200 and a terminated NOTIFY).
    static void togglePrivacy(cKeysetDevice& device, std::size_t traceAt)
    {
        const std::size_t engineAt = readFile(s_dir + "/log/uce1.trc").size();
        const std::string own = "127.0.0.1:" + std::to_string(device.port());
        const std::string node = "127.0.0.1:" + std::to_string(s_port);
        const auto subscribe = [&](int cseq, int expires, const std::string& toTag) {
            return "SUBSCRIBE sip:8211@" + node + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own +
                   ";branch=z9hG4bK-ktog" + std::to_string(cseq) + "\r\nFrom: <sip:2012@" + own +
                   ">;tag=ktog\r\nTo: <sip:8211@" + node + ">" + (toTag.empty() ? "" : ";tag=" + toTag) +
                   "\r\nCall-ID: ktog@127.0.0.1\r\nCSeq: " + std::to_string(cseq) +
                   " SUBSCRIBE\r\nContact: <sip:2012@" + own +
                   ">\r\nMax-Forwards: 70\r\nEvent: keyset-toggle\r\nAccept: application/keyset-toggle+xml\r\n"
                   "Expires: " + std::to_string(expires) + "\r\nContent-Length: 0\r\n\r\n";
        };
        const std::string first = subscribe(1, 10000, "");
        device.send(first);
        const std::string answered = finalAnswer(device, first);
        ASSERT_EQ(answered.substr(0, 11), "SIP/2.0 200") << answered << linesWith(traceSince(traceAt), "oggle");
        EXPECT_TRUE(waitFor([&] {
            device.until([](const std::string&) { return false; }, 50);
            return traceSince(traceAt).find("Sent UCE_MWCI_TOGGLE_KEY - retval = 0") != std::string::npos;
        })) << linesWith(traceSince(traceAt), "oggle");
        EXPECT_TRUE(waitFor([&] {
            device.until([](const std::string&) { return false; }, 50);
            const std::string engine = readFile(s_dir + "/log/uce1.trc");
            return engine.size() > engineAt &&
                   engine.find("request type=UCE_MWCI_TOGGLE_KEY", engineAt) != std::string::npos;
        })) << linesWith(readFile(s_dir + "/log/uce1.trc").substr(engineAt), "MWCI");
        const std::string last = subscribe(2, 0, tagOf(header(answered, "To")));
        device.send(last);
        EXPECT_EQ(finalAnswer(device, last).substr(0, 11), "SIP/2.0 200") << device.log() << logs();
        EXPECT_TRUE(device.until([](const std::string& m) {
            return m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "ktog@127.0.0.1" &&
                   header(m, "Subscription-state").rfind("terminated", 0) == 0;
        })) << device.log() << logs();
    }
    // The device watches line 2012 (its SUBSCRIBE under CSeq `cseq`): the
    // node's 200, empty when it did not come or the line's own
    // subscription back to the device was not seen.
    static std::string watchLine2012(cKeysetDevice& device, int cseq)
    {
        std::string subscribed;
        device.send(device.subscribe(cseq, 10000, "", "2012"));
        device.until([&](const std::string& m) {
            if (m.compare(0, 11, "SIP/2.0 200") == 0 && header(m, "CSeq") == std::to_string(cseq) + " SUBSCRIBE")
                subscribed = m;
            return !subscribed.empty() && device.hasLineSubscription();
        });
        return device.hasLineSubscription() ? subscribed : std::string();
    }
    // The watcher ends its subscription (the node's terminated NOTIFY),
    // then the redirect's call is gone: pools back, no call context left,
    // one record.
    static void endRedirectRow(sNodeMark& before, int linesBefore, cKeysetDevice& redirecting, cKeysetDevice& seizing,
                               int cseq, const std::string& subscribed)
    {
        seizing.send(seizing.subscribe(cseq, 0, tagOf(header(subscribed, "To")), "2012"));
        EXPECT_TRUE(seizing.until([](const std::string& m) {
            return m.compare(0, 7, "NOTIFY ") == 0 && header(m, "Call-ID") == "kdev-sub@127.0.0.1" &&
                   header(m, "Subscription-state").rfind("terminated", 0) == 0;
        })) << seizing.log() << logs();
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        EXPECT_TRUE(waitFor([&] {
            redirecting.until([](const std::string&) { return false; }, 50);
            seizing.until([](const std::string&) { return false; }, 50);
            return poolCounts() == before.pools && storedCalls() == before.storedCalls &&
                   cdrRows().size() >= before.records + 1;
        })) << describe(before.pools) << "\n" << describe(poolCounts());
        expectPoolsBack(before);
        EXPECT_EQ(cdrRows().size(), before.records + 1) << "one call record per call";
    }
    // The device rings for the INVITE and redirects it with the marks of a
    // direct-station-selection redirect, its Contact naming line 2012.
    static void redirectToLine2012(cKeysetDevice& device, const std::string& invite)
    {
        std::string moved = device.answer(invite, "302 Moved Temporarily", "kdss");
        const std::string contact = "Contact: <sip:device@127.0.0.1:" + std::to_string(device.port()) + ">";
        moved.replace(moved.find(contact), contact.size(),
                      "Contact: <sip:2012@127.0.0.1:" + std::to_string(device.port()) +
                          ">\r\nX-Brandel-Call-Type: dss_call, dss_redirect");
        device.send(device.answer(invite, "180 Ringing", "kdss"));
        device.send(moved);
    }
    static void dssRedirect()
    {
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        const std::size_t traceAt = traceSize();
        cKeysetDevice redirecting(keysetPort(), s_port);
        cKeysetDevice seizing(secondDevicePort(), s_port);
        ASSERT_TRUE(redirecting.bound() && seizing.bound());
        // (CSeq and branch of its own: an earlier row's device subscribed
        // under the same Call-ID and tag on this node.)
        const std::string subscribed = watchLine2012(seizing, 5);
        ASSERT_FALSE(subscribed.empty()) << seizing.log() << logs();
        std::string offered;
        int offers = 0;
        redirecting.onRequest([&](const std::string& m) {
            if (m.compare(0, 7, "INVITE ") == 0 && header(m, "To").find(";tag=") == std::string::npos)
            {
                offered = m;
                if (offers++ == 0)
                    redirectToLine2012(redirecting, m);
                else
                {
                    redirecting.send(redirecting.answer(m, "180 Ringing", "kdss2"));
                    redirecting.send(redirecting.answer(m, "200 OK", "kdss2", redirecting.sdp()));
                }
                return true;
            }
            if (m.compare(0, 7, "INVITE ") == 0)
            {
                // A media change of the call it took.
                redirecting.send(redirecting.answer(m, "200 OK", "", redirecting.sdp()));
                return true;
            }
            return cancelled(redirecting, m, offered, "kdss2");
        });
        std::string offeredSeizing;
        ringUntilCancelled(seizing, offeredSeizing);
        sSipp caller = startSipp("call_uac_forwarded.xml", "kdss", s_phonePort[0], "-s 2010 -d 3000", 40);
        const std::string reserved =
            "Line 2012 has been reserved for 127.0.0.1:" + std::to_string(keysetPort());
        EXPECT_TRUE(waitFor([&] {
            redirecting.until([](const std::string&) { return false; }, 50);
            seizing.until([](const std::string&) { return false; }, 50);
            return traceSince(traceAt).find(reserved) != std::string::npos;
        })) << redirecting.log() << logs();
        seizing.send(seizing.report(1, "reserve", "trying"));
        std::string refused;
        EXPECT_TRUE(seizing.until([&](const std::string& m) {
            if (m.compare(0, 8, "SIP/2.0 ") == 0 && header(m, "CSeq") == "1 NOTIFY")
                refused = m;
            return !refused.empty();
        })) << seizing.log() << logs();
        EXPECT_EQ(refused.substr(0, 11), "SIP/2.0 503") << refused;
        const int status = finishServing(caller, {&redirecting, &seizing});
        EXPECT_EQ(status, 0) << readFile(caller.out) << readFile(caller.messages) << logs();
        // The call went on to line 2012, which the redirecting device took.
        EXPECT_EQ(offers, 2) << redirecting.log();
        EXPECT_NE(header(offered, "To").find("sip:2012@"), std::string::npos) << offered;
        EXPECT_TRUE(offeredSeizing.empty()) << "the reserved line is not offered to the other device";
        endRedirectRow(before, linesBefore, redirecting, seizing, 6, subscribed);
        const std::vector<sCdrRow> rows = cdrRows();
        ASSERT_EQ(rows.size(), before.records + 1);
        EXPECT_EQ(rows.back().orig, "2001");
        EXPECT_GT(rows.back().answerSec, 0);
    }
    // The phone of 2001, which is no voice-mail endpoint, sends the line
    // of 2010 an out-of-dialog message-summary NOTIFY: refused 403; the
    // line's device is sent nothing, its next message is the answer to
    // its own subscription.
    static void messageSummaryFromAPhone()
    {
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        cKeysetDevice phone(s_phonePort[0], s_port);
        cKeysetDevice device(keysetPort(), s_port);
        ASSERT_TRUE(phone.bound() && device.bound());
        const std::string own = "127.0.0.1:" + std::to_string(phone.port());
        const std::string node = "127.0.0.1:" + std::to_string(s_port);
        const std::string body = "Messages-Waiting: yes\r\nVoice-Message: 2/0 (0/0)\r\n";
        const std::string notify =
            "NOTIFY sip:2010@" + node + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own +
            ";branch=z9hG4bK-kmwi\r\nFrom: <sip:2001@" + own + ">;tag=kmwi\r\nTo: <sip:2010@" + node +
            ">\r\nCall-ID: kmwi@127.0.0.1\r\nCSeq: 1 NOTIFY\r\nContact: <sip:2001@" + own +
            ">\r\nMax-Forwards: 70\r\nEvent: message-summary\r\nSubscription-State: active\r\n"
            "Content-Type: application/simple-message-summary\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        phone.send(notify);
        const std::string final = finalAnswer(phone, notify);
        EXPECT_EQ(final.substr(0, 11), "SIP/2.0 403") << final << phone.log() << logs();
        // Nothing was relayed: the device's first message is the node's
        // answer to its own SUBSCRIBE, which ends at once.
        device.send(device.subscribe(1, 0));
        std::string first;
        EXPECT_TRUE(device.until([&](const std::string& m) {
            first = m;
            return true;
        })) << device.log() << logs();
        EXPECT_EQ(first.find("message-summary"), std::string::npos) << first;
        EXPECT_EQ(first.compare(0, 8, "SIP/2.0 "), 0) << first;
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        EXPECT_TRUE(waitFor([&] {
            device.until([](const std::string&) { return false; }, 100);
            return poolCounts() == before.pools;
        })) << describe(before.pools) << "\n" << describe(poolCounts());
        EXPECT_EQ(storedCalls(), before.storedCalls);
    }
    static void retrieveWithReplaces() { retrieve("call_uac_reinvited.xml", true); }
    static void retrieveRefusedByTheEngine() { retrieve("call_uac_reinvited_refused.xml", false); }
};

const sLineProof kLineProofs[] = {
    {"ABridgeWithJoinSharesTheCall", &UagateKeysetLineProof::bridge},
    {"APrivacyToggleDuringABridgeReachesTheEngine", &UagateKeysetLineProof::privacyToggleDuringABridge},
    {"ARetrieveWithReplacesTakesTheHeldCallOver", &UagateKeysetLineProof::retrieveWithReplaces},
    {"ARetrieveTheEngineRefusesLeavesTheHeldCall", &UagateKeysetLineProof::retrieveRefusedByTheEngine},
    {"ADssRedirectReservesTheLineItNames", &UagateKeysetLineProof::dssRedirect},
    {"AMessageSummaryFromAPhoneIsRefused", &UagateKeysetLineProof::messageSummaryFromAPhone},
    {"ANinthCallOfAFullLineIsRefused", &UagateKeysetLineProof::ninthCallOfAFullLine},
};

TEST_P(UagateKeysetLineProof, RunsToItsEndAndLeavesNothing)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Lines, UagateKeysetLineProof, ::testing::ValuesIn(kLineProofs),
                         [](const ::testing::TestParamInfo<sLineProof>& info) { return std::string(info.param.name); });

// The line proofs on a node whose clock the test moves.
class UagateKeysetLineProofTimed : public UagateKeysetLineProof
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        startKeysetNode("");
        s_extraNode = nullptr;
    }
};

// The keyset lines' node with bandwidth management on and the bandwidth
// manager: 2001's phone at site A (127.0.0.2), the lines' devices at site
// B (127.0.0.1), an inter-site audio budget of a few G.711 calls.
class UagateKeysetLineBandwidth : public UagateKeysetLineProof
{
protected:
    static constexpr int32_t kInterSitePolicy = 10;
    static constexpr int32_t kOneG711Call = 83200;
    static void SetUpTestSuite()
    {
        s_phoneHost[0] = "127.0.0.2";
        s_extraNode = [] { return std::string("program bwguard ") + BWGUARD_PROGRAM + " -executable bwguard -id bwguard\n"; };
        s_lineBeforeStart = [] {
            DAL::dalSetDbPath(s_dir + "/data/node.db");
            EXPECT_TRUE(uagatebw::seedTwoSites("127.0.0.2", "127.0.0.1",
                                               uagatebw::interSiteAudioPolicy(kInterSitePolicy, 4 * kOneG711Call)))
                << "the CAC data could not be seeded";
        };
        startKeysetNode("Quv/Main/ResourceMgmtEnabled = 1\nQuv/Irm/AuditFlag = 0\nVyt/Trace/IRM = 0xffff\n"
                        "Quv/Main/ResourceMgmtTimeout = " +
                        std::to_string(3000 * uagatenode::kTimeFactor) + "\n");
        s_extraNode = nullptr;
        ASSERT_TRUE(uagatenode::waitReady("bwguard", 30000 * uagatenode::kTimeFactor))
            << readFile(s_dir + "/log/vytnode.log");
        DAL::dalSetDbPath(s_dir + "/data/node.db");
    }
    static void TearDownTestSuite()
    {
        UagateKeysetLineProof::TearDownTestSuite();
        // The path set for the seeding names this suite's node, gone with it.
        DAL::dalSetDbPath("");
        s_phoneHost[0] = "127.0.0.1";
    }
    static std::pair<int, int> usage() { return uagatebw::usageOf(kInterSitePolicy); }
    // 2001 hangs up the call to line 2012 that `prime` and `other` served:
    // no usage, no reservation and no keyset record is left, and the call's
    // record is that of an answered call cleared normally.
    void expectChargedCallCleared(sSipp& caller, cKeysetDevice& prime, cKeysetDevice& other, sNodeMark before,
                                  int linesBefore)
    {
        const int status = finishServing(caller, {&prime, &other});
        EXPECT_EQ(status, 0) << readFile(caller.out) << readFile(caller.messages) << logs();
        waitFor([&] {
            prime.until([](const std::string&) { return false; }, 100);
            other.until([](const std::string&) { return false; }, 100);
            return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET] && usage() == std::make_pair(0, 0) &&
                   uagatebw::reservationIds().empty();
        });
        EXPECT_EQ(usage(), std::make_pair(0, 0));
        EXPECT_TRUE(uagatebw::reservationIds().empty());
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        expectCallCleared(before, sExpectedRecord{.orig = "2001", .dest = "2012", .answered = true, .cause = 16},
                          {"has registration, subscription irregularities count"});
    }
};

// 2001 calls line 2012 and its prime device answers: the call is charged
// once on the inter-site policy, with a reservation per leg. The line's
// other device takes the call over with Replaces: its offer is reserved
// while the replaced device's reservation is kept, and once the takeover is
// complete that one is given back: the call is charged once again, its
// line leg under a new reservation. When 2001 hangs up every usage is 0
// and no reservation is left.
TEST_F(UagateKeysetLineBandwidth, ATakeoverWithReplacesGivesTheHeldDevicesReservationBack)
{
    ASSERT_EQ(usage(), std::make_pair(0, 0));
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    sLineDevices line;
    ASSERT_TRUE(line.bound());
    cKeysetDevice& prime = line.prime;
    cKeysetDevice& other = line.other;
    const std::string& offered = line.offered;
    sSipp caller = startSipp("call_uac_reinvited_once.xml", "kbwtake", s_phonePort[0], "-s 2012 -d 3000", 40);
    ASSERT_TRUE(prime.until([](const std::string& m) { return m.compare(0, 4, "ACK ") == 0; }))
        << prime.log() << logs();
    // The line leg keeps the answering device's reservation, the other
    // device's goes back.
    const auto oneCall = [] { return usage() == std::make_pair(1, kOneG711Call); };
    EXPECT_TRUE(waitFor([&] { return oneCall() && uagatebw::reservationIds().size() == 2; }))
        << "usage " << usage().first << "/" << usage().second << ", " << uagatebw::reservationIds().size()
        << " reservations" << logs();
    const std::vector<int64_t> answered = uagatebw::reservationIds();

    const std::string final = inviteAndAcknowledge(other, inviteNaming(other, offered, "Replaces", "kbwtake"));
    ASSERT_EQ(final.substr(0, 11), "SIP/2.0 200") << final << other.log() << logs();
    EXPECT_TRUE(prime.until([&](const std::string& m) {
        return m.compare(0, 4, "BYE ") == 0 && header(m, "Call-ID") == header(offered, "Call-ID");
    })) << prime.log() << logs();
    // The held device's reservation is gone, the new device's is the call's.
    const auto replaced = [&] {
        const std::vector<int64_t> now = uagatebw::reservationIds();
        return now.size() == 2 && now != answered;
    };
    EXPECT_TRUE(waitFor([&] { return replaced() && oneCall(); }))
        << "usage " << usage().first << "/" << usage().second << ", " << uagatebw::reservationIds().size()
        << " reservations" << logs();

    expectChargedCallCleared(caller, prime, other, before, linesBefore);
}

// As above, but the prime device holds the call first (a re-INVITE whose
// offer keeps its o-line: no update goes to the bandwidth manager, whose
// reservations already hold the call's media): the call stays charged once
// through the hold and through the takeover that follows it, and nothing is
// left when 2001 hangs up.
TEST_F(UagateKeysetLineBandwidth, AHoldBeforeATakeoverKeepsTheCallCharged)
{
    ASSERT_EQ(usage(), std::make_pair(0, 0));
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    sLineDevices line;
    ASSERT_TRUE(line.bound());
    cKeysetDevice& prime = line.prime;
    cKeysetDevice& other = line.other;
    const std::string& offered = line.offered;
    sSipp caller = startSipp("call_uac_reinvited.xml", "kbwhold", s_phonePort[0], "-s 2012 -d 3000", 40);
    ASSERT_TRUE(prime.until([](const std::string& m) { return m.compare(0, 4, "ACK ") == 0; }))
        << prime.log() << logs();
    const auto oneCall = [] { return usage() == std::make_pair(1, kOneG711Call); };
    const auto charged = [&] {
        return "usage " + std::to_string(usage().first) + "/" + std::to_string(usage().second) + ", " +
               std::to_string(uagatebw::reservationIds().size()) + " reservations";
    };
    EXPECT_TRUE(waitFor([&] { return oneCall() && uagatebw::reservationIds().size() == 2; })) << charged() << logs();
    const std::vector<int64_t> answered = uagatebw::reservationIds();

    const std::string hold = inDialog(prime, offered, "kprime", "INVITE", 1, prime.sdp() + "a=sendonly\r\n");
    prime.send(hold);
    const std::string held = finalAnswer(prime, hold);
    ASSERT_EQ(held.substr(0, 11), "SIP/2.0 200") << prime.log() << logs();
    prime.send(ackOf(prime, hold, held));
    EXPECT_TRUE(oneCall()) << charged();
    EXPECT_EQ(uagatebw::reservationIds(), answered) << "the hold keeps the call's reservations";

    const std::string final = inviteAndAcknowledge(other, inviteNaming(other, offered, "Replaces", "kbwhold"));
    ASSERT_EQ(final.substr(0, 11), "SIP/2.0 200") << final << other.log() << logs();
    EXPECT_TRUE(prime.until([&](const std::string& m) {
        return m.compare(0, 4, "BYE ") == 0 && header(m, "Call-ID") == header(offered, "Call-ID");
    })) << prime.log() << logs();
    EXPECT_TRUE(waitFor([&] {
        const std::vector<int64_t> now = uagatebw::reservationIds();
        return now.size() == 2 && now != answered && oneCall();
    })) << charged() << logs();

    expectChargedCallCleared(caller, prime, other, before, linesBefore);
}

// 2001 calls line 2010, whose device redirects the call to line 2012 with
// the direct-station-selection marks and then refuses the redirected call:
// line 2012 stays reserved for the redirecting device, and the line's
// other device, which watches 2012, is refused its seizure. Once the clock
// passes the reservation time of 2012's business group (60 s, not the
// 120 s of a group without the entry) the line is shown free and the
// other device seizes it.
TEST_F(UagateKeysetLineProofTimed, ADssRedirectsReservationEndsAtItsGroupsTime)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    cKeysetDevice redirecting(keysetPort(), s_port);
    cKeysetDevice seizing(secondDevicePort(), s_port);
    ASSERT_TRUE(redirecting.bound() && seizing.bound());
    const std::string subscribed = watchLine2012(seizing, 1);
    ASSERT_FALSE(subscribed.empty()) << seizing.log() << logs();
    int offers = 0;
    redirecting.onRequest([&](const std::string& m) {
        if (m.compare(0, 7, "INVITE ") != 0 || header(m, "To").find(";tag=") != std::string::npos)
            return false;
        if (offers++ == 0)
            redirectToLine2012(redirecting, m);
        else
            redirecting.send(redirecting.answer(m, "486 Busy Here", "kdss2"));
        return true;
    });
    std::string offeredSeizing;
    ringUntilCancelled(seizing, offeredSeizing);
    sSipp caller = startSipp("call_uac_or_refused.xml", "kdsstime", s_phonePort[0], "-s 2010 -d 1000", 40);
    const int status = finishServing(caller, {&redirecting, &seizing});
    EXPECT_EQ(status, 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_EQ(offers, 2) << redirecting.log();
    EXPECT_TRUE(offeredSeizing.empty()) << "the reserved line is not offered to the other device";
    const std::string trace = traceSince(traceAt);
    EXPECT_NE(trace.find("Line 2012 has been reserved for 127.0.0.1:" + std::to_string(keysetPort())),
              std::string::npos) << linesWith(trace, "eserv");
    EXPECT_NE(trace.find("Line reservation timer value = 60 seconds"), std::string::npos)
        << linesWith(trace, "eserv");

    // Still reserved: the other device's seizure is refused.
    const auto seize = [&](int cseq) {
        seizing.send(seizing.report(cseq, "reserve", "trying"));
        std::string answer;
        seizing.until([&](const std::string& m) {
            if (m.compare(0, 8, "SIP/2.0 ") == 0 && header(m, "CSeq") == std::to_string(cseq) + " NOTIFY")
                answer = m;
            return !answer.empty();
        });
        return answer.substr(0, 11);
    };
    EXPECT_EQ(seize(1), "SIP/2.0 503") << seizing.log();

    // The clock passes the group's reservation time: the line is shown
    // free, and the other device takes it.
    ASSERT_TRUE(advanceClock(61)) << readFile(s_dir + "/vytclock.out");
    EXPECT_TRUE(seizing.until([&](const std::string& m) { return lineShown(m, "unknown", "terminated"); }))
        << seizing.log() << logs();
    EXPECT_EQ(seize(2), "SIP/2.0 200") << seizing.log();
    seizing.send(seizing.report(3, "unknown", "terminated"));
    EXPECT_TRUE(seizing.until([&](const std::string& m) { return lineShown(m, "unknown", "terminated"); }))
        << seizing.log() << logs();
    endRedirectRow(before, linesBefore, redirecting, seizing, 2, subscribed);
}

// 2001 talks to line 2016, whose only device answers. The device of
// 2010, which does not show 2016, sends INVITEs whose Replaces names
// that call's dialog exactly (its Call-ID and both tags): each is refused
// 503 "Call does not exist." and the call goes on untouched to the
// caller's BYE.
// The INVITE carries the named call's Call-ID with a From tag of its own:
// it is no copy of that call's INVITE, so it is neither joined to the call
// nor given an application that would pass its offer on as a media change.
TEST_F(UagateKeysetLineCall, AReplacesNamingACallOfAnotherLineIsRefused)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    const std::size_t traceAt = traceSize();
    cKeysetDevice owner(secondDevicePort(), s_port);
    cKeysetDevice other(keysetPort(), s_port);
    ASSERT_TRUE(owner.bound() && other.bound());
    std::string offered;
    owner.onRequest([&](const std::string& m) {
        if (m.compare(0, 7, "INVITE ") != 0 || header(m, "To").find(";tag=") != std::string::npos)
            return false;
        offered = m;
        owner.send(owner.answer(m, "180 Ringing", "kown"));
        owner.send(owner.answer(m, "200 OK", "kown", owner.sdp()));
        return true;
    });
    // The call is held until the test wakes its caller.
    sSipp caller = startSipp("call_uac_until_message.xml", "kreplcaller", s_phonePort[0], "-s 2016", 30);
    ASSERT_TRUE(owner.until([](const std::string& m) { return m.compare(0, 4, "ACK ") == 0; }))
        << owner.log() << logs();
    ASSERT_FALSE(offered.empty());

    const std::string own = "127.0.0.1:" + std::to_string(other.port());
    const std::string node = "127.0.0.1:" + std::to_string(s_port);
    const std::string body = other.sdp();
    // Under the named call's Call-ID (refused before any line code) and
    // under one of its own (refused by the named call's line: the sender
    // is no device of it).
    const std::string callIds[] = {header(offered, "Call-ID"), "krepl-own@127.0.0.1"};
    for (const std::string& callId : callIds)
    {
        SCOPED_TRACE(callId);
        other.send("INVITE sip:2001@" + node + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own +
                   ";branch=z9hG4bK-krepl\r\nFrom: <sip:2010@" + own + ">;tag=krepl\r\nTo: <sip:2001@" + node +
                   ">\r\nCall-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:2010@" + own +
                   ">\r\nMax-Forwards: 70\r\nReplaces: " + header(offered, "Call-ID") +
                   ";to-tag=" + tagOf(header(offered, "From")) + ";from-tag=kown\r\n"
                   "Content-Type: application/sdp\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string final;
        EXPECT_TRUE(other.until([&](const std::string& m) {
            if (m.compare(0, 8, "SIP/2.0 ") == 0 && header(m, "Call-ID") == callId && tagOf(header(m, "From")) == "krepl" &&
                m.compare(8, 1, "1") != 0)
                final = m;
            return !final.empty();
        })) << other.log() << logs();
        EXPECT_EQ(final.substr(0, 11), "SIP/2.0 503") << final << linesWith(traceSince(traceAt), "eplace");
        EXPECT_NE(header(final, "Warning").find("Call does not exist."), std::string::npos) << final;
        if (!final.empty())
            other.send("ACK sip:2001@" + node + " SIP/2.0\r\nVia: SIP/2.0/UDP " + own +
                       ";branch=z9hG4bK-krepl\r\nFrom: <sip:2010@" + own + ">;tag=krepl\r\nTo: " +
                       header(final, "To") + "\r\nCall-ID: " + callId + "\r\nCSeq: 1 ACK\r\n"
                       "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    }

    // The call is untouched: the owner's next request is the caller's
    // BYE (its caller woken now), which it answers.
    const std::vector<std::string> answered = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
    EXPECT_FALSE(answered.empty()) << readFile(caller.messages);
    if (!answered.empty())
    {
        EXPECT_TRUE(wakeHeldCall(answered.front(), s_phonePort[0]));
    }
    std::string next;
    EXPECT_TRUE(owner.until([&](const std::string& m) {
        if (m.compare(0, 8, "SIP/2.0 ") != 0 && m.compare(0, 4, "ACK ") != 0 &&
            header(m, "Call-ID") == header(offered, "Call-ID"))
            next = m;
        return !next.empty();
    })) << owner.log() << logs();
    EXPECT_EQ(next.substr(0, 4), "BYE ") << next;
    const int status = finish(caller, 40000);
    EXPECT_EQ(status, 0) << readFile(caller.out) << readFile(caller.messages);
    waitFor([&] {
        other.until([](const std::string&) { return false; }, 100);
        return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET];
    });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    // The refused INVITE is the one error the operator log shows.
    expectCallCleared(before, {.orig = "2001", .dest = "2016", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count", "Sent SIP error code <503>"});
}

// The line proofs on a node that reroutes a subscriber's call when the
// prime device of its line refuses it with 502: line 2012's prime contact
// may be rerouted, 2012 is also reached outside this switch, and the
// rerouting prefix 9 leads through route list 1 to the gateway (at the
// port of 2002, which these proofs never call).
class UagateKeysetLineProofRerouting : public UagateKeysetLineProof
{
protected:
    static uint16_t gatewayPort() { return s_phonePort[1]; }
    static void SetUpTestSuite()
    {
        startKeysetNode("Quv/Sip/ReroutingSubscriberEnabled = VytTrue\n"
                        "Quv/Sip/ReroutingSIPRCSubscriber = :502:\n"
                        "Quv/Sip/SubscriberReroutingPAC = 9\n",
                        [] {
                            const std::string gateway = std::to_string(gatewayPort());
                            return "contact 120 12 127.0.0.1 " + std::to_string(secondDevicePort()) + " attrs=64\n"
                        "subscriber 2012 2012 bg=12 external=1\n"
                        "endpoint 5 16 auth=2 sub=7 attrs2=0x20000000\n"
                        "subscriber 7 3999\n"
                        "alias gateway5 5\n"
                        "contact 50 5 127.0.0.1 " + gateway + "\n"
                        "route 1 1 5 0 -\n"
                        "code 0 9 routelist 1 5 5\n";
                        });
    }
};

// 2001 calls line 2012; its prime device refuses with 502 before the line's
// other device is offered the call: that device never rings (or has its
// INVITE cancelled), and the engine reroutes the call through the
// rerouting prefix to the gateway, which answers 2001. Afterwards the node
// holds nothing of the call and wrote one record for it.
TEST_F(UagateKeysetLineProofRerouting, APrimeDevicesRefusalReroutesTheCallToTheGateway)
{
    sNodeMark before = markNode();
    const int linesBefore = before.pools[DYN_SHM_LINE_APP];
    // The line's other device: an INVITE it is offered is left unanswered
    // (a CANCEL of it is answered 200, then the INVITE 487).
    cKeysetDevice other(keysetPort(), s_port);
    ASSERT_TRUE(other.bound());
    std::vector<std::string> offered;
    other.onRequest([&](const std::string& m) {
        if (m.compare(0, 7, "INVITE ") == 0)
        {
            offered.push_back(m);
            return true;
        }
        return false;
    });
    sSipp gateway = startSipp("call_uas_ring_answer.xml", "kgateway", gatewayPort(), "", 40);
    ASSERT_TRUE(listening(gatewayPort())) << readFile(gateway.out);
    sSipp prime = startSipp("call_uas_keyset_refuse_502.xml", "kprime", secondDevicePort(), "", 40);
    ASSERT_TRUE(listening(secondDevicePort())) << readFile(prime.out);
    sSipp caller = startSipp("call_uac_rerouted.xml", "kcaller", s_phonePort[0], "-s 2012 -d 1000", 40);
    const int callerStatus = finish(caller, 60000);
    const int primeStatus = finish(prime, 60000);
    const int gatewayStatus = finish(gateway, 60000);
    const std::string aLog = readFile(caller.messages);
    const std::string pLog = readFile(prime.messages);
    const std::string gLog = readFile(gateway.messages);
    other.until([](const std::string&) { return false; }, 200);
    const std::string report = "--- caller\n" + readFile(caller.out) + aLog + "--- prime device\n" +
                               readFile(prime.out) + pLog + "--- gateway\n" + readFile(gateway.out) + gLog +
                               "--- other device\n" + other.log() + logs();
    EXPECT_EQ(callerStatus, 0) << report;
    EXPECT_EQ(primeStatus, 0) << report;
    EXPECT_EQ(gatewayStatus, 0) << report;
    const auto gInvite = messagesStartingWith(gLog, "INVITE ");
    ASSERT_EQ(gInvite.size(), 1u) << report;
    EXPECT_EQ(gInvite.front().rfind("INVITE sip:92012@", 0), 0u)
        << "the call goes out with the rerouting prefix\n" << gInvite.front();
    for (const std::string& invite : offered)
        EXPECT_NE(other.log().find("CANCEL sip:"), std::string::npos) << "an offer to the other device stays\n"
                                                                    << invite << report;
    waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
    before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
    // The record names the number the call was rerouted to; the prime
    // device's refusal is reported to the operator.
    expectCallCleared(before, {.orig = "2001", .dest = "92012", .answered = true, .cause = 16},
                      {"has registration, subscription irregularities count", "Received SIP error code <502>"});
}

namespace
{
// Keyset line calls of a node with UPDATE support on.
class UagateKeysetLineUpdateCall : public UagateKeysetLine
{
protected:
    static void SetUpTestSuite() { startKeysetNode("Quv/Sip/SipUpdateSupported = YES\n"); }
};
} // namespace

// 2001 calls line 2010 and, once the call is up, sends an UPDATE with a
// call type: the engine passes the security change on to the keyset line
// call, which carries it to the line's device by UPDATE when the device
// listed UPDATE in its Allow header, and sends it nothing when it did not.
TEST_F(UagateKeysetLineUpdateCall, ACallerUpdateReachesTheLineDeviceOnlyWhenItListedUpdate)
{
    struct sCase
    {
        const char* name;
        const char* deviceAllows;
        bool updated;
    };
    const sCase cases[] = {
        {"device takes UPDATE", "INVITE,ACK,BYE,CANCEL,UPDATE", true},
        {"device takes no UPDATE", "INVITE,ACK,BYE,CANCEL", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sNodeMark before = markNode();
        const int linesBefore = before.pools[DYN_SHM_LINE_APP];
        const sCallRun call =
            runCall("call_uas_update_taken.xml", "call_uac_update_no_sdp.xml",
                    "-s 2010 -key line 'X-Brandel-Call-Type: st-insecure'", 30,
                    std::string("-key allow ") + c.deviceAllows, keysetPort());
        const std::string& bLog = call.bLog;
        const std::string& report = call.report;
        ASSERT_EQ(call.callerStatus, 0) << report;
        ASSERT_EQ(call.calleeStatus, 0) << report;
        const auto invites = messagesStartingWith(bLog, "INVITE ");
        ASSERT_EQ(invites.size(), 1u) << report;
        const auto updates = messagesStartingWith(bLog, "UPDATE ");
        if (!c.updated)
            EXPECT_TRUE(updates.empty()) << bLog;
        else
        {
            ASSERT_EQ(updates.size(), 1u) << report;
            EXPECT_NE(header(updates[0], "X-Brandel-Call-Type"), "") << updates[0];
            EXPECT_EQ(header(updates[0], "Call-ID"), header(invites[0], "Call-ID"));
        }
        waitFor([&] { return poolCounts()[DYN_SHM_KEYSET] == before.pools[DYN_SHM_KEYSET]; });
        before.pools[DYN_SHM_LINE_APP] = std::max(linesBefore, poolCounts()[DYN_SHM_LINE_APP]);
        expectCallCleared(before, {.orig = "2001", .dest = "2010", .answered = true, .cause = 16});
    }
}
