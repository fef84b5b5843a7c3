// Service data read from the node database.
#include "SdalSvcData.h"

#include "DalNodeDb.h"
#include "SdalCallForwardDefault.h"
#include "SdalFeatureSvcData.h"

#include <algorithm>
#include <cstring>

namespace SDAL
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS sdal_service_data("
    " dn TEXT NOT NULL,"
    " service_number INTEGER NOT NULL,"
    " value TEXT NOT NULL,"
    " PRIMARY KEY(dn, service_number))";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }
} // namespace

int SdalSvcDataModifier::readServiceData(void* record, int size, int flags)
{
    (void)flags;
    if (record == nullptr || size < static_cast<int>(sizeof(sSvcData)))
        return SDAL_BAD_ARGUMENT;
    auto* hdr = static_cast<sSvcData*>(record);
    if (std::memchr(hdr->m_dn, '\0', sizeof(hdr->m_dn)) == nullptr)
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT value FROM sdal_service_data WHERE dn = ?1 AND service_number = ?2",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(hdr->m_dn, hdr->m_serviceNumber))
        return SDAL_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? SDAL_NOT_FOUND : SDAL_DB_FAILURE;
    // The data area: the bytes after the header; the value is cut to fit.
    char* data = static_cast<char*>(record) + sizeof(sSvcData);
    const std::size_t room = static_cast<std::size_t>(size) - sizeof(sSvcData);
    if (room == 0)
        return SDAL_OK;
    if (hdr->m_serviceNumber == SDAL_SVC_ONS_DESK_DEVICE && static_cast<std::size_t>(size) >= sizeof(sOndSvcData))
    {
        // The one-number-service record is filled field by field.
        char text[256] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillOnsRecord(text, *static_cast<sOndSvcData*>(record));
    }
    const std::size_t bytes = static_cast<std::size_t>(size);
    if (hdr->m_serviceNumber == SDAL_SVC_OND_ONS_NUMBER && bytes >= sizeof(sMobileClientSvcData))
    {
        char text[256] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillMobileClientRecord(text, *static_cast<sMobileClientSvcData*>(record));
    }
    if (hdr->m_serviceNumber == SDAL_SVC_MOBILE_PROFILE && bytes >= sizeof(sMobileProfileSvcData))
    {
        char text[1024] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillMobileProfileRecord(text, *static_cast<sMobileProfileSvcData*>(record));
    }
    if (hdr->m_serviceNumber == SDAL_SVC_VOICE_MAIL && bytes >= sizeof(sVoiceMailSvcData))
    {
        char text[256] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillVoiceMailRecord(text, *static_cast<sVoiceMailSvcData*>(record));
    }
    if (hdr->m_serviceNumber == SDAL_SVC_RICC && bytes >= sizeof(sRiccSvcData))
    {
        char text[512] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillRiccRecord(text, *static_cast<sRiccSvcData*>(record));
    }
    if (hdr->m_serviceNumber == SDAL_SVC_CFD && bytes >= sizeof(sCfdSvcData))
    {
        char text[256] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillCfdRecord(text, *static_cast<sCfdSvcData*>(record));
    }
    if (sdalIsFeatureService(hdr->m_serviceNumber))
    {
        char text[64] = {};
        st.columnText(0, text, sizeof text);
        return sdalFillFeatureRecord(text, *hdr, size);
    }
    std::memset(data, 0, room);
    st.columnText(0, data, room);
    if (hdr->m_serviceNumber == SDAL_SVC_ONS_DESK_DEVICE || hdr->m_serviceNumber == SDAL_SVC_OND_ONS_NUMBER)
    {
        // A shorter buffer gets the desk number alone.
        if (char* bar = static_cast<char*>(std::memchr(data, '|', room)))
            std::memset(bar, 0, room - static_cast<std::size_t>(bar - data));
    }
    return SDAL_OK;
}

int sdalSeedServiceData(const char* dn, int32_t serviceNumber, const char* value)
{
    if (dn == nullptr || value == nullptr || std::strlen(dn) >= SDAL_DN_SIZE)
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "INSERT INTO sdal_service_data(dn, service_number, value) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(dn, service_number) DO UPDATE SET value = excluded.value");
    if (!st.bind(dn, serviceNumber, value))
        return SDAL_DB_FAILURE;
    return st.run() ? SDAL_OK : SDAL_DB_FAILURE;
}
} // namespace SDAL
