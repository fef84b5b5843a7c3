// The owed acknowledgements of two-call services and the marks on the other
// parties' contexts (nothing reaches an application here: no connection).
#include "CstaCallContext.h"
#include "CtigateStoreFixture.h"
#include "CstaMessage.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "CtigateContextMarks.h"
#include "CtigateEvent.h"
#include "DalDb.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace ctigate_context_marks_test
{
// Contexts are written straight into the call context store, one marking function is called, and
// the flag words are read back to see which contexts changed. The number passed to stored()
// decides who shares a call: contexts stored with the same number get the same call context id and
// reported call id, so they count as parties of one call. Most checks mask a single bit, because
// other bits of the word may be set too.
const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

class CtigateContextMarks : public cCtigateStoreFixture
{
protected:
    CtigateContextMarks() : cCtigateStoreFixture("ctigate_marks", 16, true) {}
    // A context of the device in call n.
    static std::string stored(const char* dn, int n, int32_t flags = 0, int32_t flags2 = 0, int32_t request = 0)
    {
        // The id is returned only after the put, since nothing here fills it in beforehand. The
        // established bit is added to whatever flags the test passes, so a context stored without
        // flags reads back as exactly CCFLAG_ESTABLISHED.
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "B8B8B8B8B8B8B8B8B8B8B8B8B8B8%04d", n);
        cCstaCallContext::reportedCallIdStringToBin(rcid(n).c_str(), c.m_reportedCallId);
        c.m_flags = flags | CCFLAG_ESTABLISHED;
        c.m_flags2 = flags2;
        c.m_cstaRequestType = request;
        c.m_connectionState = CSTA_CONNECTED;
        std::strcpy(c.m_invokeID, "0042");
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c.m_cstaCtxId;
    }
    static std::string rcid(int n)
    {
        // 28 fixed hex digits plus four decimal ones make 32 characters, which with the terminator
        // fill the buffer exactly. For n = 1 the id ends in 0001; an n above 9999 would be cut
        // off.
        char text[33];
        std::snprintf(text, sizeof text, "FEDCBA9876543210FEDCBA987654%04d", n);
        return text;
    }
    static int32_t word(const std::string& id, bool second = false)
    {
        // With second set, the word read is the one stored from m_flags2, so CCFLAG2_ bits must be
        // tested with it and CCFLAG_ bits without it.
        int32_t w = 0;
        EXPECT_EQ(cCstaCallContext::getCstaFlag(id.c_str(), w, second), 0);
        return w;
    }
    static DeviceInSFRFormatWriter device(const char* dn)
    {
        DeviceInSFRFormatWriter w;
        w.SetDn(dn);
        w.SetDevice(dn, nullptr, nullptr);
        return w;
    }
};

TEST_F(CtigateContextMarks, AnOwedAcknowledgementIsSettledOnce)
{
    const struct
    {
        const char* dn;
        int32_t request;
    } cases[] = {
        {"3001", EvCstaAlternateRequest},       // nothing owed for it: only the mark goes
        {"3002", EvCstaConferenceRequest},
        {"3003", EvCstaTransferRequest},
        {"3004", EvCstaSingleStepTransferRequest},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The counter gives each row a call of its own, so the device and the reported call id
        // together point at one context. The other party, 3999, is never stored.
        const std::string id = stored(c.dn, ++n, CCFLAG_SEND_ACK_PENDING, 0, c.request);
        CheckForSendAck(device(c.dn), device("3999"), nullptr, rcid(n).c_str());
        EXPECT_EQ(word(id) & CCFLAG_SEND_ACK_PENDING, 0) << c.dn;
    }
    // A device without an owed acknowledgement: nothing changes.
    const std::string other = stored("3005", 9);
    CheckForSendAck(device("3005"), device("3999"), nullptr, rcid(9).c_str());
    EXPECT_EQ(word(other), CCFLAG_ESTABLISHED);
}

TEST_F(CtigateContextMarks, PartnerAlternateAndConsultationMarks)
{
    // Both contexts are in call 1. The function is given the id of 3101, yet the mark has to
    // appear on 3102.
    const std::string a = stored("3101", 1);
    const std::string b = stored("3102", 1);
    SetPartnerContextDeliverFlag(a.c_str(), true);
    EXPECT_NE(word(b) & CCFLAG_DELIVERED, 0);
    SetPartnerContextDeliverFlag(a.c_str(), false);
    EXPECT_EQ(word(b) & CCFLAG_DELIVERED, 0);

    // 3101's other call has an alternate in progress: all its parties are
    // marked; the first call is not.
    stored("3101", 2, 0, CCFLAG2_ALTERNATE_INPROGRESS);
    const std::string far = stored("3103", 2);
    // The argument is 3101's context in call 1, but the marks belong to call 2, where 3101's other
    // context carries the alternate bit. So 3103 gains it and 3102 does not.
    setCallContextsForAlternate(a.c_str());
    EXPECT_NE(word(far, true) & CCFLAG2_ALTERNATE_INPROGRESS, 0);
    EXPECT_EQ(word(b, true) & CCFLAG2_ALTERNATE_INPROGRESS, 0);

    // A consultation from call 1 marks every context of call 1.
    cCtigateEvent e;
    tsMessageWrapper w;
    const std::string xml = "<ConsultationCall xmlns=\"" + ED4 + "\"><existingCall><callID>" + rcid(1) +
                            "</callID><deviceID>3101</deviceID></existingCall></ConsultationCall>";
    std::unique_ptr<cElementBase> element;
    ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK);
    // The event only borrows the element here; the unique_ptr remains the owner.
    e.m_pElement = element.get();
    setCallContextsForConsultation(e);
    EXPECT_NE(word(a, true) & CCFLAG2_CONSULT_INPROGRESS, 0);
    EXPECT_NE(word(b, true) & CCFLAG2_CONSULT_INPROGRESS, 0);
    EXPECT_EQ(word(far, true) & CCFLAG2_CONSULT_INPROGRESS, 0);
    // The element is declared after the event and so is destroyed first. Without this reset the
    // event would hold a dangling pointer while it is being destroyed.
    e.m_pElement = nullptr;
}

TEST_F(CtigateContextMarks, ASeamlessHandoverMarksBothSides)
{
    const std::string c = stored("3201", 1);
    const std::string t = stored("3202", 1);
    // The second argument is the call context id that stored() builds for n = 1, so it matches
    // both contexts. The one named by the first argument becomes the transferring side, the other
    // the transferred side.
    HandleSeamlessHandoverResponse(c.c_str(), "B8B8B8B8B8B8B8B8B8B8B8B8B8B80001");
    EXPECT_NE(word(c, true) & CCFLAG2_HANDOVER_TRANSFERRING, 0);
    EXPECT_NE(word(t, true) & CCFLAG2_HANDOVER_TRANSFERRED, 0);
    // Alone in its call it is still marked.
    const std::string alone = stored("3203", 5);
    HandleSeamlessHandoverResponse(alone.c_str(), "B8B8B8B8B8B8B8B8B8B8B8B8B8B80005");
    EXPECT_NE(word(alone, true) & CCFLAG2_HANDOVER_TRANSFERRING, 0);
}
} // namespace ctigate_context_marks_test
