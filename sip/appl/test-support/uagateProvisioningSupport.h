// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// The program's provisioning client in a service-application test, started
// as uagate starts it (no routing data), over the node directory of the
// test: the shared provisioning tables made with small sizes, the catalogue
// of the source tree. Endpoints are provisioned through its commands, and
// what they wrote is read back as another process would.
#pragma once

#include "ShmTestEnv.h"
#include "XdmClient.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace provtest
{
// Call through ASSERT_NO_FATAL_FAILURE; stopClient undoes it.
inline void startClient(const std::string& dir)
{
    std::string text = std::string("Quv/Xdm/CatalogDirectory = ") + XDM_CATALOG_DIR + "\nQuv/Xdm/Alias = Xdm\n";
    for (const auto& [key, value] : shmtest::kSmallSizes)
        text += key + " = " + value + "\n";
    std::ofstream(dir + "/config") << text;
    ::setenv("QUV_HOME", dir.c_str(), 1);
    XDMI::ShmRuntimeFileName::forgetShmDir();
    ASSERT_TRUE(XDM::ShmCachedTbl::create(true));
    std::lock_guard<std::mutex> lock(XdmClient::lock());
    XdmClient& client = XdmClient::processClient();
    client.setAttachRouting(false);
    ASSERT_TRUE(client.initialize("uagate", 3, 3));
    // The trunk profile the endpoints below name.
    XDM::XdmDatabaseServer db;
    int reconnect = 0;
    short mode = 2;
    ASSERT_TRUE(db.initialize(reconnect, mode));
    XDM::XdmPlatform platform;
    int32_t changed = 0;
    ASSERT_EQ(db.executeBound(platform, "test",
                              "insert or ignore into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX,"
                              " PROFILE_TYPE) values ('trunkprof', 6, 2)",
                              "", {}, XDM::XDM_CAT_INSERT_FAILED, changed),
              XDM_CAT_SUCCESS);
    db.commit(platform, XDM_CAT_SUCCESS);
}

inline void stopClient(const std::string& dir)
{
    {
        std::lock_guard<std::mutex> lock(XdmClient::lock());
        XdmClient::processClient().terminate();
    }
    XDM::ShmCachedTbl::detach();
    std::ofstream(dir + "/config") << "";
}

// A SIP trunk at host:port (STATIC, based on the endpoint, the trunk
// profile) with one alias, created through the client: 0 when created.
inline int createTrunk(const char* name, const char* alias, const char* host, int32_t port)
{
    XdmCreateEndpoint_t c;
    XdmEndpoint_t& e = c.m_endpoint;
    std::strncpy(e.m_name, name, sizeof e.m_name - 1);
    e.m_endpointType = 4;
    e.m_accountAuth = 3;
    e.m_profileId = 6;
    std::strncpy(e.m_ipAddress, host, sizeof e.m_ipAddress - 1);
    e.m_port = port;
    e.m_transport = 1;
    e.m_registration = static_cast<uint16_t>(1 | (1 << 2) | (1 << 4) | (1 << 7));
    e.setRrqType(4);
    e.m_srtpType = 1;
    e.m_bestEffortSRTPwSDES = 1;
    e.m_anatSupport = 1;
    e.m_aeiSupport = -1;
    c.m_aliasCount = 1;
    std::strncpy(c.m_aliases[0].m_aliasName, alias, sizeof c.m_aliases[0].m_aliasName - 1);
    c.m_aliases[0].m_aliasType = 40;
    std::lock_guard<std::mutex> lock(XdmClient::lock());
    XdmAck_t ack;
    return static_cast<int>(XdmClient::processClient().createEndpoint(c, ack));
}

// One integer of the node database read on a connection of its own; -1
// when nothing came back.
inline int32_t nodeValue(const std::string& statement)
{
    XDM::XdmDatabaseServer other;
    int reconnect = 0;
    short mode = 1;
    int32_t n = -1;
    if (!other.initialize(reconnect, mode) || other.retrieveCount(n, statement.c_str()) != XDM_CAT_SUCCESS)
        return -1;
    return n;
}
} // namespace provtest
