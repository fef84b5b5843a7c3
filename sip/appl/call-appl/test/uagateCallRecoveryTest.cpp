// A call survives the loss of uagate: the process is killed with SIGKILL in
// an established call, vytnode starts it again, and the new process finds
// the call in the shared-memory store that outlived the old one. A BYE from
// the caller afterwards is answered on both legs and every pool goes back to
// its count before the call.
#include "uagateCallFixture.h"

#include <csignal>

using namespace uagatecall;

namespace
{
// The request URI of a Contact value ("<sip:...>;params" gives "sip:...").
std::string contactUri(const std::string& contact)
{
    const std::size_t open = contact.find('<');
    const std::size_t close = contact.find('>', open);
    return open == std::string::npos || close == std::string::npos ? contact
                                                                    : contact.substr(open + 1, close - open - 1);
}
} // namespace

class UagateCallRecovery : public UagateCall
{
protected:
    // Waits (bounded) until the text shows in the file.
    static bool fileShows(const std::string& path, const std::string& text)
    {
        for (int waited = 0; waited < 20000; waited += 20)
        {
            if (readFile(path).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits (bounded) until vytnode has started the program anew after the
    // process given ended.
    static pid_t waitRestarted(const std::string& name, pid_t old)
    {
        for (int waited = 0; waited < 30000; waited += 20)
        {
            const pid_t now = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), name);
            if (now > 0 && now != old)
                return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
};

TEST_F(UagateCallRecovery, CallOutlivesTheKillOfUagateAndEndsOnBothLegs)
{
    const sNodeMark before = markNode();
    const std::string callId = "recovery-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string keys = "-key atag recoveryA -cid_str " + callId + " ";
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 90);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_answered.xml", "caller", s_phonePort[0], keys + "-s 2002", 30);
    ASSERT_EQ(finish(caller, 45000), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    // B's leg is established too once B has its ACK.
    ASSERT_TRUE(fileShows(callee.messages, "\nACK ")) << readFile(callee.messages) << logs();

    const std::string aLog = readFile(caller.messages);
    const auto aOk = messagesStartingWith(aLog, "SIP/2.0 200");
    ASSERT_FALSE(aOk.empty()) << aLog;
    const std::string bTag = tagOf(header(aOk.front(), "To"));
    const std::string target = contactUri(header(aOk.front(), "Contact"));
    ASSERT_FALSE(bTag.empty());
    ASSERT_FALSE(target.empty()) << aOk.front();

    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uagate11");
    ASSERT_GT(old, 0) << logs();
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_GT(waitRestarted("uagate11", old), 0) << logs();
    ASSERT_TRUE(uagatenode::waitReady("uagate11")) << logs();

    sSipp bye = startSipp("bye_in_dialog.xml", "bye", s_phonePort[0],
                          keys + "-key btag '" + bTag + "' -key target '" + target + "' -s 2002", 30);
    EXPECT_EQ(finish(bye, 45000), 0) << readFile(bye.out) << readFile(bye.messages) << logs();
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages) << logs();

    // B's BYE belongs to B's dialog as it was before the restart.
    const std::string bLog = readFile(callee.messages);
    const auto bInvite = messagesStartingWith(bLog, "INVITE ");
    const auto bBye = messagesStartingWith(bLog, "BYE ");
    ASSERT_FALSE(bInvite.empty());
    ASSERT_FALSE(bBye.empty()) << bLog;
    EXPECT_EQ(header(bBye.front(), "Call-ID"), header(bInvite.front(), "Call-ID"));
    EXPECT_EQ(tagOf(header(bBye.front(), "From")), tagOf(header(bInvite.front(), "From")));

    // The restarted process starts as quietly as the first: settings left at
    // their defaults, no physical node addresses and no TLS listening
    // points are not faults.
    expectCallCleared(before, {.answered = true, .cause = 16});
}
