// calldoctor driven as the operator drives it: the program started on a node
// directory of its own, its answers given through a pipe or a pseudo-terminal,
// against the node's real context store (filled and checked from here).
#include "CdChange.h"
#include "CdConsole.h"
#include "CdView.h"
#include "UceGlobals.h"
#include "UceMsgValidate.h"
#include "VytCom.h"
#include "VytCtx.h"
#include "VytNm.h"
#include "VytTestDirs.h"
#include "cMsgIPAddress.h"
#include "cUceRWCallContext.h"
#include "CdToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace cdtest;
std::string gNode;

// A pseudo-terminal session: answers are typed as the output asks for them.
class cPtySession
{
public:
    explicit cPtySession(const std::vector<std::string>& args)
    {
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) execTool(args);
    }
    ~cPtySession()
    {
        if (m_master >= 0) ::close(m_master);
    }
    // Reads until the output holds text after what was seen so far.
    bool waitFor(const std::string& text)
    {
        for (;;)
        {
            std::size_t at = m_out.find(text, m_seen);
            if (at != std::string::npos)
            {
                m_seen = at + text.size();
                return true;
            }
            char buf[4096];
            ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            m_out.append(buf, static_cast<std::size_t>(n));
        }
    }
    void type(const std::string& line) { ASSERT_EQ(::write(m_master, line.data(), line.size()), (ssize_t)line.size()); }
    int finish()
    {
        while (waitFor("\x01never")) {}
        return waitStatus(m_pid);
    }
    pid_t pid() const { return m_pid; }
    const std::string& out() const { return m_out; }

private:
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_out;
    std::size_t m_seen = 0;
};

std::string hex(const std::string& name)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : name.substr(0, 16))
    {
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}

bool exists(const std::string& name, int type)
{
    int length = 0;
    void* data = nullptr;
    bool ok = VytCtxGetContext(name.data(), static_cast<int>(name.size()), type, &length, &data) == 0;
    std::free(data);
    return ok;
}

int countOfType(int type)
{
    void* handle = nullptr;
    int a = 0, b = 0, total = 0;
    if (VytCtxNamesSetup(type, 0, 0, &handle, &a, &b, &total) != 0) return -1;
    std::free(handle);
    return total;
}

void clearType(int type)
{
    cd::walkType(type, [&](const VytCtxNameRec& n) { VytCtxDeleteContext(n.m_name, n.m_nameLength, type); });
}

// A call context as the engine stores it, with a few fields the views show.
std::string makeCall(int itsState = 0, const char* legAlias = "uagate1", bool nullLegA = false)
{
    std::vector<unsigned char> raw(std::max<std::size_t>(sizeof(cUceRWCallContext), UCE_CTX_RECORD_SIZE));
    auto* ctx = new (raw.data()) cUceRWCallContext();
    ctx->initContext();
    ctx->setITSstate(itsState);
    ctx->setLegSignalingManagerAlias(0, legAlias);
    sCommonContextId leg{};
    if (nullLegA)
        leg.setNull();
    else
        std::memset(leg.contextName, 0xAB, 16);
    ctx->setLegContextID(0, leg);
    char* name = nullptr;
    int length = 0;
    VytCtxContextAttr attr{};
    EXPECT_EQ(VytCtxCreateContext(&name, &length, 55, &attr, UCE_CTX_RECORD_SIZE, raw.data()), 0);
    std::string n(name, static_cast<std::size_t>(length));
    std::free(name);
    ctx->freeContext();
    return n;
}

class CalldoctorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::signal(SIGPIPE, SIG_IGN);  // the tool may end before it read every answer
        gNode = vyttest::makeTempDirForProcess("calldoctor");
        ::setenv("VYT_NODE_DIR", gNode.c_str(), 1);
        ::unsetenv("VYT_RUN_DIR");
        ::unsetenv("VYT_LOG_DIR");
        ::unsetenv("VYT_CFG_FILE");
        std::memcpy(My_alias_with_backup, "cdpeer", 7);
    }
    void SetUp() override
    {
        for (int t : {55, 98, 100, 102, 111, 112}) clearType(t);
        cd::gCdStop = 0;
    }
};

TEST_F(CalldoctorTest, ListsTheCallContextsAndQuitsWithStatusOne)
{
    const std::string a = makeCall(), b = makeCall();
    sRun r = runPiped({}, "13\n\n0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Found ctx " + hex(a) + ", namelength = 16, type = 55"), std::string::npos);
    EXPECT_NE(r.out.find("Found ctx " + hex(b) + ", namelength = 16, type = 55"), std::string::npos);
    EXPECT_NE(r.out.find("Total of 2 displayed"), std::string::npos);
    EXPECT_NE(r.out.find("Exiting......"), std::string::npos);
}

TEST_F(CalldoctorTest, EndOfInputEndsTheMenuAndEveryDialogue)
{
    // Each input ends in the middle of a dialogue: the tool leaves, removes nothing.
    const std::string call = makeCall();
    for (const char* input : {"", "14\n", "14\n" "0011", "200\n", "2\n55\n", "abc\n"})
    {
        sRun r = runPiped({"-dev"}, input);
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_TRUE(exists(call, 55)) << input;
    }
}

// A context id is read as 32 digits, two for a byte, however the operator
// spreads them; a character that is no hexadecimal digit counts as 0, and
// what follows the 32nd digit on its line is dropped.
TEST_F(CalldoctorTest, ContextIdIsReadAsThirtyTwoDigitsAsTyped)
{
    const std::string call = makeCall();
    const std::string id = hex(call);
    std::string spaced;
    for (std::size_t i = 0; i < id.size(); i += 2) spaced += id.substr(i, 2) + (i == 14 ? "\n" : " ");
    struct sCase
    {
        const char* what;
        std::string typed;
        std::string read;
    };
    const sCase cases[] = {
        {"a wrong character", id.substr(0, 31) + "G", id.substr(0, 31) + "0"},
        {"more digits than the id holds", id + "0F y", id},
        {"pairs over lines and blanks", spaced, id},
    };
    for (const sCase& c : cases)
    {
        sRun r = runPiped({}, "14\n" + c.typed + "\nn\n\n0\n");
        EXPECT_NE(r.out.find("About to delete: " + c.read + "\n"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(exists(call, 55)) << c.what;
    }

    sRun r = runPiped({}, "14\n" + id + "\ny\n\n0\n");
    EXPECT_NE(r.out.find(id + "    removed"), std::string::npos);
    EXPECT_FALSE(exists(call, 55));
}

TEST_F(CalldoctorTest, OnlyTheSingleLetterYConfirms)
{
    struct
    {
        const char* answer;
        bool removes;
    } cases[] = {{"y\n", true}, {"Y\n", true}, {"yes\n", false}, {"\n", false}, {"n\n", false}, {" y\n", false}, {"", false}};
    for (const auto& c : cases)
    {
        clearType(55);
        makeCall();
        makeCall();
        sRun r = runPiped({}, std::string("200\n") + c.answer + "\n0\n");
        EXPECT_EQ(countOfType(55), c.removes ? 0 : 2) << c.answer;
        EXPECT_EQ(r.out.find("Total of 2 removed") != std::string::npos, c.removes) << c.answer;
    }
}

// "-cX" is the operator's order to remove every call context: it asks
// nothing, whatever the input holds; an argument that only contains it is
// no option.
TEST_F(CalldoctorTest, CommandLineRemovalActsOnTheExactOptionWithoutAsking)
{
    struct
    {
        std::vector<std::string> args;
        const char* input;
        int status;
        bool removes;
    } cases[] = {
        {{"-cX"}, "n\n", 0, true},
        {{"-cX"}, "", 0, true},
        {{"x-cXy"}, "0\n", 1, false},
        {{"--cX"}, "0\n", 1, false},
        {{"-cMx"}, "n\n", 0, false},
        {{"-dev", "-cX"}, "n\n", 0, true},
    };
    for (const auto& c : cases)
    {
        clearType(55);
        makeCall();
        makeCall();
        sRun r = runPiped(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args.back() << " " << c.input;
        EXPECT_EQ(countOfType(55), c.removes ? 0 : 2) << c.args.back() << " " << c.input;
        if (!c.removes) continue;
        EXPECT_EQ(r.out.find("(y/n)"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("This will remove all context's"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Total of 2 removed\nRemove Contexts complete \n"), std::string::npos) << r.out;
    }
}

// "-cMx" removes only hunt-group contexts whose call is gone, so it asks
// nothing: whatever the operator's input holds, the orphan goes.
TEST_F(CalldoctorTest, OrphanedHuntGroupContextsGoTheOthersStay)
{
    const std::string call = makeCall();
    std::string kept = call, orphan = call;
    kept[0] = 0x01;
    orphan[0] = 0x01;
    orphan[15] = static_cast<char>(orphan[15] ^ 0x5A);
    ASSERT_EQ(VytCtxPutContextWithAttr(kept.data(), 16, 98, nullptr, 4, "abcd"), 0);
    for (const char* input : {"y\n", "n\n", ""})
    {
        ASSERT_EQ(VytCtxPutContextWithAttr(orphan.data(), 16, 98, nullptr, 4, "abcd"), 0);
        sRun r = runPiped({"-cMx"}, input);
        EXPECT_EQ(r.status, 0) << input;
        EXPECT_TRUE(exists(kept, 98)) << input;
        EXPECT_FALSE(exists(orphan, 98)) << input;
        EXPECT_EQ(r.out.find("(y/n)"), std::string::npos) << input;
        for (int type : {98, 100, 102})
            EXPECT_NE(r.out.find("Will now try to remove MLHG contexts of type " + std::to_string(type)),
                      std::string::npos)
                << input << " " << type;
        EXPECT_NE(r.out.find("Total of 1 type: 98 removed"), std::string::npos) << input;
        EXPECT_NE(r.out.find("Remove Contexts complete "), std::string::npos) << input;
    }
}

// A number is the one its line begins with; a dialogue number that cannot
// be read is 0, and the entry goes on with it: a context type of 0 reaches
// the removal's own refusal, a hunt-group selection of 0 is no option, a
// count of 0 creates nothing. A menu choice that cannot be read is invalid.
TEST_F(CalldoctorTest, UnreadableNumbersReadAsZero)
{
    makeCall();
    sRun r = runPiped({"-dev"}, "abc\n\n13x\n\n2\nfive\ny\n\n30\nnone\n\n201\nmany\n\ny\nn\n\n77\n\n0\n");
    const auto at = [&](const std::string& text, std::size_t from) {
        const std::size_t found = r.out.find(text, from);
        EXPECT_NE(found, std::string::npos) << text << "\n" << r.out;
        return found == std::string::npos ? from : found;
    };
    std::size_t p = at("Invalid option detected.", 0);
    p = at("Total of 1 displayed", p);
    p = at("This will remove all context's of type: 0\nAre You Sure? (y/n):", p);
    p = at("Ctx Type of 0 is not valid, please set context type and try again.", p);
    p = at("Please enter your selection:\nInvalid option: 0\n", p);
    p = at("Create 0 lifespan=0 are you sure? (y/n): ", p);
    at("Invalid option: 77", p);
    EXPECT_EQ(r.out.find("Created Context #"), std::string::npos);
    EXPECT_EQ(r.out.find("nothing done"), std::string::npos);
    EXPECT_EQ(countOfType(55), 1);
}

TEST_F(CalldoctorTest, ShowsTheBriefViewOfOneCall)
{
    const std::string call = makeCall(7, "uagate9");
    sRun r = runPiped({}, "10\n" + hex(call) + "\ny\n\n10\n" + std::string(32, '0') + "\ny\n\n0\n");
    EXPECT_NE(r.out.find("UCE Context ID: " + hex(call)), std::string::npos);
    EXPECT_NE(r.out.find("\nITS: \nStateMachine: 0.\nState: 7."), std::string::npos);
    EXPECT_NE(r.out.find("Alias: uagate9.\ncontextId: " + std::string(32, 'B').replace(0, 32, "ABABABABABABABABABABABABABABABAB")), std::string::npos);
    EXPECT_NE(r.out.find("My Alias: cdpeer."), std::string::npos);
    EXPECT_NE(r.out.find("Failed to retreive context. VytErrno: 2."), std::string::npos);
}

TEST_F(CalldoctorTest, DumpGoesOwnerOnlyIntoTheLogDirectory)
{
    makeCall();
    makeCall();
    const std::string log = gNode + "/log";
    vyttest::removeDir(log);
    sRun r = runPiped({}, "12\n\n\n0\n");
    EXPECT_NE(r.out.find("Using default filename"), std::string::npos);
    EXPECT_NE(r.out.find("Total of 2 displayed"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((log + "/calldoctor_log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 0);

    // A name that leaves the directory, and a symbolic link in place of the file.
    r = runPiped({}, "12\n../escape.txt\n\n0\n");
    EXPECT_NE(r.out.find("Can't open file "), std::string::npos);
    EXPECT_NE(::access((gNode + "/escape.txt").c_str(), F_OK), 0);
    const std::string target = gNode + "/target.txt";
    vyttest::writeFile(target, "keep");
    ::unlink((log + "/link.txt").c_str());
    ASSERT_EQ(::symlink(target.c_str(), (log + "/link.txt").c_str()), 0);
    r = runPiped({}, "12\nlink.txt\n\n0\n");
    EXPECT_NE(r.out.find("Can't open file "), std::string::npos);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);
}

TEST_F(CalldoctorTest, SizeCheckSaysWhenTheParameterCannotBeRead)
{
    const std::string cfg = gNode + "/etc/config";
    ::mkdir((gNode + "/etc").c_str(), 0700);
    struct
    {
        const char* file;
        const char* answer;
    } cases[] = {{"", "CTXPARM::Context Size could not be read"},
                 {"Vyt/Ctx/055/data_blk_sz = many\n", "CTXPARM::Context Size could not be read"},
                 {"Vyt/Ctx/055/data_blk_sz = 4655\n", "CTXPARM::Context Size Larger"},
                 {"Vyt/Ctx/055/data_blk_sz = 4656\n", "CTXPARM::Context Size is Valid"}};
    for (const auto& c : cases)
    {
        vyttest::writeFile(cfg, c.file);
        sRun r = runPiped({"-ccs"}, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.answer), std::string::npos) << c.file << r.out;
    }
    ::unlink(cfg.c_str());
}

// Empty contexts of any type are made one by one, numbered from 0 in the
// messages; the call detail records of every call context are sent and each
// name counted, the contexts staying in the store.
TEST_F(CalldoctorTest, CreatesNumberedContextsAndSendsTheRecordsOfEveryCall)
{
    sRun made = runPiped({}, "103\n111\n3\nn\ny\ny\n0\n");
    EXPECT_EQ(countOfType(111), 3) << made.out;
    for (int i : {0, 1, 2})
        EXPECT_NE(made.out.find("Created Context #: " + std::to_string(i) + " Named: "), std::string::npos)
            << i << "\n" << made.out;
    EXPECT_EQ(made.out.find("Created Context #: 3"), std::string::npos) << made.out;

    // An alias longer than the 64 characters the attributes hold is cut.
    const std::string alias(70, 'q');
    sRun cut = runPiped({}, "103\n112\n1\ny\n5\n" + alias + "\nn\n\n0\n");
    EXPECT_NE(cut.out.find(" alias: " + alias.substr(0, 64) + " are you sure? (y/n): "), std::string::npos) << cut.out;
    EXPECT_EQ(countOfType(112), 0) << "declined";

    const std::string first = makeCall(), second = makeCall();
    sRun sent = runPiped({}, "203\ny\n0\n");
    for (const std::string& call : {first, second})
        EXPECT_NE(sent.out.find("Found ctx " + hex(call) + ", namelength = 16, "), std::string::npos) << sent.out;
    std::size_t answered = 0;
    for (const char* text : {"CDR sent successfully\n", "Failed to send CDR\n"})
        for (std::size_t at = sent.out.find(text); at != std::string::npos; at = sent.out.find(text, at + 1))
            ++answered;
    EXPECT_EQ(answered, 2u) << sent.out;
    EXPECT_NE(sent.out.find("Total of 2 closed"), std::string::npos) << sent.out;
    EXPECT_EQ(countOfType(55), 2);
}

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// Every empty context made is released whole once the store has taken it:
// under the leak checker a creation request of either kind leaves nothing
// behind (the checker would end the program with its own status).
TEST_F(CalldoctorTest, CreatedContextsAreReleasedWhole)
{
    // The tree's programs carry the checker when this program links its
    // runtime (an instrumented build).
    if (__lsan_do_recoverable_leak_check == nullptr) GTEST_SKIP() << "needs the leak checker of an instrumented build";
    const char* before = std::getenv("ASAN_OPTIONS");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "detect_leaks=1:exitcode=23").c_str(), 1);
    struct sCase
    {
        const char* what;
        const char* input;
        int type;
    };
    const sCase cases[] = {
        {"contexts of any type", "103\n111\n3\nn\ny\nn\n0\n", 111},
        {"call contexts", "201\n3\n0\ny\nn\n0\n", 55},
    };
    for (const sCase& c : cases)
    {
        clearType(c.type);
        sRun r = runPiped({}, c.input);
        EXPECT_EQ(countOfType(c.type), 3) << c.what << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << c.what << ": the program ended with the leak checker's status";
    }
    ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
}

TEST_F(CalldoctorTest, TeardownSendsTheReleasesAndRemovesNothing)
{
    // This process stands for the call engine and for the A side's
    // signalling manager (both aliases of the record name it).
    VytComRegInfo_t reg{};
    std::strcpy(reg.logicalName, "cdpeer");
    ASSERT_EQ(VytComRegister(0, &reg), 0);
    for (bool nullLegA : {false, true})
    {
        const std::string call = makeCall(0, "cdpeer", nullLegA);
        sRun r = runPiped({}, "15\n" + hex(call) + "\ny\n\n0\n");
        EXPECT_NE(r.out.find(" uce ctx: " + hex(call)), std::string::npos);
        // The prints end with the signalling manager's alias; the menu's
        // "Press enter" follows on the next line.
        EXPECT_NE(r.out.find("\n sip alias: cdpeer\nPress enter to continue "), std::string::npos) << r.out;
        EXPECT_TRUE(exists(call, 55));
        std::vector<cUceRelease> got;
        for (;;)
        {
            VytComMsg_t msg{};
            if (VytComReceiveMessage(&msg, nullptr, 0, 0, 0) != 0) break;
            EXPECT_EQ(msg.type, 0x1000064);
            EXPECT_EQ(msg.version, 16);
            EXPECT_EQ(msg.length, 3508);
            // The engine and uagate take only what passes their intake check.
            EXPECT_EQ(uceValidateRelease(msg.data, static_cast<uint32_t>(msg.length)), UCE_MSG_OK);
            cUceRelease rel;
            std::memcpy(static_cast<void*>(&rel), msg.data, std::min<std::size_t>(sizeof rel, msg.length));
            std::free(msg.data);
            got.push_back(rel);
        }
        ASSERT_EQ(got.size(), nullLegA ? 1u : 2u);
        for (const cUceRelease& rel : got)
        {
            EXPECT_EQ(rel.m_messageId, 13);
            EXPECT_EQ(rel.m_existingMsgParameters, 0x60000u);
            EXPECT_EQ(rel.m_internalReleaseReason, 18);
            EXPECT_EQ(rel.m_causeValue, 42);
            EXPECT_EQ(rel.m_callSide, 0);
            EXPECT_STREQ(rel.m_sourceAliasName.aliasName, "cdpeer");
        }
        EXPECT_EQ(std::memcmp(got[0].m_destContext.contextName, call.data(), 16), 0);
        if (!nullLegA)
        {
            EXPECT_EQ(std::memcmp(got[1].m_sourceContext.contextName, call.data(), 16), 0);
            EXPECT_EQ(got[1].m_destContext.contextName[0], 0xAB);
        }
    }
    VytComUnregister();
}

TEST_F(CalldoctorTest, MenuThroughATerminalAndASignalAtThePrompt)
{
    const std::string call = makeCall();
    cPtySession s({"-dev"});
    ASSERT_TRUE(s.waitFor("203. Close all open UCE contexts"));
    ASSERT_TRUE(s.waitFor("Option: "));
    s.type("13\n");
    ASSERT_TRUE(s.waitFor("Found ctx " + hex(call)));
    ASSERT_TRUE(s.waitFor("Press enter to continue "));
    s.type("\n");
    ASSERT_TRUE(s.waitFor("Option: "));
    ::kill(s.pid(), SIGTERM);
    ASSERT_TRUE(s.waitFor("Exiting......"));
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(exists(call, 55));
}

// A signal while "-cX" walks the call contexts ends the walk after the
// context at hand and the tool as a signal does: "Exiting......", status 0,
// no completion line. The tool is caught while its output waits in a full
// pipe, so that the walk is surely under way.
TEST_F(CalldoctorTest, SignalDuringTheRemovalOptionEndsTheTool)
{
    sRun made = runPiped({}, "201\n300\n0\ny\nn\n\n0\n");
    ASSERT_EQ(countOfType(55), 300) << made.out.substr(made.out.size() > 1500 ? made.out.size() - 1500 : 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // A pipe of one page holds some 70 lines of the walk's 300.
    const int capacity = ::fcntl(out[0], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        execTool({"-cX"});
    }
    ::close(out[1]);
    // Full: no further line of the walk fits (waited for, within a bound).
    for (int held = 0, waited = 0; held < capacity - 128; waited += 5)
    {
        ASSERT_LT(waited, 60000) << "the walk's output did not fill the pipe";
        ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the tool ended before its output filled the pipe";
        ::poll(nullptr, 0, 5);
        ASSERT_EQ(::ioctl(out[0], FIONREAD, &held), 0);
    }
    ::kill(pid, SIGTERM);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;)
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    EXPECT_EQ(waitStatus(pid), 0);
    EXPECT_NE(text.find("Exiting......\n"), std::string::npos) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
    EXPECT_EQ(text.find("Remove Contexts complete "), std::string::npos);
    const int left = countOfType(55);
    EXPECT_GT(left, 0) << "the walk went on after the signal";
    EXPECT_LT(left, 300);
}

TEST_F(CalldoctorTest, SignalInAWalkFinishesTheContextAtHand)
{
    for (int i = 0; i < 5; ++i) makeCall();
    int visited = 0;
    cd::walkType(55, [&](const VytCtxNameRec& n) {
        ++visited;
        cd::gCdStop = 1;  // as the handler does
        VytCtxDeleteContext(n.m_name, n.m_nameLength, 55);
    });
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(countOfType(55), 4);
}

// One 512-byte connection entry of the transport dispatcher's context.
std::vector<unsigned char> ttudEntry(bool inUse, int32_t node, const char* ip, uint16_t port, int32_t transport,
                                     const char* name, int32_t paramLength, unsigned char paramByte,
                                     const char* sender, unsigned char tos, int32_t tls)
{
    std::vector<unsigned char> e(512, 0);
    e[0] = inUse ? 1 : 0;
    std::memcpy(&e[4], &node, 4);
    cMsgIPAddress address;
    EXPECT_TRUE(address.setIPAddress(ip));
    std::memcpy(&e[8], static_cast<const void*>(&address), 20);
    std::memcpy(&e[28], &port, 2);
    std::memcpy(&e[32], &transport, 4);
    std::memcpy(&e[37], name, std::strlen(name));
    std::memcpy(&e[104], &paramLength, 4);
    for (int i = 0; i < 268; ++i) e[108 + i] = static_cast<unsigned char>(paramByte == 0 ? i + 1 : paramByte);
    std::memcpy(&e[376], sender, std::strlen(sender));
    e[441] = tos;
    std::memcpy(&e[448], &tls, 4);
    return e;
}

// The transport dispatcher's context of node 1 (entry 20): every whole
// entry by its index, the parameter bytes eight to a line and at most the
// field's 268, a short tail not shown; node 2 without a context says so.
TEST_F(CalldoctorTest, TransportDispatcherEntriesAreShownWhole)
{
    std::vector<unsigned char> data = ttudEntry(true, 1, "10.1.2.3", 5060, 2, "peerA", 9, 0, "snd", 184, 3);
    const std::vector<unsigned char> second = ttudEntry(false, 2, "10.9.8.7", 5061, 1, "peerB", 300, 0xEE, "s2", 0, 0);
    data.insert(data.end(), second.begin(), second.end());
    data.insert(data.end(), 100, 0x55);  // a partial third entry
    ASSERT_EQ(VytCtxPutContextNoReplication("ttudGroup1", 10, 111, static_cast<int>(data.size()), data.data()), 0);
    sRun r = runPiped({}, "20\n1\n\n20\n2\n\n0\n");
    EXPECT_NE(r.out.find("VytCtxGetContext: name: ttudGroup1\nVytCtxGetContext: ctxLen: 10\n"
                         "VytCtxGetContext: ctxType: 111\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Index: 0\nIn Use: Yes\nNode: 1\nIP: 10.1.2.3\nPort: 5060\nTransport: 2\nName: peerA\n"
                         "Param len: 9\nSender:    snd\ntos Bits:  184\nsslType:   3\n"
                         "01 02 03 04 05 06 07 08 \n09 \n\n"),
              std::string::npos)
        << r.out;
    std::string params;
    for (int i = 0; i < 268; ++i) params += (i + 1) % 8 == 0 ? "ee \n" : "ee ";
    EXPECT_NE(r.out.find("Index: 1\nIn Use: No\nNode: 2\nIP: 10.9.8.7\nPort: 5061\nTransport: 1\nName: peerB\n"
                         "Param len: 300\nSender:    s2\ntos Bits:  0\nsslType:   0\n" +
                         params + "\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Index: 2"), std::string::npos);
    EXPECT_NE(r.out.find("VytCtxGetContext: ctxType: 112\nFailed to retrieve context. VytErrno: "), std::string::npos)
        << r.out;
}

// The name listing shows the first 16 bytes of a longer name with its full
// length; the listing of an empty type prints nothing, and the walks of all
// call contexts say why they end without asking for a file.
TEST_F(CalldoctorTest, ListingAndWalksOfEmptyAndLongNames)
{
    const std::string longName = "0123456789abcdefXYZW";
    const uint8_t record[4] = {1};
    ASSERT_EQ(VytCtxPutContextNoReplication(longName.data(), 20, 111, sizeof record, record), 0);
    sRun r = runPiped({}, "1\n111\n\n0\n");
    EXPECT_NE(r.out.find("Found ctx " + hex(longName) + ", namelength = 20, type = 111\nTotal of 1 displayed\n"),
              std::string::npos)
        << r.out;

    r = runPiped({}, "11\n\n12\n\n13\n\n0\n");
    std::size_t at = r.out.find("Exiting because desc_used is 0\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exiting because desc_used is 0\n", at + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("File Name?"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Total of"), std::string::npos) << r.out;
}

// Forty call contexts are walked in batches of at most 16, each name once;
// the screen walk shows every one and counts it.
TEST_F(CalldoctorTest, WalkOfFortyCallsVisitsEachOnce)
{
    std::vector<std::string> calls;
    for (int i = 0; i < 40; ++i) calls.push_back(makeCall());
    std::vector<std::string> visited;
    EXPECT_EQ(cd::walkType(55, [&](const VytCtxNameRec& n) {
                  visited.emplace_back(n.m_name, static_cast<std::size_t>(n.m_nameLength));
              }),
              cd::eCdWalk::Walked);
    std::vector<std::string> sortedCalls = calls, sortedVisited = visited;
    std::sort(sortedCalls.begin(), sortedCalls.end());
    std::sort(sortedVisited.begin(), sortedVisited.end());
    EXPECT_EQ(sortedVisited, sortedCalls);
    sRun r = runPiped({}, "11\n\n0\n");
    EXPECT_NE(r.out.find("Total of 40 displayed"), std::string::npos);
    for (const std::string& c : calls) EXPECT_NE(r.out.find("UCE Context ID: " + hex(c)), std::string::npos);
}

// The dump file holds the brief view with the file's differences: the OTS
// block ends with an empty line, the third status word is left out, each
// view closes with the line of asterisks.
TEST_F(CalldoctorTest, DumpFileViewDiffersFromTheScreenView)
{
    const std::string call = makeCall(4, "uagate5");
    sRun screen = runPiped({}, "11\n\n0\n");
    EXPECT_NE(screen.out.find("Signaling Status3 Bitmap: 0x"), std::string::npos);
    EXPECT_NE(screen.out.find(".\n\nMISC: \nLEA Slave Index: "), std::string::npos) << screen.out;
    sRun r = runPiped({}, "12\nview.txt\n\n0\n");
    EXPECT_NE(r.out.find("Total of 1 displayed"), std::string::npos) << r.out;
    std::string text;
    {
        std::FILE* f = std::fopen((gNode + "/log/view.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    EXPECT_EQ(text.rfind("\nUCE Context ID: " + hex(call) + "\nITS: \nStateMachine: 0.\nState: 4.\n", 0), 0u) << text;
    EXPECT_NE(text.find(".\n\n\nMISC: \nLEA Slave Index: "), std::string::npos) << text;
    EXPECT_NE(text.find("Signaling Status2 Bitmap: 0x"), std::string::npos) << text;
    EXPECT_EQ(text.find("Status3"), std::string::npos) << text;
    const std::string stars(46, '*');
    EXPECT_EQ(text.size() - text.rfind(stars + "\n"), stars.size() + 1) << text;
}
} // namespace
