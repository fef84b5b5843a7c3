// Forwarding records of the service data, read and written as their texts.
#include "SdalForwardSvcData.h"

#include "DalNodeDb.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace SDAL
{
namespace
{
const char* const kForwardSchema = "CREATE TABLE IF NOT EXISTS sdal_forward_data("
                                   " dn TEXT NOT NULL,"
                                   " service_number INTEGER NOT NULL,"
                                   " value TEXT NOT NULL,"
                                   " PRIMARY KEY(dn, service_number))";

DAL::cDalConnection* forwardConnection() { return DAL::dalNodeConnection(kForwardSchema); }

std::vector<std::string> fwdSplit(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos)
            return parts;
        from = to + 1;
    }
}

bool fwdToInt(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Exactly `count` comma-separated integers.
bool fwdToInt64(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0)
        return false;
    out = static_cast<int64_t>(v);
    return true;
}

bool fwdNumbers(const std::string& text, int32_t* out, std::size_t count)
{
    const std::vector<std::string> parts = fwdSplit(text, ',');
    if (parts.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!fwdToInt(parts[i], out[i]))
            return false;
    return true;
}

bool fwdCopyText(const std::string& text, char* field, std::size_t size)
{
    if (text.size() >= size)
        return false;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool fwdTerminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// A text field that can be stored: terminated and without the separator.
bool fwdStorable(const char* field, std::size_t size)
{
    return fwdTerminated(field, size) && std::strchr(field, '|') == nullptr;
}

int fwdReadText(const char (&dn)[SDAL_DN_SIZE], int32_t service, std::string& text)
{
    if (!fwdTerminated(dn, sizeof dn))
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = forwardConnection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT value FROM sdal_forward_data WHERE dn = ?1 AND service_number = ?2",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(dn, service))
        return SDAL_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? SDAL_NOT_FOUND : SDAL_DB_FAILURE;
    char buffer[2048] = {};
    st.columnText(0, buffer, sizeof buffer);
    text = buffer;
    return SDAL_OK;
}

int fwdWriteText(const char (&dn)[SDAL_DN_SIZE], int32_t service, const std::string& text)
{
    if (!fwdTerminated(dn, sizeof dn) || dn[0] == '\0')
        return SDAL_BAD_ARGUMENT;
    return sdalSeedForwardData(dn, service, text.c_str());
}

bool fwdIsCfService(int32_t service)
{
    return service == SDAL_SVC_CFV || service == SDAL_SVC_CFDA || service == SDAL_SVC_CFBL;
}
} // namespace

int sdalSeedForwardData(const char* dn, int32_t serviceNumber, const char* value)
{
    if (dn == nullptr || value == nullptr || *dn == '\0' || std::strlen(dn) >= SDAL_DN_SIZE)
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = forwardConnection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_forward_data(dn, service_number, value) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(dn, service_number) DO UPDATE SET value = excluded.value");
    if (!st.bind(dn, serviceNumber, value))
        return SDAL_DB_FAILURE;
    return st.run() ? SDAL_OK : SDAL_DB_FAILURE;
}

int sdalReadCfRecord(sCfSvcData& rec)
{
    if (!fwdIsCfService(rec.m_serviceNumber))
        return SDAL_BAD_ARGUMENT;
    std::string text;
    const int rc = fwdReadText(rec.m_dn, rec.m_serviceNumber, text);
    if (rc != SDAL_OK)
        return rc;
    const std::size_t bar = text.find('|');
    int32_t v[4] = {};
    if (bar == std::string::npos || !fwdNumbers(text.substr(0, bar), v, 4))
        return SDAL_BAD_ARGUMENT;
    sCfSvcData read = rec;
    if (!fwdCopyText(text.substr(bar + 1), read.m_forwardTo, sizeof read.m_forwardTo))
        return SDAL_BAD_ARGUMENT;
    read.m_mask = v[0];
    read.m_status = v[1];
    read.m_privilege = v[2];
    read.m_ringDuration = v[3];
    rec = read;
    return SDAL_OK;
}

int sdalWriteCfRecord(const sCfSvcData& rec)
{
    if (!fwdIsCfService(rec.m_serviceNumber) || !fwdStorable(rec.m_forwardTo, sizeof rec.m_forwardTo))
        return SDAL_BAD_ARGUMENT;
    return fwdWriteText(rec.m_dn, rec.m_serviceNumber,
                     std::to_string(rec.m_mask) + "," + std::to_string(rec.m_status) + "," +
                         std::to_string(rec.m_privilege) + "," + std::to_string(rec.m_ringDuration) + "|" +
                         rec.m_forwardTo);
}

int sdalReadCfsieRecord(sCfsieSvcData& rec)
{
    rec.m_serviceNumber = SDAL_SVC_CFSIE;
    std::string text;
    const int rc = fwdReadText(rec.m_dn, SDAL_SVC_CFSIE, text);
    if (rc != SDAL_OK)
        return rc;
    const std::vector<std::string> parts = fwdSplit(text, '|');
    int32_t head[2] = {};
    if (parts.size() != 1 + FWD_CFSIE_ENTRIES || !fwdNumbers(parts[0], head, 2))
        return SDAL_BAD_ARGUMENT;
    sCfsieSvcData read = rec;
    read.m_mask = head[0];
    read.m_status = head[1];
    for (int i = 0; i < FWD_CFSIE_ENTRIES; ++i)
    {
        const std::string& entry = parts[static_cast<std::size_t>(i) + 1];
        const std::size_t first = entry.find(',');
        const std::size_t second = first == std::string::npos ? first : entry.find(',', first + 1);
        int32_t flags[2] = {};
        if (second == std::string::npos || !fwdNumbers(entry.substr(0, second), flags, 2) ||
            !fwdCopyText(entry.substr(second + 1), read.m_entry[i].m_forwardTo, sizeof read.m_entry[i].m_forwardTo))
            return SDAL_BAD_ARGUMENT;
        read.m_entry[i].m_active = flags[0] != 0 ? 1 : 0;
        read.m_entry[i].m_privilege = flags[1] != 0 ? 1 : 0;
    }
    rec = read;
    return SDAL_OK;
}

int sdalWriteCfsieRecord(const sCfsieSvcData& rec)
{
    std::string text = std::to_string(rec.m_mask) + "," + std::to_string(rec.m_status);
    for (const sCfsieEntry& e : rec.m_entry)
    {
        if (!fwdStorable(e.m_forwardTo, sizeof e.m_forwardTo))
            return SDAL_BAD_ARGUMENT;
        text += std::string("|") + (e.m_active != 0 ? "1" : "0") + "," + (e.m_privilege != 0 ? "1" : "0") + "," +
                e.m_forwardTo;
    }
    return fwdWriteText(rec.m_dn, SDAL_SVC_CFSIE, text);
}

int sdalReadCfvmRecord(sCfvmSvcData& rec)
{
    rec.m_serviceNumber = SDAL_SVC_VOICE_MAIL;
    std::string text;
    const int rc = fwdReadText(rec.m_dn, SDAL_SVC_VOICE_MAIL, text);
    if (rc != SDAL_OK)
        return rc;
    // "mask,status,ring duration[,activation time]": the time is written
    // only when there is one, so a record without it stays as it was.
    int32_t v[3] = {};
    int64_t activated = 0;
    const std::size_t lastComma = text.rfind(',');
    if (!fwdNumbers(text, v, 3)) {
        if (lastComma == std::string::npos || !fwdNumbers(text.substr(0, lastComma), v, 3) ||
            !fwdToInt64(text.substr(lastComma + 1), activated) || activated < 0)
            return SDAL_BAD_ARGUMENT;
    }
    rec.m_mask = v[0];
    rec.m_status = v[1];
    rec.m_ringDuration = v[2];
    rec.m_activationTime = activated;
    return SDAL_OK;
}

int sdalWriteCfvmRecord(const sCfvmSvcData& rec)
{
    if (rec.m_activationTime < 0)
        return SDAL_BAD_ARGUMENT;
    std::string text = std::to_string(rec.m_mask) + "," + std::to_string(rec.m_status) + "," +
                       std::to_string(rec.m_ringDuration);
    if (rec.m_activationTime != 0)
        text += "," + std::to_string(rec.m_activationTime);
    return fwdWriteText(rec.m_dn, SDAL_SVC_VOICE_MAIL, text);
}

int sdalReadOnsForwardRecord(sOnsForwardSvcData& rec)
{
    rec.m_serviceNumber = SDAL_SVC_ONS_DESK_DEVICE;
    std::string text;
    const int rc = fwdReadText(rec.m_dn, SDAL_SVC_ONS_DESK_DEVICE, text);
    if (rc != SDAL_OK)
        return rc;
    const std::vector<std::string> parts = fwdSplit(text, '|');
    int32_t active = 0;
    sOnsForwardSvcData read = rec;
    if (parts.size() != 3 || !fwdToInt(parts[0], active) ||
        !fwdCopyText(parts[1], read.m_mobileClientDn, sizeof read.m_mobileClientDn) ||
        !fwdCopyText(parts[2], read.m_staticOndDn, sizeof read.m_staticOndDn))
        return SDAL_BAD_ARGUMENT;
    read.m_staticOndActive = active != 0 ? 1 : 0;
    rec = read;
    return SDAL_OK;
}

int sdalWriteOnsForwardRecord(const sOnsForwardSvcData& rec)
{
    if (!fwdStorable(rec.m_mobileClientDn, sizeof rec.m_mobileClientDn) ||
        !fwdStorable(rec.m_staticOndDn, sizeof rec.m_staticOndDn))
        return SDAL_BAD_ARGUMENT;
    return fwdWriteText(rec.m_dn, SDAL_SVC_ONS_DESK_DEVICE,
                     std::string(rec.m_staticOndActive != 0 ? "1" : "0") + "|" + rec.m_mobileClientDn + "|" +
                         rec.m_staticOndDn);
}

int sdalReadMobileForwardRecord(sMobileForwardSvcData& rec)
{
    rec.m_serviceNumber = SDAL_SVC_OND_ONS_NUMBER;
    std::string text;
    const int rc = fwdReadText(rec.m_dn, SDAL_SVC_OND_ONS_NUMBER, text);
    if (rc != SDAL_OK)
        return rc;
    const std::size_t bar = text.find('|');
    int32_t v[5] = {};
    sMobileForwardSvcData read = rec;
    if (bar == std::string::npos || !fwdNumbers(text.substr(0, bar), v, 5) ||
        !fwdCopyText(text.substr(bar + 1), read.m_cellNumber, sizeof read.m_cellNumber))
        return SDAL_BAD_ARGUMENT;
    read.m_clientRingDuration = v[0];
    read.m_mainRingDuration = v[1];
    read.m_cellRingDuration = v[2];
    read.m_overrideProfile = v[3] != 0 ? 1 : 0;
    read.m_routeToCell = v[4] != 0 ? 1 : 0;
    rec = read;
    return SDAL_OK;
}

int sdalWriteMobileForwardRecord(const sMobileForwardSvcData& rec)
{
    if (!fwdStorable(rec.m_cellNumber, sizeof rec.m_cellNumber))
        return SDAL_BAD_ARGUMENT;
    return fwdWriteText(rec.m_dn, SDAL_SVC_OND_ONS_NUMBER,
                     std::to_string(rec.m_clientRingDuration) + "," + std::to_string(rec.m_mainRingDuration) + "," +
                         std::to_string(rec.m_cellRingDuration) + "," + (rec.m_overrideProfile != 0 ? "1" : "0") +
                         "," + (rec.m_routeToCell != 0 ? "1" : "0") + "|" + rec.m_cellNumber);
}
} // namespace SDAL
