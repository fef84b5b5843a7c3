// The called-device information a delivered event leaves in the context:
// the alerting device, with the line key it was reached on unless the
// engine asked to leave the key out of a call that no longer alerts; what
// a reader of the information gets back.
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaXml.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CstaReplication.h"
#include "CtigateStoreFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace stored_called
{
constexpr int32_t INFO_SBA = 0x10000000;
constexpr int32_t INFO2_SUPPRESS_LINE_KEY = 0x20;

sCstaDeviceInfo storedDevice(const char* dn, const char* key = "")
{
    sCstaDeviceInfo d{};
    d.deviceID.setDn(dn);
    std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", key);
    return d;
}

std::string context(const char* dn, int n, int32_t side, int32_t state)
{
    cCstaCallContext c;
    std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn);
    std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "E6E6E6E6E6E6E6E6E6E6E6E6E6E6%04d", n);
    c.m_callSide = side;
    c.m_connectionState = state;
    // Established: its changes go to the partner.
    c.m_flags = CCFLAG_ESTABLISHED;
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
    EXPECT_TRUE(rc == 0 || rc == -7) << rc;
    return c.m_cstaCtxId;
}

// The engine's delivered event for the context, run through the handler.
void deliver(const std::string& ctxId, const char* reporting, int32_t side, int32_t state, int32_t info,
             int32_t info2, const sCstaDeviceInfo& alerting)
{
    cCstaEventElement m;
    m.setEvent(CSTA_EVENT_DELIVERED);
    m.setcallSide(side);
    const sCstaDeviceInfo r = storedDevice(reporting);
    m.setReportingDevice(r);
    m.setConnectionDevice(r);
    m.setState(state);
    m.setCause(3);
    m.setCalledDevice(alerting);
    m.setAlertingDevice(alerting);
    if (info != 0)
        m.setEventInfo(info);
    if (info2 != 0)
        m.setEventInfo2(info2);
    VArray flat;
    m.Flatten(flat);
    tsMessageWrapper w;
    w.m_msgType = UCE_MSGTYPE_CSTA_EVENT;
    w.m_payload = flat.GetBaseAddr();
    w.m_payloadLength = static_cast<int32_t>(flat.UsedBufferSize());
    std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
    cCtigateEvent e;
    ASSERT_EQ(e.initialize(w), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleDelivered(&e, nullptr), state);
}

class CtigateStoredCalledDevice : public cCtigateStoreFixture
{
protected:
    CtigateStoredCalledDevice() : cCtigateStoreFixture("ctigate_storedcalled", 15, true) {}
};
} // namespace stored_called

using namespace stored_called;

// The caller's side learns the alerting keyset line with its key; the key
// is left out when the engine asks so for the caller's connection, and
// kept while the call alerts; a shared appearance's event stores nothing
// once the call no longer alerts. A reader asking for the context's own
// key gets that one where the context is on the called side; a later
// called device given as text has no key of its own.
TEST_F(CtigateStoredCalledDevice, TheAlertingLineKeyIsKeptWithTheCalledDevice)
{
    const struct
    {
        const char* what;
        int32_t side;
        int32_t state;
        int32_t info;
        int32_t info2;
        bool stored;
        const char* key;      // kept with the information
        const char* read;     // given back without the key flag
        const char* readOwn;  // given back with it
    } cases[] = {
        {"the caller's connection", CALL_SIDE_A, CSTA_CONNECTED, 0, 0, true, "K7", "K7", "K7"},
        {"the caller's connection, key left out", CALL_SIDE_A, CSTA_CONNECTED, 0, INFO2_SUPPRESS_LINE_KEY, true, "",
         "", ""},
        {"the alerting connection keeps the key", CALL_SIDE_B, CSTA_ALERTING, 0, INFO2_SUPPRESS_LINE_KEY, true, "K7",
         "", "OWN"},
        {"a shared appearance that alerts", CALL_SIDE_A, CSTA_ALERTING, INFO_SBA, INFO2_SUPPRESS_LINE_KEY, true, "K7",
         "", ""},
        {"a shared appearance no longer alerting", CALL_SIDE_A, CSTA_CONNECTED, INFO_SBA, 0, false, "", "", ""},
    };
    int n = 100;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = context("3100", n, c.side, c.state);
        ASSERT_EQ(cCstaCallContext::setCalledDeviceInfo(id.c_str(), "earlier"), 0);
        ASSERT_EQ(cCstaCallContext::setKeyId(id.c_str(), "OWN"), 0);
        deliver(id, "3100", c.side, c.state, c.info, c.info2, storedDevice("3200", "K7"));
        cCstaCallContext ctx;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), ctx), 0);
        const std::string text = ctx.m_calledDeviceInfo;
        if (c.stored)
        {
            EXPECT_NE(text.find("3200"), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find("K7"), std::string::npos) << "the key is no part of the text: " << text;
        }
        else
            EXPECT_EQ(text, "earlier") << c.what;
        EXPECT_STREQ(ctx.m_calledDeviceKeyId, c.key) << c.what;
        DeviceInSFRFormatWriter w;
        ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(id.c_str(), w, false), 0);
        EXPECT_EQ(w.KeyId(), c.read) << c.what;
        DeviceInSFRFormatWriter own;
        ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(id.c_str(), own, true), 0);
        EXPECT_EQ(own.KeyId(), c.readOwn) << c.what;
    }

    // A called device stored as text drops the key of the one before.
    const std::string id = context("3100", 150, CALL_SIDE_A, CSTA_CONNECTED);
    deliver(id, "3100", CALL_SIDE_A, CSTA_CONNECTED, 0, 0, storedDevice("3200", "K7"));
    ASSERT_EQ(cCstaCallContext::setCalledDeviceInfo(id.c_str(), "3300"), 0);
    DeviceInSFRFormatWriter w;
    ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(id.c_str(), w, false), 0);
    EXPECT_EQ(w.KeyId(), "");
}

// The partner node keeps the same key with the called-device information.
TEST_F(CtigateStoredCalledDevice, TheKeptLineKeyReachesThePartner)
{
    std::vector<sRemoteMethodCall> sent;
    SetCstaReplicationSink([&](const sRemoteMethodCall& call) { sent.push_back(call); });
    const std::string id = context("3100", 160, CALL_SIDE_A, CSTA_CONNECTED);
    cCstaCallContext::replicate();
    sent.clear();
    deliver(id, "3100", CALL_SIDE_A, CSTA_CONNECTED, 0, 0, storedDevice("3200", "K7"));
    cCstaCallContext::replicate();
    SetCstaReplicationSink([](const sRemoteMethodCall&) {});
    ASSERT_FALSE(sent.empty());
    // The partner's copy of the record, the changes applied to it.
    cCstaCallContext copy;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), copy), 0);
    ASSERT_EQ(cCstaCallContext::setCalledDeviceInfoAsync(id.c_str(), "reset"), 0);
    DeviceInSFRFormatWriter before;
    ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(id.c_str(), before, false), 0);
    ASSERT_EQ(before.KeyId(), "");
    for (const sRemoteMethodCall& call : sent)
        EXPECT_TRUE(cCstaCallContext::applyReplicated(call));
    DeviceInSFRFormatWriter after;
    ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(id.c_str(), after, false), 0);
    EXPECT_EQ(after.KeyId(), "K7");
    EXPECT_STREQ(copy.m_calledDeviceKeyId, "K7");
}
