// Call pickup through the process thread's dispatch: a directed-pickup
// SUBSCRIBE relayed to the pickup server and answered from its records, the
// server's get-dialog requests and the call engine's pickup request answered
// from the calls of the target, the context-information request of another
// instance answered 152/153, and the dialog-info bodies. The test process
// plays the transport dispatcher, the pickup server and the call engine (one
// logical name), so every send arrives here as a platform message.
#include "CpuSubscriberAuth.h"
#include "DalDb.h"
#include "OpLog.h"
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "sipBaseCallpAppl.h"
#include "sipCallSetupMethods.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipCpuDirected.h"
#include "sipCmnControl.h"
#include "sipCpuGroup.h"
#include "SsalCpuRingList.h"
#include "UceInformation.h"
#include "sipBaseAppl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipResolver.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipThreadTimer.h"
#include "sipThreads.h"
#include "sipTxTestFixture.h"
#include "uagateServiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;

// The line of a header as it stands in the text ("Name: value"), empty when absent.
std::string lineOf(const std::string& text, const std::string& name)
{
    // The leading line break and the trailing colon make the search match a whole header name at
    // the start of a line, so "To" is not found inside another name. The match is case-sensitive,
    // and the first line of a message can't match because nothing stands before it.
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // Skips the two characters of the line break and stops before the next one. For a break at 0
    // followed by "To: x" the next break is at 7, and 7 - 0 - 2 gives the five characters of the
    // line.
    return text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
}

// A final response of the peer to a request this side sent.
std::string pickupAnswerTo(const std::string& request, int code)
{
    // The reason phrase is " OK" for 200 and " Error" for other codes; the tests vary the number,
    // as with 481 and 500.
    std::string r = "SIP/2.0 " + std::to_string(code) + (code == 200 ? " OK" : " Error") + "\r\n";
    // The answer carries the request's own Via, From, To, Call-ID and CSeq, by which a SIP stack
    // matches a response to its transaction and dialog. The request must have the five: lineOf
    // gives nothing for an absent one, which would put a blank line here and end the headers
    // early.
    for (const char* h : {"Via", "From", "To", "Call-ID", "CSeq"})
        r += lineOf(request, h) + "\r\n";
    return r + "Content-Length: 0\r\n\r\n";
}

// Operator-log lines of an event id and facility written since the mark.
int opLogLines(std::size_t mark, unsigned eventId, int facility)
{
    // Reads the whole log again on each call and looks at the part from the mark on. The mark is a
    // byte offset from opLogMark, so it has to be taken before the step whose entries are to be
    // counted.
    std::ifstream in(OpLogFilePath());
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A log shorter than the mark has nothing after it; without this test the search below would
    // start beyond the end of the text.
    if (all.size() < mark)
        return 0;
    char evt[32];
    // The blank after the number ends the pattern, so a longer number with the same beginning
    // doesn't match. Event 2559404 is looked for as "evt=0x270DAC ", and facility 3 would not
    // match a line with "fac=34 ".
    std::snprintf(evt, sizeof evt, "evt=0x%X ", eventId);
    const std::string fac = "fac=" + std::to_string(facility) + " ";
    int n = 0;
    std::size_t pos = mark;
    while (pos < all.size())
    {
        const std::size_t end = all.find('\n', pos);
        const std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.find(evt) != std::string::npos && line.find(fac) != std::string::npos)
            ++n;
        // A last line without a line break has been counted by now, so the loop ends here instead
        // of advancing from a position that doesn't exist.
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return n;
}

// Returns the current size of the operator log, for opLogLines to start from. Opening at the end
// makes the read position the size; a log that can't be opened gives 0, so entries written later
// all lie after the mark.
std::size_t opLogMark()
{
    std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

// A call application of the test: a manually held keyset call when held.
class cPickAppl : public cSipBaseCallpAppl
{
public:
    // Answers 1 for state 3 of a call marked held and 0 for the rest. This is the one input by
    // which a test call counts as manually held; the pickup rule then reports it even for a server
    // leg.
    int isKiState(eKIState state) override { return m_held && static_cast<int32_t>(state) == 3 ? 1 : 0; }
    // Swallows events, so a call built by targetCall does nothing by itself and sends no SIP
    // message that would disturb the counts of the tests.
    int process_event(cSipEvent&) override { return 0; }
    bool m_held = false;
};

// A received platform message with its own copy of the body, cut to the length received. The copy
// lets platform() drop its large receive buffer on return.
struct sPickupPlatformMsg
{
    int32_t type = 0;
    std::vector<char> body;
};

// Fixture for the pickup tests. The suite registers the process and makes the shared memory once;
// each test gets its own timer list. What targetCall builds is noted by call id, key or number,
// and TearDown frees it from those lists. A test that leaves a dialog behind fails in TearDown, so
// each exchange has to be run to its end.
class PickupTest : public txtest::TxFixture
{
protected:
    // The process is registered before the databases and the shared memory are set up. The wrapper
    // around the helper calls is needed because a fatal failure inside a helper leaves that helper
    // alone; the wrapper makes it stop this function too.
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatepickup-");
        ASSERT_NO_FATAL_FAILURE(svctest::registerProcess(s_dir, SIP_SSNP_ALIAS));
        svctest::useDatabasesIn(s_dir);
        sSipShmConfig c = svctest::baseShmConfig();
        c.cpuGroups = 6;
        c.subscriptions = 40;
        c.lineAppl = 4;
        c.keysetLineCalls = 8;
        c.qsigAppl = 4;
        c.nwCpuEntries = 4;
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
    }

    // The base fixture comes first, since the dialog pool is read at the end. The alias set here
    // is the one the process registered under, so what the node sends to it can be received again
    // by platform().
    void SetUp() override
    {
        TxFixture::SetUp();
        sipCmnControl.setTtudAlias(0, SIP_SSNP_ALIAS);
        sipInstallApplicationResolver();
        m_timers = std::make_unique<cQuvTimer>(1000, false, false);
        // The global is a borrowed pointer to the list owned by m_timers. Nothing runs the list in
        // the background here: time passes when a test calls serveSlot, so the guard tests need no
        // waiting.
        gSessionTimers = m_timers.get();
        m_dialogsAtStart = dialogsInUse();
    }
    // Frees contexts, then dialogs, then endpoints, then the timer list, and compares the dialog
    // pool with its start before the base fixture goes down.
    void TearDown() override
    {
        for (const std::string& id : m_callIds)
        {
            int rc = 0;
            if (cSipContext* ctx = cSipShmData::findContextByCallId(id, rc, false))
            {
                // The application was a local object of the test body and is already destroyed
                // when TearDown runs. It is detached first, so that freeing the context can't
                // follow a pointer to it.
                ctx->setSipAppl(nullptr);
                cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
            }
        }
        for (const std::string& key : m_dialogs)
            cSipShmData::freeDialogByKey(key.c_str());
        for (const std::string& dn : m_endpoints)
            cSipShmData::deleteEndPoint(dn.c_str());
        // The borrowed pointer is cleared before the list is destroyed, so nothing can reach a
        // dead list through it. A test that has already done both finds this harmless: resetting
        // an empty owner does nothing.
        gSessionTimers = nullptr;
        m_timers.reset();
        sipSetEventHandlerResolver(nullptr);
        EXPECT_EQ(dialogsInUse(), m_dialogsAtStart) << "dialogs left in the pool";
        TxFixture::TearDown();
    }

    // Dialogs in use are the pool's capacity less its free entries. Comparing this with the count
    // at the start shows a leak without knowing which dialog was left.
    static int dialogsInUse()
    {
        auto& pool = pSipDynShmData->m_dialog->pool();
        return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree;
    }

    // Runs a queue message on process thread 0 as the thread would.
    static void dispatch(uint32_t id, const void* body, std::size_t length)
    {
        // The record is made on the heap because the handler may keep it. A result of 0 leaves it
        // with the caller, who deletes it here; with another result it belongs to the receiver and
        // must not be touched again.
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    // The next platform message of the type for this process.
    static bool platform(int32_t type, sPickupPlatformMsg& out, int timeoutMs = 2000)
    {
        // The buffer has room for the longest platform message, and its size goes in as the
        // length. After the receive msg.length is the number of bytes that came, which sets the
        // size of the copied body.
        std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        // The type is passed as a filter, so a message of another type doesn't satisfy the call. A
        // timeout of 0 turns into a receive without waiting, which the tests use to show that
        // nothing was sent.
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, type) != VytSuccess)
            return false;
        out.type = msg.type;
        out.body.assign(buffer.data(), buffer.data() + msg.length);
        return true;
    }
    // The SIP messages sent since the last call, 100 Trying left out.
    std::vector<sSent> sipSent()
    {
        // Taking the sent messages also empties the list. Several tests call this without using
        // the result, to clear the answer to one step before they count the messages of the next.
        std::vector<sSent> out;
        for (sSent& s : takeSent())
            if (s.text.compare(0, 11, "SIP/2.0 100") != 0)
                out.push_back(std::move(s));
        return out;
    }
    // Parses the text as a UDP message and processes it at once in the test's own thread, so the
    // effects are there when it returns. The remote port is set to the one named in the Via and
    // Contact of the requests built here.
    void receive(const std::string& text)
    {
        auto rec = record(text, WIB_TT_UDP);
        rec->m_remoteAddr.m_port = 5070;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    }

    // The number n makes the branch, the From tag and the Call-ID unique: 1 gives "z9hG4bKdp1",
    // "f1" and a Call-ID starting with "dp1". Two requests with different numbers are therefore
    // separate transactions and dialogs. An empty accept leaves the Accept header out.
    static std::string directedSubscribe(int n, const std::string& accept, const std::string& target = "3200")
    {
        return "SUBSCRIBE sip:" + target + "@192.0.2.10 SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKdp" + std::to_string(n) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:3100@192.0.2.50>;tag=f" + std::to_string(n) + "\r\n"
               "To: <sip:" + target + "@192.0.2.10>\r\n"
               "Call-ID: dp" + std::to_string(n) + "@192.0.2.50\r\n"
               "CSeq: 1 SUBSCRIBE\r\n"
               "Contact: <sip:3100@192.0.2.50:5070>\r\n"
               "Event: dialog\r\n"
               "X-Brandel-Call-type: DIR_PICK\r\n" +
               (accept.empty() ? std::string() : "Accept: " + accept + "\r\n") +
               "Expires: 3600\r\n"
               "Content-Length: 0\r\n\r\n";
    }
    // Relays a directed SUBSCRIBE: the record the server got.
    cCpudSubscribeRequest relayed(int n, const std::string& target = "3200")
    {
        // A function that returns a value can't use the fatal checks, so failures are noted and a
        // zeroed record comes back. The size is tested again before the copy, so a short message
        // is not read past its end.
        receive(directedSubscribe(n, "application/dialog-info+xml", target));
        sPickupPlatformMsg m;
        cCpudSubscribeRequest r{};
        EXPECT_TRUE(platform(SRS_SSNP_SUBSCR_REQUEST, m));
        EXPECT_EQ(m.body.size(), sizeof r);
        if (m.body.size() == sizeof r)
            std::memcpy(&r, m.body.data(), sizeof r);
        return r;
    }
    // The record is taken by value: the caller's copy keeps its original result and reason and can
    // be used again, as for a late answer. The other fields go back as they came, and by them the
    // node finds the waiting dialog.
    static void answerSubscribe(cCpudSubscribeRequest r, int32_t result, int32_t reason)
    {
        r.result = result;
        r.reason = reason;
        dispatch(SRS_SSNP_SUBSCR_RESPONSE, &r, sizeof r);
    }

    // A call of the target's endpoint record in the slot.
    cSipContext* targetCall(const std::string& dn, int slot, const std::string& callId, int32_t uaType, int32_t state,
                            cPickAppl& appl, const std::string& localUri, const std::string& display,
                            const std::string& target)
    {
        // Builds a call as the node would hold it: endpoint, context, application and dialog, then
        // the endpoint's session slot that leads to the context. The appl object has to outlive
        // the test's use of the call. Null is returned when a pool gives nothing; what was made
        // until then is already noted for TearDown.
        int rc = 0;
        // Several calls may belong to one number. The endpoint is created for the first and found
        // for the others, and it is noted for deletion just once, when it is made.
        cUagateEndPointInfo* ep = cSipShmData::findEndPoint(dn.c_str(), rc);
        if (ep == nullptr)
        {
            ep = cSipShmData::createEndPoint(dn.c_str(), rc);
            EXPECT_NE(ep, nullptr) << rc;
            if (ep == nullptr)
                return nullptr;
            m_endpoints.push_back(dn);
        }
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        EXPECT_NE(ctx, nullptr) << rc;
        if (ctx == nullptr)
            return nullptr;
        // Noted right after the context exists, so that it is freed by TearDown even if the dialog
        // below can't be made.
        m_callIds.push_back(callId);
        ctx->setUaType(uaType);
        ctx->setCallState(state, false);
        std::strcpy(ctx->m_uceAlias, "eng_alias_1");
        // The field is cleared and gets at most 16 bytes of "ENG" plus the call id. For "ring4@h"
        // these are 3 + 7 = 10 bytes, the rest staying zero; a call id longer than 13 characters
        // would be cut.
        std::memset(&ctx->m_destContext, 0, sizeof ctx->m_destContext);
        std::memcpy(&ctx->m_destContext, ("ENG" + callId).c_str(), std::min<std::size_t>(16, callId.size() + 3));
        ctx->setSipAppl(&appl);
        // Dialog keys have the form Call-ID, colon, local tag, the same form in which the relay
        // names its dialog to the server. The tag is fixed, so the call id must be unique among
        // the calls of a test.
        const std::string key = callId + ":lt";
        cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return nullptr;
        m_dialogs.push_back(key);
        d->setCallId(callId);
        d->setLocalTag("lt");
        // The first URI is the same for each call and should not turn up in a report. The second,
        // the dialog's local URI, is what the get-dialog answer gives as the remote identity of a
        // ringing call.
        d->setUris("sip:caller@192.0.2.77", localUri);
        d->setLocalDisplayName(display);
        d->setLocalTargetUri(target);
        appl.setActiveDialog(d);
        // The slot refers to the context by its index in the shared memory, not by pointer. The
        // slot number matters: the get-dialog and engine tests expect calls to be looked at in
        // slot order.
        ep->m_sessionTable.session[slot] = {1, ctx->getIndex(), 0};
        return ctx;
    }

    static inline std::string s_dir;
    std::unique_ptr<cQuvTimer> m_timers;
    int m_dialogsAtStart = 0;
    // The three lists hold names instead of pointers, because the code under test may free an
    // object first. TearDown looks a context up by its call id and passes over one that is gone.
    std::vector<std::string> m_callIds;
    std::vector<std::string> m_dialogs;
    std::vector<std::string> m_endpoints;
};

// Reads a fixed-size character field up to its first zero or its end. Using it as a plain C string
// would run on into the next field when the text fills the field completely, as a 16-byte context
// may.
std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

sDialogInfo dialogRecord(int32_t state, const char* callId, const char* uri, const char* display,
                         const char* target, int32_t direction)
{
    // The record starts zeroed and each copy stops one byte short of its field, so the texts are
    // terminated even when they are cut to fit.
    sDialogInfo d{};
    d.state = state;
    std::strncpy(d.Callid, callId, sizeof d.Callid - 1);
    std::strncpy(d.remoteIdentityUri, uri, sizeof d.remoteIdentityUri - 1);
    std::strncpy(d.remoteIdentityDisplay, display, sizeof d.remoteIdentityDisplay - 1);
    std::strncpy(d.remoteTargetUri, target, sizeof d.remoteTargetUri - 1);
    d.direction = direction;
    return d;
}
} // namespace

// ---- bodies ----------------------------------------------------------------------------

TEST(DirectedPickupBody, RecordsBecomeNumberedDialogElements)
{
    // The first record shows what is escaped: quotes and the ampersand of the display name are,
    // while the target, handed over already escaped, is written as it is. The second has neither
    // identity nor target, so its element has no remote part.
    const sDialogInfo records[] = {
        dialogRecord(SSNP_EARLY, "c1@h", "sip:3100@h", "Ann \"A\" & B", "&lt;sip:3100@192.0.2.5&gt;", 2),
        dialogRecord(SSNP_HOLDING, "c2@h", "", "", "", 1),
    };
    std::string body;
    constructDialogInfoXml(body, "192.0.2.10", "0", records, 2);
    // The text is compared byte for byte, indentation included. Ids count from 1 in record order,
    // direction 2 is written as "recipient" and 1 as "initiator", and the holding state is written
    // as "confirmed".
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n"
        "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n"
        "\t\t version=\"0\"\r\n"
        "\t\t state=\"full\"\r\n"
        "\t\t entity=\"sip:192.0.2.10\">\r\n"
        "\t<dialog id=\"1\" call-id=\"c1@h\"\r\n"
        "\t\tdirection=\"recipient\">\r\n"
        "\t\t<state>early</state>\r\n"
        "\t\t<remote>\r\n"
        "\t\t\t<identity display=\"Ann &quot;A&quot; &amp; B\">sip:3100@h</identity>\r\n"
        "\t\t\t<target uri=\"&lt;sip:3100@192.0.2.5&gt;\"/>\r\n"
        "\t\t</remote>\r\n"
        "\t</dialog>\r\n"
        "<dialog id=\"2\" call-id=\"c2@h\"\r\n"
        "\t\tdirection=\"initiator\">\r\n"
        "\t\t<state>confirmed</state>\r\n"
        "\t</dialog>\r\n"
        "</dialog-info>\r\n";
    EXPECT_EQ(body, expected);
}

TEST(DirectedPickupBody, CountsBeyondTheRecordsAndNoneAtAll)
{
    // The array has exactly SSNP_MAX_DIALOGS records while the call below asks for 9. A builder
    // that trusted the count would read past the end of the array.
    sDialogInfo records[SSNP_MAX_DIALOGS];
    for (int i = 0; i < SSNP_MAX_DIALOGS; ++i)
        records[i] = dialogRecord(SSNP_EARLY, ("c" + std::to_string(i)).c_str(), "", "", "", 2);
    std::string body;
    constructDialogInfoXml(body, "h", "0", records, 9);
    std::size_t dialogs = 0;
    for (std::size_t at = body.find("<dialog id="); at != std::string::npos; at = body.find("<dialog id=", at + 1))
        ++dialogs;
    EXPECT_EQ(dialogs, static_cast<std::size_t>(SSNP_MAX_DIALOGS)) << "no record beyond the five is read";
    // The same string is used again and must end up holding just the new document. An exact match
    // here shows that the builder replaces earlier content instead of appending to it.
    constructDialogInfoXml(body, "h", "0", records, 0);
    EXPECT_EQ(body, "<?xml version=\"1.0\"?>\r\n"
                    "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n"
                    "\t\t version=\"0\"\r\n"
                    "\t\t state=\"full\"\r\n"
                    "\t\t entity=\"sip:h\">\r\n"
                    "\t</dialog-info>\r\n");
}

TEST(DirectedPickupBody, LongDisplayNamesAreCutAfterEscaping)
{
    struct sCase
    {
        const char* name;
        std::string display;
        std::string written;
    };
    // The limit is 60 characters, counted after escaping. One escaped quote and 54 letters make 6
    // + 54 = 60, so the closing quote is dropped. With 57 letters the five characters of "&amp;"
    // would make 62, so the name ends before the ampersand; with 55 they make exactly 60 and stay,
    // and the "z" is cut.
    const sCase cases[] = {
        {"70 characters keep 60", std::string(70, 'x'), std::string(60, 'x')},
        {"quotes the name carries are escaped inside the added ones", "\"Ann\"", "&quot;Ann&quot;"},
        {"an escaped quote counts six", "\"" + std::string(54, 'q') + "\"", "&quot;" + std::string(54, 'q')},
        {"an entity is never split", std::string(57, 'y') + "&z", std::string(57, 'y')},
        {"escaped text counts", std::string(55, 'y') + "&z", std::string(55, 'y') + "&amp;"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sDialogInfo r = dialogRecord(SSNP_EARLY, "c@h", "sip:1@h", c.display.c_str(), "", 2);
        std::string body;
        constructDialogInfoXml(body, "h", "0", &r, 1);
        EXPECT_NE(body.find("<identity display=\"" + c.written + "\">"), std::string::npos) << body;
    }
}

TEST(DirectedPickupTexts, StatesAndDirections)
{
    // Two values, 5 and 8, share the text "confirmed", so the number can't be got back from the
    // text. Values on either side of the table, here -1 and 9, give "undefined" instead of an
    // index out of range.
    const std::pair<int32_t, const char*> states[] = {{0, "none"},       {1, "trying"},      {2, "proceeding"},
                                                      {3, "early"},      {4, "terminated"},  {5, "confirmed"},
                                                      {6, "unconfirmed"}, {7, "active"},     {8, "confirmed"},
                                                      {9, "undefined"},  {-1, "undefined"}};
    for (const auto& [value, name] : states)
        EXPECT_STREQ(convertEnumDialogStateToStr(static_cast<eSSNPdialogState>(value)), name) << value;
    const std::pair<int32_t, const char*> directions[] = {{0, "none"}, {1, "initiator"}, {2, "recipient"}, {3, "undefined"}};
    for (const auto& [value, name] : directions)
        EXPECT_STREQ(convertEnumDialogDirectionToStr(static_cast<eDirection>(value)), name) << value;
    // The six message types are consecutive but their events are not: 0x10018A1 gives 417 and
    // 0x10018A2 gives 416, in falling order after 413. An offset calculation would get them wrong.
    // The types just below and just above the range give 0.
    const std::pair<uint32_t, int32_t> events[] = {{0x100189D, 410}, {0x100189E, 411}, {0x100189F, 412},
                                                   {0x10018A0, 413}, {0x10018A1, 417}, {0x10018A2, 416},
                                                   {0x10018A3, 0},   {0x100189C, 0}};
    for (const auto& [type, event] : events)
        EXPECT_EQ(getCpudSipEvent(type), event) << std::hex << type;
}

// ---- the SUBSCRIBE relay ------------------------------------------------------------

TEST_F(PickupTest, DirectedSubscribeIsRelayedAnsweredNotifiedAndEnded)
{
    // Follows one directed pickup through its four steps: the phone's request relayed, the
    // server's answer passed on as a 200, the server's notify request turned into a NOTIFY, and
    // the phone's answer to it. The record of the first step carries the dialog id that the later
    // steps are found by.
    const cCpudSubscribeRequest r = relayed(1);
    EXPECT_EQ(fieldText(r.callid, sizeof r.callid), "dp1@192.0.2.50");
    EXPECT_EQ(fieldText(r.fromDn, sizeof r.fromDn), "3100");
    EXPECT_EQ(fieldText(r.toDn, sizeof r.toDn), "3200");
    EXPECT_EQ(fieldText(r.fromIP, sizeof r.fromIP), "192.0.2.50");
    // Address, port, tag and branch of the record are the phone's own, taken from its request. The
    // fields of the other side, and the result and reason that the server is to fill in, are still
    // blank or zero.
    EXPECT_EQ(r.fromPort, 5070);
    EXPECT_EQ(fieldText(r.fromTag, sizeof r.fromTag), "f1");
    EXPECT_EQ(fieldText(r.branch, sizeof r.branch), "z9hG4bKdp1");
    EXPECT_EQ(fieldText(r.toIP, sizeof r.toIP), "");
    EXPECT_EQ(r.toPort, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.reason, 0);
    // The To tag is chosen by the node, so the test can't know it beforehand. It checks instead
    // that the dialog id is the Call-ID joined to that tag, and that a dialog with that key really
    // exists.
    const std::string key = fieldText(r.dialogId, sizeof r.dialogId);
    EXPECT_EQ(key, "dp1@192.0.2.50:" + fieldText(r.toTag, sizeof r.toTag));
    int rc = 0;
    ASSERT_NE(cSipShmData::findDialogByKey(key.c_str(), rc), nullptr);
    EXPECT_TRUE(sipSent().empty()) << "the phone waits for the server's answer";

    answerSubscribe(r, cCpudSubscribeRequest::SSNP_ACK, 0);
    std::vector<sSent> sent = sipSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    // The phone asked for 3600 seconds, but the 200 grants 0: a directed pickup is one question
    // with one answer and leaves no running subscription.
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1 SUBSCRIBE");

    // The server's notify request with two dialogs: one NOTIFY that ends the
    // subscription.
    auto notify = std::make_unique<cCpudNotifyRequest>();
    std::memset(notify.get(), 0, sizeof *notify);
    // The notify request is matched by the dialog id alone, so that is copied from the relayed
    // record. The rest is zeroed first, since the record is sent as raw bytes.
    std::memcpy(notify->dialogId, r.dialogId, sizeof r.dialogId);
    notify->dialogs[0] = dialogRecord(SSNP_EARLY, "c1@h", "sip:3300@h", "Bob", "sip:3300@192.0.2.6", 2);
    notify->dialogs[1] = dialogRecord(SSNP_HOLDING, "c2@h", "", "", "", 1);
    notify->dialogCount = 2;
    dispatch(SRS_SSNP_NOTIFY_REQUEST, notify.get(), sizeof *notify);
    sent = sipSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string& n = sent[0].text;
    EXPECT_EQ(n.compare(0, 7, "NOTIFY "), 0) << n;
    EXPECT_EQ(headerOf(n, "Event"), "dialog");
    EXPECT_EQ(headerOf(n, "Subscription-state"), "terminated;reason=timeout") << n;
    EXPECT_EQ(headerOf(n, "X-Brandel-Call-type"), "DIR_PICK");
    EXPECT_EQ(headerOf(n, "Content-Type"), "application/dialog-info+xml");
    EXPECT_EQ(lineOf(n, "Content-Length"), "Content-Length: " + std::to_string(bodyOf(n).size()));
    EXPECT_EQ(lineOf(n, "Max-Forwards"), "Max-Forwards: 70");
    // The expected body is built with the node's own function, whose output the body tests pin
    // down. What is checked here is that the records, the count, the version "0" and the node's
    // address reach it unchanged.
    std::string expected;
    constructDialogInfoXml(expected, "192.0.2.10", "0", notify->dialogs, 2);
    EXPECT_EQ(bodyOf(n), expected);
    // The relay lives on after sending the NOTIFY, because it still has to receive the phone's
    // answer. It is freed by that answer and not by the sending.
    ASSERT_EQ(cSipCpuDirected::liveCount(), 1);

    // The phone's answer to the NOTIFY ends the exchange: dialog and
    // application gone.
    receive(pickupAnswerTo(n, 200));
    EXPECT_EQ(cSipShmData::findDialogByKey(key.c_str(), rc), nullptr);
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
    EXPECT_TRUE(sipSent().empty());
}

TEST_F(PickupTest, DirectedNotifyWithoutDialogsCarriesTheEmptyDocument)
{
    const cCpudSubscribeRequest r = relayed(2);
    answerSubscribe(r, cCpudSubscribeRequest::SSNP_ACK, 0);
    // Drops the 200 to the SUBSCRIBE, so that the list read after the notify request holds the
    // NOTIFY alone.
    sipSent();
    auto notify = std::make_unique<cCpudNotifyRequest>();
    std::memset(notify.get(), 0, sizeof *notify);
    std::memcpy(notify->dialogId, r.dialogId, sizeof r.dialogId);
    dispatch(SRS_SSNP_NOTIFY_REQUEST, notify.get(), sizeof *notify);
    std::vector<sSent> sent = sipSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent[0].text), "<?xml version=\"1.0\"?>\r\n"
                                    "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n"
                                    "\t\t version=\"0\"\r\n"
                                    "\t\t state=\"full\"\r\n"
                                    "\t\t entity=\"sip:192.0.2.10\">\r\n"
                                    "\t</dialog-info>\r\n");
    // Any answer to the NOTIFY ends it, an error too.
    receive(pickupAnswerTo(sent[0].text, 481));
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey(fieldText(r.dialogId, sizeof r.dialogId).c_str(), rc), nullptr);
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
}

TEST_F(PickupTest, DirectedSubscribeWithoutUsableAcceptIsRefusedHere)
{
    struct sCase
    {
        const char* name;
        const char* accept;
        bool relayed;
    };
    // The header must be present and must name dialog-info; a list counts when one of its entries
    // does. The refused cases are answered by the node itself and don't reach the pickup server.
    const sCase cases[] = {
        {"no Accept header", "", false},
        {"only SDP", "application/sdp", false},
        {"a list holding dialog-info", "application/sdp, application/dialog-info+xml", true},
    };
    int n = 10;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        receive(directedSubscribe(++n, c.accept));
        sPickupPlatformMsg m;
        // An expected record is waited for up to two seconds. For a refused request no wait is
        // needed: the request has been processed completely when receive() returns, so a record
        // would already be queued.
        const bool got = platform(SRS_SSNP_SUBSCR_REQUEST, m, c.relayed ? 2000 : 0);
        EXPECT_EQ(got, c.relayed);
        std::vector<sSent> sent = sipSent();
        if (c.relayed)
        {
            EXPECT_TRUE(sent.empty());
            cCpudSubscribeRequest r{};
            std::memcpy(&r, m.body.data(), sizeof r);
            // The accepted case is ended by a refusal of the server, because a relay left waiting
            // would keep its dialog and fail the check in TearDown.
            answerSubscribe(r, cCpudSubscribeRequest::SSNP_NACK, 3);
            sent = sipSent();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 500");
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 400") << sent[0].text;
        EXPECT_NE(headerOf(sent[0].text, "Warning").find("\"Missing Accept header in request.\""), std::string::npos)
            << sent[0].text;
        EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
    }
}

TEST_F(PickupTest, ServerRefusalsGiveTheirStatusWarningAndLog)
{
    struct sCase
    {
        int32_t reason;
        bool vip;
        const char* status;
        const char* warning;
        int logs;
        int vipLogs;
    };
    // Reasons 1, 2 and 3 have their own status; another one, here 7, falls back to 400. Lack of
    // authorisation is the one reason that is logged, and a VIP dialog adds a second entry with
    // facility 39 to the usual one with facility 34.
    const sCase cases[] = {
        {1, false, "404", "CPUD: SSNP_NACK Subscriber Not found.", 0, 0},
        {2, false, "403", "CPUD: SSNP_NACK Subscriber Not Authorized Error.", 1, 0},
        {2, true, "403", "CPUD: SSNP_NACK Subscriber Not Authorized Error.", 1, 1},
        {3, false, "500", "CPUD: SSNP_NACK Subscriber Internal Error.", 0, 0},
        {7, false, "400", "", 0, 0},
    };
    int n = 20;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        SCOPED_TRACE(c.vip ? "VIP" : "");
        const cCpudSubscribeRequest r = relayed(++n);
        int rc = 0;
        // The VIP mark belongs to the dialog, not to the server's record. It is therefore set
        // after the relay has made the dialog and before the answer that reads it.
        if (cSipDialogBase* d = cSipShmData::findDialogByKey(fieldText(r.dialogId, sizeof r.dialogId).c_str(), rc))
            d->setFlag(DLG_VIP_CALL, c.vip);
        // Taken after the relay and right before the answer, so that the counts below cover just
        // what the refusal writes. The log grows across the cases.
        const std::size_t mark = opLogMark();
        answerSubscribe(r, cCpudSubscribeRequest::SSNP_NACK, c.reason);
        std::vector<sSent> sent = sipSent();
        ASSERT_EQ(sent.size(), 1u);
        // The status code follows the eight characters of "SIP/2.0 ", so three characters from
        // position 8 are the number.
        EXPECT_EQ(sent[0].text.substr(8, 3), c.status) << sent[0].text;
        const std::string warning = headerOf(sent[0].text, "Warning");
        EXPECT_EQ(warning.compare(0, 4, "399 "), 0) << warning;
        EXPECT_NE(warning.find(std::string("\"") + c.warning + "\""), std::string::npos) << warning;
        EXPECT_EQ(opLogLines(mark, 2559404, 34), c.logs);
        EXPECT_EQ(opLogLines(mark, 2559404, 39), c.vipLogs);
        EXPECT_EQ(cSipShmData::findDialogByKey(fieldText(r.dialogId, sizeof r.dialogId).c_str(), rc), nullptr);
        EXPECT_EQ(cSipCpuDirected::liveCount(), 0) << "the relay's application is freed";
    }
}

TEST_F(PickupTest, ServerSilenceIsAnswered500AfterFiveSeconds)
{
    // The deadline is bracketed: after four served slots the phone has heard nothing, after six it
    // has its 500. The test drives the slots itself and doesn't depend on real time.
    const cCpudSubscribeRequest r = relayed(30);
    for (int i = 0; i < 4; ++i)
        m_timers->serveSlot();
    EXPECT_TRUE(sipSent().empty());
    for (int i = 0; i < 2; ++i)
        m_timers->serveSlot();
    std::vector<sSent> sent = sipSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 500") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1 SUBSCRIBE");
    // The dialog stays; a late answer of the server finds no guard and no
    // transaction to answer on.
    const std::string key = fieldText(r.dialogId, sizeof r.dialogId);
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(key.c_str(), rc);
    // The 500 ends the phone's transaction but not the dialog, which still waits for the server.
    // It takes the server's late answer to free the dialog and the relay, as the checks below
    // show.
    ASSERT_NE(dialog, nullptr);
    // The server's late refusal ends the exchange.
    answerSubscribe(r, cCpudSubscribeRequest::SSNP_NACK, 1);
    sipSent();
    EXPECT_EQ(cSipShmData::findDialogByKey(key.c_str(), rc), nullptr);
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
}

TEST_F(PickupTest, TransactionTimeoutEndsTheRelay)
{
    const cCpudSubscribeRequest r = relayed(32);
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(fieldText(r.dialogId, sizeof r.dialogId).c_str(), rc);
    ASSERT_NE(dialog, nullptr);
    // The relay is reached through the dialog's parent, the way an event for the dialog finds its
    // handler. The pointer is dead after the second event, so the checks below use the live count
    // and the dialog key.
    cSipEventHandler* relay = dialog->m_parent.Get();
    ASSERT_NE(relay, nullptr);
    // Without its timer data nothing happens.
    generateAndProcessEvent(relay, cSipEvent::eTxTimeout, nullptr, dialog);
    EXPECT_EQ(cSipCpuDirected::liveCount(), 1);
    // The value is 0 in itself; what differs from the first event is that a pointer is there at
    // all. With a null pointer the timeout is ignored, with this one the relay is freed.
    int timerData = 0;
    generateAndProcessEvent(relay, cSipEvent::eTxTimeout, &timerData, dialog);
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
    EXPECT_EQ(cSipShmData::findDialogByKey(fieldText(r.dialogId, sizeof r.dialogId).c_str(), rc), nullptr);
    // Eight slots go well past the point where ServerSilenceIsAnswered500AfterFiveSeconds gets its
    // 500. Silence here means that freeing the relay took its pending guard out of the timer list.
    for (int i = 0; i < 8; ++i)
        m_timers->serveSlot();
    EXPECT_TRUE(sipSent().empty()) << "the guard went with the relay";
}

// A guard still pending when the timer list ends (the process's orderly
// stop) goes with its delete, as it was made; the server's later answer
// still ends the exchange.
TEST_F(PickupTest, AGuardPendingWhenTheTimerListEndsGoesWithIt)
{
    const cCpudSubscribeRequest r = relayed(33);
    m_timers->serveSlot();
    // The global is cleared before the list is destroyed, as in TearDown. The server's answer then
    // arrives with no timer list at all, so cancelling the guard must cope with that.
    gSessionTimers = nullptr;
    m_timers.reset();
    answerSubscribe(r, cCpudSubscribeRequest::SSNP_NACK, 1);
    sipSent();
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey(fieldText(r.dialogId, sizeof r.dialogId).c_str(), rc), nullptr);
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
}

TEST_F(PickupTest, ServerAnswerCancelsTheGuard)
{
    const cCpudSubscribeRequest r = relayed(31);
    answerSubscribe(r, cCpudSubscribeRequest::SSNP_ACK, 0);
    EXPECT_EQ(sipSent().size(), 1u);
    // The guard would have fired by the sixth slot, so eight without a message show that the
    // server's answer removed it.
    for (int i = 0; i < 8; ++i)
        m_timers->serveSlot();
    EXPECT_TRUE(sipSent().empty()) << "no 500 after the answer";
    // The rest of the exchange is run through to its end: with just the 200 sent, relay and dialog
    // would still be held and TearDown would report the dialog.
    auto notify = std::make_unique<cCpudNotifyRequest>();
    std::memset(notify.get(), 0, sizeof *notify);
    std::memcpy(notify->dialogId, r.dialogId, sizeof r.dialogId);
    dispatch(SRS_SSNP_NOTIFY_REQUEST, notify.get(), sizeof *notify);
    std::vector<sSent> sent = sipSent();
    ASSERT_EQ(sent.size(), 1u);
    receive(pickupAnswerTo(sent[0].text, 200));
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
}

TEST_F(PickupTest, ServerRecordsOfUnknownDialogsAndWrongSizesAreDropped)
{
    // This record names a dialog that doesn't exist; it is sent once in full and once a byte
    // short, so both the look-up and the size check must drop it. Neither may produce a SIP
    // message or a relay.
    cCpudSubscribeRequest r{};
    std::strcpy(r.callid, "nobody@h");
    std::strcpy(r.toTag, "x");
    dispatch(SRS_SSNP_SUBSCR_RESPONSE, &r, sizeof r);
    dispatch(SRS_SSNP_SUBSCR_RESPONSE, &r, sizeof r - 1);
    auto notify = std::make_unique<cCpudNotifyRequest>();
    std::memset(notify.get(), 0, sizeof *notify);
    std::strcpy(notify->dialogId, "nobody@h:x");
    notify->dialogCount = 1;
    dispatch(SRS_SSNP_NOTIFY_REQUEST, notify.get(), sizeof *notify);
    dispatch(SRS_SSNP_NOTIFY_RESPONSE, notify.get(), sizeof *notify);
    // A subscribe request is a record the node itself sends to the server, as relayed() shows.
    // Coming back to the node it must not start a relay.
    dispatch(SRS_SSNP_SUBSCR_REQUEST, &r, sizeof r);
    EXPECT_TRUE(sipSent().empty());
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
}

// ---- the target's calls ---------------------------------------------------------------

TEST_F(PickupTest, GetDialogRequestReportsThePickableCallsOfTheTarget)
{
    // Four calls of one target, of which two may be reported. State 0x1800 is already completed
    // while 0x17FF, one below, still rings; the third rings too but is an intercom call; the
    // fourth is manually held. The answer lists slots 1 and 3 in that order.
    cPickAppl alerting, held, completed, intercom;
    held.m_held = true;
    ASSERT_NE(targetCall("3300", 0, "done@h", UA_CLIENT, 0x1800, completed, "sip:x@h", "", ""), nullptr);
    ASSERT_NE(targetCall("3300", 1, "ring@h", UA_CLIENT, 0x17FF, alerting, "sip:3100@192.0.2.50", "\"Ann\"",
                         "<sip:3100@192.0.2.50:5070>"),
              nullptr);
    cSipContext* ic = targetCall("3300", 2, "icom@h", UA_CLIENT, 0x0800, intercom, "sip:y@h", "", "");
    ASSERT_NE(ic, nullptr);
    // The call's type and state would make it pickable, like the ringing one; this mark alone
    // keeps it out of the answer.
    ic->m_interComCall = 1;
    ASSERT_NE(targetCall("3300", 3, "held@h", UA_SERVER, 0x2000, held, "sip:3300@192.0.2.6", "Bob",
                         "<sip:3300@192.0.2.6"),
              nullptr);

    // The request is laid out by hand: 128 bytes for the call id, then 32 for the target's number.
    // The buffer starts zeroed, so both texts are terminated.
    std::vector<char> req(160, 0);
    std::strcpy(req.data(), "getdlg-1");
    std::strcpy(req.data() + 128, "3300");
    dispatch(SRS_SSNP_GET_DIALOG_REQUEST, req.data(), req.size());
    sPickupPlatformMsg m;
    ASSERT_TRUE(platform(SRS_SSNP_GET_DIALOG_RESPONSE, m));
    ASSERT_EQ(m.body.size(), sizeof(cCpudGetDialogResponse));
    auto answer = std::make_unique<cCpudGetDialogResponse>();
    std::memcpy(answer.get(), m.body.data(), sizeof *answer);
    // The call id of the request comes back in the answer, so the server can tell which question
    // it belongs to.
    EXPECT_EQ(fieldText(answer->callid, 128), "getdlg-1");
    ASSERT_EQ(answer->dialogCount, 2);
    const sDialogInfo& a = answer->dialogs[0];
    EXPECT_EQ(a.state, SSNP_EARLY);
    EXPECT_EQ(a.direction, DIRECTION_RECIPIENT);
    EXPECT_EQ(fieldText(a.Callid, 128), "ring@h");
    EXPECT_EQ(fieldText(a.remoteIdentityUri, 255), "sip:3100@192.0.2.50");
    // The dialog holds the name with its quotes, and the report gives it without them. The target
    // URI goes the other way: its angle brackets are escaped here, as the body builder later
    // writes it unchanged.
    EXPECT_EQ(fieldText(a.remoteIdentityDisplay, 64), "Ann");
    EXPECT_EQ(fieldText(a.remoteTargetUri, 257), "&lt;sip:3100@192.0.2.50:5070&gt;");
    const sDialogInfo& h = answer->dialogs[1];
    EXPECT_EQ(h.state, SSNP_HOLDING);
    EXPECT_EQ(h.direction, DIRECTION_INITIATOR);
    EXPECT_EQ(fieldText(h.Callid, 128), "held@h");
    EXPECT_EQ(fieldText(h.remoteIdentityUri, 255), "") << "a held call reports no identity";
    EXPECT_EQ(fieldText(h.remoteTargetUri, 257), "<sip:3300@192.0.2.6") << "no closing bracket: unchanged";
    // Entries behind the reported ones stay zero; nothing of the two skipped calls shows up in the
    // record.
    EXPECT_EQ(answer->dialogs[2].state, 0);

    // An idle target: an answer without dialogs.
    std::strcpy(req.data() + 128, "3999");
    dispatch(SRS_SSNP_GET_DIALOG_REQUEST, req.data(), req.size());
    ASSERT_TRUE(platform(SRS_SSNP_GET_DIALOG_RESPONSE, m));
    std::memcpy(answer.get(), m.body.data(), sizeof *answer);
    // Having no calls is a valid answer with a count of 0, also for a number with no endpoint
    // record. That differs from the failed look-up below, which gets no answer.
    EXPECT_EQ(answer->dialogCount, 0);

    // A target whose look-up fails (no number at all) gets no answer.
    std::memset(req.data() + 128, 0, 32);
    dispatch(SRS_SSNP_GET_DIALOG_REQUEST, req.data(), req.size());
    EXPECT_FALSE(platform(SRS_SSNP_GET_DIALOG_RESPONSE, m, 0));
}

namespace
{
std::vector<char> engineRequest(const char* dn)
{
    // The engine's request is written at fixed offsets: type at 0, the asking context at 4, the
    // reply alias at 44, two words at 72 and 76 and the target's number at 80. The 16 bytes of the
    // context have no closing zero. The answer must bring back the context and both words.
    std::vector<char> r(9096, 0);
    const int32_t type = 22;
    std::memcpy(r.data(), &type, 4);
    std::memcpy(r.data() + 4, "FADCPU-CTX-00001", 16);
    std::strcpy(r.data() + 44, SIP_SSNP_ALIAS);
    const int32_t word = 0x5A5A;
    std::memcpy(r.data() + 72, &word, 4);
    const int32_t info = 1;
    std::memcpy(r.data() + 76, &info, 4);
    std::strncpy(r.data() + 80, dn, 15);
    return r;
}
// Copies the four bytes out instead of casting the address, since an offset in a byte buffer need
// not be aligned. The caller must make sure that four bytes are there; the tests check the body
// size first.
int32_t wordAt(const std::vector<char>& b, std::size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
} // namespace

TEST_F(PickupTest, EnginePickupRequestIsAnsweredWithTheFirstPickableCall)
{
    cPickAppl held, alerting;
    held.m_held = true;
    // Number 3400 has a held call in slot 0 and a ringing one in slot 1, and the held one is
    // expected. Number 3500 has the ringing kind alone, so that both kinds are seen as an answer.
    ASSERT_NE(targetCall("3400", 0, "held4@h", UA_SERVER, 0x2000, held, "sip:a@h", "", ""), nullptr);
    ASSERT_NE(targetCall("3400", 1, "ring4@h", UA_CLIENT, 0x0800, alerting, "sip:b@h", "", ""), nullptr);
    ASSERT_NE(targetCall("3500", 0, "ring5@h", UA_CLIENT, 0x0800, alerting, "sip:b@h", "", ""), nullptr);

    struct sCase
    {
        const char* name;
        const char* dn;
        bool answered;
        int found;
        const char* context;
        int32_t side;
        int32_t kind;
    };
    // Held and ringing calls differ in the answer by two words: the server leg on hold gives side
    // 0 and kind 2, the ringing client leg side 1 and kind 0. An idle target is still answered,
    // with found 0, while a request without a number gets nothing.
    const sCase cases[] = {
        {"a held call first", "3400", true, 1, "ENGheld4@h", 0, 2},
        {"an alerting call", "3500", true, 1, "ENGring5@h", 1, 0},
        {"an idle target", "3999", true, 0, "", 0, 0},
        {"no target at all", "", false, 0, "", 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<char> req = engineRequest(c.dn);
        // Through the main thread: the request goes to the first process thread.
        cQuvThrQueue queue;
        // The queue is a local object published through a global, with one process queue declared.
        // The platform message thus lands where the test can take it out and run it as process
        // thread 0.
        queue.initMsgQueues(8);
        gProcessQueue = &queue;
        gMaxProcessQueues = 1;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(req.size()), const_cast<char*>(req.data())};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        ASSERT_EQ(queue.getQueueLength(), 1);
        quv_msg_block_t* b = queue.RecvMsg();
        // The global is cleared before the queue goes out of scope at the end of the round;
        // otherwise it would point to a destroyed object.
        gProcessQueue = nullptr;
        gMaxProcessQueues = 0;
        EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_CPU_REQ_MSG));
        sipProcessOneMessage(0, b);

        sPickupPlatformMsg m;
        ASSERT_EQ(platform(static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), m, c.answered ? 2000 : 0), c.answered);
        if (!c.answered)
            continue;
        ASSERT_EQ(m.body.size(), sCpudInfoResponse::SIZE);
        EXPECT_EQ(wordAt(m.body, 0), 23);
        // The context is compared as exactly 16 bytes, because it fills its field and has no
        // closing zero.
        EXPECT_EQ(std::string(m.body.data() + 24, 16), std::string("FADCPU-CTX-00001", 16));
        EXPECT_EQ(wordAt(m.body, 72), 0x5A5A);
        EXPECT_EQ(wordAt(m.body, 76), 1);
        EXPECT_EQ(m.body[sCpudInfoResponse::FOUND_AT], c.found);
        EXPECT_EQ(fieldText(m.body.data() + sCpudInfoResponse::CONTEXT_AT, 16), c.context);
        EXPECT_EQ(fieldText(m.body.data() + sCpudInfoResponse::ALIAS_AT, 16), c.found != 0 ? "eng_alias_1" : "");
        EXPECT_EQ(wordAt(m.body, sCpudInfoResponse::DIRECTION_AT), c.side);
        EXPECT_EQ(wordAt(m.body, sCpudInfoResponse::KIND_AT), c.kind);
    }
    EXPECT_EQ(cSipCpuDirected::liveCount(), 0);
}

TEST(DirectedPickupRule, StatesThatCanBePickedUp)
{
    struct sCase
    {
        const char* name;
        int32_t ua;
        int32_t state;
        bool flipped;
        bool held;
        int expected;
    };
    // For a client leg the limit is exact: 0x17FF gives 3, 0x1800 gives 0. A flipped third-party
    // leg and a server leg give 0 in the same ringing state. A manual hold is independent of this
    // and gives 8 even on a server leg.
    const sCase cases[] = {
        {"client leg ringing", UA_CLIENT, 0x0800, false, false, 3},
        {"client leg just before Completed", UA_CLIENT, 0x17FF, false, false, 3},
        {"client leg Completed", UA_CLIENT, 0x1800, false, false, 0},
        {"flipped third-party leg", UA_CLIENT, 0x0800, true, false, 0},
        {"server leg", UA_SERVER, 0x0800, false, false, 0},
        {"manually held", UA_SERVER, 0x2000, false, true, 8},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto ctx = std::make_unique<cSipContext>();
        cPickAppl appl;
        appl.m_held = c.held;
        ctx->setUaType(c.ua);
        ctx->m_state = c.state;
        ctx->m_bits.m_3pccFlipSideActive = c.flipped ? 1 : 0;
        ctx->setSipAppl(&appl);
        EXPECT_EQ(getCpudSsnpState(ctx.get()), c.expected);
        // The application was declared after the context and so is destroyed first. Detaching it
        // keeps the context from holding a pointer to a dead object while it is destroyed itself.
        ctx->setSipAppl(nullptr);
    }
    EXPECT_EQ(getCpudSsnpState(nullptr), 0);
}

// ---- the other instance's context-information request -------------------------------------

TEST_F(PickupTest, ContextInformationRequestIsAnswered152Or153)
{
    cPickAppl alerting;
    cSipContext* ctx = targetCall("3600", 0, "pick6@h", UA_CLIENT, 0x0800, alerting, "sip:c@h", "", "");
    ASSERT_NE(ctx, nullptr);
    struct sCase
    {
        const char* name;
        int32_t reason;
        const char* callId;
        int32_t answer;
    };
    // Both conditions are needed for 152: reason 1 and a pickup call id that this instance knows.
    // If one of them fails the answer is 153.
    const sCase cases[] = {
        {"early pickup of a known call", 1, "pick6@h", 152},
        {"another reason", 0, "pick6@h", 153},
        {"no such call", 1, "gone@h", 153},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zeroed as a whole, because the record travels as raw bytes and a refusal is compared
        // with it byte by byte, unused fields included.
        sSipCtxInfoMsg req{};
        req.m_reason = c.reason;
        std::strcpy(req.m_replyAlias, SIP_SSNP_ALIAS);
        std::strcpy(req.m_callId, "asker@h");
        std::strcpy(req.m_pickupCallId, c.callId);
        req.m_transactionId = 77;
        VytComMsg_t msg{SIP_CTX_INFO_REQ_CPUD_EARLY, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof req), &req};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        sPickupPlatformMsg m;
        ASSERT_TRUE(platform(c.answer, m));
        ASSERT_EQ(m.body.size(), sizeof(sSipCtxInfoMsg));
        sSipCtxInfoMsg got{};
        std::memcpy(&got, m.body.data(), sizeof got);
        EXPECT_EQ(got.m_transactionId, 77);
        if (c.answer == 153)
        {
            EXPECT_EQ(std::memcmp(&got, &req, sizeof req), 0) << "a refusal returns the request unchanged";
            continue;
        }
        // The partner fields describe the call to be picked up and come from its context: the leg
        // type, the "ENG" context and the engine alias that targetCall stored. The call id is
        // still the asking call's, so the asker can find its own call again.
        EXPECT_EQ(got.m_partnerUaType, UA_CLIENT);
        EXPECT_EQ(fieldText(reinterpret_cast<const char*>(got.m_partnerCtxId), 16), "ENGpick6@h");
        EXPECT_STREQ(got.m_partnerAlias, "eng_alias_1");
        EXPECT_EQ(got.m_pickupState, sSipCtxInfoMsg::kPickupEarly);
        EXPECT_EQ(got.m_partnerSendOnlyIw, 0) << "a client leg is the B side";
        EXPECT_STREQ(got.m_callId, "asker@h");
    }
}

// ---- group pickup ----------------------------------------------------------------------------

namespace
{
std::string groupSubscribe(const std::string& fromUser, const std::string& accessCode, int n, int expires = 3600,
                           const std::string& callId = "", const std::string& toTag = "", int cseq = 1,
                           const std::string& fromHost = "192.0.2.60")
{
    // Without a call id a new one is made from n, so the request opens a dialog; with the call id,
    // the To tag and a higher CSeq it is a request inside that dialog. The From tag depends on the
    // user alone and so stays the same for both. Without an access code the request URI has no
    // user part.
    const std::string id = callId.empty() ? "gp" + std::to_string(n) + "@192.0.2.60" : callId;
    const std::string ruri = accessCode.empty() ? "sip:192.0.2.10" : "sip:" + accessCode + "@192.0.2.10";
    return "SUBSCRIBE " + ruri + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.60:5070;branch=z9hG4bKgp" + std::to_string(n) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:" + fromUser + "@" + fromHost + ">;tag=g" + fromUser + "\r\n"
           "To: <" + ruri + ">" + (toTag.empty() ? std::string() : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + id + "\r\n"
           "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
           "Contact: <sip:" + fromUser + "@192.0.2.60:5070>\r\n"
           "Event: dialog\r\n"
           "Accept: application/dialog-info+xml\r\n"
           "Expires: " + std::to_string(expires) + "\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// A subscriber that the pickup authorisation refuses is answered 403 with
// one Warning whatever the refusal, and the refusal's own operator-log entry.
TEST_F(PickupTest, GroupPickupAuthorisationRefusals)
{
    // The arguments are number, business group, pickup group and access code. 3701 is in no
    // business group, 3702 is a full member of 5:3 and 3705 has a business group but no pickup
    // group. 3703 is deliberately not stored, for the case of an unknown number.
    ASSERT_EQ(CPU::cpuSeedSubscriber("3701", 0, 0, "*88"), 0);
    ASSERT_EQ(CPU::cpuSeedSubscriber("3702", 5, 3, "*88"), 0);
    ASSERT_EQ(CPU::cpuSeedSubscriber("3705", 5, 0, "*88"), 0);
    struct sCase
    {
        const char* name;
        const char* from;
        const char* code;
        unsigned eventId;
    };
    // A wrong and an absent access code share one log event, the other refusals have their own.
    // The phone can't tell them apart, since the Warning has the same wording for all five.
    const sCase cases[] = {
        {"DN in no business group (2)", "3701", "*88", 2559406},
        {"wrong access code (4)", "3702", "*99", 2559405},
        {"DN not configured (5)", "3703", "*88", 2559407},
        {"no access code (6)", "3702", "", 2559405},
        {"DN in no pickup group (other)", "3705", "*88", 2559408},
    };
    int n = 40;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t mark = opLogMark();
        receive(groupSubscribe(c.from, c.code, ++n));
        std::vector<sSent> sent = sipSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 403") << sent[0].text;
        const std::string expected = std::string("\"Invalid SUBSCRIBE message received with invalid Group pickup URI "
                                                 "access code=") +
                                     c.code + " from DN=" + c.from + " device=192.0.2.60:5070.\"";
        EXPECT_NE(headerOf(sent[0].text, "Warning").find(expected), std::string::npos) << sent[0].text;
        EXPECT_EQ(opLogLines(mark, c.eventId, 34), 1);
        // One entry with the right event is not enough: the loop also makes sure that none of the
        // other three refusals was logged along with it.
        for (unsigned other : {2559405u, 2559406u, 2559407u, 2559408u})
            if (other != c.eventId)
            {
                EXPECT_EQ(opLogLines(mark, other, 34), 0) << other;
            }
    }
}

namespace
{
// The group pickup tests: subscribers 3801.. of business group 9, pickup
// group 4, access code *88; no subscription shorter than 600 s.
class GroupPickupTest : public PickupTest
{
protected:
    void SetUp() override
    {
        PickupTest::SetUp();
        // The settings belong to the process and outlive the test, so they are copied before the
        // first change and put back in TearDown.
        m_saved = sipControl.m_start;
        sipControl.m_start.minExpiresDialog = 600;
        // With randomising on, the granted time could differ from the requested one; the tests
        // compare Expires values such as 3600 and 1800 exactly.
        sipControl.m_start.randomizeSubscribeExpiration = false;
        for (const char* dn : {"3801", "3802", "3803", "3804"})
            ASSERT_EQ(CPU::cpuSeedSubscriber(dn, 9, 4, "*88"), 0);
        m_groupsAtStart = groupsInUse();
        m_subscriptionsAtStart = subscriptionsInUse();
    }
    void TearDown() override
    {
        // The ring list is cleared whether or not the test set it, since a call left ringing would
        // suppress NOTIFYs in the next test. The pools are compared before the base fixture goes
        // down, so a test has to end its subscriptions and groups itself.
        setRinging(false);
        sipControl.m_start = m_saved;
        EXPECT_EQ(groupsInUse(), m_groupsAtStart) << "pickup groups left in the pool";
        EXPECT_EQ(subscriptionsInUse(), m_subscriptionsAtStart) << "subscriptions left in the pool";
        PickupTest::TearDown();
    }
    static int groupsInUse()
    {
        auto& pool = pSipDynShmData->m_cpuGroup->pool();
        return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree;
    }
    static int subscriptionsInUse()
    {
        return pSipDynShmData->m_subscription->capacity() - pSipDynShmData->getFreeSubscriptionListCount();
    }
    // One call rings for the group, or none.
    void setRinging(bool on)
    {
        // The same record is built for adding and for removing, so the removal names exactly the
        // call that was added. It belongs to business group 9 and pickup group 4, the group of the
        // seeded members.
        SSAL::sCpuRingList ring;
        ring.m_bgId = 9;
        ring.m_cpuId = 4;
        ring.m_contextName[0] = 7;
        if (on)
            ASSERT_EQ(SSAL::SsalCpuRingListModifier::cpuRingListAddCall(ring), 0);
        else
            SSAL::SsalCpuRingListModifier::cpuRingListRemoveCall(ring);
    }
    static cSipCpuGroup* theGroup()
    {
        // The key is the business group and the pickup group joined by a colon. Null means the
        // group doesn't exist, which the tests use as proof that the last member has left.
        int rc = 0;
        return cSipShmData::findCpuGroupByKey("9:4", rc);
    }
    static cSubscription* subscriptionOf(const char* dn)
    {
        cSipCpuGroup* g = theGroup();
        if (g == nullptr)
            return nullptr;
        // The walk is bounded by the list's count as well as by a null link. The result points
        // into shared memory and is valid until the subscription is freed, so tests look it up
        // again after a step that may end it.
        const int n = g->m_subscription_list.count();
        cSubscription* s = g->m_subscription_list.first();
        for (int i = 0; i < n && s != nullptr; ++i, s = cDynShmLinkedList<cSubscription>::nextOf(s))
            if (std::strcmp(s->m_dn, dn) == 0)
                return s;
        return nullptr;
    }
    // A member subscribes; the SIP messages sent back.
    std::vector<sSent> subscribeMember(const char* dn, int n, int expires = 3600,
                                       const std::string& fromHost = "192.0.2.60")
    {
        receive(groupSubscribe(dn, "*88", n, expires, "", "", 1, fromHost));
        return sipSent();
    }
    // The member's answer to a NOTIFY.
    void answerNotify(const sSent& notify, int code)
    {
        std::string answer = pickupAnswerTo(notify.text, code);
        // The phone names itself in its Contact (the group finds the
        // member by it).
        const std::string from = lineOf(notify.text, "To");
        // Takes the user between "sip:" and the at sign. In "To: <sip:3801@" the scheme starts at
        // 5 and the at sign is at 13, so 13 - 5 - 4 leaves the four digits.
        const std::size_t at = from.find("sip:");
        const std::string user = from.substr(at + 4, from.find('@') - at - 4);
        // The header is put in before Content-Length, which pickupAnswerTo writes last, so it
        // stays inside the header part of the message.
        answer.insert(answer.find("Content-Length"), "Contact: <sip:" + user + "@192.0.2.60:5070>\r\n");
        receive(answer);
    }
    // An in-dialog SUBSCRIBE of the member (refresh or end).
    std::vector<sSent> resubscribe(const char* dn, int n, int expires, const sSent& ok, int cseq,
                                   const std::string& fromHost = "192.0.2.60")
    {
        // The node's tag comes from the To line of its 200 and is taken to the end of the line, so
        // it must be the last parameter there. Together with the same Call-ID it addresses the
        // existing dialog. The caller has to raise cseq with each request of a dialog.
        const std::string to = lineOf(ok.text, "To");
        const std::string tag = to.substr(to.find("tag=") + 4);
        receive(groupSubscribe(dn, "*88", n, expires, headerOf(ok.text, "Call-ID"), tag, cseq, fromHost));
        return sipSent();
    }
    static std::vector<sSent> only(const std::vector<sSent>& all, const char* start)
    {
        std::vector<sSent> out;
        for (const sSent& s : all)
            if (s.text.compare(0, std::strlen(start), start) == 0)
                out.push_back(s);
        return out;
    }

    cSipControl::sStartSettings m_saved;
    int m_groupsAtStart = 0;
    int m_subscriptionsAtStart = 0;
};

// A call-engine INFORMATION of the pickup group.
std::vector<char> groupInformation(int32_t dialogState, bool statePresent, const std::vector<std::string>& dns,
                                   bool idsPresent = true)
{
    // The message is written at fixed offsets. The flag byte at 82 says which parts count: 2 for
    // the dialog state, 4 for the group's ids. The ids are stored even when their flag is off, so
    // a test can show that the flag decides. The numbers follow from 616 on in steps of 32, the
    // second one at 648.
    std::vector<char> m(sizeof(cUceInformation), 0);
    const int32_t type = UCE_MSGTYPE_INFORMATION;
    std::memcpy(m.data(), &type, 4);
    m[82] = static_cast<char>((statePresent ? 2 : 0) | (idsPresent ? 4 : 0));
    const int32_t feature = 2;
    std::memcpy(m.data() + 116, &feature, 4);
    std::memcpy(m.data() + 120, &dialogState, 4);
    const int32_t bg = 9;
    const int32_t cpu = 4;
    std::memcpy(m.data() + 124, &bg, 4);
    std::memcpy(m.data() + 128, &cpu, 4);
    const uint32_t count = static_cast<uint32_t>(dns.size());
    std::memcpy(m.data() + 612, &count, 4);
    for (std::size_t i = 0; i < dns.size(); ++i)
        std::strncpy(m.data() + 616 + 32 * i, dns[i].c_str(), 31);
    return m;
}
} // namespace

TEST_F(GroupPickupTest, MemberSubscribesIsNotifiedRefreshesAndLeaves)
{
    std::vector<sSent> sent = subscribeMember("3801", 60);
    ASSERT_EQ(sent.size(), 2u);
    // Copied, because the list is assigned anew below while this answer's Call-ID and To tag are
    // needed for the later requests. The NOTIFY is held by reference and may be used just until
    // that assignment.
    const sSent ok = sent[0];
    EXPECT_EQ(ok.text.substr(0, 11), "SIP/2.0 200") << ok.text;
    EXPECT_EQ(headerOf(ok.text, "Expires"), "3600");
    const sSent& notify = sent[1];
    ASSERT_EQ(notify.text.compare(0, 7, "NOTIFY "), 0) << notify.text;
    EXPECT_EQ(headerOf(notify.text, "Event"), "dialog");
    EXPECT_EQ(headerOf(notify.text, "Subscription-State"), "active");
    EXPECT_EQ(headerOf(notify.text, "Content-Type"), "application/dialog-info+xml");
    EXPECT_EQ(headerOf(notify.text, "Content-Length"), std::to_string(bodyOf(notify.text).size()));
    const std::string to = lineOf(ok.text, "To");
    const std::string tag = to.substr(to.find("tag=") + 4);
    // With no call ringing the document still has one dialog, in state "terminated". Its id is the
    // node's To tag and its call id the subscription's own, so the phone can tie it to its
    // subscription.
    EXPECT_EQ(bodyOf(notify.text), "<?xml version=\"1.0\"?>\r\n"
                                   "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n"
                                   "\t\t version=\"0\"\r\n"
                                   "\t\t state=\"full\"\r\n"
                                   "\t\t entity=\"sip:192.0.2.10\">\r\n"
                                   "\t<dialog id=\"" + tag + "\" call-id=\"gp60@192.0.2.60\"\r\n"
                                   "\t\tdirection=\"recipient\">\r\n"
                                   "\t\t<state>terminated</state>\r\n"
                                   "\t\t<local>\r\n"
                                   "\t\t\t<identity>sip:</identity>\r\n"
                                   "\t\t</local>\r\n"
                                   "\t\t<remote>\r\n"
                                   "\t\t\t<identity>sip:</identity>\r\n"
                                   "\t\t</remote>\r\n"
                                   "\t</dialog>\r\n"
                                   "</dialog-info>\r\n");
    cSipCpuGroup* group = theGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_bgId, 9);
    EXPECT_EQ(group->m_cpuId, 4);
    cSubscription* sub = subscriptionOf("3801");
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->m_epAddr, "192.0.2.60");
    EXPECT_EQ(sub->m_epPort, 5070);
    EXPECT_STREQ(sub->m_eventStr, "dialog");
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eActive);
    EXPECT_EQ(sub->m_duration, 3600);
    // The index is the version of the next document: the first NOTIFY went out as version 0 and
    // left 1 here, and the refresh below is expected to carry version 1.
    EXPECT_EQ(sub->m_notifyIdx, 1);
    answerNotify(notify, 200);

    // A refresh while nothing rings: 200 and a NOTIFY; while a call rings:
    // 200 only.
    sent = resubscribe("3801", 61, 1800, ok, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "1800");
    EXPECT_EQ(sent[1].text.compare(0, 7, "NOTIFY "), 0);
    EXPECT_NE(bodyOf(sent[1].text).find("version=\"1\""), std::string::npos);
    answerNotify(sent[1], 200);
    setRinging(true);
    sent = resubscribe("3801", 62, 1800, ok, 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200");
    EXPECT_EQ(subscriptionOf("3801")->m_duration, 1800);

    // Leaving while a call rings: the last NOTIFY says "early" and ends the
    // subscription; the group goes with its last member.
    sent = resubscribe("3801", 63, 0, ok, 4);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(headerOf(sent[1].text, "Subscription-State"), "terminated");
    EXPECT_NE(bodyOf(sent[1].text).find("<state>early</state>"), std::string::npos);
    EXPECT_EQ(theGroup(), nullptr);
}

TEST_F(GroupPickupTest, SubscriptionsRefusedOrNeverMade)
{
    // Expires 0 without a subscription: 200 with Expires 0, no NOTIFY, no group left.
    std::vector<sSent> sent = subscribeMember("3801", 70, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200");
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(subscriptionOf("3801"), nullptr);

    // A full group refuses the next member.
    sipControl.m_start.maxCpuMembersPerGroup = 2;
    EXPECT_EQ(only(subscribeMember("3801", 71), "SIP/2.0 200").size(), 1u);
    EXPECT_EQ(only(subscribeMember("3802", 72), "SIP/2.0 200").size(), 1u);
    sent = subscribeMember("3803", 73);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 403") << sent[0].text;
    EXPECT_NE(headerOf(sent[0].text, "Warning").find("\"CPU group reached max number of subscriptions.\""),
              std::string::npos);
    EXPECT_EQ(subscriptionOf("3803"), nullptr);
    EXPECT_EQ(theGroup()->m_subscription_list.count(), 2);

    // Too short a subscription is refused by the check; the group keeps
    // its members.
    sipControl.m_start.maxCpuMembersPerGroup = 32;
    // 60 seconds are below the minimum of 600 set by the fixture, so the answer is 423. This
    // member had no subscription yet, and the group still counts two.
    sent = subscribeMember("3804", 74, 60);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 423") << sent[0].text;
    EXPECT_EQ(theGroup()->m_subscription_list.count(), 2);

    // A new member while a call rings: 200 and no NOTIFY.
    setRinging(true);
    sent = subscribeMember("3804", 75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200");
    ASSERT_NE(subscriptionOf("3804"), nullptr);

    // The whole group deleted while a call rings: every member hears
    // "terminated" while still subscribed, then the end; the group is freed.
    std::vector<unsigned char> del(28, 0);
    const int32_t oldCpu = 4;
    std::memcpy(del.data() + 16, &oldCpu, 4);
    std::memcpy(del.data() + 20, "9", 1);
    dispatch(SIPQ_CPU_MSG, del.data(), del.size());
    sent = only(sipSent(), "NOTIFY ");
    // Three members are subscribed by now, 3801, 3802 and 3804, and each gets two messages: 3 x 2
    // = 6. They come in pairs per member, so an even index is the "active" one and the odd index
    // after it the end.
    ASSERT_EQ(sent.size(), 6u);
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(headerOf(sent[i].text, "Subscription-State"), i % 2 == 0 ? "active" : "terminated");
        EXPECT_NE(bodyOf(sent[i].text).find("<state>terminated</state>"), std::string::npos);
    }
    EXPECT_EQ(theGroup(), nullptr);
}

TEST_F(GroupPickupTest, EngineNotificationsReachTheListedMembers)
{
    // The number less 3700 gives 101 and 102 as request numbers, so both members get their own
    // Call-ID. Their first NOTIFYs are answered to leave nothing open before the cases start.
    for (const char* dn : {"3801", "3802"})
        for (const sSent& s : only(subscribeMember(dn, std::atoi(dn) - 3700), "NOTIFY "))
            answerNotify(s, 200);
    struct sCase
    {
        const char* name;
        int32_t state;
        bool present;
        std::vector<std::string> dns;
        std::vector<std::string> told;  // the To users of the NOTIFYs
        const char* text;
    };
    // The list means something different for each state: "early" follows it strictly, even when
    // empty, "terminated" takes an empty list as everybody, and "confirmed" ignores it. The state
    // numbers are the engine's: here 4 is confirmed and 5 terminated, the reverse of
    // convertEnumDialogStateToStr.
    const std::vector<sCase> cases = {
        {"early to the listed member only", 3, true, {"3802"}, {"3802"}, "early"},
        {"early with an empty list: nobody", 3, true, {}, {}, ""},
        {"terminated with an empty list: everybody", 5, true, {}, {"3801", "3802"}, "terminated"},
        {"terminated with a list: the listed", 5, true, {"3801"}, {"3801"}, "terminated"},
        {"confirmed: everybody", 4, true, {"3801"}, {"3801", "3802"}, "confirmed"},
        {"no dialog state: nothing", 3, false, {"3801"}, {}, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<char> info = groupInformation(c.state, c.present, c.dns);
        dispatch(SIPQ_UCE_INFO_MSG, info.data(), info.size());
        const std::vector<sSent> sent = only(sipSent(), "NOTIFY ");
        std::vector<std::string> told;
        for (const sSent& s : sent)
        {
            const std::string to = lineOf(s.text, "To");
            told.push_back(to.substr(to.find("sip:") + 4, 4));
            EXPECT_NE(bodyOf(s.text).find(std::string("<state>") + c.text + "</state>"), std::string::npos)
                << s.text;
            // The call's state is in the body; the subscription itself goes on, so this header
            // says "active" even when the dialog is reported as terminated.
            EXPECT_EQ(headerOf(s.text, "Subscription-State"), "active");
            answerNotify(s, 200);
        }
        // The order in which members are told is not part of the rule, so the names are sorted
        // before they are compared.
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, c.told);
    }
    // Without the group's ids the INFORMATION reaches no group.
    const std::vector<char> anonymous = groupInformation(5, true, {}, false);
    dispatch(SIPQ_UCE_INFO_MSG, anonymous.data(), anonymous.size());
    EXPECT_TRUE(only(sipSent(), "NOTIFY ").empty());

    // Listed DNs match without regard to letter case.
    sDnList list{};
    list.m_count = 1;
    std::strcpy(list.m_dn, "ab12");
    EXPECT_TRUE(cSipCpuGroup::isSubInDialPlanList(&list, "AB12"));
    EXPECT_FALSE(cSipCpuGroup::isSubInDialPlanList(&list, "AB1"));
    list.m_count = 0;
    EXPECT_FALSE(cSipCpuGroup::isSubInDialPlanList(&list, "ab12"));

    // An expired member is removed at the next notification and not told.
    subscriptionOf("3801")->m_expiryTime = static_cast<uint32_t>(g_sip_time);
    const std::vector<char> info = groupInformation(5, true, {});
    dispatch(SIPQ_UCE_INFO_MSG, info.data(), info.size());
    const std::vector<sSent> sent = only(sipSent(), "NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(lineOf(sent[0].text, "To").find("3802"), std::string::npos);
    EXPECT_EQ(subscriptionOf("3801"), nullptr);
    answerNotify(sent[0], 200);
    // The last one leaves.
    const std::vector<unsigned char> del = [] {
        std::vector<unsigned char> b(28, 0);
        std::strcpy(reinterpret_cast<char*>(b.data()), "3802");
        const int32_t oldCpu = 4;
        std::memcpy(b.data() + 16, &oldCpu, 4);
        b[20] = '9';
        return b;
    }();
    dispatch(SIPQ_CPU_MSG, del.data(), del.size());
    EXPECT_EQ(only(sipSent(), "NOTIFY ").size(), 1u);
    EXPECT_EQ(theGroup(), nullptr);
}

// Failed NOTIFYs are counted in a row: up to three are repeated, the fourth ends the subscription.
// A 200 sets the count back, and a 481 ends the subscription without a repeat.
TEST_F(GroupPickupTest, NotifyErrorsRetryThenEndTheSubscription)
{
    std::vector<sSent> sent = only(subscribeMember("3801", 90), "NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    // Three 500s each bring a new NOTIFY; a 200 in between restarts the count.
    sSent last = sent[0];
    // The counts run 1, 2, back to 0 by the 200, then 1. After that 200 no NOTIFY is open, so an
    // engine notification is needed to bring one that the third round can refuse.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        answerNotify(last, 500);
        sent = only(sipSent(), "NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        last = sent[0];
        if (i == 1)
        {
            answerNotify(last, 200);
            const std::vector<char> info = groupInformation(5, true, {});
            dispatch(SIPQ_UCE_INFO_MSG, info.data(), info.size());
            sent = only(sipSent(), "NOTIFY ");
            ASSERT_EQ(sent.size(), 1u);
            last = sent[0];
        }
    }
    // The count restarted after the 200: one 500 so far; two more are
    // retried, the fourth in a row ends it.
    for (int i = 0; i < 2; ++i)
    {
        answerNotify(last, 500);
        sent = only(sipSent(), "NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        last = sent[0];
    }
    // The fourth 500 since the 200: one came in the loop before, two in the loop above. No new
    // NOTIFY follows, and the group goes with its one member.
    answerNotify(last, 500);
    EXPECT_TRUE(only(sipSent(), "NOTIFY ").empty());
    EXPECT_EQ(subscriptionOf("3801"), nullptr);
    EXPECT_EQ(theGroup(), nullptr);

    // A 481 ends it at once.
    sent = only(subscribeMember("3802", 91), "NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    answerNotify(sent[0], 481);
    EXPECT_EQ(subscriptionOf("3802"), nullptr);
    EXPECT_EQ(theGroup(), nullptr);
}

TEST_F(GroupPickupTest, PartnerMessagesOfTheGroup)
{
    cSipCpuGroup* group = getNewCpuGroup("12:34", 12, 34);
    ASSERT_NE(group, nullptr);
    group->m_stateTime = 4242;
    char buf[cSipCpuGroup::GROUP_MSG_SIZE] = {};
    const int len = group->encodeGroupMessage(buf, sizeof buf);
    // The items start at byte 12, behind the header, each with a two-byte tag, a two-byte length
    // and its value. The key's item is 42 long although "12:34" needs far less. The message needs
    // 90 bytes in all, so a buffer of 89 is refused.
    ASSERT_EQ(len, 90);
    cSyncHeader h{};
    std::memcpy(&h, buf, sizeof h);
    EXPECT_EQ(h.meDataType, eDataCpuGroup);
    EXPECT_EQ(h.meOperation, eOpSendCpuGroupData);
    EXPECT_EQ(sipItemGetI16(buf + 12), cSipCpuGroup::eTagCPUKey);
    EXPECT_EQ(sipItemGetI16(buf + 14), 42) << "the key field travels whole";
    EXPECT_EQ(group->encodeGroupMessage(buf, 89), -1) << "a short buffer is refused";
    // The original is freed first, so that the group found after decoding must have been made from
    // the message.
    cSipShmData::freeCpuGroupByKey("12:34");

    // The partner's message makes the group with its ids and time.
    const char* cursor = buf + 12;
    int remaining = len - 12;
    ASSERT_EQ(cSipCpuGroup::decode(cursor, remaining, eOpSendCpuGroupData), 0);
    int rc = 0;
    cSipCpuGroup* copy = cSipShmData::findCpuGroupByKey("12:34", rc);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_bgId, 12);
    EXPECT_EQ(copy->m_cpuId, 34);
    EXPECT_EQ(copy->m_stateTime, 4242);
    cSipShmData::freeCpuGroupByKey("12:34");

    // A subscription message (the group's key, then the subscription's
    // items) makes the group and its member; a delete ends the member and
    // with it the group.
    {
        std::vector<char> msg(600, 0);
        const cSyncHeader sh{eDataCpuGroup, eOpCpuSubscriptionData, 0};
        std::memcpy(msg.data(), &sh, sizeof sh);
        // This key is sent with its real length, "12:35" and the closing zero making 6 bytes.
        // Header 12, tag and length 4 and the key 6 bring the subscription's items to byte 22.
        sipItemPutI16(msg.data() + 12, cSipCpuGroup::eTagCPUKey);
        sipItemPutI16(msg.data() + 14, 6);
        std::memcpy(msg.data() + 16, "12:35", 6);
        // This subscription serves just as a source for the encoder and belongs to no group. It is
        // given back before the decoding, which takes a record of its own for the member.
        cSubscription* sub = getNewSubscription();
        ASSERT_NE(sub, nullptr);
        sub->setEpAddr("192.0.2.70");
        sub->m_epPort = 5070;
        sub->setDn("3901");
        sub->setEventStr("dialog");
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), 3600);
        sub->m_notifyIdx = 4;
        char* at = msg.data() + 22;
        int room = static_cast<int>(msg.size()) - 22;
        ASSERT_EQ(sub->encode(at, room), 0);
        freeSubscription(sub);
        const int total = 22 + room;
        cursor = msg.data() + 12;
        remaining = total - 12;
        ASSERT_EQ(cSipCpuGroup::decode(cursor, remaining, eOpCpuSubscriptionData), 0);
        cSipCpuGroup* made = cSipShmData::findCpuGroupByKey("12:35", rc);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->m_subscription_list.count(), 1);
        EXPECT_STREQ(made->m_subscription_list.first()->m_dn, "3901");
        EXPECT_EQ(made->m_subscription_list.first()->m_notifyIdx, 4);
        // The message for the deletion has the same bytes as the one that made the member; the
        // operation alone differs. Key and subscription items name the member to remove.
        cSyncHeader del{eDataCpuGroup, eOpCpuSubscriptionDelete, 0};
        std::memcpy(msg.data(), &del, sizeof del);
        cursor = msg.data() + 12;
        remaining = total - 12;
        ASSERT_EQ(cSipCpuGroup::decode(cursor, remaining, eOpCpuSubscriptionDelete), 0);
        EXPECT_EQ(cSipShmData::findCpuGroupByKey("12:35", rc), nullptr);
    }

    // A delete for a group this node does not have makes none; messages
    // without the leading key, or with a key longer than the field, are
    // refused.
    cursor = buf + 12;
    remaining = len - 12;
    EXPECT_EQ(cSipCpuGroup::decode(cursor, remaining, eOpCpuSubscriptionDelete), 1);
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("12:34", rc), nullptr);
    // The first message begins with another tag than the key. The second has the key tag with
    // length 50, more than the 42 of the field; its 50 bytes are really there, 4 + 50 = 54, so it
    // is refused for the length and not for being cut off.
    std::vector<char> bad(60, 0);
    sipItemPutI16(bad.data(), cSipCpuGroup::eTagCPUBusGroup);
    sipItemPutI16(bad.data() + 2, 4);
    cursor = bad.data();
    remaining = 8;
    EXPECT_EQ(cSipCpuGroup::decode(cursor, remaining, eOpSendCpuGroupData), 1);
    sipItemPutI16(bad.data(), cSipCpuGroup::eTagCPUKey);
    sipItemPutI16(bad.data() + 2, 50);
    std::memset(bad.data() + 4, '7', 50);
    cursor = bad.data();
    remaining = 54;
    EXPECT_EQ(cSipCpuGroup::decode(cursor, remaining, eOpSendCpuGroupData), 1);
}

TEST_F(GroupPickupTest, ExpiryAndARefusedRefreshEndTheSubscription)
{
    // The subscription's expiry event ends it (its dialog is this
    // instance's); the group goes with it.
    std::vector<sSent> sent = subscribeMember("3801", 100);
    ASSERT_EQ(sent.size(), 2u);
    answerNotify(sent[1], 200);
    cSubscription* sub = subscriptionOf("3801");
    ASSERT_NE(sub, nullptr);
    // The event goes to the group, with the subscription as its data. The last member's end frees
    // the group as well, so neither pointer may be used afterwards. The phone gets no NOTIFY about
    // it.
    generateAndProcessEvent(theGroup(), cSipEvent::eSubscriptionExpired, sub, nullptr);
    EXPECT_EQ(theGroup(), nullptr);
    EXPECT_TRUE(sipSent().empty());

    // A refresh the check refuses (too short) ends the member's
    // subscription.
    sent = subscribeMember("3802", 101);
    ASSERT_EQ(sent.size(), 2u);
    answerNotify(sent[1], 200);
    // 100 seconds are below the minimum of 600. A refused refresh costs the member the
    // subscription it had, whereas a refused first request in SubscriptionsRefusedOrNeverMade
    // leaves the group's other members alone.
    sent = resubscribe("3802", 102, 100, sent[0], 2);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 423") << sent[0].text;
    EXPECT_EQ(subscriptionOf("3802"), nullptr);
    EXPECT_EQ(theGroup(), nullptr);
}

TEST_F(GroupPickupTest, AMovedMemberIsServedByItsNewGroup)
{
    const std::vector<sSent> first = subscribeMember("3801", 110);
    ASSERT_EQ(first.size(), 2u);
    answerNotify(first[1], 200);
    // The user moves from pickup group 4 to 5 while nothing rings: no NOTIFY.
    std::vector<unsigned char> move(28, 0);
    std::strcpy(reinterpret_cast<char*>(move.data()), "3801");
    const int32_t oldCpu = 4;
    // The new group at byte 24 is what turns the record into a move; the deletions in the other
    // tests leave it zero.
    const int32_t newCpu = 5;
    std::memcpy(move.data() + 16, &oldCpu, 4);
    move[20] = '9';
    std::memcpy(move.data() + 24, &newCpu, 4);
    dispatch(SIPQ_CPU_MSG, move.data(), move.size());
    EXPECT_TRUE(only(sipSent(), "NOTIFY ").empty());
    int rc = 0;
    cSipCpuGroup* moved = cSipShmData::findCpuGroupByKey("9:5", rc);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->m_subscription_list.count(), 1);
    // The subscription is taken over with its granted time and does not start afresh.
    EXPECT_EQ(moved->m_subscription_list.first()->m_duration, 3600);
    ASSERT_NE(theGroup(), nullptr) << "the old group stays, empty";
    EXPECT_EQ(theGroup()->m_subscription_list.count(), 0);
    // The old group stays in the pool without members, so the test frees it to satisfy the group
    // count in TearDown.
    cSipShmData::freeCpuGroupByKey("9:4");

    // The member's refresh and its end reach the new group.
    std::vector<sSent> sent = resubscribe("3801", 111, 1800, first[0], 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "1800");
    EXPECT_EQ(moved->m_subscription_list.first()->m_duration, 1800);
    answerNotify(sent[1], 200);
    sent = resubscribe("3801", 112, 0, first[0], 3);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(headerOf(sent[1].text, "Subscription-State"), "terminated");
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("9:5", rc), nullptr);
}

TEST_F(PickupTest, ServerMessagesGoToTheFirstProcessThread)
{
    cQuvThrQueue queue;
    queue.initMsgQueues(8);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    // The loop relies on the server's message types being consecutive numbers from the first to
    // the last named here.
    for (uint32_t type = SRS_SSNP_SUBSCR_REQUEST; type <= SRS_SSNP_GET_DIALOG_RESPONSE; ++type)
    {
        SCOPED_TRACE(type);
        char body[8] = {};
        VytComMsg_t msg{static_cast<int32_t>(type), VYT_COM_MSG_VERSION, sizeof body, body};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        // The block is taken out in each round, so a length of 1 means that this message alone was
        // queued. The body is a few bytes long, so the routing goes by type without regard to the
        // record's size.
        ASSERT_EQ(queue.getQueueLength(), 1);
        quv_msg_block_t* b = queue.RecvMsg();
        EXPECT_EQ(b->m_msgType, type);
        // The block is not processed here, so the test has to free it together with its record.
        sipFreeMsgBlockAndStruct(b);
    }
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

TEST_F(GroupPickupTest, ANewSubscriptionStartsWithNoFailedNotifies)
{
    // 3802 keeps the group while 3801 comes and goes.
    const std::vector<sSent> keep = subscribeMember("3802", 120);
    ASSERT_EQ(keep.size(), 2u);
    answerNotify(keep[1], 200);
    std::vector<sSent> sent = only(subscribeMember("3801", 121), "NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    // Three 500s in a row: each is retried.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        answerNotify(sent[0], 500);
        sent = only(sipSent(), "NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
    }
    // The subscription runs out and the group's partner copy drops it.
    cSubscription* old = subscriptionOf("3801");
    ASSERT_NE(old, nullptr);
    // The index identifies the record in the pool. It is read now because the record is freed in
    // the next step and the pointer then says nothing about who uses it.
    const int32_t oldIndex = pSipDynShmData->getSubscriptionIndex(old);
    // The member is set to expired, and the group's bulk sync drops it. It goes this way with
    // three failed NOTIFYs still on its count, without an answer that would have cleared them.
    old->m_expiryTime = static_cast<uint32_t>(g_sip_time);
    ASSERT_EQ(theGroup()->bulkSync(), 0);
    ASSERT_EQ(subscriptionOf("3801"), nullptr);

    // A new member gets the freed record; its count of failed NOTIFYs is its
    // own: its first 500 is retried.
    const std::vector<sSent> fresh = subscribeMember("3803", 122);
    ASSERT_EQ(fresh.size(), 2u);
    ASSERT_NE(subscriptionOf("3803"), nullptr);
    // The test proves something just when the new member really got the old record, so this is a
    // fatal check. If the count of three were carried over, the first 500 below would be the
    // fourth in a row and end the subscription.
    ASSERT_EQ(pSipDynShmData->getSubscriptionIndex(subscriptionOf("3803")), oldIndex);
    answerNotify(fresh[1], 500);
    sent = only(sipSent(), "NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(subscriptionOf("3803"), nullptr);
    answerNotify(sent[0], 200);

    // Both leave; the group goes with the last.
    const auto leave = [&](const char* dn, int n, const sSent& ok) {
        for (const sSent& s : only(resubscribe(dn, n, 0, ok, 2), "NOTIFY "))
            answerNotify(s, 200);
    };
    leave("3803", 123, fresh[0]);
    leave("3802", 124, keep[0]);
    EXPECT_EQ(theGroup(), nullptr);
}

// The node names itself as the member's dialog names the phone: by its host
// name when the phone's From names a host and the node writes its own
// addresses as names, else by its address; in the NOTIFY body and in the
// Warning of a refusal alike.
TEST_F(GroupPickupTest, TheGroupNamesTheNodeByTheMembersAddressType)
{
    // Both members are subscribers of the translation data at the phone's
    // address; the parse thread's classification finds them.
    for (int32_t id : {3801, 3802})
    {
        // One number serves as endpoint id, public number, alias and binding id. The contact has
        // the address and port that the requests are sent from, which lets the classification
        // recognise the phone whatever host its From names.
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.setPublicNumber(std::to_string(id).c_str());
        ep.m_data.m_accountAuth = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(std::to_string(id), XLA::XLA_ALIAS_KIND_NAME, id), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = id;
        std::snprintf(binding.m_host, sizeof binding.m_host, "%s", "192.0.2.60");
        binding.m_port = 5070;
        ASSERT_EQ(XLA::xlaProvisionContact(id, binding), 0);
    }
    const auto subscribe = [this](const char* dn, int n, int expires, const std::string& fromHost,
                                  const std::string& callId = "", const std::string& tag = "", int cseq = 1) {
        // Unlike receive(), this runs the originating-endpoint step before the processing. The
        // step marks the record as coming from a subscriber.
        auto rec = record(groupSubscribe(dn, "*88", n, expires, callId, tag, cseq, fromHost), WIB_TT_UDP);
        rec->m_remoteAddr.m_port = 5070;
        char reason[SIP_REASON_SIZE] = {};
        EXPECT_TRUE(determineOriginatingEndpoint(rec.get(), reason)) << reason;
        EXPECT_EQ(rec->epType, 1) << "classified as a subscriber";
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        return sipSent();
    };
    // The name and the mode are process-wide and not covered by the settings the fixture saves, so
    // the test takes both back at its end.
    sipCmnControl.setFqdn(cSipCmnControl::NAME_OWN, "uagate.example.net");
    sipCmnControl.setOwnHostNameMode(true);
    struct sCase
    {
        const char* name;
        const char* fromHost;
        const char* node;
    };
    const sCase cases[] = {
        {"a From host name", "pbx.example.net", "uagate.example.net"},
        {"a From address", "192.0.2.60", "192.0.2.10"},
    };
    int n = 80;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A limit of one lets a single subscription fill the group, so the second member's refusal
        // gives the Warning to be checked with the same kind of From.
        sipControl.m_start.maxCpuMembersPerGroup = 1;
        const std::vector<sSent> sent = subscribe("3801", ++n, 3600, c.fromHost);
        const std::vector<sSent> oks = only(sent, "SIP/2.0 200");
        const std::vector<sSent> notifies = only(sent, "NOTIFY ");
        ASSERT_EQ(oks.size(), 1u);
        ASSERT_EQ(notifies.size(), 1u);
        EXPECT_NE(bodyOf(notifies[0].text).find(std::string("entity=\"sip:") + c.node + "\""), std::string::npos)
            << bodyOf(notifies[0].text);
        answerNotify(notifies[0], 200);
        // The full group refuses the next member with a Warning naming the node.
        const std::vector<sSent> refused = subscribe("3802", ++n, 3600, c.fromHost);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].text.substr(0, 11), "SIP/2.0 403") << refused[0].text;
        EXPECT_EQ(headerOf(refused[0].text, "Warning"),
                  std::string("399 ") + c.node + " \"CPU group reached max number of subscriptions.\"");
        // The member leaves; the group goes with it.
        sipControl.m_start.maxCpuMembersPerGroup = 32;
        const std::string to = lineOf(oks[0].text, "To");
        for (const sSent& s : only(subscribe("3801", ++n, 0, c.fromHost, headerOf(oks[0].text, "Call-ID"),
                                             to.substr(to.find("tag=") + 4), 2),
                                   "NOTIFY "))
            answerNotify(s, 200);
        EXPECT_EQ(theGroup(), nullptr);
    }
    sipCmnControl.setOwnHostNameMode(false);
    sipCmnControl.setFqdn(cSipCmnControl::NAME_OWN, "");
    // The translation data is shared by the tests of the process; without the removal later
    // requests from this phone would still find these two subscribers.
    for (int32_t id : {3801, 3802})
        XLA::xlaRemoveEndpoint(id);
}
