// The clean-up of a call context's application and of its current dialog:
// what is freed, what stays attached and what the call's trace says. The
// freeing inside each application is left to the applications' own tests.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// An application that records how it was freed. The line call's free
// clears its key, as the removal from the line ends its record.
struct cFreeRecordingAppl : cSipBaseCallpAppl
{
    void sipFreeAppl() override { ++m_plainFrees; }
    int sipFreeAppl(bool syncToMate, bool sendLineNotify) override
    {
        ++m_lineFrees;
        m_syncToMate = syncToMate;
        m_sendLineNotify = sendLineNotify;
        if (m_lineFreeResult == 0)
            setKey(nullptr);
        return m_lineFreeResult;
    }
    void freeApplDialog(cSipDialogBase* dialog) override { m_freedDialog = dialog; }

    int m_lineFreeResult = 0;
    int m_plainFrees = 0;
    int m_lineFrees = 0;
    bool m_syncToMate = false;
    bool m_sendLineNotify = false;
    cSipDialogBase* m_freedDialog = nullptr;
};

std::string cleanUpTraceFile(const char* name)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess(name).c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    return OpRttTraceFilePath();
}

bool cleanUpTraceHas(const std::string& path, const std::string& text)
{
    return vyttest::readFile(path).find(text) != std::string::npos;
}
}  // namespace

TEST(SipContextCleanUp, TheApplicationIsFreedByItsTypeAndLetGoOnlyWhenFreed)
{
    struct sCase
    {
        const char* name;
        int32_t applType;
        bool hasAppl;
        const char* key;
        int lineFreeResult;
        int plainFrees;
        int lineFrees;
        bool letGo;  // handle cleared and the type unknown afterwards
        const char* trace;
    };
    const sCase cases[] = {
        {"no application type", SIP_APPL_NONE, true, "k-none", 0, 0, 0, false,
         "Appl type eUNK - no appl resources freed (ctx="},
        {"application gone", SIP_APPL_BASIC_CALL, false, "", 0, 0, 0, false,
         "Application not found - no resources freed (appl type=0,ctx="},
        {"line call removed from its line", SIP_APPL_KEYSET_LINE, true, "line-key-1", 0, 0, 1, true,
         ",line=line-key-1)"},
        {"line call its line does not know", SIP_APPL_KEYSET_LINE, true, "line-key-2", 1, 0, 1, false,
         "App key and call ptr not found - no resources freed (appl type=2,appl ptr="},
        {"basic call", SIP_APPL_BASIC_CALL, true, "basic-key", 0, 1, 0, true,
         ",appl key=basic-key)"},
        {"network element call", SIP_APPL_NETELEM, true, "nni-key", 0, 1, 0, true,
         "Freeing appl resources (appl type=1,appl="},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string trace = cleanUpTraceFile("sipctx-cleanup-");
        cFreeRecordingAppl appl;
        appl.setKey(c.key);
        appl.m_lineFreeResult = c.lineFreeResult;
        cSipContext ctx;
        ctx.setCallTrace(true, 7);
        ctx.m_state = eTerminated;
        ctx.m_applType = c.applType;
        ctx.setSipAppl(c.hasAppl ? &appl : nullptr);

        ctx.sipApplCleanUp(true, false);

        EXPECT_EQ(appl.m_plainFrees, c.plainFrees);
        EXPECT_EQ(appl.m_lineFrees, c.lineFrees);
        if (c.lineFrees != 0)
        {
            // The line appearance is told to copy the removal to the partner
            // and not to send the line's NOTIFYs, as asked.
            EXPECT_TRUE(appl.m_syncToMate);
            EXPECT_FALSE(appl.m_sendLineNotify);
        }
        EXPECT_EQ(ctx.getSipAppl() == nullptr, c.letGo || !c.hasAppl);
        EXPECT_EQ(ctx.m_applType, c.letGo ? SIP_APPL_NONE : c.applType);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_TRUE(cleanUpTraceHas(trace, c.trace)) << vyttest::readFile(trace);
        if (c.applType != SIP_APPL_NONE)
        {
            EXPECT_TRUE(cleanUpTraceHas(trace, "(sipApplCleanUp) current context state is 10240 (")) << vyttest::readFile(trace);
        }
        ctx.setSipAppl(nullptr);
    }
}

TEST(SipContextCleanUp, TheCurrentDialogIsFreedThroughTheApplication)
{
    withApplStore([] {
        struct sCase
        {
            const char* name;
            bool hasAppl;
            int dialogs;  // in the application's list
            bool active;  // the second one made active
            const char* trace;
        };
        const sCase cases[] = {
            {"application gone", false, 0, false, "Application not found - no dialog freed (appl type=0,ctx="},
            {"no dialog", true, 0, false, "Dialog not found - no dialog freed (appl type=0,appl ptr="},
            {"first of the list", true, 2, false, "Freeing dialog (appl type=0,appl="},
            {"the active one", true, 2, true, "Freeing dialog (appl type=0,appl="},
        };
        int made = 0;
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string trace = cleanUpTraceFile("sipctx-dlgcleanup-");
            cFreeRecordingAppl appl;
            cSipDialogBase* dialogs[2] = {};
            for (int i = 0; i < c.dialogs; ++i)
            {
                dialogs[i] = newStoreDialog(("cleanup-dlg-" + std::to_string(made++)).c_str());
                ASSERT_NE(dialogs[i], nullptr);
                appl.sipAddDialogToList(dialogs[i]);
            }
            if (c.active)
                appl.setActiveDialog(dialogs[1]);
            cSipContext ctx;
            ctx.setCallTrace(true, 8);
            ctx.m_state = eCalling;
            ctx.m_applType = SIP_APPL_BASIC_CALL;
            ctx.setSipAppl(c.hasAppl ? &appl : nullptr);

            ctx.sipDialogCleanUp();

            EXPECT_EQ(appl.m_freedDialog, c.dialogs == 0 ? nullptr : dialogs[c.active ? 1 : 0]);
            // The application itself stays.
            EXPECT_EQ(ctx.getSipAppl(), c.hasAppl ? &appl : nullptr);
            EXPECT_EQ(ctx.m_applType, SIP_APPL_BASIC_CALL);
            OpRttSetFacilityMask(sipTraceId(), 0);
            EXPECT_TRUE(cleanUpTraceHas(trace, "***CURRENT CONTEXT CALL STATE IS '(")) << vyttest::readFile(trace);
            EXPECT_TRUE(cleanUpTraceHas(trace, c.trace)) << vyttest::readFile(trace);
            ctx.setSipAppl(nullptr);
            appl.freeDialogList();
        }
    });
}

// The dialog a call's queries work on: the one set for the call (an incoming
// call's first dialog) when there is one, else its application's active
// dialog, else the application's first; an outgoing leg sets none.
TEST(SipContextApplicationDialog, AnOutgoingLegAnswersItsApplicationsDialog)
{
    withApplStore([] {
        struct sCase
        {
            const char* name;
            int dialogs;      // in the application's list
            int active;       // index made active, -1 none
            bool setForCall;  // the call's own dialog set (to the last listed)
            int expected;     // index of the dialog answered, -1 none
        };
        const sCase cases[] = {
            {"no dialog at all", 0, -1, false, -1},
            {"outgoing leg, first of the list", 2, -1, false, 0},
            {"outgoing leg, the active one", 2, 1, false, 1},
            {"incoming call keeps its own", 2, 0, true, 1},
        };
        int made = 0;
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            cFreeRecordingAppl appl;
            cSipDialogBase* dialogs[2] = {};
            for (int i = 0; i < c.dialogs; ++i)
            {
                dialogs[i] = newStoreDialog(("appl-dlg-" + std::to_string(made++)).c_str());
                ASSERT_NE(dialogs[i], nullptr);
                appl.sipAddDialogToList(dialogs[i]);
            }
            if (c.active >= 0)
                appl.setActiveDialog(dialogs[c.active]);
            cSipContext ctx;
            ctx.setSipAppl(&appl);
            if (c.setForCall)
                ctx.setApplicationDialog(dialogs[c.dialogs - 1]);
            EXPECT_EQ(ctx.getApplicationDialog(), c.expected < 0 ? nullptr : dialogs[c.expected]);
            ctx.setSipAppl(nullptr);
            EXPECT_EQ(ctx.getApplicationDialog(), c.setForCall ? dialogs[c.dialogs - 1] : nullptr);
            appl.freeDialogList();
        }
    });
}
