// Messaging across real processes: names and aliases, request/reply, cancel,
// type-filtered and too-small receives, queue full and the send errors. The
// node daemon is not started here (its own tests cover it); aliases come from
// a directory file that the test writes.
#include "VytTestSupport.h"

#include "../VytAliasDirectory.h"
#include "../VytComNames.h"
#include "VytSendWait.h"
#include "VytPaths.h"
#include "VytSta.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>

using namespace vyt::test;
using vyt::com::cAliasDirectory;

namespace
{
class VytCom : public cNodeFixture
{
protected:
    void writeAliases(const std::string& text)
    {
        cAliasDirectory dir;
        ASSERT_EQ(dir.parse(text), 0);
        ASSERT_TRUE(dir.save(vyt::com::aliasDirectoryPath()));
    }

    // Sends a request and returns the answer's text ("" and errno on failure).
    static std::string request(const char* dest, const std::string& text, int timeoutMs, int* err = nullptr)
    {
        VytComMsg_t msg{50, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
        char buffer[1024];
        VytComMsg_t reply{0, 0, sizeof buffer, buffer};
        const int rc = VytComSendReceive(dest, &msg, timeoutMs, &reply);
        if (err != nullptr)
            *err = rc == VytSuccess ? 0 : VytErrno;
        return rc == VytSuccess ? std::string(buffer, static_cast<size_t>(reply.length)) : std::string();
    }
};

TEST_F(VytCom, SendByNameCopiesTheBodyAndNamesTheSender)
{
    startPeer("echo", "echo1");
    std::string text = "hello echo";
    VytComMsg_t msg{0x1000064, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), text.data()};
    ASSERT_EQ(VytComSendMessage("echo1", &msg, 2), VytSuccess);
    text.assign(text.size(), 'x');   // the platform copied it at send

    const sReceived r = receiveFor(5000);
    ASSERT_EQ(r.rc, VytSuccess) << r.err;
    EXPECT_EQ(r.type, 0x1000064);
    EXPECT_EQ(r.body, "hello echo");
    EXPECT_STREQ(r.info.senderName, "echo1");
    EXPECT_STREQ(r.info.destName, "tester");
    EXPECT_EQ(r.info.replyExpected, 0);
}

// The sender's name that a receiver sees follows this process's
// registration, from whichever thread it sends and however often it sent
// before: after the receiver ended and came back (a new connection, checked
// anew), and after this process registered again under another name (an
// echo only answers a name it believed).
TEST_F(VytCom, TheSenderNameFollowsRestartsAndReRegistration)
{
    const pid_t first = startPeer("echo", "echo1");
    const auto echoed = [](const std::string& text, const char* expectDest) {
        if (sendText("echo1", 7, text) != VytSuccess)
            return "send failed, errno " + std::to_string(VytErrno);
        const sReceived r = receiveFor(10000, 7);
        if (r.rc != VytSuccess)
            return "no echo, errno " + std::to_string(r.err);
        if (r.body != text || std::strcmp(r.info.senderName, "echo1") != 0 ||
            std::strcmp(r.info.destName, expectDest) != 0)
            return "echo \"" + r.body + "\" from \"" + r.info.senderName + "\" to \"" + r.info.destName + "\"";
        return std::string();
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(echoed("warm" + std::to_string(i), "tester"), "");

    // The first send after the restart finds the connection to the killed
    // one dead and reaches the new one on a connection of its own.
    killAndReap(first);
    startPeer("echo", "echo1");
    EXPECT_EQ(echoed("after the restart", "tester"), "");

    ASSERT_EQ(VytComUnregister(), VytSuccess);
    ::setenv("VYT_LOGICAL_NAME", "tester2", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    ASSERT_STREQ(reg.logicalName, "tester2");
    EXPECT_EQ(echoed("renamed", "tester2"), "");
    std::string fromThread;
    std::thread([&] { fromThread = echoed("renamed, another thread", "tester2"); }).join();
    EXPECT_EQ(fromThread, "");
}

// The sender's name a receiver gets is the name padded with NULs, also
// after this process registered under a longer name first: nothing of that
// one is left behind it.
TEST_F(VytCom, ASendersNameAfterALongerOneIsPaddedWithNuls)
{
    const char* saved = std::getenv("VYT_LOGICAL_NAME");
    const std::string before = saved != nullptr ? saved : "";
    for (const std::string name : {"a-much-longer-name-first", "short"})
    {
        ASSERT_EQ(VytComUnregister(), VytSuccess);
        ::setenv("VYT_LOGICAL_NAME", name.c_str(), 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        ASSERT_EQ(sendText(name.c_str(), 7, "to myself"), VytSuccess) << VytErrno;
        const sReceived r = receiveFor(5000);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        char expected[sizeof r.info.senderName] = {};
        std::memcpy(expected, name.data(), name.size());
        EXPECT_EQ(std::memcmp(r.info.senderName, expected, sizeof expected), 0) << name;
    }
    if (saved != nullptr)
        ::setenv("VYT_LOGICAL_NAME", before.c_str(), 1);
    else
        ::unsetenv("VYT_LOGICAL_NAME");
}

// Static destructors of a process may still send (the unregistration at exit
// does) after the thread's own objects are destroyed.
TEST_F(VytCom, SendsFromStaticDestructorsAtExitAreSafe)
{
    // The peer ends right after its hello: the hello is not awaited by name
    // (a sender's name is checked against the names held when the message is
    // read, and this one may be gone by then).
    const pid_t peer = spawn({VYT_TEST_PEER, "exitsend", "x1", "tester"}, "x1");
    int status = 0;
    ASSERT_EQ(::waitpid(peer, &status, 0), peer);
    std::erase(m_children, peer);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST_F(VytCom, MessagesFromOneSenderArriveInOrder)
{
    startPeer("echo", "echo1");
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(sendText("echo1", 7, std::to_string(i)), VytSuccess) << i << " errno " << VytErrno;
    for (int i = 0; i < 500; ++i)
    {
        const sReceived r = receiveFor(5000);
        ASSERT_EQ(r.rc, VytSuccess);
        ASSERT_EQ(r.body, std::to_string(i));
    }
}

TEST_F(VytCom, RoundRobinSpreadsOverTheMembers)
{
    startPeer("echo", "rr1");
    startPeer("echo", "rr2");
    startPeer("echo", "rr3");
    writeAliases("alias workers roundrobin rr1@1:4:0 rr2@1:4:0 rr3@1:4:0\n");
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(sendText("workers", 7, "x"), VytSuccess);
    std::map<std::string, int> count;
    for (int i = 0; i < 30; ++i)
    {
        const sReceived r = receiveFor(5000);
        ASSERT_EQ(r.rc, VytSuccess);
        ++count[r.info.senderName];
    }
    EXPECT_EQ(count["rr1"], 10);
    EXPECT_EQ(count["rr2"], 10);
    EXPECT_EQ(count["rr3"], 10);
}

TEST_F(VytCom, BackupAliasGoesToThePrimaryAndToTheSecondaryWhenThePrimaryIsGone)
{
    const pid_t primary = startPeer("echo", "prim");
    startPeer("echo", "sec");
    writeAliases("alias pair backup prim@1:4:1 sec@1:4:2\n");
    ASSERT_EQ(sendText("pair", 7, "a"), VytSuccess);
    EXPECT_STREQ(receiveFor(5000).info.senderName, "prim");

    killAndReap(primary);   // its socket file stays behind, refusing
    ASSERT_EQ(sendText("pair", 7, "b"), VytSuccess) << VytErrno;
    const sReceived r = receiveFor(5000);
    EXPECT_STREQ(r.info.senderName, "sec");
    EXPECT_EQ(r.body, "b");
}

// The members of an alias are taken again from each new directory: sends
// that went to the old primary many times go to the new one as soon as the
// directory that names it is read, and stay there.
TEST_F(VytCom, AliasSendsFollowANewDirectory)
{
    startPeer("echo", "prim");
    startPeer("echo", "sec");
    writeAliases("alias pair backup prim@1:4:1 sec@1:4:2\n");
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(sendText("pair", 7, "a"), VytSuccess);
        ASSERT_STREQ(receiveFor(5000).info.senderName, "prim") << i;
    }
    writeAliases("alias pair backup sec@1:4:1 prim@1:4:2\n");
    // The directory file is looked at again within a poll interval.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string from;
    while (from != "sec" && std::chrono::steady_clock::now() < deadline)
    {
        ASSERT_EQ(sendText("pair", 7, "b"), VytSuccess);
        from = receiveFor(5000).info.senderName;
    }
    ASSERT_EQ(from, "sec");
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(sendText("pair", 7, "c"), VytSuccess);
        EXPECT_STREQ(receiveFor(5000).info.senderName, "sec") << i;
    }
}

// A member that ended and came back under its name gets the sends to the
// alias again, the directory unchanged, whatever this thread sent before.
TEST_F(VytCom, AnAliasMemberThatComesBackGetsTheNextSends)
{
    pid_t primary = startPeer("echo", "prim");
    startPeer("echo", "sec");
    writeAliases("alias pair backup prim@1:4:1 sec@1:4:2\n");
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(sendText("pair", 7, "a"), VytSuccess);
        ASSERT_STREQ(receiveFor(5000).info.senderName, "prim") << i;
    }
    killAndReap(primary);
    ASSERT_EQ(sendText("pair", 7, "b"), VytSuccess) << VytErrno;
    EXPECT_STREQ(receiveFor(5000).info.senderName, "sec");
    primary = startPeer("echo", "prim");
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(sendText("pair", 7, "c"), VytSuccess) << VytErrno;
        EXPECT_STREQ(receiveFor(5000).info.senderName, "prim") << i;
    }
}

// One thread sends to more names in turn than it keeps resolved (some
// share a place there): every message reaches the member its own name
// stands for, and when a new directory moves the members, every name
// follows it, not only the one sent to last.
TEST_F(VytCom, ManyNamesInTurnEachReachTheirOwnMemberAndFollowANewDirectory)
{
    const std::vector<std::string> peers = {"m0", "m1", "m2"};
    for (const std::string& peer : peers)
        startPeer("echo", peer);
    constexpr int NAMES = 40;
    const auto directory = [&](int shift) {
        std::string text;
        for (int i = 0; i < NAMES; ++i)
        {
            const std::string& first = peers[static_cast<size_t>(i + shift) % peers.size()];
            const std::string& second = peers[static_cast<size_t>(i + shift + 1) % peers.size()];
            text += "alias n" + std::to_string(i) + " backup " + first + "@1:4:1 " + second + "@1:4:2\n";
        }
        return text;
    };
    // Every alias in turn, each followed by a plain name of a member, and
    // the member that each message reaches.
    const auto sendAll = [&](int shift, int round) {
        for (int i = 0; i < NAMES; ++i)
        {
            const std::string name = "n" + std::to_string(i);
            ASSERT_EQ(sendText(name.c_str(), 7, name), VytSuccess) << name;
            const sReceived r = receiveFor(5000);
            ASSERT_EQ(r.rc, VytSuccess) << name;
            ASSERT_EQ(r.body, name);
            EXPECT_EQ(r.info.senderName, peers[static_cast<size_t>(i + shift) % peers.size()]) << name << " round " << round;
            const std::string& plain = peers[static_cast<size_t>(i) % peers.size()];
            ASSERT_EQ(sendText(plain.c_str(), 7, plain), VytSuccess);
            EXPECT_EQ(receiveFor(5000).info.senderName, plain);
        }
    };
    writeAliases(directory(0));
    for (int round = 0; round < 2; ++round)
        sendAll(0, round);
    writeAliases(directory(1));
    // The new directory is seen by the next send (its generation moved).
    sendAll(1, 0);
}

// A forked child that sends where its parent's thread sent before makes its
// own connection: the parent's ring is not mapped in the child, and the
// receiver must see the child's pid.
TEST_F(VytCom, AForkedChildSendsOnAConnectionOfItsOwn)
{
    startPeer("echo", "echo1");
    ASSERT_EQ(sendText("echo1", 7, "parent"), VytSuccess);
    ASSERT_EQ(receiveFor(5000).body, "parent");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(sendText("echo1", 7, "child") == VytSuccess ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(sendText("echo1", 7, "parent again"), VytSuccess);
    EXPECT_EQ(receiveFor(5000).body, "parent again");
}

TEST_F(VytCom, NestedAliasesAndOtherNodeMembers)
{
    startPeer("echo", "hdt11");
    // "hdt" names node aliases; node 2's member cannot be reached without the pair link.
    writeAliases("alias hdt backup hdt2@1:4:1 hdt1@1:4:2\n"
                 "alias hdt1 backup hdt11@1:4:1\n"
                 "alias hdt2 backup hdt21@2:4:1\n");
    ASSERT_EQ(sendText("hdt", 7, "n"), VytSuccess) << VytErrno;
    EXPECT_STREQ(receiveFor(5000).info.senderName, "hdt11");
    EXPECT_EQ(sendText("hdt2", 7, "n"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    EXPECT_EQ(sendText("hdt11@2", 7, "n"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    ASSERT_EQ(sendText("hdt11@1", 7, "own node"), VytSuccess);
    EXPECT_EQ(receiveFor(5000).body, "own node");

    VytComAliasInfo_t* info = nullptr;
    ASSERT_EQ(VytComAliasInfo("hdt", &info), VytSuccess);
    ASSERT_EQ(info->count, 2);
    const VytComAliasMember_t* members = info->member;
    EXPECT_STREQ(members[0].name, "hdt2");
    EXPECT_EQ(members[0].role, VYT_COM_ROLE_PRIMARY);
    EXPECT_EQ(members[1].state, VYT_COM_MEMBER_RUNNING);
    std::free(info);
    EXPECT_EQ(VytComAliasInfo("nosuchalias", &info), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTARGET);
}

TEST_F(VytCom, SendErrors)
{
    struct sCase
    {
        const char* what;
        const char* dest;
        int32_t length;
        int err;
    };
    const pid_t dead = startPeer("echo", "dead");
    killAndReap(dead);
    writeAliases("alias gone backup dead@1:4:1\n");
    static char big[VYT_COM_MAX_MSG_LEN + 1];
    const sCase cases[] = {
        {"unknown name", "nobody", 4, VYT_ENOTARGET},
        {"receiver died", "dead", 4, VYT_EUNAVAIL},
        {"alias without a living member", "gone", 4, VYT_EUNAVAIL},
        {"oversized", "tester", VYT_COM_MAX_MSG_LEN + 1, VYT_EINVAL},
        {"bad name", "../etc/x", 4, VYT_EINVAL},
        {"null name", nullptr, 4, VYT_EINVAL},
    };
    for (const sCase& c : cases)
    {
        VytComMsg_t msg{7, VYT_COM_MSG_VERSION, c.length, big};
        EXPECT_EQ(VytComSendMessage(c.dest, &msg, 2), VytFailure) << c.what;
        EXPECT_EQ(VytErrno, c.err) << c.what;
    }
    VytComMsg_t nullBody{7, VYT_COM_MSG_VERSION, 4, nullptr};
    EXPECT_EQ(VytComSendMessage("tester", &nullBody, 2), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    // The largest message goes through.
    VytComMsg_t largest{7, VYT_COM_MSG_VERSION, VYT_COM_MAX_MSG_LEN, big};
    EXPECT_EQ(VytComSendMessage("tester", &largest, 2), VytSuccess);
    EXPECT_EQ(receiveFor(1000).body.size(), static_cast<size_t>(VYT_COM_MAX_MSG_LEN));
}

// A body given in pieces arrives as one body, the pieces one after another,
// in its place among the other messages: in the ring, and on the connection
// when the whole is larger than a ring record (up to the largest message).
TEST_F(VytCom, ABodyInPiecesArrivesAsOneInItsPlace)
{
    struct sCase
    {
        const char* what;
        std::vector<std::string> pieces;
    };
    const std::string large(VYT_COM_MAX_MSG_LEN / 4, 'l');
    const sCase cases[] = {
        {"one piece", {"only"}},
        {"an empty piece between two", {"head-", "", "-tail"}},
        {"no piece: an empty body", {}},
        {"pieces larger than a ring record together", {std::string(10000, 'a'), std::string(10000, 'b')}},
        {"the largest message in four pieces", {large, large, large, large}},
        {"small again after the large ones", {"a", "b", "c"}},
    };
    int32_t type = 100;
    for (const sCase& c : cases)
    {
        VytComPart_t parts[VYT_COM_MAX_PARTS];
        int32_t length = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            parts[i] = {c.pieces[i].data(), static_cast<int32_t>(c.pieces[i].size())};
            length += parts[i].length;
        }
        VytComMsg_t msg{type++, VYT_COM_MSG_VERSION, length, nullptr};
        ASSERT_EQ(VytComSendMessageParts("tester", &msg, parts, static_cast<int>(c.pieces.size()), 2), VytSuccess)
            << c.what << " errno " << VytErrno;
        // A plain message after each keeps its place behind it.
        ASSERT_EQ(sendText("tester", 7, c.what), VytSuccess) << c.what;
    }
    type = 100;
    for (const sCase& c : cases)
    {
        std::string whole;
        for (const std::string& p : c.pieces)
            whole += p;
        const sReceived r = receiveFor(5000);
        ASSERT_EQ(r.rc, VytSuccess) << c.what << " errno " << r.err;
        EXPECT_EQ(r.type, type++) << c.what;
        EXPECT_EQ(r.body.size(), whole.size()) << c.what;
        EXPECT_TRUE(r.body == whole) << c.what;
        EXPECT_STREQ(r.info.senderName, "tester") << c.what;
        const sReceived after = receiveFor(5000);
        ASSERT_EQ(after.rc, VytSuccess) << c.what;
        EXPECT_EQ(after.body, c.what);
    }
}

TEST_F(VytCom, ABodyInPiecesThatDoNotAddUpIsRefused)
{
    static char big[VYT_COM_MAX_MSG_LEN];
    struct sCase
    {
        const char* what;
        std::vector<VytComPart_t> parts;
        int32_t length;
    };
    const sCase cases[] = {
        {"lengths add up to less", {{big, 4}, {big, 4}}, 9},
        {"lengths add up to more", {{big, 4}, {big, 4}}, 7},
        {"a negative length", {{big, 8}, {big, -4}}, 4},
        {"a piece without data", {{big, 4}, {nullptr, 4}}, 8},
        {"more than the largest message", {{big, VYT_COM_MAX_MSG_LEN}, {big, 1}}, VYT_COM_MAX_MSG_LEN + 1},
        {"too many pieces", std::vector<VytComPart_t>(VYT_COM_MAX_PARTS + 1, {big, 1}), VYT_COM_MAX_PARTS + 1},
    };
    for (const sCase& c : cases)
    {
        VytComMsg_t msg{7, VYT_COM_MSG_VERSION, c.length, nullptr};
        EXPECT_EQ(VytComSendMessageParts("tester", &msg, c.parts.data(), static_cast<int>(c.parts.size()), 2),
                  VytFailure)
            << c.what;
        EXPECT_EQ(VytErrno, VYT_EINVAL) << c.what;
    }
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, 0, nullptr};
    EXPECT_EQ(VytComSendMessageParts("tester", &msg, nullptr, 1, 2), VytFailure);
    EXPECT_EQ(VytComSendMessageParts("tester", nullptr, nullptr, 0, 2), VytFailure);
    // Nothing of the refused sends arrived.
    EXPECT_EQ(receiveFor(100).rc, VytFailure);
}

TEST_F(VytCom, FullQueueRefusesAndKeepsWhatItHolds)
{
    // The test sends to its own queue without receiving until it is full.
    std::string body(60000, 'q');
    int sent = 0;
    for (; sent < 10000; ++sent)
    {
        std::memcpy(body.data(), &sent, sizeof sent);
        VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        if (VytComSendMessage("tester", &msg, 2) != VytSuccess)
            break;
    }
    ASSERT_LT(sent, 10000);
    ASSERT_GT(sent, 0);
    EXPECT_EQ(VytErrno, VYT_EQFULL);

    VytComQueueInfo_t q;
    ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
    EXPECT_EQ(q.numMessages, sent);
    EXPECT_EQ(q.waitingMessages + q.heldMessages, sent);
    EXPECT_GE(q.bytesUsed, sent * 60000);
    int percent = -1;
    ASSERT_EQ(VytLddMsgQueueUsage("tester", &percent), VytSuccess);
    EXPECT_GT(percent, 50);
    // The kept mapping reads the same fill.
    VytComQueueInfo_t fill;
    ASSERT_EQ(VytComQueueFill("tester", &fill), VytSuccess);
    EXPECT_EQ(fill.numMessages, sent);
    EXPECT_EQ(fill.bytesUsed, q.bytesUsed);
    EXPECT_EQ(fill.queueLength, q.queueLength);

    for (int i = 0; i < sent; ++i)
    {
        const sReceived r = receiveFor(1000);
        ASSERT_EQ(r.rc, VytSuccess) << i;
        int seq = -1;
        std::memcpy(&seq, r.body.data(), sizeof seq);
        ASSERT_EQ(seq, i);
    }
    EXPECT_EQ(receiveFor(0).err, VYT_EINTR);   // and nothing more
    ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
    EXPECT_EQ(q.numMessages, 0);
    ASSERT_EQ(VytComQueueFill("tester", &fill), VytSuccess);
    EXPECT_EQ(fill.numMessages, 0);
    EXPECT_EQ(fill.bytesUsed, 0);
    EXPECT_EQ(VytComQueueFill("never", &fill), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTARGET);
}

// The fill read of an alias is the fill of its member in the directory as
// it is now: read many times through the first directory, then through one
// that names another member first, it follows the new one and stays there.

// VYT_COM_QUEUE_BYTES of the owner's environment is the capacity its queue
// states (the share the dispatcher's overload rule reads), bounded, the
// default for a value that is no number.
TEST_F(VytCom, TheQueueCapacityIsTheOwnersSetting)
{
    struct sCase
    {
        const char* text;
        int32_t capacity;
    };
    const sCase cases[] = {
        {"8388608", 8 * 1024 * 1024}, {"1", 64 * 1024}, {"999999999999", 64 * 1024 * 1024},
        {"4 MiB", 2 * 1024 * 1024},   {"", 2 * 1024 * 1024},
    };
    for (const sCase& c : cases)
    {
        ASSERT_EQ(VytComUnregister(), VytSuccess);
        ::setenv("VYT_COM_QUEUE_BYTES", c.text, 1);
        VytComRegInfo_t reg{};
        const int rc = VytComRegister(0x202, &reg);
        ::unsetenv("VYT_COM_QUEUE_BYTES");
        ASSERT_EQ(rc, VytSuccess) << VytErrno;
        VytComQueueInfo_t q{};
        ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
        EXPECT_EQ(q.queueLength, c.capacity) << "'" << c.text << "'";
    }
}

// A queue made larger takes a burst beyond the default capacity and fills
// past the dispatcher's 80 % before its senders are refused: the send
// buffer follows the capacity, so that the kernel's charge for the messages
// in flight does not stop them first.
TEST_F(VytCom, ALargerQueueFillsPastItsThresholdBeforeItRefuses)
{
    constexpr int32_t kCapacity = 8 * 1024 * 1024;
    {
        // What the kernel gives (twice net.core.wmem_max at most).
        const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_GE(probe, 0);
        int room = 2 * kCapacity;
        ::setsockopt(probe, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        socklen_t len = sizeof room;
        ::getsockopt(probe, SOL_SOCKET, SO_SNDBUF, &room, &len);
        ::close(probe);
        if (room < kCapacity)
            GTEST_SKIP() << "the kernel gives a send buffer of " << room << " bytes (net.core.wmem_max)";
    }
    ASSERT_EQ(VytComUnregister(), VytSuccess);
    ::setenv("VYT_COM_QUEUE_BYTES", std::to_string(kCapacity).c_str(), 1);
    VytComRegInfo_t reg{};
    const int rc = VytComRegister(0x202, &reg);
    ::unsetenv("VYT_COM_QUEUE_BYTES");
    ASSERT_EQ(rc, VytSuccess) << VytErrno;

    std::string body(60000, 'b');
    VytComQueueInfo_t q{};
    int64_t sent = 0;
    for (; sent < 1000; ++sent)
    {
        VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        if (VytComSendMessage("tester", &msg, 0) != VytSuccess)
            break;
    }
    ASSERT_LT(sent, 1000);
    EXPECT_EQ(VytErrno, VYT_EQFULL);
    ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
    EXPECT_EQ(q.queueLength, kCapacity);
    EXPECT_GT(static_cast<int64_t>(q.bytesUsed) * 100 / kCapacity, 80)
        << "refused at " << q.bytesUsed << " bytes of " << kCapacity;
}

TEST_F(VytCom, AliasFillFollowsANewDirectory)
{
    startPeer("echo", "idle");
    writeAliases("alias watched backup tester@1:4:1 idle@1:4:2\n");
    constexpr int kHeld = 5;
    // Sent through the alias (which has the directory read): they wait in
    // this test's own queue, its first member.
    for (int i = 0; i < kHeld; ++i)
        ASSERT_EQ(sendText("watched", 7, "held"), VytSuccess);
    VytComQueueInfo_t fill;
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(VytComQueueFill("watched", &fill), VytSuccess);
        ASSERT_EQ(fill.numMessages, kHeld) << i;
    }
    writeAliases("alias watched backup idle@1:4:1 tester@1:4:2\n");
    // The directory file is looked at again within a poll interval.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        ASSERT_EQ(VytComQueueFill("watched", &fill), VytSuccess);
        if (fill.numMessages == 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(fill.numMessages, 0);
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(VytComQueueFill("watched", &fill), VytSuccess);
        EXPECT_EQ(fill.numMessages, 0) << i;
    }
    // The member's own name still reads its own queue.
    ASSERT_EQ(VytComQueueFill("tester", &fill), VytSuccess);
    EXPECT_EQ(fill.numMessages, kHeld);
    for (int i = 0; i < kHeld; ++i)
        ASSERT_EQ(receiveFor(5000).rc, VytSuccess) << i;
}

// Fills the queue of a receiver that takes nothing; the number of messages
// it holds.
int fillQueue(const char* dest)
{
    std::string body(60000, 'f');
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
    int sent = 0;
    while (sent < 10000 && VytComSendMessage(dest, &msg, 2) == VytSuccess)
        ++sent;
    return sent;
}

// A send that waits for room: it fails at its bound while the receiver takes
// nothing, goes as soon as the receiver takes its queue (long before its
// bound), and a receiver that ends meanwhile ends the wait.
TEST_F(VytCom, WaitingSendGoesWhenTheReceiverMakesRoomAndFailsAtItsBound)
{
    using std::chrono::steady_clock;
    const pid_t peer = startPeer("gated", "gated1");
    const int held = fillQueue("gated1");
    ASSERT_GT(held, 0);
    ASSERT_LT(held, 10000);
    ASSERT_EQ(VytErrno, VYT_EQFULL);

    std::string text = "last";
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), text.data()};
    struct sCase
    {
        int timeoutMs;
        int err;
    };
    for (const sCase c : {sCase{-1, VYT_EINVAL}, sCase{0, VYT_EQFULL}, sCase{300, VYT_EQFULL}})
    {
        const auto start = steady_clock::now();
        EXPECT_EQ(VytComSendMessageWait("gated1", &msg, 2, c.timeoutMs), VytFailure) << c.timeoutMs;
        EXPECT_EQ(VytErrno, c.err) << c.timeoutMs;
        EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(std::max(c.timeoutMs, 0))) << c.timeoutMs;
    }
    // Unknown names still fail at once, whatever the bound.
    EXPECT_EQ(VytComSendMessageWait("nobody", &msg, 2, 60000), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTARGET);

    // The receiver starts taking its queue once the send waits.
    const auto start = steady_clock::now();
    std::atomic<int> rc{-1};
    std::atomic<pid_t> tid{0};
    std::thread sender([&] {
        tid = vyttest::ownThreadId();
        rc = VytComSendMessageWait("gated1", &msg, 2, 120000);
    });
    while (tid.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(vyttest::waitUntilThreadPolls(tid.load()));
    ASSERT_EQ(::kill(peer, SIGUSR1), 0);
    sender.join();
    EXPECT_EQ(rc.load(), VytSuccess) << VytErrno;
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(60)) << "woken by the bound, not by the receiver";
    // Everything arrived, the waiting message last.
    int err = 0;
    EXPECT_EQ(request("gated1", "count", 10000, &err), std::to_string(held + 1)) << err;
}

TEST_F(VytCom, WaitingSendEndsWhenTheReceiverEnds)
{
    using std::chrono::steady_clock;
    const pid_t peer = startPeer("gated", "gated1");
    ASSERT_GT(fillQueue("gated1"), 0);
    ASSERT_EQ(VytErrno, VYT_EQFULL);
    std::string text = "last";
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), text.data()};
    const auto start = steady_clock::now();
    std::atomic<int> rc{-1}, err{0};
    std::atomic<pid_t> tid{0};
    std::thread sender([&] {
        tid = vyttest::ownThreadId();
        rc = VytComSendMessageWait("gated1", &msg, 2, 120000);
        err = VytErrno;
    });
    while (tid.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(vyttest::waitUntilThreadPolls(tid.load()));
    killAndReap(peer);
    sender.join();
    EXPECT_EQ(rc.load(), VytFailure);
    EXPECT_EQ(err.load(), VYT_EUNAVAIL);
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(VytCom, TooSmallBufferLeavesTheMessageForARetryWithAPlatformBuffer)
{
    ASSERT_EQ(sendText("tester", 7, std::string(3000, 'b')), VytSuccess);
    ASSERT_EQ(sendText("tester", 8, "next"), VytSuccess);
    char small[100];
    VytComMsg_t msg{0, 0, sizeof small, small};
    VytComMsgInfo_t info;
    ASSERT_EQ(VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EOVERFLOW);

    VytComMsg_t any{0, 0, 0, nullptr};
    ASSERT_EQ(VytComReceiveMessage(&any, &info, VYT_COM_WAIT, 0, 0), VytSuccess);
    EXPECT_EQ(any.type, 7);
    EXPECT_EQ(any.length, 3000);
    ASSERT_NE(any.data, nullptr);
    std::free(any.data);
    EXPECT_EQ(receiveFor(1000).body, "next");

    // An empty message still comes with a buffer to free.
    ASSERT_EQ(sendText("tester", 9, ""), VytSuccess);
    VytComMsg_t empty{0, 0, 0, nullptr};
    ASSERT_EQ(VytComReceiveMessage(&empty, &info, VYT_COM_WAIT, 0, 0), VytSuccess);
    EXPECT_EQ(empty.length, 0);
    EXPECT_NE(empty.data, nullptr);
    std::free(empty.data);
}

// The stand-in's fault of receives without a buffer: each one it fails
// leaves the message queued; a receive with a buffer of its own is not
// touched by it.
TEST_F(VytCom, UnbufferedReceiveFaultsLeaveTheMessageQueued)
{
    ASSERT_EQ(sendText("tester", 7, std::string(3000, 'b')), VytSuccess);
    VytComMsgInfo_t info;
    VytComFailNextUnbufferedReceives(2);
    for (int i = 0; i < 2; ++i)
    {
        VytComMsg_t none{0, 0, 0, nullptr};
        EXPECT_EQ(VytComReceiveMessage(&none, &info, VYT_COM_WAIT, 0, 0), VytFailure) << i;
        EXPECT_EQ(VytErrno, VYT_EOVERFLOW) << i;
    }
    VytComMsg_t any{0, 0, 0, nullptr};
    ASSERT_EQ(VytComReceiveMessage(&any, &info, VYT_COM_WAIT, 0, 0), VytSuccess);
    EXPECT_EQ(any.type, 7);
    EXPECT_EQ(any.length, 3000);
    std::free(any.data);

    ASSERT_EQ(sendText("tester", 8, "next"), VytSuccess);
    VytComFailNextUnbufferedReceives(1);
    EXPECT_EQ(receiveFor(1000).body, "next");
    VytComFailNextUnbufferedReceives(0);
}

TEST_F(VytCom, TypeFilteredReceiveLeavesTheOthersInOrder)
{
    startPeer("echo", "echo1");
    for (const char* t : {"a", "b"})
        ASSERT_EQ(sendText("tester", 10, t), VytSuccess);
    ASSERT_EQ(sendText("echo1", 20, "wanted"), VytSuccess);   // comes back later, from another process
    ASSERT_EQ(sendText("tester", 10, "c"), VytSuccess);

    const sReceived wanted = receiveFor(5000, 20);
    ASSERT_EQ(wanted.rc, VytSuccess);
    EXPECT_EQ(wanted.body, "wanted");
    VytComQueueInfo_t q;
    ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
    EXPECT_EQ(q.numMessages, 3);   // set aside or still in the socket, depending on arrival
    EXPECT_EQ(receiveFor(300, 20).err, VYT_EINTR);   // no second one: times out
    for (const char* t : {"a", "b", "c"})
        EXPECT_EQ(receiveFor(1000).body, t);
}

TEST_F(VytCom, WaitArguments)
{
    EXPECT_EQ(receiveFor(0).err, VYT_EINTR);
    char buffer[16];
    VytComMsg_t msg{0, 0, sizeof buffer, buffer};
    EXPECT_EQ(VytComReceiveMessage(&msg, nullptr, VYT_COM_NOWAIT, 0, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINTR);
    // A wait of 3 ticks ends after about 30 ms.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VytComReceiveMessage(&msg, nullptr, 3, 0, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINTR);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(VytComReceiveMessage(nullptr, nullptr, 2, 0, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
}

std::atomic<int> g_alarms{0};
void onAlarm(int)
{
    g_alarms.fetch_add(1);
    VytComCancel();
}

TEST_F(VytCom, CancelFromASignalHandlerEndsABlockedReceive)
{
    g_alarms.store(0); // counts this run's alarm only (the test may be repeated)
    struct sigaction sa{};
    sa.sa_handler = onAlarm;
    ASSERT_EQ(::sigaction(SIGALRM, &sa, nullptr), 0);
    itimerval timer{};
    timer.it_value.tv_usec = 50000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
    char buffer[16];
    VytComMsg_t msg{0, 0, sizeof buffer, buffer};
    EXPECT_EQ(VytComReceiveMessage(&msg, nullptr, VYT_COM_WAIT, 0, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINTR);
    EXPECT_EQ(g_alarms.load(), 1);
    // The cancel was used up: the next receive takes a message as usual.
    ASSERT_EQ(sendText("tester", 7, "after"), VytSuccess);
    EXPECT_EQ(receiveFor(1000).body, "after");
    // A cancel while nobody waits ends the next receive.
    VytComCancel();
    EXPECT_EQ(receiveFor(5000).err, VYT_EINTR);
}

TEST_F(VytCom, SendReceiveAnsweredFromAnotherThread)
{
    startPeer("threaded", "worker");
    int err = -1;
    EXPECT_EQ(request("worker", "job", 5000, &err), "from-thread");
    EXPECT_EQ(err, 0);
}

TEST_F(VytCom, SendReceiveTimesOutAndDropsTheLateAnswer)
{
    startPeer("late", "slow");
    int err = 0;
    EXPECT_EQ(request("slow", "first", 200, &err), "");
    EXPECT_EQ(err, VYT_EINTR);
    // The peer now answers the first request late, then the second: only the
    // second answer reaches this request.
    EXPECT_EQ(request("slow", "second", 5000, &err), "new");
    EXPECT_EQ(err, 0);
}

TEST_F(VytCom, ConcurrentRequestsGetTheirOwnAnswers)
{
    startPeer("echo", "echo1");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i)
            {
                const std::string text = std::to_string(t) + "/" + std::to_string(i);
                if (request("echo1", text, 5000) != text)
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(VytCom, ReplyToAPlainMessageGoesToTheSendersQueue)
{
    ASSERT_EQ(sendText("tester", 7, "ask"), VytSuccess);
    const sReceived asked = receiveFor(1000);
    ASSERT_EQ(asked.rc, VytSuccess);
    VytComMsg_t answer{8, VYT_COM_MSG_VERSION, 2, const_cast<char*>("ok")};
    ASSERT_EQ(VytComReply(&asked.info, &answer), VytSuccess);
    const sReceived r = receiveFor(1000);
    EXPECT_EQ(r.type, 8);
    EXPECT_EQ(r.body, "ok");

    VytComMsgInfo_t forged{};
    EXPECT_EQ(VytComReply(&forged, &answer), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    EXPECT_EQ(VytComSendReceive("tester", &answer, 0, &answer), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
}

TEST_F(VytCom, ManyThreadsSendAtOnce)
{
    startPeer("echo", "echo1");
    constexpr int THREADS = 4, EACH = 300;
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &failed] {
            for (int i = 0; i < EACH; ++i)
            {
                const std::string text = std::to_string(t) + " " + std::to_string(i);
                while (sendText("echo1", 7, text) != VytSuccess)
                    if (VytErrno != VYT_EQFULL)
                    {
                        ++failed;
                        return;
                    }
            }
        });
    std::vector<int> next(THREADS, 0);
    for (int n = 0; n < THREADS * EACH; ++n)
    {
        const sReceived r = receiveFor(5000);
        ASSERT_EQ(r.rc, VytSuccess) << n;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(r.body.c_str(), "%d %d", &t, &i), 2);
        ASSERT_EQ(i, next[t]) << "thread " << t;   // each thread's messages keep their order
        ++next[t];
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failed.load(), 0);
}

// A thread that received before keeps no endpoint of its own: once the
// process unregisters, the name is free to take again at once (in this
// process too), the thread's next receive takes from the new registration,
// and one after the next unregistration finds none.
TEST_F(VytCom, AThreadThatReceivedFollowsUnregistrationAndRegistrationAgain)
{
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;       // receives the main thread asked for; 9: stop
    int answered = 0;   // receives done by the thread
    sReceived seen[3];
    std::thread receiver([&] {
        for (int round = 0; round < 3; ++round)
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return step > round; });
            if (step == 9)
                return;
            lock.unlock();
            const sReceived r = receiveFor(5000);
            lock.lock();
            seen[round] = r;
            ++answered;
            changed.notify_all();
        }
    });
    const auto next = [&](int round) {
        std::unique_lock lock(mutex);
        step = round + 1;
        changed.notify_all();
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return answered > round; });
    };
    const auto stop = [&] {
        std::lock_guard lock(mutex);
        step = 9;
        changed.notify_all();
    };
    VytComRegInfo_t reg{};
    bool ok = sendText("tester", 7, "first") == VytSuccess && next(0) && VytComUnregister() == VytSuccess;
    const bool registered = ok && VytComRegister(0x202, &reg) == VytSuccess;   // the old endpoint is gone
    ok = registered && sendText("tester", 7, "second") == VytSuccess && next(1) && VytComUnregister() == VytSuccess &&
         next(2);
    stop();
    receiver.join();
    EXPECT_TRUE(registered) << VytErrno;
    ASSERT_TRUE(ok);
    EXPECT_EQ(seen[0].body, "first");
    EXPECT_EQ(seen[1].rc, VytSuccess) << seen[1].err;
    EXPECT_EQ(seen[1].body, "second");
    EXPECT_EQ(seen[2].rc, VytFailure);
    EXPECT_EQ(seen[2].err, VYT_ENOTREG);
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
}

TEST_F(VytCom, RegistrationAndQueueStates)
{
    VytComQueueInfo_t q;
    ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
    EXPECT_EQ(q.state, VYT_COM_QUEUE_DIRECT);
    EXPECT_EQ(q.ownerPid, ::getpid());
    ASSERT_EQ(VytNmReady(), VytSuccess);   // no node daemon: acts locally
    ASSERT_EQ(VytComQueueInfo("tester", &q), VytSuccess);
    EXPECT_EQ(q.state, VYT_COM_QUEUE_FULLY_AVAILABLE);

    const pid_t peer = startPeer("echo", "echo1");
    // A second process cannot take a name that a living process holds.
    spawn({VYT_TEST_PEER, "echo", "echo1", "tester"}, "echo1");
    const pid_t twin = m_children.back();
    int status = 0;
    ASSERT_EQ(::waitpid(twin, &status, 0), twin);
    std::erase(m_children, twin);
    EXPECT_EQ(WEXITSTATUS(status), 3);

    killAndReap(peer);
    ASSERT_EQ(VytComQueueInfo("echo1", &q), VytSuccess);
    EXPECT_EQ(q.state, VYT_COM_QUEUE_NOT_AVAILABLE);
    EXPECT_EQ(VytComQueueInfo("never", &q), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTARGET);

    // The name is free again once its holder is gone; the record says it was
    // not restarted (the peer's hello carries "<name>:<restarted>").
    spawn({VYT_TEST_PEER, "echo", "echo1", "tester"}, "echo1");
    const sReceived hello = receiveFor(10000, 1);
    ASSERT_EQ(hello.rc, VytSuccess) << hello.err;
    EXPECT_EQ(hello.body, "echo1:0");
    ASSERT_EQ(VytComUnregister(), VytSuccess);
    EXPECT_EQ(VytComUnregister(), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTREG);
    EXPECT_EQ(receiveFor(0).err, VYT_ENOTREG);
}

// A receiver killed and started again. While its successor takes the name
// over (it holds the queue's block, and makes its queue only next), the
// queue says that nobody takes from it, as a send finds: what the killed
// one left in the block (registered, its owner's pid) is not the
// successor's word. Once the successor has registered, the queue says so
// and the first send reaches it.
TEST_F(VytCom, AQueueTakenOverByASuccessorSaysWhatItsNewOwnerDoes)
{
    const pid_t first = startPeer("echo", "echo1");
    ASSERT_EQ(sendText("echo1", 7, "before"), VytSuccess) << VytErrno;
    EXPECT_EQ(receiveFor(10000, 7).body, "before");
    VytComQueueInfo_t q{};
    ASSERT_EQ(VytComQueueInfo("echo1", &q), VytSuccess);
    ASSERT_EQ(q.state, VYT_COM_QUEUE_DIRECT);
    killAndReap(first);

    // The successor, caught where the queue's block is its own and the rest
    // of the registration is still to come. Only what is safe after a fork
    // of a process with threads runs in it.
    const std::string block = vyt::com::statsPath("echo1");
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t successor = ::fork();
    ASSERT_GE(successor, 0);
    if (successor == 0)
    {
        const int fd = ::open(block.c_str(), O_RDWR | O_CLOEXEC);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(held[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    m_children.push_back(successor);
    char ok = 0;
    ASSERT_EQ(::read(held[0], &ok, 1), 1);
    ::close(held[0]);
    ::close(held[1]);
    ASSERT_EQ(ok, 'y');
    ASSERT_EQ(VytComQueueInfo("echo1", &q), VytSuccess);
    EXPECT_EQ(q.state, VYT_COM_QUEUE_NOT_AVAILABLE);
    EXPECT_EQ(q.ownerPid, 0);
    EXPECT_EQ(sendText("echo1", 7, "meanwhile"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    killAndReap(successor);

    const pid_t second = startPeer("echo", "echo1");
    ASSERT_EQ(VytComQueueInfo("echo1", &q), VytSuccess);
    EXPECT_EQ(q.state, VYT_COM_QUEUE_DIRECT);
    EXPECT_EQ(q.ownerPid, second);
    ASSERT_EQ(sendText("echo1", 7, "after"), VytSuccess) << VytErrno;
    EXPECT_EQ(receiveFor(10000, 7).body, "after");
}

TEST_F(VytCom, NodeManagerCallsWithoutANodeDaemon)
{
    int32_t node = 0;
    ASSERT_EQ(VytNmGetOwnNodeId(&node), VytSuccess);
    EXPECT_EQ(node, 1);
    EXPECT_EQ(VytNmGetOwnNodeId(nullptr), VytFailure);
    EXPECT_EQ(VytNmChangeAliasMembership(VYT_NM_ALIAS_LEAVE), VytSuccess);   // nothing to leave
    EXPECT_EQ(VytNmObserveProcess("somebody"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    EXPECT_EQ(VytComChangeQueue("sq1", 1), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    VytNmAttachInfo_t attach{};
    EXPECT_EQ(VytNmAttach(&attach), VytFailure);   // no name
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    std::strcpy(attach.name, "calldoctor");
    EXPECT_EQ(VytNmAttach(&attach), VytSuccess);
    EXPECT_EQ(VytNmDetach(0), VytSuccess);
}

TEST(VytComNoFixture, AttachNameBecomesTheLogicalName)
{
    char templ[] = "/tmp/vytXXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    ::setenv("VYT_NODE_DIR", templ, 1);
    ::unsetenv("VYT_LOGICAL_NAME");
    VytNmAttachInfo_t attach{};
    std::strcpy(attach.name, "uagatedump_1");
    ASSERT_EQ(VytNmAttach(&attach), VytSuccess);
    VytComRegInfo_t reg{};
    std::strcpy(reg.logicalName, "ignored");
    ASSERT_EQ(VytComRegister(1, &reg), VytSuccess);
    EXPECT_STREQ(reg.logicalName, "uagatedump_1");
    VytComUnregister();
    VytNmDetach(0);
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
}

TEST(VytComNoFixture, RegisterTakesTheNameFromTheRecordWhenNothingElseGivesOne)
{
    char templ[] = "/tmp/vytXXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    ::setenv("VYT_NODE_DIR", templ, 1);
    ::unsetenv("VYT_LOGICAL_NAME");
    VytComRegInfo_t reg{};
    EXPECT_EQ(VytComRegister(515, &reg), VytFailure);   // no name anywhere
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    std::strcpy(reg.logicalName, "HDT11");
    ASSERT_EQ(VytComRegister(515, &reg), VytSuccess);
    EXPECT_STREQ(reg.logicalName, "HDT11");
    EXPECT_EQ(reg.restarted, 0);
    EXPECT_EQ(VytComRegister(515, nullptr), VytFailure);
    VytComUnregister();
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
}

// The name's lock file that cannot be opened (here a directory stands in its
// place) leaves the name free: the registration fails as not registered, not
// as a name another process holds.
TEST(VytComNoFixture, ALockFileThatCannotBeOpenedIsNotANameInUse)
{
    char templ[] = "/tmp/vytXXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    ::setenv("VYT_NODE_DIR", templ, 1);
    ::unsetenv("VYT_RUN_DIR");
    ::unsetenv("VYT_LOGICAL_NAME");
    std::filesystem::create_directories(std::string(templ) + "/run/q.HDT12.lk");
    VytComRegInfo_t reg{};
    std::strcpy(reg.logicalName, "HDT12");
    EXPECT_EQ(VytComRegister(515, &reg), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTREG);
    std::filesystem::remove(std::string(templ) + "/run/q.HDT12.lk");
    EXPECT_EQ(VytComRegister(515, &reg), VytSuccess);
    VytComUnregister();

    // A name a living process holds is busy.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0)
    {
        VytComRegInfo_t own{};
        std::strcpy(own.logicalName, "HDT12");
        const char ok = VytComRegister(515, &own) == VytSuccess ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(VytComRegister(515, &reg), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EBUSY);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
}
} // namespace

// The node's run directory and id follow every way the environment changes,
// though an unchanged environment is not searched again.
TEST(VytComNodeEnv, FollowsTheEnvironmentWhateverChangedIt)
{
    const char* savedRun = std::getenv("VYT_RUN_DIR");
    const char* savedId = std::getenv("VYT_NODE_ID");
    const std::string run = savedRun != nullptr ? savedRun : "";
    const std::string id = savedId != nullptr ? savedId : "";

    ::setenv("VYT_RUN_DIR", "/tmp/env-a", 1);
    ::setenv("VYT_NODE_ID", "1", 1);
    EXPECT_EQ(vyt::com::nodeEnv().runDir, "/tmp/env-a");
    EXPECT_EQ(vyt::com::nodeEnv().runDir, "/tmp/env-a");  // unchanged: the kept value
    ::setenv("VYT_RUN_DIR", "/tmp/env-b", 1);             // an existing variable set anew
    EXPECT_EQ(vyt::com::nodeEnv().runDir, "/tmp/env-b");
    ::setenv("VYT_TEST_OTHER_VARIABLE", "x", 1);          // another variable added
    EXPECT_EQ(vyt::com::nodeEnv().runDir, "/tmp/env-b");
    ::setenv("VYT_NODE_ID", "2", 1);
    EXPECT_EQ(vyt::com::nodeEnv().nodeId, 2);
    ::unsetenv("VYT_TEST_OTHER_VARIABLE");                // the slots after it move down
    ::setenv("VYT_RUN_DIR", "/tmp/env-c", 1);
    EXPECT_EQ(vyt::com::nodeEnv().runDir, "/tmp/env-c");
    ::unsetenv("VYT_RUN_DIR");                            // gone: the default under the node directory
    EXPECT_NE(vyt::com::nodeEnv().runDir, "/tmp/env-c");
    ::setenv("VYT_RUN_DIR", "/tmp/env-d", 1);             // back as a new variable
    EXPECT_EQ(vyt::com::nodeEnv().runDir, "/tmp/env-d");

    if (savedRun != nullptr)
        ::setenv("VYT_RUN_DIR", run.c_str(), 1);
    else
        ::unsetenv("VYT_RUN_DIR");
    if (savedId != nullptr)
        ::setenv("VYT_NODE_ID", id.c_str(), 1);
    else
        ::unsetenv("VYT_NODE_ID");
}

// What a name may be: 1..63 characters of [A-Za-z0-9_.@-], not starting
// with '.'; anything else (a path, a blank, a byte above 127) is refused.
TEST(VytComNames, OnlyNamesOfTheAllowedCharactersAndLengthAreValid)
{
    const struct
    {
        std::string name;
        bool valid;
    } cases[] = {
        {"uagate11", true},
        {"uce3@2", true},
        {"A-z_0.9", true},
        {std::string(VYT_COM_MAX_NAME_LEN, 'n'), true},
        {std::string(VYT_COM_MAX_NAME_LEN + 1, 'n'), false},
        {"", false},
        {".pair-reply", false},
        {"../etc/x", false},
        {"two words", false},
        {"caf\xc3\xa9", false},
        {"tab\t", false},
        {"x\x7f", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(vyt::com::isValidName(c.name.c_str()), c.valid) << '"' << c.name << '"';
        // The check of a send: the same verdict, the name copied whole and
        // padded with NULs over what the buffer held before.
        char out[VYT_COM_MAX_NAME_LEN + 1];
        std::memset(out, 'x', sizeof out);
        uint32_t hash = 0;
        const int length = vyt::com::copyValidName(c.name.c_str(), out, hash);
        EXPECT_EQ(length >= 0, c.valid) << '"' << c.name << '"';
        if (length < 0)
            continue;
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.name);
        EXPECT_EQ(std::count(out + length, out + sizeof out, '\0'), static_cast<long>(sizeof out) - length);
        char again[VYT_COM_MAX_NAME_LEN + 1];
        uint32_t hashAgain = 0;
        vyt::com::copyValidName(c.name.c_str(), again, hashAgain);
        EXPECT_TRUE(vyt::com::sameName(out, again));
        EXPECT_EQ(hash, hashAgain);
    }
    EXPECT_FALSE(vyt::com::isValidName(nullptr));
    uint32_t hash = 0;
    char out[VYT_COM_MAX_NAME_LEN + 1];
    EXPECT_EQ(vyt::com::copyValidName(nullptr, out, hash), -1);
    char other[VYT_COM_MAX_NAME_LEN + 1];
    vyt::com::copyValidName("uagate11", out, hash);
    vyt::com::copyValidName("uagate12", other, hash);
    EXPECT_FALSE(vyt::com::sameName(out, other));
}

// A path kept from the environment (the configuration file's) is the one
// the environment names now, whatever changed it between two look-ups:
// the variable set, set anew, set again to the same value, taken away and
// put back, moved down by the removal of an entry before it, given with a
// string of the caller's (putenv), and the variables around it added and
// removed so that the environment keeps its length, and set to a value
// that the one before begins, or begins with.
TEST(VytKeptEnvPath, FollowsTheEnvironmentWhateverChangedIt)
{
    const char* savedCfg = std::getenv("VYT_CFG_FILE");
    const char* savedNode = std::getenv("VYT_NODE_DIR");
    const std::string cfg = savedCfg != nullptr ? savedCfg : "";
    const std::string nodeDir = savedNode != nullptr ? savedNode : "";
    ::unsetenv("VYT_CFG_FILE");
    ::unsetenv("VYT_TEST_BEFORE");
    ::unsetenv("VYT_TEST_AFTER");
    static char given[] = "VYT_CFG_FILE=/tmp/cfg-given";
    const struct
    {
        const char* what;
        void (*change)();
    } steps[] = {
        {"missing, the default", [] {}},
        {"nothing changed", [] {}},
        {"another variable added", [] { ::setenv("VYT_TEST_BEFORE", "x", 1); }},
        {"the node directory moved", [] { ::setenv("VYT_NODE_DIR", "/tmp/node-kept", 1); }},
        {"set", [] { ::setenv("VYT_CFG_FILE", "/tmp/cfg-a", 1); }},
        {"nothing changed since it was set", [] {}},
        {"set anew", [] { ::setenv("VYT_CFG_FILE", "/tmp/cfg-b", 1); }},
        {"set again to a value it had", [] { ::setenv("VYT_CFG_FILE", "/tmp/cfg-a", 1); }},
        {"moved down by a removal before it", [] { ::unsetenv("VYT_TEST_BEFORE"); }},
        {"an entry after it added", [] { ::setenv("VYT_TEST_AFTER", "y", 1); }},
        {"taken away", [] { ::unsetenv("VYT_CFG_FILE"); }},
        {"put back with a value it had", [] { ::setenv("VYT_CFG_FILE", "/tmp/cfg-b", 1); }},
        {"the caller's own string", [] { ::putenv(given); }},
        {"the last entry removed, the variable added", [] {
             ::unsetenv("VYT_CFG_FILE");
             ::unsetenv("VYT_TEST_AFTER");
             ::setenv("VYT_CFG_FILE", "/tmp/cfg-c", 1);
             ::setenv("VYT_TEST_AFTER", "y", 1);
         }},
        {"removed with the entry after it, both put back as they were", [] {
             ::unsetenv("VYT_TEST_AFTER");
             ::unsetenv("VYT_CFG_FILE");
             ::setenv("VYT_TEST_AFTER", "y", 1);
             ::setenv("VYT_CFG_FILE", "/tmp/cfg-c", 1);
         }},
        {"set to the value it had with more after it", [] { ::setenv("VYT_CFG_FILE", "/tmp/cfg-c-more", 1); }},
        {"set to the start of that value", [] { ::setenv("VYT_CFG_FILE", "/tmp/cfg-c", 1); }},
    };
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ(vyt::keptCfgFile(), vyt::cfgFile()) << step.what;
    }

    ::unsetenv("VYT_TEST_AFTER");
    if (savedCfg != nullptr)
        ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    else
        ::unsetenv("VYT_CFG_FILE");
    if (savedNode != nullptr)
        ::setenv("VYT_NODE_DIR", nodeDir.c_str(), 1);
    else
        ::unsetenv("VYT_NODE_DIR");
}

namespace
{
// User and system CPU time of a process, in clock ticks.
long cpuTicks(pid_t pid)
{
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // The name (field 2) may hold blanks: go past its closing parenthesis.
    std::getline(in, field, ')');
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
    {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// The state letter of each thread of a process ('S' asleep, 'Z' ended, ...).
std::string taskStates(pid_t pid)
{
    std::string states;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        const std::string stat = readFile(it->path().string() + "/stat");
        const size_t close = stat.rfind(')');   // past the name, which may hold blanks
        if (close != std::string::npos && close + 2 < stat.size())
            states += stat[close + 2];
    }
    return states;
}

int openDescriptors(pid_t pid)
{
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// A receiver that takes its first sender's ring with no descriptor to spare
// starts its page keeper then: the keeper's start must need none (the page
// itself is not made), and the receiver serves on once descriptors are free.
TEST_F(VytCom, AReceiverStartsItsPageKeeperWithAFullDescriptorTable)
{
    const pid_t peer = startPeer("echo", "p2");   // no sender has reached it yet
    rlimit normal{};
    ASSERT_EQ(::prlimit(peer, RLIMIT_NOFILE, nullptr, &normal), 0) << std::strerror(errno);
    // Room for the connection and its ring, none for the page or a pipe.
    const rlimit low{static_cast<rlim_t>(openDescriptors(peer) + 2), normal.rlim_max};
    ASSERT_EQ(::prlimit(peer, RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);
    const size_t threads = taskStates(peer).size();
    EXPECT_EQ(request("p2", "tight", 5000), "tight");
    // The keeper's thread has run (a thread more, all of them asleep) while
    // the table was still full, or the peer ended.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string states = taskStates(peer);
    while (std::chrono::steady_clock::now() < end && states.find('Z') == std::string::npos &&
           (states.size() <= threads || states.find_first_not_of('S') != std::string::npos))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        states = taskStates(peer);
    }
    EXPECT_EQ(states.find('Z'), std::string::npos) << "the peer ended";
    EXPECT_GT(states.size(), threads) << states;
    ASSERT_EQ(::prlimit(peer, RLIMIT_NOFILE, &normal, nullptr), 0);
    EXPECT_EQ(request("p2", "after", 5000), "after");
    EXPECT_EQ(::waitpid(peer, nullptr, WNOHANG), 0) << "the peer ended";
}

// A receiver whose descriptor table is full neither spins nor loses what
// comes once descriptors are free again: connections it cannot take are
// taken with its reserve descriptor and closed, and counted.
TEST_F(VytCom, AReceiverWithAFullDescriptorTableRefusesConnectionsWithoutSpinning)
{
    const pid_t peer = startPeer("echo", "p1");
    ASSERT_EQ(request("p1", "before", 2000), "before");   // the peer's files are open
    const int limit = openDescriptors(peer) + 4;
    rlimit normal{};
    ASSERT_EQ(::prlimit(peer, RLIMIT_NOFILE, nullptr, &normal), 0) << std::strerror(errno);
    const rlimit low{static_cast<rlim_t>(limit), normal.rlim_max};
    ASSERT_EQ(::prlimit(peer, RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);
    std::int64_t before = 0;
    vyt::sta::readCounter(vyt::com::ACCEPT_REFUSED_COUNTER, before);

    // Local connections fill the peer's table and keep coming.
    sockaddr_un addr{};
    socklen_t len = 0;
    ASSERT_TRUE(vyt::com::makeAddress(vyt::com::queuePath("p1"), addr, len));
    std::vector<int> held;
    for (int i = 0; i < 40; ++i)
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        {
            ::close(fd);
            continue;
        }
        held.push_back(fd);
    }
    std::int64_t refused = 0;
    ASSERT_TRUE([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (vyt::sta::readCounter(vyt::com::ACCEPT_REFUSED_COUNTER, refused) && refused > before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }()) << "no refused connection counted";
    // A second of the full table: a spinning receiver burns all of it.
    const long ticksBefore = cpuTicks(peer);
    const auto window = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - window).count();
    const long ticks = cpuTicks(peer) - ticksBefore;
    EXPECT_LT(ticks, static_cast<long>(0.2 * seconds * ::sysconf(_SC_CLK_TCK))) << ticks << " ticks";

    // Descriptors free again: a sender is served and named.
    for (const int fd : held)
        ::close(fd);
    ASSERT_EQ(::prlimit(peer, RLIMIT_NOFILE, &normal, nullptr), 0);
    ASSERT_TRUE([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
            if (request("p1", "after", 500) == "after")
                return true;
        return false;
    }());
    ASSERT_EQ(sendText("p1", 60, "echo me"), VytSuccess);
    const sReceived echo = receiveFor(5000, 60);
    EXPECT_EQ(echo.rc, VytSuccess);
    EXPECT_EQ(echo.body, "echo me");
}
} // namespace
