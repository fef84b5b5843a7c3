// XDM::XdmEndpointContactDb: the contact-database process's writer of one
// queued contact change. A contact create, modify or remove taken off the
// database-update queue becomes the matching operation on
// EPT_CONTACT_DEVICE_T through the contact base (every value bound). The
// writer neither commits nor rolls back: its caller commits once per
// transaction.
//
// Results: 0; 1029 a create whose endpoint is gone (operator log 0x35002A),
// 3 when its endpoint could not be read (the database failed, or the
// endpoint is stored but not in the translation data);
// 378 a modify whose contact is not found (operator log 0x35002B); a remove
// always answers 0 (a contact already gone counts as removed); 1 a command
// category that is none of create, modify, remove; else the database
// server's code.
//
// XDM::XdmRegistrationAvailable_t: the 16-byte notice (message 0x1000661)
// the registrar sends its node's contact-database process when it has queued
// transactions: the int32 at offset 8 is how many since its last notice.
#pragma once

#include "XdmRegistrationMessages.h"
#include "ShmDbUpdateRecord.h"
#include "XdmContactBase.h"
#include "XdmEndpointContact.h"

#include <cstdint>

namespace XDM
{

constexpr XdmCatalogEnum XDM_CAT_REGISTERING_ENDPOINT_GONE = static_cast<XdmCatalogEnum>(1029);
constexpr XdmCatalogEnum XDM_CAT_CONTACT_NOT_FOUND = static_cast<XdmCatalogEnum>(378);

struct XdmRegistrationAvailable_t
{
    static constexpr int IMAGE_SIZE = 16;
    static constexpr int COUNT_OFFSET = 8;

    int32_t m_count = 0;

    // The 16-byte image (zeros around the count).
    void image(unsigned char (&out)[IMAGE_SIZE]) const;
    // False (nothing read) for a payload shorter than the image.
    bool set(const void* payload, int32_t length);
};

class XdmEndpointContactDb : public XdmContactBase
{
public:
    XdmEndpointContactDb() = default;
    ~XdmEndpointContactDb() override = default;

    // 2 create -> category 0, 3 modify -> 1, 4 remove -> 3; any other type is
    // traced (catalogue 39) and leaves the category as it was.
    void setCommandType(const ShmDbUpdateRecordType& type);
    using XdmModel::setCommandType;
    void setContact(const XdmEndpointContact_t& contact) { m_contact.set(contact); }
    // The contact's endpoint is known to be in ENDPOINT_T (its row was
    // changed in the same database transaction): a create reads it no more.
    void setEndpointPresent(bool present) { m_endpointPresent = present; }
    const XdmEndpointContact_t& getContact() const { return m_contact; }

    XdmCatalogEnum process(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum process(XdmPlatform& platform, XdmDatabaseServer& database, const ShmDbUpdateRecordType& type,
                           const XdmEndpointContact_t& contact);
    XdmCatalogEnum databaseCreate(XdmPlatform& platform, XdmDatabaseServer& database);
    // Whether ENDPOINT_T holds the endpoint (one count, nothing else read):
    // false when the read failed (the database's refusal, not an answer).
    static bool readEndpointPresent(XdmPlatform& platform, XdmDatabaseServer& database, int32_t endpointId,
                                    bool& present);
    XdmCatalogEnum databaseModify(XdmPlatform& platform, XdmDatabaseServer& database);
    XdmCatalogEnum databaseRemove(XdmPlatform& platform, XdmDatabaseServer& database);

private:
    XdmEndpointContact_t m_contact;
    bool m_endpointPresent = false;
};
} // namespace XDM
