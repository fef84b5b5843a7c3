// The hot-desking session library (HdUtils.h).
#include "HdUtils.h"

#include <cstring>

#include "DalNodeDb.h"
#include "SdalHotDesk.h"

namespace
{
using namespace SDAL;

bool readHome(const std::string& dn, sHdhSvcData& rec)
{
    // The number is copied with its NUL, so it may have at most SDAL_DN_SIZE - 1 characters; an
    // empty or longer one gives false without a read.
    if (dn.empty() || dn.size() >= SDAL_DN_SIZE) return false;
    std::memcpy(rec.m_hdr.m_dn, dn.c_str(), dn.size() + 1);
    return sdalReadHdhData(rec) == SDAL_OK;
}

bool readRemote(const std::string& dn, sHdrSvcData& rec)
{
    if (dn.empty() || dn.size() >= SDAL_DN_SIZE) return false;
    std::memcpy(rec.m_hdr.m_dn, dn.c_str(), dn.size() + 1);
    return sdalReadHdrData(rec) == SDAL_OK;
}

// Both writes of a session change in one transaction of the node
// connection, the one the hot-desking records are written on (the file's,
// or a server's): a write that fails takes the other back with it.
class cSessionChange
{
public:
    cSessionChange() : m_db(DAL::dalNodeConnection(nullptr))
    {
        // A transaction of another's already open is not this change's to end.
        m_open = m_db != nullptr && !m_db->inTransaction() && m_db->begin();
    }
    // A return that leaves without a commit has its writes undone here; commit clears m_open
    // first, so an ended transaction is not rolled back a second time.
    ~cSessionChange()
    {
        if (m_open) m_db->rollback();
    }
    bool open() const { return m_open; }
    bool commit()
    {
        if (!m_open) return false;
        m_open = false;
        if (m_db->commit()) return true;
        m_db->rollback();
        return false;
    }

private:
    DAL::cDalConnection* m_db;
    // True only while a transaction begun by this object awaits its end; with no connection,
    // another's transaction open or a failed begin it stays false, and the callers then write
    // nothing.
    bool m_open = false;
};
} // namespace

bool HdUtils::isHdSessionActive(const std::string& number)
{
    sHdhSvcData home;
    // The remote record is read only when the home record is unreadable or inactive.
    if (readHome(number, home) && home.m_active != 0) return true;
    sHdrSvcData remote;
    return readRemote(number, remote) && remote.m_active != 0;
}

int HdUtils::hdLogon(const std::string& home, const std::string& remote, const sCommonContextId&, const char*)
{
    sHdhSvcData h;
    sHdrSvcData r;
    // The home record has to hold remote and its NUL in m_partner, so a number too long for that
    // is refused before anything is written.
    if (!readHome(home, h) || !readRemote(remote, r) || remote.size() >= sizeof h.m_partner) return HD_NOT_PROVISIONED;
    if (h.m_active != 0 || r.m_active != 0) return HD_ALREADY_ACTIVE;
    cSessionChange change;
    // The chain stops at its first failure; the return then destroys change, which takes back a
    // home write already made.
    if (!change.open() || sdalSetHdSession(home.c_str(), SDAL_SVC_HDH, true, remote.c_str()) != SDAL_OK ||
        sdalSetHdSession(remote.c_str(), SDAL_SVC_HDR, true, home.c_str()) != SDAL_OK || !change.commit())
        return HD_DB_FAILURE;
    return HD_DONE;
}

int HdUtils::hdLogoff(const std::string& number, const sCommonContextId&, const char*)
{
    std::string home;
    std::string remote;
    sHdhSvcData h;
    sHdrSvcData r;
    // Either side may be given: with 2001 logged on at 2004, both "2001" and "2004" lead to home
    // 2001 and remote 2004.
    if (readHome(number, h) && h.m_active != 0) {
        home = number;
        remote = h.m_partner;
    } else if (readRemote(number, r) && r.m_active != 0) {
        remote = number;
        home = r.m_partner;
    } else {
        return HD_NOT_ACTIVE;
    }
    cSessionChange change;
    if (!change.open()) return HD_DB_FAILURE;
    int result = HD_DONE;
    // The partner's record names this session only when it points back.
    sHdhSvcData hp;
    sHdrSvcData rp;
    // Both records are read again inside the transaction, and each is cleared only if it is active
    // and names the other. If 2004 names 2001 but 2001 is logged on at 2006, only 2004 is cleared,
    // the session of 2001 stays and the result is HD_DONE_PARTIAL.
    const bool homeNamesRemote = readHome(home, hp) && hp.m_active != 0 && remote == hp.m_partner;
    const bool remoteNamesHome = readRemote(remote, rp) && rp.m_active != 0 && home == rp.m_partner;
    if (homeNamesRemote && sdalSetHdSession(home.c_str(), SDAL_SVC_HDH, false, "") != SDAL_OK) return HD_DB_FAILURE;
    if (remoteNamesHome && sdalSetHdSession(remote.c_str(), SDAL_SVC_HDR, false, "") != SDAL_OK) return HD_DB_FAILURE;
    if (!homeNamesRemote || !remoteNamesHome) result = HD_DONE_PARTIAL;
    return change.commit() ? result : HD_DB_FAILURE;
}

// The home record is not looked at, so the caller must already know that the link is orphaned.
int HdUtils::hdLogoffRmOrphLink(const std::string& remote, const sCommonContextId&, const char*)
{
    sHdrSvcData r;
    if (!readRemote(remote, r)) return HD_NOT_PROVISIONED;
    if (r.m_active == 0) return HD_NOT_ACTIVE;
    return sdalSetHdSession(remote.c_str(), SDAL_SVC_HDR, false, "") == SDAL_OK ? HD_DONE : HD_DB_FAILURE;
}

bool HdUtils::isHdRmtActivAndPartnerMatch(const std::string& remote, const std::string& home)
{
    sHdrSvcData r;
    return readRemote(remote, r) && r.m_active != 0 && home == r.m_partner;
}
