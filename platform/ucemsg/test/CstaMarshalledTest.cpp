// The marshalled CSTA messages: element setters and getters, the flat form
// that the CSTA plug-in and the CSTA signalling manager exchange, and the
// refusal of bodies that do not read whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CstaCause.h"
#include "CstaMarshalled.h"
#include "CstaVString.h"
#include "UceAddress.h"

namespace
{
// Messages are filled through their setters, written with flat and read back with unflat into a
// second object, whose getters must give the same values. makeDevice and makeContext supply the
// compound values, and the refusal test cuts and patches the same flat bytes, so a change of the
// layout moves its offsets too. A bundle is a head followed by event elements, read with one
// cursor and one remaining count that the calls share. The tests at the end cover the cause name
// table and the null handling of VString, whose assertion hook is static and has to be set back to
// null.
sCstaDeviceInfo makeDevice(const char* dn, const char* fqn)
{
    sCstaDeviceInfo d;
    // The lines below fill only some of the members, and a whole device is later compared with
    // memcmp, so init() has to come before them.
    d.init();
    d.infoAvailability = 1;
    d.deviceID.setDn(dn);
    // At most sizeof d.FQN - 1 characters are copied, so for a longer fqn the last byte stays as
    // init() left it.
    std::strncpy(d.FQN, fqn, sizeof d.FQN - 1);
    d.m_display.m_numberPresent = 1;
    d.m_display.m_numInfo.m_number.setDn(dn);
    return d;
}

// Fills the sixteen name bytes with consecutive values, so contexts with different seeds differ at
// each position: seed 40 gives 40 to 55. A sum above 255 wraps in the cast. Callers compare the
// struct as raw bytes, hence both members are set here.
sCommonContextId makeContext(uint8_t seed, int32_t type)
{
    sCommonContextId c;
    for (int i = 0; i < 16; ++i)
        c.contextName[i] = static_cast<uint8_t>(seed + i);
    c.contextType = type;
    return c;
}

// The bytes are copied into a vector so that the result outlives the local VArray. The length
// comes from UsedBufferSize, because the capacity may be larger than the message.
template <class tMsg>
std::vector<uint8_t> flat(const tMsg& msg)
{
    VArray out(1);
    msg.Flatten(out);
    return std::vector<uint8_t>(out.GetBaseAddr(), out.GetBaseAddr() + out.UsedBufferSize());
}

// True only if Unflatten accepts the body and also consumes the last byte. Bytes left over count
// as a failure here even when Unflatten itself is content; tests that need its own answer call it
// directly.
template <class tMsg>
bool unflat(tMsg& msg, const std::vector<uint8_t>& bytes)
{
    const uint8_t* cursor = bytes.data();
    size_t remaining = bytes.size();
    bool ok = msg.Unflatten(cursor, remaining);
    return ok && remaining == 0;
}
}  // namespace

// Among these cases the class types 1, 2 and 3 have a message id of their own. The others, 0, 5
// and -1, expect 33, so an unlisted class type falls back to that id instead of failing.
TEST(CstaMarshalled, ClassTypeGivesMessageId)
{
    struct
    {
        int32_t classType;
        int32_t messageId;
    } cases[] = {{0, 33}, {1, 39}, {2, 30}, {3, 31}, {5, 33}, {-1, 33}};
    for (auto c : cases)
    {
        cMarshalledUCEMessage msg(c.classType);
        EXPECT_EQ(msg.m_messageId, c.messageId) << c.classType;
        // The constructor has to mark the id in the mask as well as store it, since the mask is
        // what tells a set header member from one that merely holds bytes.
        EXPECT_TRUE(msg.m_setMask & UCE_CSTA_SET_MESSAGE_ID);
    }
}

TEST(CstaMarshalled, HeaderGettersAnswerOnlySetMembers)
{
    cCstaResponse rsp;
    rsp.m_callSide = 7;  // bytes set directly, setter never called
    int32_t side = -1;
    // The stored 7 is not handed out, and side keeps its -1. Header getters leave the caller's
    // variable alone when the member is unset, unlike the element getters in the next test, which
    // overwrite it with a default.
    EXPECT_FALSE(rsp.getcallSide(side));
    EXPECT_EQ(side, -1);
    rsp.setcallSide(1);
    EXPECT_TRUE(rsp.getcallSide(side));
    EXPECT_EQ(side, 1);
}

TEST(CstaMarshalled, SecondSetReplacesAndWrongTypeReadsAsAbsent)
{
    cCstaResponse rsp;
    // Both calls write the same element id, so the count stays at 1 and the later 8 is read back.
    // Appending instead would put one id twice into the flat form, which Unflatten refuses.
    rsp.setCause(3);
    rsp.setCause(8);
    EXPECT_EQ(rsp.getElementCount(), 1u);
    int32_t cause = 0;
    EXPECT_TRUE(rsp.getCause(cause));
    EXPECT_EQ(cause, 8);

    // Flow direction stored as a plain integer is not a flow direction.
    cCstaRequest req;
    req.setLongField(CSTA_REQ_EL_FLOW_DIRECTION, 2, CSTA_FIELD_LONG);
    // Starting at 9 shows that a read refused for its type still writes the caller's variable,
    // which ends up as 0.
    int32_t flow = 9;
    EXPECT_FALSE(req.getFlowDirection(flow));
    EXPECT_EQ(flow, 0);
    // A request without element 3 reads as kind 45.
    int32_t kind = 0;
    EXPECT_FALSE(req.getRequest(kind));
    EXPECT_EQ(kind, CSTA_REQ_NONE);
    // Texts: missing gives the empty text.
    char text[8] = "xx";
    EXPECT_FALSE(req.getCalledDevice(text, sizeof text));
    EXPECT_STREQ(text, "");
}

// The class tests a reader makes on every element give what a dynamic_cast
// gives, for each class of the field-type registry (the typed integers are
// integers, a byte record of any code is a byte record).
TEST(CstaMarshalled, FieldClassTestsAgreeWithTheClasses)
{
    const BArray& registry = CstaFieldTypes();
    // Guards the loop below, which would pass without checking anything if the registry were
    // empty.
    ASSERT_GT(registry.Count(), 20u);
    for (uint32_t i = 0; i < registry.Count(); ++i)
    {
        const Field* f = registry.ObjectAt(i);
        const int32_t code = registry.IdAt(i);
        // The pointers themselves are compared, so the accessor has to return this very field, or
        // null exactly where the cast fails.
        EXPECT_EQ(f->AsLong(), dynamic_cast<const FieldLong*>(f)) << code;
        EXPECT_EQ(f->AsString(), dynamic_cast<const FieldString*>(f)) << code;
        EXPECT_EQ(f->AsBytes(), dynamic_cast<const FieldBytes*>(f)) << code;
        // Codes from CSTA_FIELD_CAUSE upward are expected to be integers. Registering a field of
        // another class in that range fails here.
        const bool isLong = code == CSTA_FIELD_LONG || code >= CSTA_FIELD_CAUSE;
        EXPECT_EQ(f->AsLong() != nullptr, isLong) << code;
        EXPECT_EQ(f->AsString() != nullptr, code == CSTA_FIELD_STRING) << code;
        EXPECT_EQ(f->AsBytes() != nullptr, code >= CSTA_FIELD_BYTES && code <= CSTA_FIELD_HOST_PORT && !isLong) << code;
    }
    // The free functions accept null, so a reader can pass on the result of a lookup that found
    // nothing without testing it first.
    EXPECT_EQ(CstaAsLong(nullptr), nullptr);
    EXPECT_EQ(CstaAsString(nullptr), nullptr);
    EXPECT_EQ(CstaAsBytes(nullptr), nullptr);
}

// A reader takes a field only of the class its getter reads, whatever its
// type code says: a registry given to Unflatten may make a field of another
// class under a code (a text and a byte record have the same flat payload).
TEST(CstaMarshalled, FieldOfAnotherClassUnderACodeReadsAsAbsent)
{
    constexpr int32_t kText = 5;
    constexpr int32_t kDevice = 6;
    cMarshalledUCEMessage sent(MARSHALLED_CSTA_REQUEST);
    sent.setStringField(kText, "2002");
    sent.setDeviceField(kDevice, makeDevice("2001", "+4930552001"));
    const std::vector<uint8_t> bytes = flat(sent);

    // This byte record reports the text code, so the code alone cannot tell it from a FieldString;
    // the getter has to look at the class.
    FieldBytes recordAsText(CSTA_FIELD_STRING, 0);
    FieldString textAsDevice;
    struct sCase
    {
        const char* name;
        Field* prototype;
        int32_t code;
        bool textRead;
        bool deviceRead;
    } cases[] = {{"library's registry", nullptr, 0, true, true},
                 {"record under the text code", &recordAsText, CSTA_FIELD_STRING, false, true},
                 {"text under the device code", &textAsDevice, CSTA_FIELD_DEVICE, true, false}};
    for (const sCase& c : cases)
    {
        BArray registry;
        // The null prototype of the first case leaves the registry to SetupFieldTypes alone. That
        // is the control run, in which both elements must read.
        if (c.prototype)
        {
            ASSERT_EQ(registry.InsertWithId(c.prototype, c.code), 0) << c.name;
        }
        SetupFieldTypes(registry);  // keeps the entry made above
        cMarshalledUCEMessage msg(MARSHALLED_CSTA_REQUEST);
        const uint8_t* cursor = bytes.data();
        size_t remaining = bytes.size();
        // The body reads whole in each of the three cases, because the swapped classes take the
        // same flat payload. The elements are therefore present, and the mismatch shows first in
        // the typed getters.
        ASSERT_TRUE(msg.Unflatten(cursor, remaining, registry)) << c.name;
        EXPECT_EQ(remaining, 0u) << c.name;
        EXPECT_TRUE(msg.hasElement(kText) && msg.hasElement(kDevice)) << c.name;
        char text[16] = "xx";
        EXPECT_EQ(msg.getStringField(kText, text, sizeof text), c.textRead) << c.name;
        EXPECT_STREQ(text, c.textRead ? "2002" : "") << c.name;
        const char* view = nullptr;
        // A starting value of 9 makes the expected 0 meaningful: a refused read has to reset the
        // length, not just return false.
        size_t length = 9;
        EXPECT_EQ(msg.getStringField(kText, view, length), c.textRead) << c.name;
        EXPECT_EQ(length, c.textRead ? 4u : 0u) << c.name;
        sCstaDeviceInfo device;
        device.init();
        EXPECT_EQ(msg.getDeviceField(kDevice, device), c.deviceRead) << c.name;
        if (c.deviceRead)
        {
            EXPECT_STREQ(device.FQN, "+4930552001") << c.name;
        }
    }
}

TEST(CstaMarshalled, RequestRoundTripsEveryElement)
{
    cCstaRequest req;
    req.setsourceContext(makeContext(1, 90));
    req.setcallSide(1);
    req.setTargetDevice(makeDevice("2001", "+15550002001"));
    // The value lies above the largest int32_t, so a step that clamped or widened it as a signed
    // number would not give it back.
    req.setRequestId(0xFFFFFFF0u);
    req.setRequest(CSTA_REQ_DEFLECT);
    req.setPartnerContext(makeContext(40, 55));
    req.setPartnerUceName("callcored_1");
    req.setPartnerCallSide(1);
    req.setMediaType(3);
    req.setGenDigits("12345#");
    req.setDeflectToPilot(true);
    req.setFlowDirection(CSTA_FLOW_RECEIVE);
    req.setCalledDevice("2002");
    req.setRemoteDevice("sip:2003@example.test");
    req.setOnsDevice("2004");
    req.setEPID("EP000001");
    req.setGUIDText("guid-text");
    req.setJsonBody("{\"a\":1}");
    req.setClearWithBusy(true);
    req.setAssociatedData2("assoc");
    req.setHookFlash(false);

    cCstaRequest got;
    ASSERT_TRUE(unflat(got, flat(req)));
    EXPECT_EQ(got.getElementCount(), req.getElementCount());
    sCommonContextId ctx{};
    ASSERT_TRUE(got.getsourceContext(ctx));
    // The source context is a header member and not an element, so it is compared with the
    // sender's member directly.
    EXPECT_EQ(0, std::memcmp(&ctx, &req.m_sourceContext, sizeof ctx));
    sCstaDeviceInfo target;
    ASSERT_TRUE(got.getTargetDevice(target));
    // With true the result is the full number from FQN, not the short 2001 that makeDevice stored
    // as the dn.
    EXPECT_EQ(target.getDnUri(true), "+15550002001");
    uint32_t id = 0;
    EXPECT_TRUE(got.getRequestId(id));
    EXPECT_EQ(id, 0xFFFFFFF0u);
    int32_t v = 0;
    EXPECT_TRUE(got.getRequest(v));
    EXPECT_EQ(v, CSTA_REQ_DEFLECT);
    sCommonContextId partner{};
    ASSERT_TRUE(got.getPartnerContext(partner));
    sCommonContextId want = makeContext(40, 55);
    EXPECT_EQ(0, std::memcmp(&partner, &want, sizeof want));
    // This buffer serves several getters that are told the bound of their own element, not the
    // size of the array. CSTA_REQ_DEVICE_TEXT_LEN therefore must not be smaller than the name,
    // digits and EPID bounds passed with it.
    char text[CSTA_REQ_DEVICE_TEXT_LEN];
    EXPECT_TRUE(got.getPartnerUceName(text, CSTA_REQ_UCE_NAME_LEN));
    EXPECT_STREQ(text, "callcored_1");
    EXPECT_TRUE(got.getPartnerCallSide(v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(got.getMediaType(v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(got.getGenDigits(text, CSTA_REQ_GEN_DIGITS_LEN));
    EXPECT_STREQ(text, "12345#");
    bool flag = false;
    EXPECT_TRUE(got.getDeflectToPilot(flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(got.getFlowDirection(v));
    EXPECT_EQ(v, CSTA_FLOW_RECEIVE);
    EXPECT_TRUE(got.getRemoteDevice(text, sizeof text));
    EXPECT_STREQ(text, "sip:2003@example.test");
    EXPECT_TRUE(got.getEPID(text, CSTA_REQ_EPID_LEN));
    EXPECT_STREQ(text, "EP000001");
    sApplicationData guid;
    ASSERT_TRUE(got.getGUID(guid));
    // An id set as text is read here as application data. The nine characters of guid-text give
    // length 9, so the terminating NUL is not counted.
    EXPECT_EQ(guid.m_length, 9);
    EXPECT_EQ(0, std::memcmp(guid.m_data, "guid-text", 9));
    EXPECT_EQ(guid.m_present[0] + guid.m_present[1] + guid.m_present[2], 3);
    const char* json = nullptr;
    size_t jsonLength = 0;
    EXPECT_TRUE(got.getJsonBody(json, jsonLength));
    EXPECT_EQ(std::string(json, jsonLength), "{\"a\":1}");
    EXPECT_TRUE(got.getClearWithBusy(flag));
    EXPECT_TRUE(flag);
    // flag is still true from the read before, so the false must come from the stored element. The
    // return value is what tells a stored false from a missing element.
    EXPECT_TRUE(got.getHookFlash(flag));
    EXPECT_FALSE(flag);
}

TEST(CstaMarshalled, GuidAsApplicationDataAndBoundedTexts)
{
    cCstaRequest req;
    sApplicationData data;
    data.set("\x01\x02\x03", 3);
    req.setGUID(data);
    // A text longer than the reader's field is cut and ends with NUL.
    req.setCalledDevice(std::string(300, '7').c_str());
    // A JSON body beyond the bound is refused.
    req.setJsonBody(std::string(CSTA_REQ_JSON_BODY_MAX + 1, ' '));

    cCstaRequest got;
    ASSERT_TRUE(unflat(got, flat(req)));
    sApplicationData back;
    ASSERT_TRUE(got.getGUID(back));
    // The whole struct is compared, including the part beyond the three data bytes, so set and
    // getGUID must leave that unused part in the same state.
    EXPECT_EQ(0, std::memcmp(&back, &data, sizeof data));
    char called[CSTA_REQ_DEVICE_TEXT_LEN];
    EXPECT_TRUE(got.getCalledDevice(called, sizeof called));
    // This holds as long as CSTA_REQ_DEVICE_TEXT_LEN is at most 301; with a larger buffer the 300
    // digits would fit without being cut.
    EXPECT_EQ(std::strlen(called), sizeof called - 1);
    const char* json = nullptr;
    size_t length = 1;
    // The refused body reads as a missing element: length goes from 1 to 0, and json points to an
    // empty text instead of staying null.
    EXPECT_FALSE(got.getJsonBody(json, length));
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(json, "");
}

TEST(CstaMarshalled, ResponseRoundTrip)
{
    cCstaResponse rsp;
    rsp.setRequestId(77);
    rsp.setRequest(CSTA_REQ_AREUTHERE);
    rsp.setResult(0);
    rsp.setCause(CSTA_CAUSE_NORMAL);
    rsp.setMediaType(1);
    sReportedCallId callId{};
    // The first and the last byte are marked, so a copy that is shifted or cut short is noticed.
    callId.m_callId[0] = 0xAB;
    callId.m_callId[15] = 0xCD;
    rsp.setReportedCallId(callId);
    rsp.setCstaResultCategory(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS);
    rsp.setCstaResultValue("invalidDeviceState");
    rsp.setCallBackTargetDevice("2002");
    rsp.setPartnerContext(makeContext(9, 55));
    rsp.setCallingDevice("+15550002001");
    rsp.setOnsDevice("2004");

    cCstaResponse got;
    ASSERT_TRUE(unflat(got, flat(rsp)));
    // Comparing the two printouts covers the elements that have no getter check of their own
    // below.
    std::string a, b;
    rsp.PrintElements(a);
    got.PrintElements(b);
    EXPECT_EQ(a, b);
    int32_t v = 0;
    EXPECT_TRUE(got.getCstaResultCategory(v));
    EXPECT_EQ(v, CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS);
    sReportedCallId back{};
    ASSERT_TRUE(got.getReportedCallId(back));
    EXPECT_EQ(0, std::memcmp(&back, &callId, sizeof callId));
    char text[64];
    EXPECT_TRUE(got.getCstaResultValue(text, sizeof text));
    EXPECT_STREQ(text, "invalidDeviceState");
}

// Every event setter writes its element id with its kind; the whole
// element survives the flat form.
TEST(CstaMarshalled, EventElementIdsAndKinds)
{
    cCstaEventElement ev;
    sCstaDeviceInfo dev = makeDevice("2001", "+15550002001");
    ev.setReportingDevice(dev);
    ev.setState(CSTA_STATE_CONNECTED);
    ev.setCause(CSTA_CAUSE_NORMAL_CLEARING);
    ev.setEvent(CSTA_EVENT_ESTABLISHED);
    ev.setPartnerContext(makeContext(3, 55));
    ev.setSequenceNum(4);
    ev.setAssociatedCalledDevice("2002");
    ev.setDeviceId(2);
    ev.setEventInfo(0x10);
    ev.setCallCharacteristics(0x100);
    ev.setFlowDirection(3);
    sCrsDeviceInfo crs{};
    crs.m_dn.setDn("3000");
    ev.setCRSDevice(crs);
    ev.setTransferedToDevice(dev);
    ev.setServCompFailRequest(CSTA_REQ_HOLDCALL);
    ev.setPrecedenceLevel(2);
    ev.setExtendedCauseCode(5);
    ev.setEventInfo2(0x20);
    ev.setCorrelatorData("corr");
    cMsgHostAddressPort contact{};
    contact.m_port = 5060;
    ev.setContactTransportAddress(contact);

    // Ids and many of the type codes are pinned as plain numbers, because both ends of the flat
    // form must agree on them. Renumbering a constant in the library then fails here, where
    // comparing the constant with itself would still pass.
    struct
    {
        int32_t id;
        int32_t typeCode;
    } expect[] = {{0, CSTA_FIELD_DEVICE}, {4, 4102}, {5, 4097}, {6, 4101}, {7, CSTA_FIELD_BYTES}, {8, CSTA_FIELD_BYTES},
                  {9, 7}, {11, 7}, {12, 1}, {14, 7}, {33, 4103}, {34, 4104}, {39, 4105}, {52, CSTA_FIELD_CRS_DEVICE},
                  {67, CSTA_FIELD_DEVICE}, {74, 4111}, {81, 4113}, {83, 4114}, {93, 4115}, {95, 1}};
    cCstaEventElement got;
    ASSERT_TRUE(unflat(got, flat(ev)));
    for (auto e : expect)
    {
        const Field* f = got.getBody()->FindObject(e.id);
        // Stops the test on a missing element, since the next line dereferences the field.
        ASSERT_NE(f, nullptr) << e.id;
        EXPECT_EQ(f->GetTypeCode(), e.typeCode) << e.id;
    }
    sCstaDeviceInfo back;
    ASSERT_TRUE(got.getTransferedToDevice(back));
    EXPECT_EQ(0, std::memcmp(&back, &dev, sizeof dev));
    int32_t info = 0;
    EXPECT_TRUE(got.getEventInfo(info));
    EXPECT_EQ(info, 0x10);
    const char* corr = nullptr;
    EXPECT_TRUE(got.getCorrelatorData(corr));
    EXPECT_STREQ(corr, "corr");
    cMsgHostAddressPort contactBack{};
    EXPECT_TRUE(got.getContactTransportAddress(contactBack));
    EXPECT_EQ(contactBack.m_port, 5060);

    cCstaEventElement empty;
    // info still holds 0x10 from the read above, so the 0 shows that a missing element resets it.
    // In the same way corr moves from the old text to an empty one and does not become null.
    EXPECT_FALSE(empty.getEventInfo(info));
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(empty.getCorrelatorData(corr));
    EXPECT_STREQ(corr, "");
}

// A message read once moves into the object that handles it: the header and
// every field go over, the source is left empty; another class is refused.
TEST(CstaMarshalled, TakingAMessageMovesItsHeaderAndFields)
{
    cCstaEventElement read;
    read.setReportingDevice(makeDevice("2001", "+15550002001"));
    read.setEvent(CSTA_EVENT_ESTABLISHED);
    read.setAssociatedCalledDevice("2002");
    read.setcallSide(1);
    cCstaEventElement handled;
    handled.setEvent(CSTA_EVENT_DELIVERED);  // replaced, not merged
    handled.setSequenceNum(9);
    ASSERT_TRUE(handled.takeFrom(read));
    int32_t kind = 0, side = 0, seq = 0;
    EXPECT_TRUE(handled.getEvent(kind));
    EXPECT_EQ(kind, CSTA_EVENT_ESTABLISHED);
    // The source carries no sequence number, and the 9 set on the target is gone: the target's
    // whole body is replaced, not just the ids that the source also has.
    EXPECT_FALSE(handled.getSequenceNum(seq));
    EXPECT_TRUE(handled.getcallSide(side));
    EXPECT_EQ(side, 1);
    sCstaDeviceInfo reporting{};
    ASSERT_TRUE(handled.getReportingDevice(reporting));
    EXPECT_STREQ(reporting.deviceID.m_dn, "2001");
    char called[16] = {};
    EXPECT_TRUE(handled.getAssociatedCalledDevice(called, sizeof called));
    EXPECT_STREQ(called, "2002");
    EXPECT_EQ(read.getElementCount(), 0u);

    cCstaResponse other;
    other.setcallSide(2);
    // A refused take must leave the target as it was, which is why the event kind is read again
    // afterwards.
    EXPECT_FALSE(handled.takeFrom(other));
    EXPECT_TRUE(handled.getEvent(kind));
    EXPECT_EQ(kind, CSTA_EVENT_ESTABLISHED);
    // Taking empties the source, so a message that took from itself would lose its own fields. The
    // call is refused and the elements stay.
    EXPECT_FALSE(handled.takeFrom(handled));
    // The reporting device, the event and the called device make three. The call side is a header
    // member and does not count as an element.
    EXPECT_EQ(handled.getElementCount(), 3u);
}

TEST(CstaMarshalled, BundleHeadAndElementsReadInOrder)
{
    VArray out(1);
    CstaFlattenBundleHead(out, CSTA_EVENT_DELIVERED);
    for (int i = 0; i < 2; ++i)
    {
        cCstaEventElement ev;
        ev.setEvent(CSTA_EVENT_DELIVERED);
        ev.setSequenceNum(i);
        // Flatten appends to what the buffer already holds, so the head must be written first and
        // the elements in the order in which they will be read.
        ev.Flatten(out);
    }
    const uint8_t* cursor = out.GetBaseAddr();
    size_t remaining = out.UsedBufferSize();
    int32_t opening = -1;
    ASSERT_TRUE(CstaUnflattenBundleHead(cursor, remaining, opening));
    EXPECT_EQ(opening, CSTA_EVENT_DELIVERED);
    for (int i = 0; i < 2; ++i)
    {
        cCstaEventElement ev;
        // Each call moves cursor on and lowers remaining, so the next element starts where this
        // one ended. The reader stops after two because it knows how many were written.
        ASSERT_TRUE(ev.Unflatten(cursor, remaining));
        int32_t seq = -1;
        EXPECT_TRUE(ev.getSequenceNum(seq));
        EXPECT_EQ(seq, i);
    }
    EXPECT_EQ(remaining, 0u);

    // An empty bundle still carries its leading field.
    VArray head(1);
    CstaFlattenBundleHead(head, CSTA_EVENT_UNDEFINED);
    EXPECT_EQ(head.UsedBufferSize(), 8u);
}

// A buffer emptied with Clear keeps its storage: the next message written
// into it lands in the same room, reads back alone (nothing of the last one
// stays), and the buffer does not grow again; Erase gives the room up.
TEST(CstaMarshalled, ClearedBufferKeepsItsRoomForTheNextMessage)
{
    VArray out(1);
    // Room is made before the address and capacity are noted, because growing may move the
    // storage. The largest message below has to fit into this capacity for the later checks to
    // hold.
    out.Reserve(4096);
    const uint8_t* room = out.GetBaseAddr();
    const uint32_t capacity = out.Capacity();
    ASSERT_GE(capacity, 4096u);
    struct sCase
    {
        int32_t event;
        int events;
    };
    // The event counts fall from 3 to 1 to 0 and then rise to 2, so a shorter message follows a
    // longer one and stale bytes would show.
    const sCase cases[] = {{CSTA_EVENT_DELIVERED, 3}, {CSTA_EVENT_ESTABLISHED, 1}, {CSTA_EVENT_UNDEFINED, 0},
                           {CSTA_EVENT_CONNECTIONCLEARED, 2}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.event);
        out.Clear();
        EXPECT_EQ(out.UsedBufferSize(), 0u);
        EXPECT_EQ(out.Count(), 0u);
        CstaFlattenBundleHead(out, c.event);
        for (int i = 0; i < c.events; ++i)
        {
            cCstaEventElement ev;
            ev.setEvent(c.event);
            ev.setSequenceNum(100 + i);
            ev.Flatten(out);
        }
        EXPECT_EQ(out.GetBaseAddr(), room) << "the message went into new storage";
        EXPECT_EQ(out.Capacity(), capacity);
        // The same bytes as a fresh buffer gives, and nothing after them.
        VArray fresh(1);
        CstaFlattenBundleHead(fresh, c.event);
        for (int i = 0; i < c.events; ++i)
        {
            cCstaEventElement ev;
            ev.setEvent(c.event);
            ev.setSequenceNum(100 + i);
            ev.Flatten(fresh);
        }
        // The sizes must agree before the memcmp below, which reads that many bytes from both
        // buffers.
        ASSERT_EQ(out.UsedBufferSize(), fresh.UsedBufferSize());
        EXPECT_EQ(std::memcmp(out.GetBaseAddr(), fresh.GetBaseAddr(), out.UsedBufferSize()), 0);
        const uint8_t* cursor = out.GetBaseAddr();
        size_t remaining = out.UsedBufferSize();
        int32_t opening = -1;
        ASSERT_TRUE(CstaUnflattenBundleHead(cursor, remaining, opening));
        EXPECT_EQ(opening, c.event);
        for (int i = 0; i < c.events; ++i)
        {
            cCstaEventElement ev;
            ASSERT_TRUE(ev.Unflatten(cursor, remaining));
            int32_t seq = -1;
            EXPECT_TRUE(ev.getSequenceNum(seq));
            EXPECT_EQ(seq, 100 + i);
        }
        EXPECT_EQ(remaining, 0u);
    }
    out.Erase();
    EXPECT_EQ(out.UsedBufferSize(), 0u);
    EXPECT_EQ(out.Capacity(), 0u);
}

// Hostile bodies: every cut of a valid message, a wrong class, a duplicated
// element id, an inflated count or length, an unknown type code and a deep
// nesting are refused; the message is left empty.
TEST(CstaMarshalled, HostileBodiesAreRefused)
{
    cCstaRequest req;
    req.setRequest(CSTA_REQ_MAKECALL);
    req.setCalledDevice("2002");
    // The device is set last, yet the offsets below take it as the first entry, so the flat body
    // does not follow the order of the setter calls.
    req.setTargetDevice(makeDevice("2001", ""));
    std::vector<uint8_t> good = flat(req);

    // The loop stops one short of the full length, since the complete message is valid.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        cCstaRequest got;
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        const uint8_t* cursor = part.data();
        size_t remaining = part.size();
        // Unflatten is called directly because unflat also fails on leftover bytes; here the
        // refusal has to come from the reader itself.
        EXPECT_FALSE(got.Unflatten(cursor, remaining)) << cut;
        EXPECT_EQ(got.getElementCount(), 0u);
    }

    cCstaResponse wrongClass;
    EXPECT_FALSE(unflat(wrongClass, good));

    // The patches count from here: body holds the container's type code, body + 4 the number of
    // entries, body + 8 the id of the first entry, body + 12 its type code and body + 16 its
    // length, with the payload behind it. A change of this layout makes each patch hit another
    // value.
    const size_t body = sizeof(cCstaBaseMsg) + 4;  // type code 2 of the body
    // Works on a copy, so good stays valid and each case differs from it in a single four-byte
    // value.
    auto patch = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + at, &value, 4);
        return bad;
    };
    cCstaRequest got;
    EXPECT_FALSE(unflat(got, patch(body + 4, 0x7FFFFFFF)));     // count
    // Three elements are stored, so a count of 2 leaves the third unread, and unflat reports those
    // bytes as a failure at the latest.
    EXPECT_FALSE(unflat(got, patch(body + 4, 2)));              // fewer than stored: trailing bytes
    EXPECT_FALSE(unflat(got, patch(body + 8 + 4, 4242)));       // unknown type code of the first field
    EXPECT_FALSE(unflat(got, patch(body, CSTA_FIELD_LONG)));    // body not a container

    // Same element id twice.
    std::vector<uint8_t> dup = good;
    uint32_t firstId = 0;
    std::memcpy(&firstId, dup.data() + body + 8, 4);
    // second entry starts after the first (device field: id, code, length, 476 bytes)
    size_t second = body + 8 + 4 + 4 + 4 + sizeof(sCstaDeviceInfo);
    std::memcpy(dup.data() + second, &firstId, 4);
    EXPECT_FALSE(unflat(got, dup));

    // A device field of the wrong size.
    std::vector<uint8_t> shortDevice = patch(body + 8 + 8, 10);
    EXPECT_FALSE(unflat(got, shortDevice));

    // Nested containers beyond the depth bound.
    std::vector<uint8_t> deep(good.begin(), good.begin() + static_cast<long>(body));
    auto put = [&deep](int32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        deep.insert(deep.end(), b, b + 4);
    };
    // Each round writes a container with one entry, whose field is the container of the next
    // round. Going two levels past the bound exceeds it whether or not the outermost body is
    // counted as a level.
    for (int level = 0; level < CSTA_FLAT_MAX_DEPTH + 2; ++level)
    {
        put(CSTA_FIELD_BARRAY);  // container
        put(1);                  // one entry
        put(1);                  // under id 1
    }
    put(CSTA_FIELD_LONG);
    put(5);
    put(0);  // inner containers empty
    // The padding keeps the body from running short, so the read does not end merely for lack of
    // bytes.
    deep.resize(deep.size() + 64, 0);
    EXPECT_FALSE(unflat(got, deep));
    EXPECT_EQ(got.getElementCount(), 0u);
}

TEST(CstaCause, TableNamesAndEcmaNames)
{
    char buffer[100];
    // The two names cannot be derived from each other: 16 is CSTA_CAUSE_UNKNOWN in one column and
    // destNotObtainable in the other. Both are therefore listed for each cause.
    struct
    {
        int32_t cause;
        const char* name;
        const char* ecma;
    } cases[] = {{2, "CSTA_CAUSE_NORMAL", "normal"},
                 {3, "CSTA_CAUSE_NORMAL_CLEARING", "normalClearing"},
                 {5, "CSTA_CAUSE_CONSULTATION", "consultation"},
                 {14, "CSTA_CAUSE_CALL_PICKUP", "callPickup"},
                 {15, "CSTA_CAUSE_BUSY", "busy"},
                 {16, "CSTA_CAUSE_UNKNOWN", "destNotObtainable"},
                 {17, "CSTA_CAUSE_REDIRECTED", "redirected"},
                 {18, "CSTA_CAUSE_DEST_OUT_OF_ORDER", "destOutOfOrder"},
                 {19, "CSTA_CAUSE_SINGLE_STEP_TRANSFER", "singleStepTransfer"},
                 {21, "CSTA_CAUSE_CALL_NOT_ANSWERED", "callNotAnswered"},
                 {28, "CSTA_CAUSE_DISTRIBUTED", "distributed"},
                 {41, "CSTA_CAUSE_CALL_BACK", "callBack"},
                 {50, "CSTA_CAUSE_DONOTDISTURB", "doNotDisturb"},
                 {67, "CSTA_CAUSE_NETWORKCONGESTION", "networkCongestion"},
                 {82, "CSTA_CAUSE_RECALL", "recall"}};
    for (auto c : cases)
    {
        FieldCause::MapToString(c.cause, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name);
        EXPECT_STREQ(CstaCauseEcmaName(c.cause), c.ecma);
    }
    // A value without a table entry gives a text that carries the number, so it can still be
    // recognised in a printout.
    FieldCause::MapToString(999, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "UNKNOWN CSTA Cause: 999");
    // A size of 4 leaves room for three characters and the NUL, so the name is cut to CST.
    FieldCause::MapToString(2, buffer, 4);
    EXPECT_STREQ(buffer, "CST");
    // A cause without an ECMA name gives null and not an empty text, so callers have to test the
    // result before using it as a string.
    EXPECT_EQ(CstaCauseEcmaName(79), nullptr);
    int32_t cause = -1;
    EXPECT_TRUE(CstaCauseFromEcmaName("doNotDisturb", cause));
    EXPECT_EQ(cause, 50);
    EXPECT_FALSE(CstaCauseFromEcmaName("", cause));

    size_t count = 0;
    const sCstaCauseName* table = CstaCauseTable(count);
    // Strictly ascending order also rules out duplicate causes. Starting at 1 keeps i - 1 in
    // range, and a table with fewer than two entries passes without a comparison.
    for (size_t i = 1; i < count; ++i)
        EXPECT_LT(table[i - 1].m_cause, table[i].m_cause);
}

namespace
{
// The hook receives just the assertion, the file and the line, so its results go into variables at
// file level. Nothing sets the count back, so the expected totals run from program start.
int gVStringAssertions = 0;
std::string gVStringAssertion;
void countAssertion(const char* assertion, const char* file, unsigned line)
{
    ++gVStringAssertions;
    gVStringAssertion = std::string(assertion) + " " + file + ":" + std::to_string(line);
}
} // namespace

// A null C text is no text: the hook hears of it, the text stays as it was.
TEST(CstaVString, ANullTextIsReportedAndChangesNothing)
{
    VString v;
    v.Set("12");
    // Clears the hook first, so the next Append runs without one whatever was installed before.
    VString::SetAssertionHook(nullptr);
    const char* none = nullptr;
    v.Append(none); // no hook: silently ignored
    EXPECT_STREQ(v.c_str(), "12");
    VString::SetAssertionHook(countAssertion);
    v.Append(none);
    v.Set(none);
    EXPECT_STREQ(v.c_str(), "12");
    // One report comes from Append and one from Set. The Append made before the hook was installed
    // is not counted.
    EXPECT_EQ(gVStringAssertions, 2);
    EXPECT_NE(gVStringAssertion.find("text != nullptr"), std::string::npos) << gVStringAssertion;
    v.Append("34");
    // Set replaces the 1234 built up so far, while Append extended it. The count checked below
    // stays at 2, because valid text does not reach the hook.
    v.Set(std::string("5") + "6");
    EXPECT_STREQ(v.c_str(), "56");
    EXPECT_EQ(gVStringAssertions, 2);
    // The hook is static and would otherwise stay installed after this test, counting reports from
    // other code.
    VString::SetAssertionHook(nullptr);
}
