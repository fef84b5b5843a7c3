// provcontact: sets the static contact of a STATIC endpoint through the
// static-contact model (create and remove commands: node database,
// translation data, shared tables), on a node whose provisioning tables
// exist (QUV_HOME):
//   provcontact <catalogue directory> <node database> <number> <host>:<port>
// The endpoint's contacts at other addresses are removed, one at the new
// address made (kept when it is there already). Exit 0 when the contact is
// set, 1 when it is not (stderr says why: no such endpoint, not a STATIC
// endpoint, a refused command), 2 for a bad command line.
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointContactModel.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"

#include "AucString.h"
#include "DalDb.h"
#include "WibDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kMsgCreateContact = 0x100067C;
constexpr int32_t kMsgRemoveContact = 0x100067F;
constexpr int kNotStatic = 395;
constexpr int kMaxContacts = 16;

struct sStored
{
    int32_t m_id = 0;
    std::string m_host;
    int32_t m_port = 0;
};

struct sTool
{
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;

    // One command of the static-contact model, committed (database, then
    // translation data) when it succeeded. reply: the model's answer text.
    XdmCatalogEnum run(int32_t id, XdmCommandCategoryEnum category, const XdmEndpointContact_t& contact,
                       std::string& reply)
    {
        std::vector<unsigned char> image(XdmEndpointContact_t::IMAGE_SIZE);
        contact.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmEndpointContact model;
        m_translation.beginCommand();
        XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, id,
                                                     image.data(), static_cast<int32_t>(image.size()), category);
        const XdmCatalogEnum committed = m_database.commit(m_platform, result);
        if (result == XDM_CAT_SUCCESS && committed == XDM::XDM_CAT_COMMIT_FAILED)
            result = committed;
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        reply = model.getReply() != nullptr ? model.getReply() : "";
        return result;
    }
};

// The id of the endpoint of that name, 0 when there is none.
int32_t endpointId(sTool& tool, const std::string& name)
{
    int32_t id = 0;
    AucString text(64);
    text = name.c_str();
    if (tool.m_database.retrieveIdentifier(id, text, tool.m_platform, XDM_MODEL_ENDPOINT) != XDM_CAT_SUCCESS)
        return 0;
    return id;
}

// The endpoint's contacts in the node database (at most kMaxContacts).
bool storedContacts(int32_t endpoint, std::vector<sStored>& out)
{
    SolidODBCDatabase* db = WIBDatabaseManager::getDatabase();
    if (db == nullptr)
        return false;
    struct sRow
    {
        int32_t m_id;
        char m_host[132];
        int32_t m_port;
    };
    const cDBEntryFormat format[] = {{DB_COL_INT32, 4}, {DB_COL_TEXT, 132}, {DB_COL_INT32, 4}};
    DBQueryDescriptor desc;
    std::vector<sRow> rows(kMaxContacts);
    int count = 0;
    try
    {
        desc.initialize(format, 3);
        db->setFetchSize(kMaxContacts);
        db->get(0, "select EPT_CONTACT_DEVICE_ID, DEVICE_ADDR, DEVICE_PORT from EPT_CONTACT_DEVICE_T where EP_ID = ?", desc,
                rows.data(), count, {endpoint});
        db->rollback(0);
    }
    catch (const SoftwareException& e)
    {
        std::fprintf(stderr, "provcontact: the contacts could not be read: %s\n", e.getErrorText());
        return false;
    }
    for (int i = 0; i < count; ++i)
        out.push_back(sStored{rows[static_cast<std::size_t>(i)].m_id, rows[static_cast<std::size_t>(i)].m_host,
                              rows[static_cast<std::size_t>(i)].m_port});
    return true;
}

XdmEndpointContact_t contactOf(int32_t endpoint, const std::string& name, const std::string& host, int32_t port)
{
    XdmEndpointContact_t c;
    c.m_endpointId = endpoint;
    std::snprintf(c.m_endpointName, sizeof c.m_endpointName, "%s", name.c_str());
    std::snprintf(c.m_host, sizeof c.m_host, "%s", host.c_str());
    c.m_port = port;
    c.m_transportType = 1;  // UDP, as a command names it
    c.m_priority = 1.0F;
    return c;
}

// Static bindings of the endpoint in the translation data that the node
// database does not hold (seeded into the translation data directly) are
// removed too: the number has the one static contact the command set.
bool removeSeeded(sTool& tool, int32_t endpoint)
{
    std::vector<sStored> kept;
    if (!storedContacts(endpoint, kept))
        return false;
    XLA::XlaContactListReqMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "%s", "provcontact");
    request.m_epId = endpoint;
    request.m_withExpired = true;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(request, reply) != 1 || reply.m_returnCode != 0)
        return false;
    std::vector<XLA::TblContact> seeded;
    for (int i = 0; i < reply.m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
    {
        const XLA::TblContact& c = reply.m_contacts[i];
        bool inDatabase = false;
        for (const sStored& k : kept)
            inDatabase = inDatabase || k.m_id == c.m_bindingId;
        if (c.m_timeToLive <= 0 && c.m_expiration == 0 && !inDatabase)
            seeded.push_back(c);
    }
    bool ok = true;
    for (XLA::TblContact& c : seeded)
    {
        tool.m_translation.beginCommand();
        const XdmCatalogEnum removed =
            tool.m_translation.removeEndpointContact(tool.m_platform, endpoint, c, XLA::XlaDevice{}, 0);
        tool.m_translation.endCommand(removed == XDM_CAT_SUCCESS);
        ok = ok && removed == XDM_CAT_SUCCESS;
    }
    return ok;
}

// Removes every stored contact not at host:port; false when one is refused.
bool removeOthers(sTool& tool, const std::string& name, const std::vector<sStored>& stored, const std::string& host,
                  int32_t port)
{
    for (const sStored& s : stored)
    {
        if (s.m_host == host && s.m_port == port)
            continue;
        XdmEndpointContact_t c = contactOf(0, name, s.m_host, s.m_port);
        c.m_id = s.m_id;
        std::string reply;
        if (tool.run(kMsgRemoveContact, XDM_COMMAND_REMOVE, c, reply) != XDM_CAT_SUCCESS)
        {
            std::fprintf(stderr, "provcontact: the contact %s:%d of %s was not removed: %s\n", s.m_host.c_str(),
                         static_cast<int>(s.m_port), name.c_str(), reply.c_str());
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: provcontact <catalogue directory> <node database> <number> <host>:<port>\n");
        return 2;
    }
    const std::string name = argv[3];
    const std::string where = argv[4];
    const std::size_t colon = where.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(where.c_str() + colon + 1);
    const std::string host = colon == std::string::npos ? std::string() : where.substr(0, colon);
    if (name.empty() || name.size() >= 16 || host.empty() || host.size() >= 132 || port <= 0 || port > 65535)
    {
        std::fprintf(stderr, "provcontact: \"%s %s\" is not <number> <host>:<port>\n", argv[3], argv[4]);
        return 2;
    }
    if (!XDM::XdmCatalogList.read(argv[1], XDM::XdmCatalogFile, XDM::XdmCatalogEntries))
    {
        std::fprintf(stderr, "provcontact: no message catalogue in %s\n", argv[1]);
        return 1;
    }
    DAL::dalSetDbPath(argv[2]);
    sTool tool;
    tool.m_platform.setProcess("provcontact");
    int reconnect = 5;
    short mode = 2;
    if (!tool.m_database.initialize(reconnect, mode))
    {
        std::fprintf(stderr, "provcontact: the node database %s could not be opened\n", argv[2]);
        return 1;
    }
    tool.m_translation.setConfiguration(&tool.m_configuration);
    tool.m_translation.setCacheAction(XDM::XDM_CACHE_ATTACH);
    if (!tool.m_translation.initialize())
    {
        std::fprintf(stderr, "provcontact: the translation data or the provisioning tables could not be attached\n");
        return 1;
    }
    const int32_t endpoint = endpointId(tool, name);
    std::vector<sStored> stored;
    int status = 1;
    if (endpoint == 0)
        std::fprintf(stderr, "provcontact: no endpoint %s in the node database\n", name.c_str());
    else if (storedContacts(endpoint, stored))
    {
        bool there = false;
        for (const sStored& s : stored)
            there = there || (s.m_host == host && s.m_port == port);
        std::string reply;
        XdmCatalogEnum made = XDM_CAT_SUCCESS;
        if (!there)
        {
            made = tool.run(kMsgCreateContact, XDM_COMMAND_CREATE, contactOf(endpoint, name, host, port), reply);
            // The endpoint's limit may want the old contact gone first.
            if (made != XDM_CAT_SUCCESS && static_cast<int>(made) != kNotStatic && !stored.empty() &&
                removeOthers(tool, name, stored, host, port))
            {
                stored.clear();
                made = tool.run(kMsgCreateContact, XDM_COMMAND_CREATE, contactOf(endpoint, name, host, port), reply);
            }
        }
        if (static_cast<int>(made) == kNotStatic)
            std::fprintf(stderr, "provcontact: %s is not a STATIC endpoint (its phone registers)\n", name.c_str());
        else if (made != XDM_CAT_SUCCESS)
            std::fprintf(stderr, "provcontact: the contact of %s was not made (%d): %s\n", name.c_str(),
                         static_cast<int>(made), reply.c_str());
        else if (removeOthers(tool, name, stored, host, port) && removeSeeded(tool, endpoint))
            status = 0;
    }
    tool.m_translation.terminate();
    DAL::dalSetDbPath("");
    return status;
}
