// soapgw: the SOAP gateway of a node (see SoapGateway.h). One thread
// accepts the applications' HTTP connections and hands each to a handler
// thread, which waits for ctigate's platform reply; the main thread takes
// ctigate's events and requests and one poster thread delivers them to the
// applications in the order they came.
#include "SoapGateway.h"
#include "SoapHttp.h"

#include "TtudMessages.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytProgram.h"
#include "cMsgIPAddress.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace soapgw;

constexpr int REPLY_TIMEOUT_MS = 10000;
constexpr int CLIENT_READ_TIMEOUT_MS = 5000;
constexpr int APPLICATION_TIMEOUT_MS = 10000;
constexpr int MAX_HANDLERS = 32;

std::string gCtigate = "ctigate_G1";
std::string gListenAddress = "127.0.0.1";
uint16_t gListenPort = 7780;
std::atomic<bool> gRunning{true};
std::atomic<int> gHandlers{0};
std::atomic<unsigned> gInvokeCounter{0};

std::string nextInvokeId()
{
    const unsigned n = gInvokeCounter.fetch_add(1) % 9999 + 1;
    char id[8];
    std::snprintf(id, sizeof id, "%04u", n);
    return id;
}

// The CSTA text: two zero bytes, the total length (16 bits, most
// significant first), the invoke id, the XML. Empty when it does not fit.
std::string cstaText(const std::string& invokeId, const std::string& xml)
{
    const std::size_t total = 8 + xml.size();
    if (total > 65535 || invokeId.size() != 4)
        return "";
    std::string t(2, '\0');
    t.push_back(static_cast<char>((total >> 8) & 0xFF));
    t.push_back(static_cast<char>(total & 0xFF));
    return t + invokeId + xml;
}

// A transport-in body: the application's and the gateway's addresses and
// the text, with an empty common-name trailer.
std::string transportIn(const std::string& appAddress, uint16_t appPort, const std::string& text)
{
    ttudMessageIn_t head{};
    head.conHdl = -1;
    head.transport = WIB_TT_TCP;
    head.remoteAddr.init();
    head.remoteAddr.setIPAddress(appAddress.c_str());
    head.remotePort = appPort;
    head.localAddr.init();
    head.localAddr.setIPAddress(gListenAddress.c_str());
    head.localPort = gListenPort;
    head.length = static_cast<int32_t>(text.size());
    std::string body(ttudInMsgSize(text.size(), 0), '\0');
    std::memcpy(body.data(), &head, sizeof head);
    std::memcpy(body.data() + TTUD_IN_HEAD_SIZE, text.data(), text.size());
    return body;
}

std::string fault(const char* text)
{
    return SoapEnvelope(std::string("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>") + text +
                        "</faultstring></SOAP-ENV:Fault>");
}

// ---- requests of the applications ----------------------------------------------------------------

void answer(int fd, int status, const char* reason, const std::string& body)
{
    HttpWriteAll(fd, HttpResponse(status, reason, body));
}

void handleClient(int fd, std::string peer, uint16_t peerPort)
{
    sHttpMessage request;
    const eHttpRead read = HttpRead(fd, request, CLIENT_READ_TIMEOUT_MS);
    std::string xml;
    if (read == HTTP_READ_TOO_LARGE)
        answer(fd, 413, "Payload Too Large", fault("too large"));
    else if (read == HTTP_READ_MALFORMED)
        answer(fd, 400, "Bad Request", fault("no length"));
    else if (read != HTTP_READ_OK)
        ;
    else if (request.startLine.rfind("POST ", 0) != 0)
        answer(fd, 405, "Method Not Allowed", fault("POST only"));
    else if (!SoapBodyElement(request.body, xml))
        answer(fd, 400, "Bad Request", fault("no SOAP envelope with one CSTA element"));
    else
    {
        const std::string text = cstaText(nextInvokeId(), xml);
        const std::string body = text.empty() ? std::string() : transportIn(peer, peerPort, text);
        if (text.empty())
            answer(fd, 413, "Payload Too Large", fault("too large"));
        else
        {
            VytComMsg_t msg{SOAP_CLIENT_REQUEST, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                            const_cast<char*>(body.data())};
            VytComMsg_t reply{0, 0, 0, nullptr};
            if (VytComSendReceive(gCtigate.c_str(), &msg, REPLY_TIMEOUT_MS, &reply) != VytSuccess)
                answer(fd, VytErrno == VYT_EINTR ? 504 : 502, VytErrno == VYT_EINTR ? "Gateway Timeout" : "Bad Gateway",
                       fault("no answer"));
            else
            {
                ttudMessageOut_t head{};
                std::string out;
                // A reply with no text at all answers a request that CSTA
                // gives no response (an application's routeing answer).
                bool blank = false;
                if (reply.data != nullptr && reply.length >= static_cast<int32_t>(TTUD_OUT_HEAD_SIZE))
                {
                    std::memcpy(&head, reply.data, sizeof head);
                    const int64_t room = reply.length - static_cast<int64_t>(TTUD_OUT_HEAD_SIZE);
                    blank = head.length == 0;
                    if (head.length >= 8 && head.length <= room)
                        out.assign(static_cast<const char*>(reply.data) + TTUD_OUT_HEAD_SIZE + 8,
                                   static_cast<std::size_t>(head.length - 8));
                }
                std::free(reply.data);
                if (blank)
                    answer(fd, 200, "OK", SoapEnvelope(""));
                else if (out.empty())
                    answer(fd, 502, "Bad Gateway", fault("empty answer"));
                else
                    answer(fd, 200, "OK", SoapEnvelope(out));
            }
        }
    }
    ::close(fd);
    --gHandlers;
}

int openListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(gListenPort);
    if (::inet_pton(AF_INET, gListenAddress.c_str(), &at.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 64) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void acceptLoop(int listener)
{
    while (gRunning)
    {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        if (gHandlers.load() >= MAX_HANDLERS)
        {
            answer(fd, 503, "Service Unavailable", fault("busy"));
            ::close(fd);
            continue;
        }
        ++gHandlers;
        std::thread(handleClient, fd, std::string(text), ntohs(from.sin_port)).detach();
    }
}

// ---- events and requests of ctigate --------------------------------------------------------------

struct sOutgoing
{
    int32_t type;
    std::string body;
};
std::mutex gQueueLock;
std::condition_variable gQueueSignal;
std::deque<sOutgoing> gQueue;

void reportUnreached(int32_t connHandle, int reason)
{
    int32_t body[3] = {0, connHandle, reason};
    VytComMsg_t msg{SOAP_SERVER_TIMEOUT, VYT_COM_MSG_VERSION, sizeof body, body};
    if (VytComSendMessage(gCtigate.c_str(), &msg, 0) != VytSuccess)
        std::fprintf(stderr, "soapgw: time-out report not sent (errno %d)\n", VytErrno);
}

void deliver(const sOutgoing& o)
{
    if (o.body.size() < TTUD_OUT_HEAD_SIZE)
        return;
    ttudMessageOut_t head;
    std::memcpy(&head, o.body.data(), sizeof head);
    const int64_t room = static_cast<int64_t>(o.body.size()) - static_cast<int64_t>(TTUD_OUT_HEAD_SIZE);
    if (head.length < 8 || head.length > room)
        return;
    const char* text = o.body.data() + TTUD_OUT_HEAD_SIZE;
    const std::string invokeId(text + 4, 4);
    const std::string xml(text + 8, static_cast<std::size_t>(head.length - 8));
    char address[IP_ADDRESS_TEXT_SIZE] = {};
    head.remoteAddr.getIPAddressText(address, sizeof address);
    const int fd = HttpConnect(address, head.remotePort, APPLICATION_TIMEOUT_MS);
    if (fd < 0)
    {
        reportUnreached(head.conHdl, SOAP_TIMEOUT_NO_CONNECTION);
        return;
    }
    if (!HttpWriteAll(fd, HttpPost(address, head.remotePort, SoapEnvelope(xml), head.messageId)))
    {
        ::close(fd);
        reportUnreached(head.conHdl, SOAP_TIMEOUT_NO_CONNECTION);
        return;
    }
    sHttpMessage response;
    const eHttpRead read = HttpRead(fd, response, APPLICATION_TIMEOUT_MS);
    ::close(fd);
    if (o.type != SOAP_SERVER_REQUEST)
        return;
    std::string answerXml;
    if (read != HTTP_READ_OK)
    {
        reportUnreached(head.conHdl, SOAP_TIMEOUT_NO_ANSWER);
        return;
    }
    if (response.status != 200 || !SoapBodyElement(response.body, answerXml))
    {
        reportUnreached(head.conHdl, SOAP_TIMEOUT_BAD_ANSWER);
        return;
    }
    const std::string answerText = cstaText(invokeId, answerXml);
    if (answerText.empty())
    {
        reportUnreached(head.conHdl, SOAP_TIMEOUT_BAD_ANSWER);
        return;
    }
    const std::string body = transportIn(address, head.remotePort, answerText);
    VytComMsg_t msg{SOAP_SERVER_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                    const_cast<char*>(body.data())};
    if (VytComSendMessage(gCtigate.c_str(), &msg, 0) != VytSuccess)
        std::fprintf(stderr, "soapgw: answer of %s not sent (errno %d)\n", address, VytErrno);
}

void posterLoop()
{
    for (;;)
    {
        sOutgoing o;
        {
            std::unique_lock<std::mutex> lock(gQueueLock);
            gQueueSignal.wait(lock, [] { return !gQueue.empty() || !gRunning; });
            if (gQueue.empty())
                return;
            o = std::move(gQueue.front());
            gQueue.pop_front();
        }
        deliver(o);
    }
}

void readOptions(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "-c") == 0)
            gCtigate = argv[i + 1];
        else if (std::strcmp(argv[i], "-l") == 0)
            gListenAddress = argv[i + 1];
    }
}
} // namespace

int main(int argc, char** argv)
{
    readOptions(argc, argv);
    if (!VytProgramRegister("soapgw"))
        return 1;
    int32_t port = 7780;
    VytCfgBeginParam();
    VytCfgGetParamValue("wiB/CSTA/HTTPSoapListenerPort", &port, 7780);
    VytCfgEndParam();
    if (port <= 0 || port > 65535)
    {
        std::fprintf(stderr, "soapgw: listener port %d out of range\n", port);
        return 1;
    }
    gListenPort = static_cast<uint16_t>(port);
    const int listener = openListener();
    if (listener < 0)
    {
        std::fprintf(stderr, "soapgw: cannot listen on %s:%u\n", gListenAddress.c_str(), gListenPort);
        return 1;
    }
    std::thread acceptor(acceptLoop, listener);
    std::thread poster(posterLoop);
    const int rc = VytProgramServe("soapgw", [](const VytComMsg_t& msg, const VytComMsgInfo_t&) {
        if ((msg.type == SOAP_SERVER_EVENT || msg.type == SOAP_SERVER_REQUEST) && msg.data != nullptr)
        {
            std::lock_guard<std::mutex> lock(gQueueLock);
            gQueue.push_back({msg.type, std::string(static_cast<const char*>(msg.data),
                                                    static_cast<std::size_t>(msg.length))});
            gQueueSignal.notify_one();
        }
    });
    gRunning = false;
    gQueueSignal.notify_all();
    acceptor.join();
    poster.join();
    ::close(listener);
    // Handlers still waiting for ctigate end with their time-out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(REPLY_TIMEOUT_MS + 1000);
    while (gHandlers.load() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    VytComUnregister();
    return rc;
}
