// The fixture of the call snapshot tests: a node of its own with devices
// 2001, 2005 and 3000 that have the CSTA service, call contexts put into
// the store as the call events leave them (with the calling and called
// devices they saved), and the answer to a SnapshotCall request.
#pragma once

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaSnapShotCall.h"
#include "CstaUtils.h"
#include "CtigateServiceFixture.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline const std::string SC_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
inline const char* const SC_CALL = "0011223344556677889900AABBCCDDEE";

class CstaSnapShotCall : public cCtigateServiceFixture
{
protected:
    explicit CstaSnapShotCall(const char* self = "ttudsnapcall") : cCtigateServiceFixture(self) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        for (const char* dn : {"2001", "2005", "3000"})
        {
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
        }
    }
    struct sLeg
    {
        const char* dn;
        int32_t state;
        int32_t flags = 0;
        int32_t flags2 = 0;
        const char* key = "";
        int32_t flow = 0;
        int32_t services = 0;
        const char* calling = "2001";
        const char* called = "2005";
        const char* engine = ""; // the engine's context id ("" one of its own)
        const char* rcid = SC_CALL;
        // What the context saved of the calling and called devices (null:
        // the DN, as the call events store a number without a name).
        const char* callingInfo = nullptr;
        const char* calledInfo = nullptr;
        int32_t side = CALL_SIDE_A;
        const char* epid = ""; // the reporting device's endpoint id
    };
    static void put(const sLeg& l, const char* assocCalling = "", const char* assocCalled = "",
                    const char* correlator = "")
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", l.dn);
        static int next = 0;
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "E7E7E7E7E7E7E7E7E7E7E7E7E7E7%04d", ++next);
        if (l.engine[0] != '\0')
            std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", l.engine);
        std::snprintf(c.m_keyId, sizeof c.m_keyId, "%s", l.key);
        std::snprintf(c.m_callingDeviceDN, sizeof c.m_callingDeviceDN, "%s", l.calling);
        std::snprintf(c.m_calledDeviceDN, sizeof c.m_calledDeviceDN, "%s", l.called);
        std::snprintf(c.m_callingDeviceInfo, sizeof c.m_callingDeviceInfo, "%s",
                      l.callingInfo != nullptr ? l.callingInfo : l.calling);
        std::snprintf(c.m_calledDeviceInfo, sizeof c.m_calledDeviceInfo, "%s",
                      l.calledInfo != nullptr ? l.calledInfo : l.called);
        c.m_callSide = l.side;
        std::snprintf(c.m_reportingDevEPID, sizeof c.m_reportingDevEPID, "%s", l.epid);
        std::snprintf(c.m_assocCallingNum, sizeof c.m_assocCallingNum, "%s", assocCalling);
        std::snprintf(c.m_assocCalledNum, sizeof c.m_assocCalledNum, "%s", assocCalled);
        std::snprintf(c.m_correlatorData, sizeof c.m_correlatorData, "%s", correlator);
        c.m_connectionState = l.state;
        c.m_flags = l.flags;
        c.m_flags2 = l.flags2;
        c.m_flowDirection = l.flow;
        c.m_servicesPermitted = l.services;
        c.m_connHdl = APP;
        cCstaCallContext::reportedCallIdStringToBin(l.rcid, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    }
    // Runs a snapshot request of the call of the device from the connection.
    static void request(const char* device, const char* call, int32_t handle)
    {
        const std::string xml = "<SnapshotCall xmlns=\"" + SC_ED4 + "\"><snapshotObject><callID>" + call +
                                "</callID><deviceID>" + device + "</deviceID></snapshotObject></SnapshotCall>";
        tsMessageWrapper w;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", "0077");
        cCstaSnapshotCall r(w);
        r.processIncomingMsg();
    }
    // The answer to a snapshot of the call of the device.
    std::string snapshot(const char* device, const char* call = SC_CALL)
    {
        request(device, call, APP);
        const std::vector<std::string> texts = drain();
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? "" : texts[0];
    }
    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};
