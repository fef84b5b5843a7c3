// Shared by the provisioning tests of several areas.
// A node for the contact and alias models: the node database, the shared
// tables and the translation files in a fresh directory, the catalogue
// loaded, and commands run as the handler runs them (one translation
// transaction, kept only with the database commit). The node database is
// the SQLite file or a server (the data layer's fixture of both engines: a
// fixture derived from this one runs its TEST_Ps on both with
// DAL_ON_BOTH_ENGINES); the translation files are the node's own.
#pragma once

#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmModel.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"
#include "XlaStore.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class XdmContactNodeTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        // The programs the tests start find the same file.
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        ASSERT_TRUE(m_translation.initialize());
        XDM::XdmModel::setTranslationServer(&m_translation);
    }
    // The provisioning database server's tables, as SetUp makes them.
    bool hasSchema() const override { return true; }
    bool makeSchema() override
    {
        EXPECT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        XDM::XdmDatabaseServer server;
        int reconnect = 5;
        short mode = 2;
        EXPECT_TRUE(server.initialize(reconnect, mode));
        return !HasFailure();
    }
    void TearDown() override
    {
        XLA::xlaCommandRollback();
        XDM::XdmModel::setTranslationServer(nullptr);
        m_translation.terminate();
        m_database.terminate();
        cNodeEngineTest::TearDown();
    }
    bool onServer() const { return GetParam() == DAL::eDalEngine::POSTGRES; }

    template <class TRecord>
    static std::vector<unsigned char> imageOf(const TRecord& record)
    {
        std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
        record.image(image.data(), static_cast<int>(image.size()));
        return image;
    }
    // One command on the model, as the handler runs it.
    XdmCatalogEnum run(XDM::XdmModel& model, XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image)
    {
        m_translation.beginCommand();
        XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                     image.data(), static_cast<int32_t>(image.size()), operation);
        const XdmCatalogEnum committed = m_database.commit(m_platform, result);
        m_translation.endCommand(result == XDM_CAT_SUCCESS && committed != XDM::XDM_CAT_COMMIT_FAILED);
        return result;
    }
    // A statement of the test's own on the node database, committed.
    void execute(const std::string& statement, const DBBindList& values = {})
    {
        ASSERT_GE(m_database.executeBound(m_platform, statement.c_str(), nullptr, values, false), 0) << statement;
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
    }
    int32_t count(const std::string& statement)
    {
        int32_t n = -1;
        EXPECT_EQ(m_database.retrieveCount(n, statement.c_str()), XDM_CAT_SUCCESS) << statement;
        return n;
    }
    // An endpoint row: registration word 5 (STATIC, unregistered), 7
    // (DYNAMIC, unregistered), 9 (STATIC, registered).
    void addEndpoint(int32_t id, const char* name, int32_t registration, int32_t keysetUse = 0, int32_t accountAuth = 1,
                     int32_t timeToLive = 0)
    {
        execute("insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE, KEYSET_USE, ACCOUNT_AUTH, TIME_TO_LIVE) "
                "values (?, ?, 3, ?, ?, ?, ?)",
                {name, id, registration, keysetUse, accountAuth, timeToLive});
    }
    // The contacts of the endpoint in the translation data.
    static std::vector<XLA::TblContact> translated(int32_t endpointId)
    {
        XLA::XlaContactListReqMsg request;
        request.m_epId = endpointId;
        request.m_withExpired = true;  // what is stored, expired or not
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        std::vector<XLA::TblContact> out;
        if (XLA::xlaGetContactList(request, reply) == 1 && reply.m_returnCode == 0)
            for (int i = 0; i < reply.m_numContacts; ++i)
                out.push_back(reply.m_contacts[i]);
        return out;
    }

    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
};
