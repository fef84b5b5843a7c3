// The assignment of the endpoint and contact records (one copy of their
// fields, not the implicit member-wise one): every field taken from the
// source, the records' last fields at the end of their layout, a derived
// record's own fields left alone by an assignment of its base part and
// copied by its own, a record assigned to itself unchanged.
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
// The bytes after the type slot (the vtable pointer) of a record, i.e. its
// fields and gaps.
constexpr std::size_t kFieldsStart = 8;

template <class T>
unsigned char* bytesOf(T& record)
{
    return reinterpret_cast<unsigned char*>(&record);
}

// Every byte of the fields set from the seed, then the one bool of the
// endpoint made valid again.
template <class T>
void fill(T& record, unsigned seed)
{
    unsigned char* b = bytesOf(record);
    for (std::size_t i = kFieldsStart; i < sizeof(T); ++i)
        b[i] = static_cast<unsigned char>(i * 7u + seed);
    if constexpr (std::is_base_of_v<XdmEndpoint_t, T>)
        record.m_isRedSky = (seed & 1u) != 0;
}

template <class T, class L>
std::size_t endOf(const T& record, const L& last)
{
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&last) -
                                    reinterpret_cast<const unsigned char*>(&record)) +
           sizeof(L);
}

// The same image (every field that travels).
template <class T>
void expectSameImage(const T& a, const T& b)
{
    std::vector<unsigned char> x(T::IMAGE_SIZE);
    std::vector<unsigned char> y(T::IMAGE_SIZE);
    ASSERT_EQ(a.image(x.data(), T::IMAGE_SIZE), T::IMAGE_SIZE);
    ASSERT_EQ(b.image(y.data(), T::IMAGE_SIZE), T::IMAGE_SIZE);
    EXPECT_EQ(x, y);
}

// After `to = from`: the bytes of every field (and of the gaps between
// them) equal the source's, the image too.
template <class T, class L>
void expectAssigned(const T& to, const T& from, const L T::*last)
{
    const std::size_t end = endOf(from, from.*last);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&to) + kFieldsStart,
                          reinterpret_cast<const unsigned char*>(&from) + kFieldsStart, end - kFieldsStart),
              0);
    expectSameImage(to, from);
}
} // namespace

TEST(XdmRecordAssign, EveryFieldOfAContactIsTaken)
{
    XdmEndpointContact_t from;
    fill(from, 3);
    XdmEndpointContact_t to;
    fill(to, 101);
    to = from;
    expectAssigned(to, from, &XdmEndpointContact_t::m_srtpMode);
    EXPECT_EQ(to.m_context, from.m_context);
    EXPECT_EQ(to.m_cSeq, from.m_cSeq);
    EXPECT_EQ(to.m_auxiliary, from.m_auxiliary);
    EXPECT_EQ(to.m_srtpMode, from.m_srtpMode);
    // The last field ends the layout: a field declared after it would not be
    // copied.
    EXPECT_LT(sizeof(XdmEndpointContact_t) - endOf(from, from.m_srtpMode), alignof(XdmEndpointContact_t));
}

TEST(XdmRecordAssign, EveryFieldOfAnEndpointIsTaken)
{
    XdmEndpoint_t from;
    fill(from, 5);
    XdmEndpoint_t to;
    fill(to, 200);
    to = from;
    expectAssigned(to, from, &XdmEndpoint_t::m_associatedSubscriberDn);
    // What the image leaves out is assigned too.
    EXPECT_EQ(to.m_aggregateState, from.m_aggregateState);
    EXPECT_EQ(to.m_reserved1188, from.m_reserved1188);
    EXPECT_EQ(std::memcmp(to.m_reserved1462, from.m_reserved1462, sizeof(from.m_reserved1462)), 0);
    EXPECT_EQ(to.m_isRedSky, from.m_isRedSky);
    EXPECT_LT(sizeof(XdmEndpoint_t) - endOf(from, from.m_associatedSubscriberDn), alignof(XdmEndpoint_t));
}

TEST(XdmRecordAssign, ARecordAssignedToItselfIsUnchanged)
{
    XdmEndpointContact_t contact;
    contact.m_id = 42;
    contact.setHost("10.16.0.9");
    contact.setContactUri("sip:2161@10.16.0.9:5062");
    const XdmEndpointContact_t contactKept(contact);
    XdmEndpointContact_t& contactSelf = contact;
    contact = contactSelf;
    expectSameImage(contact, contactKept);
    EXPECT_EQ(contact.m_cSeq, contactKept.m_cSeq);

    XdmEndpoint_t endpoint;
    endpoint.m_id = 161;
    endpoint.setName("2161");
    endpoint.setRegisterProcess("uagate11");
    const XdmEndpoint_t endpointKept(endpoint);
    XdmEndpoint_t& endpointSelf = endpoint;
    endpoint = endpointSelf;
    expectSameImage(endpoint, endpointKept);
    EXPECT_EQ(endpoint.m_aggregateState, endpointKept.m_aggregateState);
}

// A derived record's fields may sit in its base's tail padding: assigning
// the base part leaves them, the derived record's assignment takes them.
TEST(XdmRecordAssign, ADerivedRecordsOwnFieldsFollowItsOwnAssignmentOnly)
{
    XdmEndpointContactPrEpId_t listed;
    listed.setPrimaryEpId(7);
    listed.setContactId(8);
    listed.setUaType(9);
    XdmEndpoint_t plain;
    fill(plain, 11);
    static_cast<XdmEndpoint_t&>(listed) = plain;
    EXPECT_EQ(listed.getPrimaryEpId(), 7);
    EXPECT_EQ(listed.getContactId(), 8);
    EXPECT_EQ(listed.getUaType(), 9);
    expectAssigned(static_cast<const XdmEndpoint_t&>(listed), plain, &XdmEndpoint_t::m_associatedSubscriberDn);

    XdmEndpointContactPrEpId_t other;
    other.setPrimaryEpId(17);
    other.setContactId(18);
    other.setUaType(19);
    other.setName("3161");
    listed = other;
    EXPECT_EQ(listed.getPrimaryEpId(), 17);
    EXPECT_EQ(listed.getContactId(), 18);
    EXPECT_EQ(listed.getUaType(), 19);
    EXPECT_STREQ(listed.m_name, "3161");

    XdmEndpointUpdate_t update;
    update.setNameOld("2161");
    update.setPortOld(5060);
    update.setUpdateFlag(XdmEndpointUpdate_t::UPDATE_TRANSPORT);
    const int32_t flags = update.m_updateFlags;
    ASSERT_NE(flags, 0);
    static_cast<XdmEndpoint_t&>(update) = plain;
    EXPECT_STREQ(update.m_nameOld, "2161");
    EXPECT_EQ(update.m_portOld, 5060);
    EXPECT_EQ(update.m_updateFlags, flags);
    XdmEndpointUpdate_t updated;
    updated = update;
    EXPECT_STREQ(updated.m_nameOld, "2161");
    EXPECT_EQ(updated.m_portOld, 5060);
    EXPECT_EQ(updated.m_updateFlags, flags);
    expectAssigned(static_cast<const XdmEndpoint_t&>(updated), plain, &XdmEndpoint_t::m_associatedSubscriberDn);
}
