// Test helper of the token, single-sign-on and stale-contact checks: a fresh
// temporary node database and translation data per test, endpoint and alias
// provisioning, and queued records built from request text with a source
// address and the mutual-TLS mark.
#pragma once

#include "DalDb.h"
#include "SdalSvcData.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipTestRecord.h"
#include "sipSsoDecryptData.h"
#include "sipTokenXla.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tokentest
{
class cEnv
{
public:
    cEnv()
    {
        char tmpl[] = "/tmp/sipcmn_token_XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            m_dir = tmpl;
        XLA::xlaSetDbPath(m_dir + "/translation.db");
        DAL::dalSetDbPath(m_dir + "/node.db");
    }
    ~cEnv()
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
        // Everything the databases made beside their files goes too.
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    cEnv(const cEnv&) = delete;
    cEnv& operator=(const cEnv&) = delete;

    // An endpoint with its aliases (kind name).
    static void endpoint(int32_t epId, std::initializer_list<const char*> aliases, uint32_t attributes = 0,
                         int32_t associatedEpId = 0)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes = attributes;
        ep.m_data.m_associatedEpId = associatedEpId;
        XLA::xlaProvisionEndpoint(ep);
        for (const char* a : aliases)
            XLA::xlaProvisionAlias(a, XLA::XLA_ALIAS_KIND_NAME, epId);
        XLA::xlaProvisionAlias(std::to_string(epId), XLA::XLA_ALIAS_KIND_EP_ID, epId);
    }
    // A contact binding of an endpoint (bindings are listed by id).
    static void contact(int32_t epId, int32_t bindingId, const char* host, uint16_t port, int32_t associatedEpId)
    {
        XLA::XlaContact c;
        c.m_bindingId = bindingId;
        std::snprintf(c.m_host, sizeof(c.m_host), "%s", host);
        c.m_port = port;
        c.m_associatedEpId = associatedEpId;
        XLA::xlaProvisionContact(epId, c);
    }
    static void accessToken(const std::string& token, int32_t onsEpId, int32_t ondEpId, const char* uuid)
    {
        XLA::xlaProvisionAccessToken(token.c_str(), onsEpId, ondEpId, uuid);
    }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir;
};

// A queued record of the text, parsed, from the source address.
inline std::unique_ptr<sip_msg_struct_t> record(const std::string& text, const char* source, bool mtls,
                                                int32_t epId = 0)
{
    auto rec = siptest::parsedRecord(text, 1);
    if (source != nullptr)
        rec->m_remoteAddr.m_addr.setIPAddress(source);
    if (mtls)
        rec->m_flags2 |= sip_msg_struct_t::FLAG2_MTLS;
    rec->epId = epId;
    return rec;
}
} // namespace tokentest
