#include "ShmDbUpdateRecord.h"

#include "OpTime.h"

#include <array>
#include <cstring>
#include <string>

namespace XDM
{
const char* const dbUpdateRecordTypeToString[XDM_SHM_UPDT_MAX + 1] = {
    "XDM_SHM_UPDT_EMPTY_RECORD",    "XDM_SHM_UPDT_ENDPOINT_UPDT",   "XDM_SHM_UPDT_CONTACT_CREATE",
    "XDM_SHM_UPDT_CONTACT_MODIFY",  "XDM_SHM_UPDT_CONTACT_REMOVE",  "XDM_SHM_UPDT_END_TRANSACTION",
    "XDM_SHM_UPDT_MAX",
};

const char* getDbUpdateRecordStr(ShmDbUpdateRecordType type)
{
    if (type < XDM_SHM_UPDT_EMPTY_RECORD || type >= XDM_SHM_UPDT_MAX)
        return "Invalid Record Type";
    return dbUpdateRecordTypeToString[type];
}

std::int32_t ShmDbUpdateRecord::getRecordEndpointId() const
{
    if (recordType == XDM_SHM_UPDT_ENDPOINT_UPDT)
        return endpoint.m_id;
    if (recordType == XDM_SHM_UPDT_END_TRANSACTION)
        return 0;
    return contact.m_endpointId;
}

bool ShmDbUpdateRecord::image(unsigned char* out) const
{
    std::memset(out, 0, IMAGE_SIZE);
    std::memcpy(out + 8, &recordType, 4);
    std::memcpy(out + 12, &timeStamp, 4);
    out[16] = synchronized ? 1 : 0;
    return endpoint.image(out + ENDPOINT_OFFSET, XdmEndpoint_t::IMAGE_SIZE) == XdmEndpoint_t::IMAGE_SIZE &&
           contact.image(out + CONTACT_OFFSET, XdmEndpointContact_t::IMAGE_SIZE) == XdmEndpointContact_t::IMAGE_SIZE;
}

const unsigned char* ShmDbUpdateRecord::emptyEndpointImage()
{
    static const std::array<unsigned char, XdmEndpoint_t::IMAGE_SIZE> image = [] {
        std::array<unsigned char, XdmEndpoint_t::IMAGE_SIZE> out{};
        XdmEndpoint_t().image(out.data(), XdmEndpoint_t::IMAGE_SIZE);
        return out;
    }();
    return image.data();
}

const unsigned char* ShmDbUpdateRecord::emptyContactImage()
{
    static const std::array<unsigned char, XdmEndpointContact_t::IMAGE_SIZE> image = [] {
        std::array<unsigned char, XdmEndpointContact_t::IMAGE_SIZE> out{};
        XdmEndpointContact_t().image(out.data(), XdmEndpointContact_t::IMAGE_SIZE);
        return out;
    }();
    return image.data();
}

bool ShmDbUpdateRecord::imageInRun(unsigned char* out, ShmDbUpdateRecordType type, std::int32_t timeStamp,
                                   bool synchronized, const XdmEndpoint_t* endpoint,
                                   const XdmEndpointContact_t* contact, const unsigned char*& endpointPart,
                                   const unsigned char*& contactPart)
{
    // As image: the header's bytes, each part imaged into zeros.
    std::memset(out, 0, ENDPOINT_OFFSET);
    std::memcpy(out + 8, &type, 4);
    std::memcpy(out + 12, &timeStamp, 4);
    out[16] = synchronized ? 1 : 0;
    unsigned char* const endpointOut = out + ENDPOINT_OFFSET;
    unsigned char* const contactOut = out + CONTACT_OFFSET;
    if (endpoint != nullptr)
    {
        std::memset(endpointOut, 0, XdmEndpoint_t::IMAGE_SIZE);
        if (endpoint->image(endpointOut, XdmEndpoint_t::IMAGE_SIZE) != XdmEndpoint_t::IMAGE_SIZE)
            return false;
    }
    else
        std::memcpy(endpointOut, endpointPart, XdmEndpoint_t::IMAGE_SIZE);
    if (contact != nullptr)
    {
        std::memset(contactOut, 0, XdmEndpointContact_t::IMAGE_SIZE);
        if (contact->image(contactOut, XdmEndpointContact_t::IMAGE_SIZE) != XdmEndpointContact_t::IMAGE_SIZE)
            return false;
    }
    else
        std::memcpy(contactOut, contactPart, XdmEndpointContact_t::IMAGE_SIZE);
    endpointPart = endpointOut;
    contactPart = contactOut;
    return true;
}

// Straight into the record's parts: their image setters refuse only a
// missing image, so nothing is refused after a part was written.
bool ShmDbUpdateRecord::set(const unsigned char* image)
{
    if (image == nullptr)
        return false;
    endpoint.set(image + ENDPOINT_OFFSET, XdmEndpoint_t::IMAGE_SIZE);
    contact.set(image + CONTACT_OFFSET, XdmEndpointContact_t::IMAGE_SIZE);
    std::memcpy(&recordType, image + 8, 4);
    std::memcpy(&timeStamp, image + 12, 4);
    synchronized = image[16] != 0;
    return true;
}

bool ShmDbUpdateRecord::setUsed(const unsigned char* image)
{
    if (image == nullptr)
        return false;
    ShmDbUpdateRecordType type;
    std::memcpy(&type, image + 8, 4);
    const bool contactChange = type == XDM_SHM_UPDT_CONTACT_CREATE || type == XDM_SHM_UPDT_CONTACT_MODIFY ||
                               type == XDM_SHM_UPDT_CONTACT_REMOVE;
    const bool known = contactChange || type == XDM_SHM_UPDT_ENDPOINT_UPDT || type == XDM_SHM_UPDT_END_TRANSACTION;
    if (type == XDM_SHM_UPDT_ENDPOINT_UPDT || !known)
        endpoint.set(image + ENDPOINT_OFFSET, XdmEndpoint_t::IMAGE_SIZE);
    if (contactChange || !known)
        contact.set(image + CONTACT_OFFSET, XdmEndpointContact_t::IMAGE_SIZE);
    recordType = type;
    std::memcpy(&timeStamp, image + 12, 4);
    synchronized = image[16] != 0;
    return true;
}

// The parts cleared as a new record's are, then read: no second record to
// build and copy across.
bool ShmDbUpdateRecord::reset(const unsigned char* image)
{
    if (image == nullptr)
        return false;
    endpoint.clear();
    contact.clear();
    return set(image);
}

std::ostream& operator<<(std::ostream& out, const ShmDbUpdateRecord& record)
{
    std::string when(wibCtime(static_cast<std::time_t>(record.getTimeStamp())));
    if (when.size() > 128)
        when.resize(128);
    if (!when.empty())
        when.pop_back();
    out << getDbUpdateRecordStr(record.getRecordType()) << ' ' << when << ' '
        << (record.isSynchronized() ? "True " : "False") << std::endl;
    out << ' ';
    switch (record.getRecordType())
    {
    case XDM_SHM_UPDT_CONTACT_CREATE:
    case XDM_SHM_UPDT_CONTACT_MODIFY:
    case XDM_SHM_UPDT_CONTACT_REMOVE:
        out << record.getContact() << ' ';
        break;
    case XDM_SHM_UPDT_ENDPOINT_UPDT:
        out << record.getEndpoint() << ' ';
        break;
    default:
        break;
    }
    return out;
}

namespace
{
template <class T>
void releaseList(std::int32_t& count, T*& list)
{
    delete[] list;
    list = nullptr;
    count = 0;
}
} // namespace

void ShmDbUpdateRecordTransaction::clear()
{
    releaseList(addContactCount, addContactList);
    releaseList(modifyContactCount, modifyContactList);
    releaseList(removeContactCount, removeContactList);
    releaseList(updateEndpointCount, updateEndpointList);
}
} // namespace XDM
