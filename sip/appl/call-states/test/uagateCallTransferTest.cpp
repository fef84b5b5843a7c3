// Calls end to end with a blind transfer: 2001 calls 2002, 2002 transfers
// 2001 to 2003 with a REFER, and the node's call-transfer service (libctsvc
// in the engine's service directory) carries it out. When 2003 answers, the
// REFER is accepted, 2002 is sent away with a BYE and 2001, re-INVITEd with
// 2003's media, talks to 2003 until it hangs up; when 2003 refuses, the
// REFER is refused with 2003's cause and 2001 and 2002 go on.
#include "uagateCallFixture.h"

#include <set>

using namespace uagatecall;

namespace
{
class UagateCallTransfer : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_beforeStart = [] {
            std::filesystem::copy_file(CTSVC_PLUGIN, s_dir + "/callp/lib/services/libctsvc.so");
        };
        startCallNode("");
        s_beforeStart = nullptr;
    }

    // The three phones of a transfer, each run to its end: 2003 (the
    // target) and 2002 (the transferring party) listen first, then 2001
    // calls 2002.
    struct sTransferRun
    {
        int status[3] = {-1, -1, -1};  // 2001, 2002, 2003
        std::string log[3];
        std::string report;
    };
    static sTransferRun runTransfer(const char* caller, const char* callee, const char* target)
    {
        constexpr int kSeconds = 40;
        sTransferRun run;
        const char* scenarios[3] = {caller, callee, target};
        const char* names[3] = {"caller", "callee", "target"};
        sSipp phones[3];
        for (int n : {2, 1})
        {
            phones[n] = startSipp(scenarios[n], names[n], s_phonePort[n], "", kSeconds);
            if (!listening(s_phonePort[n]))
                ADD_FAILURE() << names[n] << "'s sipp does not listen\n" << readFile(phones[n].out);
        }
        phones[0] = startSipp(caller, names[0], s_phonePort[0], "-s 2002 -d 1500", kSeconds);
        for (int n : {0, 1, 2})
        {
            run.status[n] = finish(phones[n], (kSeconds + 20) * 1000);
            run.log[n] = readFile(phones[n].messages);
            run.report += std::string("--- ") + names[n] + "\n" + readFile(phones[n].out) + run.log[n];
        }
        run.report += logs();
        return run;
    }

    // After a transfer: no engine call is left, uagate's pools are back and
    // each engine call wrote one record (the call before the transfer and
    // the one after it, or the target's refused attempt); rows as
    // "<orig>-><dest> <complete cause>", in any order. No error in the
    // operator log.
    static void expectTransferCleared(const sNodeMark& before, std::multiset<std::string> expected)
    {
        waitFor([&] {
            return storedCalls() == before.storedCalls && poolCounts() == before.pools &&
                   cdrRows().size() >= before.records + expected.size();
        });
        EXPECT_EQ(storedCalls(), before.storedCalls) << "a call context is left in the store";
        expectPoolsBack(before);
        const std::vector<sCdrRow> rows = cdrRows();
        std::multiset<std::string> records;
        for (std::size_t i = before.records; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].kind, "final");
            records.insert(rows[i].orig + "->" + rows[i].dest + " " + std::to_string(rows[i].complete & 0xFF));
        }
        EXPECT_EQ(records, expected);
        const std::string log = operatorLog();
        std::string errors;
        std::istringstream lines(log.size() > before.operatorLogSize ? log.substr(before.operatorLogSize) : "");
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, std::regex(" sev=[0-3] ")))
                errors += line + "\n";
        EXPECT_EQ(errors, "") << "errors in the operator log during the transfer";
    }
};

// The media port a phone's sipp offers.
std::string mediaLine(uint16_t media) { return "m=audio " + std::to_string(media) + " RTP/AVP"; }
}  // namespace

// The target answers: 2002's REFER gets 202 and 2002 a BYE; 2001's dialog
// is re-INVITEd with 2003's media and 2003 was offered 2001's; 2001 hangs up
// and the BYE reaches 2003. Both engine calls end, uagate's pools are back.
TEST_F(UagateCallTransfer, ABlindTransferToAnAnsweringTargetJoinsTheCallerToIt)
{
    const sNodeMark before = markNode();
    const sTransferRun run = runTransfer("call_uac_transferred.xml", "call_uas_refer.xml", "call_uas_transfer_target.xml");
    for (int n : {0, 1, 2})
        EXPECT_EQ(run.status[n], 0) << "phone " << 2001 + n << "\n" << run.report;
    const std::string& a = run.log[0];
    const std::string& b = run.log[1];
    const std::string& c = run.log[2];

    const auto referAnswers = answersTo(messagesStartingWith(b, "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << b;
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 202"), 0) << referAnswers.back();
    EXPECT_EQ(messagesStartingWith(b, "BYE ").size(), 1u) << "2002 is sent away\n" << b;

    // 2003 is offered 2001's media, 2001 gets 2003's in a re-INVITE of its
    // own dialog; 2001's answer to it reaches 2003 in a re-INVITE of 2003's.
    const auto aInvites = messagesStartingWith(a, "INVITE ");
    const auto cInvites = messagesStartingWith(c, "INVITE ");
    ASSERT_EQ(aInvites.size(), 2u) << a;
    ASSERT_EQ(cInvites.size(), 2u) << c;
    for (const std::string& offer : cInvites)
        EXPECT_NE(offer.find(mediaLine(mediaPortFor(s_phonePort[0]))), std::string::npos) << offer;
    EXPECT_EQ(header(cInvites[1], "Call-ID"), header(cInvites[0], "Call-ID"));
    EXPECT_NE(aInvites[1].find(mediaLine(mediaPortFor(s_phonePort[2]))), std::string::npos) << aInvites[1];
    EXPECT_EQ(header(aInvites[1], "Call-ID"), header(aInvites[0], "Call-ID"));
    EXPECT_EQ(tagOf(header(aInvites[1], "To")), tagOf(header(aInvites[0], "From"))) << "2001's own tag";
    // 2001's BYE ends the call with 2003.
    EXPECT_EQ(messagesStartingWith(c, "BYE ").size(), 1u) << c;

    // The call before the transfer and the call after it, both answered.
    expectTransferCleared(before, {"2001->2002 44", "2001->2003 44"});
}

// The target is busy: the REFER is refused with 2003's cause, 2001 is not
// re-INVITEd and the call between 2001 and 2002 goes on until 2002 hangs up.
TEST_F(UagateCallTransfer, ARefusedTargetLeavesTheCallAsItWas)
{
    const sNodeMark before = markNode();
    const sTransferRun run = runTransfer("call_uac_byed.xml", "call_uas_refer_refused.xml", "call_uas_busy.xml");
    for (int n : {0, 1, 2})
        EXPECT_EQ(run.status[n], 0) << "phone " << 2001 + n << "\n" << run.report;
    const auto referAnswers = answersTo(messagesStartingWith(run.log[1], "SIP/2.0 "), "REFER");
    ASSERT_FALSE(referAnswers.empty()) << run.log[1];
    EXPECT_EQ(referAnswers.back().compare(0, 11, "SIP/2.0 403"), 0) << referAnswers.back();
    EXPECT_EQ(header(referAnswers.back(), "Reason"), "Q.850;cause=17") << referAnswers.back();
    EXPECT_EQ(messagesStartingWith(run.log[0], "INVITE ").size(), 1u) << "no re-INVITE\n" << run.log[0];
    // 2003's refused attempt (busy) and the call that went on.
    expectTransferCleared(before, {"2001->2003 17", "2001->2002 44"});
}
