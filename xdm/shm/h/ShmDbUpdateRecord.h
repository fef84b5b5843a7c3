// The records that carry one change of registration data from the registrar
// side to the contact-database process through the database-update queue:
// a queued record (contact created, modified or removed, endpoint updated,
// end of a transaction), the notice that names a queued record to remove,
// and the transaction a writer fills and queues as one run of records.
//
// In the queue a record is kept as its 3040-byte image (every type slot
// zero) and read back through the image setters, never used in place.
#pragma once

#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"

#include <cstdint>
#include <ostream>

namespace XDM
{
enum ShmDbUpdateRecordType : std::int32_t
{
    XDM_SHM_UPDT_EMPTY_RECORD = 0,
    XDM_SHM_UPDT_ENDPOINT_UPDT = 1,
    XDM_SHM_UPDT_CONTACT_CREATE = 2,
    XDM_SHM_UPDT_CONTACT_MODIFY = 3,
    XDM_SHM_UPDT_CONTACT_REMOVE = 4,
    XDM_SHM_UPDT_END_TRANSACTION = 5,
    XDM_SHM_UPDT_MAX = 6,
};

extern const char* const dbUpdateRecordTypeToString[XDM_SHM_UPDT_MAX + 1];
// The name of types 0-5; "Invalid Record Type" for anything else.
const char* getDbUpdateRecordStr(ShmDbUpdateRecordType type);

class ShmDbUpdateRecordId
{
public:
    ShmDbUpdateRecordId() = default;
    virtual ~ShmDbUpdateRecordId() = default;
    ShmDbUpdateRecordId(const ShmDbUpdateRecordId&) = default;
    ShmDbUpdateRecordId& operator=(const ShmDbUpdateRecordId&) = default;

    void setRecordType(ShmDbUpdateRecordType type) { recordType = type; }
    void setTimeStamp(int ts) { timeStamp = ts; }
    ShmDbUpdateRecordType getRecordType() const { return recordType; }
    int getTimeStamp() const { return timeStamp; }

protected:
    ShmDbUpdateRecordType recordType = XDM_SHM_UPDT_EMPTY_RECORD;
    std::int32_t timeStamp = 0;
};

class ShmDbUpdateRecord : public ShmDbUpdateRecordId
{
public:
    static constexpr int IMAGE_SIZE = 3040;
    static constexpr int ENDPOINT_OFFSET = 24;
    static constexpr int CONTACT_OFFSET = 2024;

    ShmDbUpdateRecord() = default;

    void setEndpoint(const XdmEndpoint_t& ep) { endpoint.set(ep); }
    void setContact(const XdmEndpointContact_t& c) { contact.set(c); }
    void setSynchronized(bool on) { synchronized = on; }
    bool isSynchronized() const { return synchronized; }
    XdmEndpoint_t& getEndpoint() { return endpoint; }
    XdmEndpointContact_t& getContact() { return contact; }
    const XdmEndpoint_t& getEndpoint() const { return endpoint; }
    const XdmEndpointContact_t& getContact() const { return contact; }
    // Type 1: the endpoint's id; type 5: 0; any other: the contact's endpoint.
    std::int32_t getRecordEndpointId() const;

    // The queue image (IMAGE_SIZE bytes): true when written.
    bool image(unsigned char* out) const;
    // One record of a transaction's run imaged straight into out, the bytes
    // image writes for the one work record a run reuses: the part given (an
    // endpoint, a contact, or neither) is imaged and from then on is the one
    // the run's records carry; a part not given is the one the record
    // before carried, copied image to image (endpointPart, contactPart: the
    // parts' images so far, those of an empty record's before the first;
    // moved on to out's parts). No record to copy each change into, no part
    // imaged twice.
    static bool imageInRun(unsigned char* out, ShmDbUpdateRecordType type, std::int32_t timeStamp, bool synchronized,
                           const XdmEndpoint_t* endpoint, const XdmEndpointContact_t* contact,
                           const unsigned char*& endpointPart, const unsigned char*& contactPart);
    // The images of an empty record's endpoint and contact parts (made once).
    static const unsigned char* emptyEndpointImage();
    static const unsigned char* emptyContactImage();
    // Reads an image back through the records' image setters; false (the
    // record unchanged) when a part is refused.
    bool set(const unsigned char* image);
    // As set, but of the two parts only the one the image's type uses: an
    // endpoint update's endpoint, a contact change's contact, neither for
    // an end record (any other type: both). The other part stays as it was
    // (a fresh record's: empty). The drain reads records so: it uses
    // nothing else of them.
    bool setUsed(const unsigned char* image);
    // The whole record replaced by the one in an image, in place: the values
    // of a new record read with set (what the record held before is gone);
    // false (the record unchanged) when refused.
    bool reset(const unsigned char* image);

private:
    bool synchronized = false;
    XdmEndpoint_t endpoint;
    XdmEndpointContact_t contact;
};

std::ostream& operator<<(std::ostream& out, const ShmDbUpdateRecord& record);

class ShmDbUpdateRecordRemove : public ShmDbUpdateRecordId
{
public:
    void setEndpointId(int id) { endpointId = id; }
    int getEndpointId() const { return endpointId; }

private:
    std::int32_t endpointId = 0;
};

// The changes of one registration step; owns its four arrays (allocated with
// new[] by whoever fills a list, exactly count elements).
class ShmDbUpdateRecordTransaction
{
public:
    ShmDbUpdateRecordTransaction() = default;
    ~ShmDbUpdateRecordTransaction() { clear(); }
    ShmDbUpdateRecordTransaction(const ShmDbUpdateRecordTransaction&) = delete;
    ShmDbUpdateRecordTransaction& operator=(const ShmDbUpdateRecordTransaction&) = delete;

    void clear();

    std::int32_t addContactCount = 0;
    XdmEndpointContact_t* addContactList = nullptr;
    std::int32_t modifyContactCount = 0;
    XdmEndpointContact_t* modifyContactList = nullptr;
    std::int32_t removeContactCount = 0;
    XdmEndpointContact_t* removeContactList = nullptr;
    std::int32_t updateEndpointCount = 0;
    XdmEndpoint_t* updateEndpointList = nullptr;
};
} // namespace XDM
