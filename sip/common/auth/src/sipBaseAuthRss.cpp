// Look-ups of the subscriber data-access library: system entries by host
// and port, subscriber entries by directory number. Library exceptions
// become "not found" with a trace; texts are cut to the field sizes.
#include "RssSip.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipCmnTrace.h"

#include <string.h>

#include <cstdio>
#include <cstring>
#include <exception>

#define SIPAUTH_SRC "src/sipBaseAuth"

namespace
{
// Copies at most max characters of text (empty for null) into a field.
template <std::size_t N>
void setField(char (&field)[N], const char* text, std::size_t max)
{
    std::size_t n = 0;
    if (text != nullptr)
        for (; n < max && n + 1 < N && text[n] != '\0'; ++n)
            field[n] = text[n];
    field[n] = '\0';
}

// A library record with every text field "0" (the look-up fills what it finds).
void initSysSip(RSS::SysSip& r)
{
    std::memset(&r, 0, sizeof(r));
    for (char* f : {r.m_hostKey, r.m_trusted, r.m_localRealm, r.m_localUserName, r.m_localPassword, r.m_remoteRealm,
                    r.m_remoteUserName, r.m_remotePassword})
        f[0] = '0';
}

void initSubSip(RSS::SubSip& r)
{
    std::memset(&r, 0, sizeof(r));
    for (char* f : {r.m_key, r.m_realm, r.m_userName, r.m_password})
        f[0] = '0';
}

template <std::size_t N, std::size_t M>
void copyText(char (&to)[N], const char (&from)[M])
{
    std::size_t n = strnlen(from, M);
    if (n > N - 1)
        n = N - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

void keep(sSipAuthSysEntry& e, const RSS::SysSip& r)
{
    copyText(e.m_hostKey, r.m_hostKey);
    e.m_port = r.m_port;
    copyText(e.m_trusted, r.m_trusted);
    copyText(e.m_localRealm, r.m_localRealm);
    copyText(e.m_localUserName, r.m_localUserName);
    copyText(e.m_localPassword, r.m_localPassword);
    copyText(e.m_remoteRealm, r.m_remoteRealm);
    copyText(e.m_remoteUserName, r.m_remoteUserName);
    copyText(e.m_remotePassword, r.m_remotePassword);
}

void keep(sSipAuthSubEntry& e, const RSS::SubSip& r)
{
    copyText(e.m_key, r.m_key);
    copyText(e.m_realm, r.m_realm);
    copyText(e.m_userName, r.m_userName);
    copyText(e.m_password, r.m_password);
}
} // namespace

int cSipBaseAuth::getRssSysDbInfo(const char* host, int port, bool usePort)
{
    int result = 1;
    try
    {
        RSS::SysSip rec;
        initSysSip(rec);
        setField(rec.m_hostKey, host, 129);
        rec.m_port = usePort ? port : 0;
        int rc = RSS::SysSipTblModifier::readSysSipEntry(rec);
        if (rc != 0 && rec.m_port != 0)
        {
            // No entry for this port: the host's entry for any port.
            initSysSip(rec);
            setField(rec.m_hostKey, host, 129);
            rec.m_port = 0;
            rc = RSS::SysSipTblModifier::readSysSipEntry(rec);
        }
        if (rc == 0)
        {
            RSS::SysSip probe;
            initSysSip(probe);
            setField(probe.m_hostKey, host, 129);
            probe.m_port = port;
            if (RSS::SysSipTblModifier::isSysSipEntryTrusted(probe))
                setField(rec.m_trusted, "1", 1);
            keep(m_sysEntry, rec);
            result = 0;
        }
        ::explicit_bzero(&rec, sizeof(rec));
    }
    catch (const std::exception& e)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Exception %s.", e.what());
        result = 1;
    }
    catch (...)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Unknown Exception ");
        result = 1;
    }
    m_sysEntry.m_port = port;
    return result;
}

int cSipBaseAuth::getRssSubDbInfo(const char* dn, const char* realm)
{
    int result = 1;
    try
    {
        RSS::SubSip rec;
        initSubSip(rec);
        setField(rec.m_key, dn, 41);
        setField(rec.m_realm, realm, 128);
        if (RSS::SubSipTblModifier::readSubSipEntry(rec) == 0)
        {
            keep(m_subEntry, rec);
            result = 0;
        }
        ::explicit_bzero(&rec, sizeof(rec));
    }
    catch (const std::exception& e)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Exception %s.", e.what());
    }
    catch (...)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Unknown Exception ");
    }
    return result;
}
