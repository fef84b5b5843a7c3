// The keyset marks the call handlers put on the devices they write: the
// line key (left out when suppressed), the UID of the device's call, the
// appearance and all-appearances marks, as attributes of the device element.
// Each test builds the engine's event as the engine marshals it, reads it
// into an internal event over a store of its own and runs the handler.
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateStoreFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t MK_INFO_SBA = 0x10000000;
constexpr int32_t MK_INFO_ONE_APPEARANCE = 0x40000000;
constexpr int32_t MK_INFO2_LINE = 0x20;

class CtigateDeviceMarks : public cCtigateStoreFixture
{
protected:
    CtigateDeviceMarks() : cCtigateStoreFixture("ctigate_devmarks", 16, true) {}

    static std::string stored(const char* dn, int n, int32_t state)
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "E6E6E6E6E6E6E6E6E6E6E6E6E6E6%04d", n);
        c.m_connectionState = state;
        c.m_connHdl = 5;
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "AABBCCDDEEFF00112233445566%06d", n);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        // -7: stored, the call not yet established.
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
    // A device standing for a keyset line appearance (key "" none).
    static sCstaDeviceInfo keyed(const char* dn, const char* key)
    {
        sCstaDeviceInfo d{};
        d.deviceID.setDn(dn);
        std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", key);
        return d;
    }
    // A device named by the UID of its call.
    static sCstaDeviceInfo byUid(const char* dn)
    {
        sCstaDeviceInfo d{};
        d.deviceID.setDn(dn);
        d.m_isCstaUID = 1;
        std::memset(d.uKeyOrUID.cstaUID.contextName, 0x5A, sizeof d.uKeyOrUID.cstaUID.contextName);
        return d;
    }
    static void engineEvent(cCstaEventElement& m, int32_t kind, const sCstaDeviceInfo& reporting, int32_t state,
                            int32_t cause)
    {
        m.setEvent(kind);
        m.setcallSide(1);
        m.setReportingDevice(reporting);
        m.setConnectionDevice(reporting);
        m.setState(state);
        m.setCause(cause);
    }
    static int read(cCtigateEvent& e, const cCstaEventElement& m, const std::string& ctxId)
    {
        VArray flat;
        m.Flatten(flat);
        tsMessageWrapper w;
        w.m_msgType = UCE_MSGTYPE_CSTA_EVENT;
        w.m_payload = flat.GetBaseAddr();
        w.m_payloadLength = static_cast<int32_t>(flat.UsedBufferSize());
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
        return e.initialize(w);
    }
    static const cElementBase* attached(const cCtigateEvent& e)
    {
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        return out != nullptr ? out->element() : nullptr;
    }
    // The attribute of the element at path; "(none)" when it is absent.
    static std::string mark(const cElementBase* element, const char* path, const char* name)
    {
        if (element == nullptr)
            return "(no element)";
        const pugi::xml_attribute a = element->GetNode(path).attribute(name);
        return a ? a.value() : "(none)";
    }
    static std::string xml(const cElementBase* element)
    {
        std::string out;
        if (element != nullptr)
            element->BuildToXML(out, true);
        return out;
    }
};
} // namespace

// The marks are written only by their own call: a device written the usual
// way shows its number alone, whatever the writer carries.
TEST_F(CtigateDeviceMarks, TheWriterShowsItsMarksOnlyWhenAsked)
{
    std::unique_ptr<cElementBase> element = cElementBase::Create(
        GetCSTATags().GetIdFromString("DeliveredEvent"), GetCSTATags(), XMLNS_ECMA323_ED4);
    ASSERT_NE(element, nullptr);
    DeviceInSFRFormatWriter w;
    w.SetDevice("+15550001", nullptr, nullptr);
    w.SetDisplay(false);
    w.SetKeyId("+15550002");
    w.SetUid("5A5A");
    w.SetAppearance(true);
    w.SetAllAppearances(true);
    ASSERT_TRUE(w.WriteTo(*element, "alertingDevice/deviceIdentifier"));
    for (const char* name : {"keyId", "uid", "appearance", "allAppearances"})
        EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", name), "(none)") << name;

    ASSERT_TRUE(w.WriteMarksTo(*element, "alertingDevice/deviceIdentifier"));
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "keyId"), "+15550002");
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "uid"), "5A5A");
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "appearance"), "true");
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "allAppearances"), "true");
    std::string text;
    ASSERT_TRUE(element->GetData("alertingDevice/deviceIdentifier", text));
    EXPECT_EQ(text, "+15550001") << "the marks leave the identifier as it is";

    // Written again with fewer marks, the dropped ones go.
    w.SetLineKeySuppressed(true);
    w.SetAppearance(false);
    ASSERT_TRUE(w.WriteMarksTo(*element, "alertingDevice/deviceIdentifier"));
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "keyId"), "(none)");
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "appearance"), "(none)");
    EXPECT_EQ(mark(element.get(), "alertingDevice/deviceIdentifier", "allAppearances"), "true");
    EXPECT_FALSE(w.WriteMarksTo(*element, "noSuchDevice/deviceIdentifier"));
}

// A delivered call shows the line key of the connection and the alerting
// appearance only to a shared appearance's event, and not when the engine
// suppresses it; the calling device carries the UID of its call, the called
// device never does; the last redirecting device keeps its line key.
TEST_F(CtigateDeviceMarks, DeliveredShowsTheLineKeyOfASharedAppearance)
{
    const struct
    {
        int32_t info;
        int32_t info2;
        bool key;
    } cases[] = {
        {0, 0, false},
        {MK_INFO_SBA, 0, true},
        {MK_INFO_SBA, MK_INFO2_LINE, false},
        {0, MK_INFO2_LINE, false},
    };
    int n = 10;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "31" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, CSTA_INITIATED);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_DELIVERED, keyed(dn.c_str(), "3900"), CSTA_ALERTING, 3);
        m.setAlertingDevice(keyed(dn.c_str(), "3900"));
        m.setCallingDevice(byUid("3801"));
        m.setCalledDevice(byUid(dn.c_str()));
        m.setLastRedirectingDevice(keyed("3700", "3790"));
        m.setEventInfo(c.info);
        m.setEventInfo2(c.info2);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleDelivered(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        const std::string key = c.key ? "3900" : "(none)";
        EXPECT_EQ(mark(element, "connection/deviceID", "keyId"), key) << n << xml(element);
        EXPECT_EQ(mark(element, "alertingDevice/deviceIdentifier", "keyId"), key) << n;
        EXPECT_NE(mark(element, "callingDevice/deviceIdentifier", "uid"), "(none)") << n << xml(element);
        EXPECT_EQ(mark(element, "calledDevice/deviceIdentifier", "uid"), "(none)") << n;
        EXPECT_EQ(mark(element, "lastRedirectionDevice/deviceIdentifier", "keyId"), "3790") << n << xml(element);
    }
}

// A cleared connection applies to every appearance of the line unless the
// engine names one; the line key goes when the engine suppresses it.
TEST_F(CtigateDeviceMarks, ConnectionClearedMarksAllAppearances)
{
    const struct
    {
        int32_t info;
        int32_t info2;
        bool all;
        bool key;
    } cases[] = {
        {0, 0, true, true},
        {MK_INFO_ONE_APPEARANCE, 0, false, true},
        {0, MK_INFO2_LINE, true, false},
    };
    int n = 20;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "32" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, CSTA_CONNECTED);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_CONNECTIONCLEARED, keyed(dn.c_str(), "3901"), CSTA_NULL, 3);
        m.setReleasingDevice(keyed(dn.c_str(), "3901"));
        m.setEventInfo(c.info);
        m.setEventInfo2(c.info2);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleConnectionCleared(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        for (const char* path : {"releasingDevice/deviceIdentifier", "droppedConnection/deviceID"})
        {
            EXPECT_EQ(mark(element, path, "allAppearances"), c.all ? "true" : "(none)") << n << path << xml(element);
            EXPECT_EQ(mark(element, path, "keyId"), c.key ? "3901" : "(none)") << n << path;
        }
    }
}

// A failed connection or failing device named by its own line key stands for
// its line's appearance, as every device does when the engine says so; a
// queued call marks its connection and its queue only on the engine's word.
TEST_F(CtigateDeviceMarks, FailedAndQueuedDevicesStandForTheirAppearance)
{
    const struct
    {
        const char* key;
        int32_t info2;
        bool appearance;
    } cases[] = {
        {"", 0, false},
        {"3302", 0, false},
        {"SELF", 0, true},
        {"3302", MK_INFO2_LINE, true},
    };
    int n = 30;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "33" + std::to_string(n);
        const std::string key = std::strcmp(c.key, "SELF") == 0 ? dn : c.key;
        const std::string id = stored(dn.c_str(), n, CSTA_INITIATED);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_FAILED, keyed(dn.c_str(), key.c_str()), CSTA_FAILED, 13);
        m.setFailingDevice(keyed(dn.c_str(), key.c_str()));
        m.setEventInfo2(c.info2);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleFailed(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        const char* want = c.appearance ? "true" : "(none)";
        EXPECT_EQ(mark(element, "failedConnection/deviceID", "appearance"), want) << n << xml(element);
        EXPECT_EQ(mark(element, "failingDevice/deviceIdentifier", "appearance"), want) << n;
    }
    for (const int32_t info2 : {0, MK_INFO2_LINE})
    {
        ++n;
        const std::string dn = "33" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, CSTA_INITIATED);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_QUEUED, keyed(dn.c_str(), "3302"), CSTA_QUEUED, 3);
        m.setQueueDevice(keyed("3399", ""));
        m.setEventInfo2(info2);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleQueued(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        const char* want = info2 != 0 ? "true" : "(none)";
        EXPECT_EQ(mark(element, "queuedConnection/deviceID", "appearance"), want) << n << xml(element);
        EXPECT_EQ(mark(element, "queue/deviceIdentifier", "appearance"), want) << n;
        EXPECT_EQ(mark(element, "queuedConnection/deviceID", "keyId"), "3302") << n;
    }
}

// A diversion of a shared line applies to all its appearances and names
// none by its key, for the connection and the diverting device; one the
// engine marks as no shared line's shows the key, unless the engine leaves
// it out. An established call's last redirecting device keeps its key.
TEST_F(CtigateDeviceMarks, DivertedAndEstablishedLineKeys)
{
    constexpr int32_t NOT_SBA = 0x20000000;
    const struct
    {
        int32_t info;
        int32_t info2;
        const char* key;  // "(none)": not shown
        const char* all;
    } cases[] = {
        {0, 0, "(none)", "true"},
        {NOT_SBA, 0, "3410", "(none)"},
        {NOT_SBA, MK_INFO2_LINE, "(none)", "(none)"},
    };
    int n = 40;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "34" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, CSTA_ALERTING);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_DIVERTED, keyed(dn.c_str(), "3410"), CSTA_NULL, 3);
        m.setDivertingDevice(keyed(dn.c_str(), "3410"));
        m.setNewDestinationDevice(keyed("3499", ""));
        m.setEventInfo(c.info);
        m.setEventInfo2(c.info2);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleDiverted(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        for (const char* path : {"connection/deviceID", "divertingDevice/deviceIdentifier"})
        {
            EXPECT_EQ(mark(element, path, "keyId"), c.key) << n << " " << path << xml(element);
            EXPECT_EQ(mark(element, path, "allAppearances"), c.all) << n << " " << path;
        }
    }
    ++n;
    const std::string dn = "34" + std::to_string(n);
    const std::string id = stored(dn.c_str(), n, CSTA_ALERTING);
    cCstaEventElement m;
    engineEvent(m, CSTA_EVENT_ESTABLISHED, keyed(dn.c_str(), ""), CSTA_CONNECTED, 3);
    m.setAnsweringDevice(keyed(dn.c_str(), ""));
    m.setLastRedirectingDevice(keyed("3700", "3790"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    CstaHandleConnected(&e, nullptr);
    const cElementBase* element = attached(e);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(mark(element, "lastRedirectionDevice/deviceIdentifier", "keyId"), "3790") << xml(element);
}

// An established and a retrieved connection show the line key of a keyset
// device and the UID of a device named by its call, the called device
// never its UID.
TEST_F(CtigateDeviceMarks, EstablishedAndRetrievedShowKeysAndUids)
{
    const std::string dn = "3551";
    const std::string id = stored(dn.c_str(), 51, CSTA_ALERTING);
    cCstaEventElement m;
    engineEvent(m, CSTA_EVENT_ESTABLISHED, keyed(dn.c_str(), "3590"), CSTA_CONNECTED, 3);
    m.setAnsweringDevice(keyed(dn.c_str(), "3590"));
    m.setCallingDevice(byUid("3801"));
    m.setCalledDevice(byUid(dn.c_str()));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    CstaHandleConnected(&e, nullptr);
    const cElementBase* element = attached(e);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(mark(element, "establishedConnection/deviceID", "keyId"), "3590") << xml(element);
    EXPECT_EQ(mark(element, "answeringDevice/deviceIdentifier", "keyId"), "3590");
    EXPECT_NE(mark(element, "callingDevice/deviceIdentifier", "uid"), "(none)");
    EXPECT_EQ(mark(element, "calledDevice/deviceIdentifier", "uid"), "(none)");

    const std::string held = stored("3552", 52, CSTA_HOLD);
    cCstaEventElement r;
    engineEvent(r, CSTA_EVENT_RETRIEVED, keyed("3552", "3591"), CSTA_CONNECTED, 3);
    r.setRetrievingDevice(keyed("3552", "3591"));
    cCtigateEvent f;
    ASSERT_EQ(read(f, r, held), CTIGATE_INIT_OK);
    CstaHandleConnected(&f, nullptr);
    const cElementBase* retrieved = attached(f);
    ASSERT_NE(retrieved, nullptr);
    EXPECT_EQ(mark(retrieved, "retrievedConnection/deviceID", "keyId"), "3591") << xml(retrieved);
    EXPECT_EQ(mark(retrieved, "retrievingDevice/deviceIdentifier", "keyId"), "3591");
}

// A call's information shows the line key of its connection and active
// device, unless the engine leaves it out or it reports the location of a
// call not yet answered.
TEST_F(CtigateDeviceMarks, CallInformationShowsTheLineKeyUnlessLeftOut)
{
    constexpr int32_t LOCATION = 0x1;
    const struct
    {
        int32_t flags;
        int32_t info2;
        const char* key;
    } cases[] = {
        {CCFLAG_ESTABLISHED, 0, "3690"},
        {CCFLAG_ESTABLISHED, MK_INFO2_LINE, "(none)"},
        {0, LOCATION, "(none)"},
        {CCFLAG_ESTABLISHED, LOCATION, "3690"},
    };
    int n = 60;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "36" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, CSTA_CONNECTED);
        int32_t flags = c.flags;
        if (flags != 0)
            cCstaCallContext::setCstaFlag(id.c_str(), flags);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_CALLINFORMATION, keyed(dn.c_str(), "3690"), CSTA_CONNECTED, 3);
        m.setCallInfoActiveDevice(keyed(dn.c_str(), "3690"));
        m.setEventInfo2(c.info2);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleCallInformation(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(mark(element, "connection/deviceID", "keyId"), c.key) << n << xml(element);
        EXPECT_EQ(mark(element, "device/deviceIdentifier", "keyId"), c.key) << n;
    }
}

// A call-back names its originator and its target with the UID of their
// call or their line key, whichever the engine gives.
TEST_F(CtigateDeviceMarks, CallBackShowsTheKeysAndUidsOfBothDevices)
{
    const struct
    {
        const char* what;
        bool reportingByUid;
        bool targetByUid;
    } cases[] = {
        {"keyed originator, target by UID", false, true},
        {"originator by UID, keyed target", true, false},
    };
    int n = 70;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ++n;
        const std::string dn = "37" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, CSTA_CONNECTED);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_CALLBACK, c.reportingByUid ? byUid(dn.c_str()) : keyed(dn.c_str(), "3790"),
                    CSTA_CONNECTED, 3);
        m.setcallSide(0);  // the engine reports a call-back on the A side only
        m.setCallBackTargetDevice(c.targetByUid ? byUid("3702") : keyed("3702", "3792"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTA_CALLBACK);
        CstaHandleCallBack(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        const char* origin = "originatingDevice/deviceIdentifier";
        const char* target = "targetDevice/deviceIdentifier";
        if (c.reportingByUid)
            EXPECT_NE(mark(element, origin, "uid"), "(none)") << xml(element);
        else
            EXPECT_EQ(mark(element, origin, "keyId"), "3790") << xml(element);
        if (c.targetByUid)
            EXPECT_NE(mark(element, target, "uid"), "(none)") << xml(element);
        else
            EXPECT_EQ(mark(element, target, "keyId"), "3792") << xml(element);
    }
}
