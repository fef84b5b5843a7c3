// The four marshalled CSTA message classes and their element ids.
// Included by CstaMarshalled.h.
#pragma once

#include "CstaEnums.h"

// ---------------------------------------------------------------- request
// Elements of a CSTA request (class type 2, message id 30).
enum eCstaRequestElement : int32_t
{
    // A field is found by its number in the marshalled message, so an id in use has to keep its
    // value, or a receiver built with the old number looks for the wrong element. Request ids
    // begin at 1, and 17 is not assigned here.
    CSTA_REQ_EL_TARGET_DEVICE = 1,
    CSTA_REQ_EL_REQUEST_ID = 2,
    CSTA_REQ_EL_REQUEST = 3,
    // One partner context fills three elements, 4, 5 and 6. setPartnerContext and
    // getPartnerContext pass the three ids in this order, so the parts go back where they came
    // from.
    CSTA_REQ_EL_PARTNER_CONTEXT_1 = 4,
    CSTA_REQ_EL_PARTNER_CONTEXT_2 = 5,
    CSTA_REQ_EL_PARTNER_CONTEXT_3 = 6,
    CSTA_REQ_EL_PARTNER_UCE_NAME = 7,
    CSTA_REQ_EL_PARTNER_CALL_SIDE = 8,
    CSTA_REQ_EL_MEDIA_TYPE = 9,
    CSTA_REQ_EL_GEN_DIGITS = 10,
    CSTA_REQ_EL_DEFLECT_TO_PILOT = 11,
    CSTA_REQ_EL_FLOW_DIRECTION = 12,
    // Elements 13 to 15 are written as text. The target device, element 1, is the only request
    // element written as an sCstaDeviceInfo.
    CSTA_REQ_EL_CALLED_DEVICE = 13,
    CSTA_REQ_EL_REMOTE_DEVICE = 14,
    CSTA_REQ_EL_ONS_DEVICE = 15,
    CSTA_REQ_EL_EPID = 16,
    CSTA_REQ_EL_GUID = 18,  // text, or application data over 18-22
    // The ids 19 to 22 have no names of their own because the application data that begins at 18
    // runs over them. A new element must not take one of those numbers.
    CSTA_REQ_EL_JSON_BODY = 23,
    CSTA_REQ_EL_CLEAR_WITH_BUSY = 24,
    CSTA_REQ_EL_ASSOCIATED_DATA_2 = 25,
    CSTA_REQ_EL_HOOK_FLASH = 26,
};

// Text widths of request elements, terminator included.
constexpr size_t CSTA_REQ_UCE_NAME_LEN = 16;
// Room for 33 characters and the NUL. setGenDigits passes its text on without looking at this
// width, and getGenDigits works with whatever capacity its caller hands in.
constexpr size_t CSTA_REQ_GEN_DIGITS_LEN = 34;
constexpr size_t CSTA_REQ_DEVICE_TEXT_LEN = 129;
// Room for 9 characters and the NUL.
constexpr size_t CSTA_REQ_EPID_LEN = 10;
// The same 256 that setApplicationData allows as a length. getGUID turns a text GUID into
// application data, so the two limits have to change together.
constexpr size_t CSTA_REQ_GUID_TEXT_MAX = 256;
// The JSON body of a request is refused beyond this many bytes.
constexpr size_t CSTA_REQ_JSON_BODY_MAX = 8192;

// Gives names and types to the elements of one request. The class adds no data members: every
// accessor defined inline here passes an element id to a field method of the base class. A setter
// and its getter must therefore name the same id and the same kind of field, since nothing else
// ties them together. Getters deliver the value through a reference or buffer and report by their
// bool result, which callers need to check before using the value.
class cCstaRequest : public cMarshalledUCEMessage
{
public:
    cCstaRequest() : cMarshalledUCEMessage(MARSHALLED_CSTA_REQUEST) {}

    void setTargetDevice(const sCstaDeviceInfo& d) { setDeviceField(CSTA_REQ_EL_TARGET_DEVICE, d); }
    bool getTargetDevice(sCstaDeviceInfo& d) const { return getDeviceField(CSTA_REQ_EL_TARGET_DEVICE, d); }
    // The field methods work on signed integers, so the unsigned id is stored through a cast that
    // keeps its 32 bits. An id of 4294967295 is carried as -1 and has to be cast back when read.
    void setRequestId(uint32_t v) { setLongField(CSTA_REQ_EL_REQUEST_ID, static_cast<int32_t>(v)); }
    // Not a one-line forward like getMediaType, because a uint32_t cannot be bound to the int32_t
    // reference that getLongField fills.
    bool getRequestId(uint32_t& v) const;
    // The request code goes out under its own field type code instead of the default of
    // setLongField. cCstaResponse::setRequest uses the same code, so a value can be copied from a
    // request into its response.
    void setRequest(int32_t v) { setLongField(CSTA_REQ_EL_REQUEST, v, CSTA_FIELD_CSTA_REQUEST); }
    // CSTA_REQ_NONE (45) when absent.
    bool getRequest(int32_t& v) const;
    void setPartnerContext(const sCommonContextId& c) { setContextIdField(c, CSTA_REQ_EL_PARTNER_CONTEXT_1, CSTA_REQ_EL_PARTNER_CONTEXT_2, CSTA_REQ_EL_PARTNER_CONTEXT_3); }
    bool getPartnerContext(sCommonContextId& c) const { return getContextIdField(c, CSTA_REQ_EL_PARTNER_CONTEXT_1, CSTA_REQ_EL_PARTNER_CONTEXT_2, CSTA_REQ_EL_PARTNER_CONTEXT_3); }
    void setPartnerUceName(const char* t) { setStringField(CSTA_REQ_EL_PARTNER_UCE_NAME, t); }
    // The capacity is the full size of the buffer, terminator included. A buffer of
    // CSTA_REQ_UCE_NAME_LEN bytes, 16, holds a name of 15 characters.
    bool getPartnerUceName(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_PARTNER_UCE_NAME, out, cap); }
    void setPartnerCallSide(int32_t v) { setLongField(CSTA_REQ_EL_PARTNER_CALL_SIDE, v); }
    bool getPartnerCallSide(int32_t& v) const { return getLongField(CSTA_REQ_EL_PARTNER_CALL_SIDE, CSTA_FIELD_LONG, v); }
    // No type code is given here, so setLongField applies its default, while the getter names
    // CSTA_FIELD_LONG. If this element ever gets a type code of its own, both lines have to
    // change.
    void setMediaType(int32_t v) { setLongField(CSTA_REQ_EL_MEDIA_TYPE, v); }
    bool getMediaType(int32_t& v) const { return getLongField(CSTA_REQ_EL_MEDIA_TYPE, CSTA_FIELD_LONG, v); }
    void setGenDigits(const char* t) { setStringField(CSTA_REQ_EL_GEN_DIGITS, t); }
    bool getGenDigits(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_GEN_DIGITS, out, cap); }
    void setDeflectToPilot(bool v) { setBoolField(CSTA_REQ_EL_DEFLECT_TO_PILOT, v); }
    bool getDeflectToPilot(bool& v) const { return getBoolField(CSTA_REQ_EL_DEFLECT_TO_PILOT, v); }
    void setFlowDirection(int32_t v) { setLongField(CSTA_REQ_EL_FLOW_DIRECTION, v, CSTA_FIELD_FLOW_DIRECTION); }
    // Setter and getter both name CSTA_FIELD_FLOW_DIRECTION, the code that the flow direction of
    // an event (element 39 there) also uses.
    bool getFlowDirection(int32_t& v) const { return getLongField(CSTA_REQ_EL_FLOW_DIRECTION, CSTA_FIELD_FLOW_DIRECTION, v); }
    void setCalledDevice(const char* t) { setStringField(CSTA_REQ_EL_CALLED_DEVICE, t); }
    bool getCalledDevice(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_CALLED_DEVICE, out, cap); }
    void setRemoteDevice(const char* t) { setStringField(CSTA_REQ_EL_REMOTE_DEVICE, t); }
    bool getRemoteDevice(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_REMOTE_DEVICE, out, cap); }
    void setOnsDevice(const char* t) { setStringField(CSTA_REQ_EL_ONS_DEVICE, t); }
    bool getOnsDevice(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_ONS_DEVICE, out, cap); }
    void setEPID(const char* t) { setStringField(CSTA_REQ_EL_EPID, t); }
    bool getEPID(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_EPID, out, cap); }
    // Uses element 18, which setGUID also starts at. getGUID tries the text first, so a message
    // should carry its GUID in one form only.
    void setGUIDText(const char* t) { setStringField(CSTA_REQ_EL_GUID, t); }
    // The binary form of the GUID, spread over elements 18 to 22. setApplicationData prepares such
    // a structure from raw bytes.
    void setGUID(const sApplicationData& d);
    // Element 18 as text (at most 256 bytes, turned into application data
    // with the presence words set), else the application data of 18-22.
    bool getGUID(sApplicationData& d) const;
    // Length at most 256 bytes; the presence words become 1.
    static void setApplicationData(sApplicationData& d, const void* data, int length);
    // Takes a view, so the length comes from the caller and not from a search for a NUL. No limit
    // is applied here: a body of 8192 bytes can be read back with getJsonBody, while one of 8193
    // bytes is set all the same and refused by the reader.
    void setJsonBody(std::string_view t) { setStringField(CSTA_REQ_EL_JSON_BODY, t); }
    // The JSON text and its length; false (and "" / 0) when missing or
    // longer than CSTA_REQ_JSON_BODY_MAX.
    bool getJsonBody(const char*& text, size_t& length) const;
    void setClearWithBusy(bool v) { setBoolField(CSTA_REQ_EL_CLEAR_WITH_BUSY, v); }
    bool getClearWithBusy(bool& v) const { return getBoolField(CSTA_REQ_EL_CLEAR_WITH_BUSY, v); }
    void setAssociatedData2(const char* t) { setStringField(CSTA_REQ_EL_ASSOCIATED_DATA_2, t); }
    bool getAssociatedData2(char* out, size_t cap) const { return getStringField(CSTA_REQ_EL_ASSOCIATED_DATA_2, out, cap); }
    void setHookFlash(bool v) { setBoolField(CSTA_REQ_EL_HOOK_FLASH, v); }
    bool getHookFlash(bool& v) const { return getBoolField(CSTA_REQ_EL_HOOK_FLASH, v); }
};

// --------------------------------------------------------------- response
enum eCstaResponseElement : int32_t
{
    // Response ids are numbered on their own, from 0. The request id is element 0 here but element
    // 2 in a request, so ids of the two enums must not be mixed. Both are plain int32_t enums, and
    // the compiler does not object when one is passed for the other.
    CSTA_RSP_EL_REQUEST_ID = 0,
    CSTA_RSP_EL_REQUEST = 1,
    CSTA_RSP_EL_RESULT = 2,
    CSTA_RSP_EL_CAUSE = 3,
    // Numbers 4, 5 and 8 have no element in this enum.
    CSTA_RSP_EL_MEDIA_TYPE = 6,
    CSTA_RSP_EL_REPORTED_CALL_ID = 7,
    CSTA_RSP_EL_RESULT_CATEGORY = 9,
    CSTA_RSP_EL_RESULT_VALUE = 10,
    CSTA_RSP_EL_CALLBACK_TARGET = 11,
    // The partner context takes elements 12 to 14 here, against 4 to 6 in a request. Copying it
    // from one message to the other therefore goes through an sCommonContextId and not element by
    // element.
    CSTA_RSP_EL_PARTNER_CONTEXT_1 = 12,
    CSTA_RSP_EL_PARTNER_CONTEXT_2 = 13,
    CSTA_RSP_EL_PARTNER_CONTEXT_3 = 14,
    CSTA_RSP_EL_CALLING_DEVICE = 15,
    CSTA_RSP_EL_ONS_DEVICE = 16,
};

// Carries the outcome of a request, with the same thin accessors over the base class as
// cCstaRequest. The request id and request code are repeated in it, so the receiver can match it
// with the request it belongs to.
class cCstaResponse : public cMarshalledUCEMessage
{
public:
    cCstaResponse() : cMarshalledUCEMessage(MARSHALLED_CSTA_RESPONSE) {}

    // The same cast as in cCstaRequest::setRequestId, so an id copied from a request compares
    // equal after the round trip, even when its top bit is set.
    void setRequestId(uint32_t v) { setLongField(CSTA_RSP_EL_REQUEST_ID, static_cast<int32_t>(v)); }
    bool getRequestId(uint32_t& v) const;
    void setRequest(int32_t v) { setLongField(CSTA_RSP_EL_REQUEST, v, CSTA_FIELD_CSTA_REQUEST); }
    bool getRequest(int32_t& v) const;
    void setResult(int32_t v) { setLongField(CSTA_RSP_EL_RESULT, v); }
    bool getResult(int32_t& v) const { return getLongField(CSTA_RSP_EL_RESULT, CSTA_FIELD_LONG, v); }
    // A plain integer here, whereas the cause of an event is written under CSTA_FIELD_CAUSE. The
    // two accessors look alike but do not produce the same kind of field.
    void setCause(int32_t v) { setLongField(CSTA_RSP_EL_CAUSE, v); }
    bool getCause(int32_t& v) const { return getLongField(CSTA_RSP_EL_CAUSE, CSTA_FIELD_LONG, v); }
    void setMediaType(int32_t v) { setLongField(CSTA_RSP_EL_MEDIA_TYPE, v); }
    bool getMediaType(int32_t& v) const { return getLongField(CSTA_RSP_EL_MEDIA_TYPE, CSTA_FIELD_LONG, v); }
    // A reported call id is handed over as one structure under one element id, unlike a context
    // id, which needs three.
    void setReportedCallId(const sReportedCallId& c) { setCallIdField(c, CSTA_RSP_EL_REPORTED_CALL_ID); }
    bool getReportedCallId(sReportedCallId& c) const { return getCallIdField(c, CSTA_RSP_EL_REPORTED_CALL_ID); }
    // The category is an integer with its own type code and the value beside it is text in element
    // 10. They are separate elements, so setting one does not set the other.
    void setCstaResultCategory(int32_t v) { setLongField(CSTA_RSP_EL_RESULT_CATEGORY, v, CSTA_FIELD_RESULT_CATEGORY); }
    bool getCstaResultCategory(int32_t& v) const { return getLongField(CSTA_RSP_EL_RESULT_CATEGORY, CSTA_FIELD_RESULT_CATEGORY, v); }
    void setCstaResultValue(const char* t) { setStringField(CSTA_RSP_EL_RESULT_VALUE, t); }
    bool getCstaResultValue(char* out, size_t cap) const { return getStringField(CSTA_RSP_EL_RESULT_VALUE, out, cap); }
    // Text in a response. The event accessor of the same purpose, setCallBackTargetDevice of
    // cCstaEventElement, takes an sCstaDeviceInfo, so the value cannot be passed straight across.
    void setCallBackTargetDevice(const char* t) { setStringField(CSTA_RSP_EL_CALLBACK_TARGET, t); }
    bool getCallBackTargetDevice(char* out, size_t cap) const { return getStringField(CSTA_RSP_EL_CALLBACK_TARGET, out, cap); }
    void setPartnerContext(const sCommonContextId& c) { setContextIdField(c, CSTA_RSP_EL_PARTNER_CONTEXT_1, CSTA_RSP_EL_PARTNER_CONTEXT_2, CSTA_RSP_EL_PARTNER_CONTEXT_3); }
    bool getPartnerContext(sCommonContextId& c) const { return getContextIdField(c, CSTA_RSP_EL_PARTNER_CONTEXT_1, CSTA_RSP_EL_PARTNER_CONTEXT_2, CSTA_RSP_EL_PARTNER_CONTEXT_3); }
    void setCallingDevice(const char* t) { setStringField(CSTA_RSP_EL_CALLING_DEVICE, t); }
    bool getCallingDevice(char* out, size_t cap) const { return getStringField(CSTA_RSP_EL_CALLING_DEVICE, out, cap); }
    void setOnsDevice(const char* t) { setStringField(CSTA_RSP_EL_ONS_DEVICE, t); }
    bool getOnsDevice(char* out, size_t cap) const { return getStringField(CSTA_RSP_EL_ONS_DEVICE, out, cap); }
};

// ------------------------------------------------------------------ event
// Elements of a CSTA event (class type 0, message id 33). The kind of each
// element is given by the setter list of cCstaEventElement.
enum eCstaEventElement : int32_t
{
    // Event ids also count from 0 and are independent of the request and response ids: 1 is the
    // called device here and the request code in a response.
    CSTA_EV_EL_REPORTING_DEVICE = 0,
    CSTA_EV_EL_CALLED_DEVICE = 1,
    CSTA_EV_EL_CALLING_DEVICE = 2,
    CSTA_EV_EL_LAST_REDIRECTING_DEVICE = 3,
    CSTA_EV_EL_STATE = 4,
    CSTA_EV_EL_CAUSE = 5,
    CSTA_EV_EL_EVENT = 6,
    CSTA_EV_EL_PARTNER_CONTEXT_1 = 7,
    CSTA_EV_EL_PARTNER_CONTEXT_2 = 8,
    CSTA_EV_EL_PARTNER_CONTEXT_3 = 9,
    // Number 10 is left out, as are 20 to 32, 36 to 38, 41 to 47, 49, 79 and 80 further down. Ids
    // are set explicitly for that reason; letting the compiler count them would shift every
    // element after a gap.
    CSTA_EV_EL_SEQUENCE_NUM = 11,
    CSTA_EV_EL_ASSOCIATED_CALLED = 12,
    CSTA_EV_EL_ASSOCIATED_CALLING = 13,
    CSTA_EV_EL_DEVICE_ID = 14,
    CSTA_EV_EL_MEDIA_TYPE = 15,
    CSTA_EV_EL_GEN_DIGIT_SEQ = 16,
    CSTA_EV_EL_PILOT_DN = 17,
    CSTA_EV_EL_DEVICE_TYPE = 18,
    CSTA_EV_EL_REPORTED_CALL_ID = 19,
    CSTA_EV_EL_EVENT_INFO = 33,
    CSTA_EV_EL_CALL_CHARACTERISTICS = 34,
    CSTA_EV_EL_ORIGINALLY_DIALED_OND = 35,
    CSTA_EV_EL_FLOW_DIRECTION = 39,
    CSTA_EV_EL_CALLBACK_TARGET = 40,
    CSTA_EV_EL_CORRELATOR_CALL_ID = 48,
    CSTA_EV_EL_REROUTE_REASON = 50,
    CSTA_EV_EL_ROUTE_END_REASON = 51,
    CSTA_EV_EL_CRS_DEVICE = 52,
    CSTA_EV_EL_CONNECTION_DEVICE = 53,
    CSTA_EV_EL_INITIATED_DEVICE = 54,
    CSTA_EV_EL_TARGET_DEVICE = 55,
    CSTA_EV_EL_ORIGINATING_DEVICE = 56,
    CSTA_EV_EL_ALERTING_DEVICE = 57,
    CSTA_EV_EL_ANSWERING_DEVICE = 58,
    CSTA_EV_EL_HOLDING_DEVICE = 59,
    CSTA_EV_EL_RETRIEVING_DEVICE = 60,
    CSTA_EV_EL_DIVERTING_DEVICE = 61,
    CSTA_EV_EL_NEW_DESTINATION_DEVICE = 62,
    CSTA_EV_EL_FAILING_DEVICE = 63,
    CSTA_EV_EL_RELEASING_DEVICE = 64,
    CSTA_EV_EL_TRANSFERING_DEVICE = 65,
    CSTA_EV_EL_TRANSFERED_DEVICE = 66,
    CSTA_EV_EL_TRANSFERED_TO_DEVICE = 67,
    CSTA_EV_EL_OFFERED_DEVICE = 68,
    CSTA_EV_EL_CONFERENCING_DEVICE = 69,
    CSTA_EV_EL_CONFERENCED_DEVICE = 70,
    CSTA_EV_EL_ADDED_PARTY_DEVICE = 71,
    CSTA_EV_EL_PRIMARY_CALL_DEVICE = 72,
    CSTA_EV_EL_SECONDARY_CALL_DEVICE = 73,
    // A request code in the middle of the device elements: 53 to 73 before it, and 75 and 76 after
    // it, are devices, while 74 is an integer.
    CSTA_EV_EL_SERV_COMP_FAIL_REQUEST = 74,
    CSTA_EV_EL_QUEUE_DEVICE = 75,
    CSTA_EV_EL_CALL_INFO_ACTIVE_DEVICE = 76,
    CSTA_EV_EL_NETWORK_CALLED_DEVICE = 77,
    CSTA_EV_EL_REPORTING_DEVICE_EPID = 78,
    CSTA_EV_EL_PRECEDENCE_LEVEL = 81,
    CSTA_EV_EL_LAST_DIVERTED_DEVICE = 82,
    CSTA_EV_EL_EXTENDED_CAUSE = 83,
    CSTA_EV_EL_TRNK_SEIZURE_DATE_TIME = 84,
    CSTA_EV_EL_ABANDONED_CALL_DATE_TIME = 85,
    CSTA_EV_EL_TRNK_RELEASE_DATE_TIME = 86,
    CSTA_EV_EL_ALI_DB_INFO = 87,
    CSTA_EV_EL_ALI_RESPONSE_TIME = 88,
    CSTA_EV_EL_ALI_KEY = 89,
    CSTA_EV_EL_ALI_TRK = 90,
    CSTA_EV_EL_ALI_RAW_DATA = 91,
    CSTA_EV_EL_ALI_CONFIGURED_TIMEOUT = 92,
    CSTA_EV_EL_EVENT_INFO2 = 93,
    CSTA_EV_EL_ORIGINAL_CALLED = 94,
    CSTA_EV_EL_CORRELATOR_DATA = 95,
    CSTA_EV_EL_CONTACT_TRANSPORT_ADDRESS = 96,
    // The routeing cross-reference id of a routeing-service event, a
    // context id over three elements.
    CSTA_EV_EL_CRS_XREF_1 = 97,
    // The three ids 97 to 99 belong together and are passed in ascending order by setCRSCrossRefId
    // and getCRSCrossRefId. One of them alone does not give a usable cross-reference id.
    CSTA_EV_EL_CRS_XREF_2 = 98,
    CSTA_EV_EL_CRS_XREF_3 = 99,
};

// Widths of event texts as the readers take them, terminator included.
constexpr size_t CSTA_EV_ASSOCIATED_DEVICE_LEN = 33;
// Room for 32 digits and the NUL.
constexpr size_t CSTA_EV_GEN_DIGIT_SEQ_LEN = 33;
// Room for 256 bytes and the NUL. Only the copying form of getCorrelatorData needs such a buffer;
// the other form hands out a pointer.
constexpr size_t CSTA_EV_CORRELATOR_DATA_LEN = 257;

// Each of these three macros defines a setter and getter pair from one name and one id, so the two
// cannot drift apart. CSTA_EV_DEVICE(PilotDN, CSTA_EV_EL_PILOT_DN) gives setPilotDN and
// getPilotDN. They call methods of the base class, so they work only inside the class below, and
// they are undefined after it to keep the names out of including files.
#define CSTA_EV_DEVICE(Name, Id)                                                       \
    void set##Name(const sCstaDeviceInfo& d) { setDeviceField(Id, d); }               \
    bool get##Name(sCstaDeviceInfo& d) const { return getDeviceField(Id, d); }
// The type code is a parameter because events use many kinds of integer field. Mind the argument
// order: setLongField takes the value before the code, getLongField takes the code before the
// value.
#define CSTA_EV_LONG(Name, Id, Code)                                                   \
    void set##Name(int32_t v) { setLongField(Id, v, Code); }                           \
    bool get##Name(int32_t& v) const { return getLongField(Id, Code, v); }
// The getter copies into the caller's buffer, so the caller picks a capacity that fits the
// element, such as CSTA_EV_GEN_DIGIT_SEQ_LEN for GenDigitSeq.
#define CSTA_EV_TEXT(Name, Id)                                                         \
    void set##Name(const char* t) { setStringField(Id, t); }                           \
    bool get##Name(char* out, size_t cap) const { return getStringField(Id, out, cap); }

// One event with its optional elements. This accessor list fixes whether an element is a device,
// an integer or a text; the enum alone does not tell. Elements that do not fit the three macros
// have their pairs written out by hand.
class cCstaEventElement : public cMarshalledUCEMessage
{
public:
    cCstaEventElement() : cMarshalledUCEMessage(MARSHALLED_CSTA_EVENT) {}

    // The lines take no semicolon, because each expands to two complete member functions.
    CSTA_EV_DEVICE(ReportingDevice, CSTA_EV_EL_REPORTING_DEVICE)
    CSTA_EV_DEVICE(CalledDevice, CSTA_EV_EL_CALLED_DEVICE)
    CSTA_EV_DEVICE(CallingDevice, CSTA_EV_EL_CALLING_DEVICE)
    CSTA_EV_DEVICE(LastRedirectingDevice, CSTA_EV_EL_LAST_REDIRECTING_DEVICE)
    CSTA_EV_LONG(State, CSTA_EV_EL_STATE, CSTA_FIELD_STATE)
    CSTA_EV_LONG(Cause, CSTA_EV_EL_CAUSE, CSTA_FIELD_CAUSE)
    CSTA_EV_LONG(Event, CSTA_EV_EL_EVENT, CSTA_FIELD_EVENT)
    void setPartnerContext(const sCommonContextId& c) { setContextIdField(c, CSTA_EV_EL_PARTNER_CONTEXT_1, CSTA_EV_EL_PARTNER_CONTEXT_2, CSTA_EV_EL_PARTNER_CONTEXT_3); }
    // Written out because a context id needs three element ids and the macros take one. The order
    // has to match that of setPartnerContext.
    bool getPartnerContext(sCommonContextId& c) const { return getContextIdField(c, CSTA_EV_EL_PARTNER_CONTEXT_1, CSTA_EV_EL_PARTNER_CONTEXT_2, CSTA_EV_EL_PARTNER_CONTEXT_3); }
    // Elements given CSTA_FIELD_LONG are plain integers. The others in this list name a code of
    // their own, and that code is part of what is marshalled, so changing it changes the message
    // and not just the accessor.
    CSTA_EV_LONG(SequenceNum, CSTA_EV_EL_SEQUENCE_NUM, CSTA_FIELD_LONG)
    CSTA_EV_TEXT(AssociatedCalledDevice, CSTA_EV_EL_ASSOCIATED_CALLED)
    CSTA_EV_TEXT(AssociatedCallingDevice, CSTA_EV_EL_ASSOCIATED_CALLING)
    CSTA_EV_LONG(DeviceId, CSTA_EV_EL_DEVICE_ID, CSTA_FIELD_LONG)
    CSTA_EV_LONG(MediaType, CSTA_EV_EL_MEDIA_TYPE, CSTA_FIELD_LONG)
    CSTA_EV_TEXT(GenDigitSeq, CSTA_EV_EL_GEN_DIGIT_SEQ)
    CSTA_EV_DEVICE(PilotDN, CSTA_EV_EL_PILOT_DN)
    CSTA_EV_LONG(DeviceType, CSTA_EV_EL_DEVICE_TYPE, CSTA_FIELD_LONG)
    void setReportedCallId(const sReportedCallId& c) { setCallIdField(c, CSTA_EV_EL_REPORTED_CALL_ID); }
    bool getReportedCallId(sReportedCallId& c) const { return getCallIdField(c, CSTA_EV_EL_REPORTED_CALL_ID); }
    CSTA_EV_LONG(EventInfo, CSTA_EV_EL_EVENT_INFO, CSTA_FIELD_EVENT_INFO)
    CSTA_EV_LONG(CallCharacteristics, CSTA_EV_EL_CALL_CHARACTERISTICS, CSTA_FIELD_CALL_CHARACTERISTICS)
    CSTA_EV_TEXT(OriginallyDialedOnd, CSTA_EV_EL_ORIGINALLY_DIALED_OND)
    CSTA_EV_LONG(FlowDirection, CSTA_EV_EL_FLOW_DIRECTION, CSTA_FIELD_FLOW_DIRECTION)
    CSTA_EV_DEVICE(CallBackTargetDevice, CSTA_EV_EL_CALLBACK_TARGET)
    void setCorrelatorCallId(const sReportedCallId& c) { setCallIdField(c, CSTA_EV_EL_CORRELATOR_CALL_ID); }
    // Uses the same structure as the reported call id but element 48 instead of 19, so an event
    // can carry both at once.
    bool getCorrelatorCallId(sReportedCallId& c) const { return getCallIdField(c, CSTA_EV_EL_CORRELATOR_CALL_ID); }
    // Kept out of CSTA_EV_DEVICE because that macro is fixed to sCstaDeviceInfo, while this
    // element takes an sCrsDeviceInfo.
    void setCRSDevice(const sCrsDeviceInfo& d) { setDeviceField(CSTA_EV_EL_CRS_DEVICE, d); }
    bool getCRSDevice(sCrsDeviceInfo& d) const { return getDeviceField(CSTA_EV_EL_CRS_DEVICE, d); }
    CSTA_EV_DEVICE(ConnectionDevice, CSTA_EV_EL_CONNECTION_DEVICE)
    CSTA_EV_DEVICE(InitiatedDevice, CSTA_EV_EL_INITIATED_DEVICE)
    CSTA_EV_DEVICE(TargetDevice, CSTA_EV_EL_TARGET_DEVICE)
    CSTA_EV_DEVICE(OriginatingDevice, CSTA_EV_EL_ORIGINATING_DEVICE)
    CSTA_EV_DEVICE(AlertingDevice, CSTA_EV_EL_ALERTING_DEVICE)
    CSTA_EV_DEVICE(AnsweringDevice, CSTA_EV_EL_ANSWERING_DEVICE)
    CSTA_EV_DEVICE(HoldingDevice, CSTA_EV_EL_HOLDING_DEVICE)
    CSTA_EV_DEVICE(RetrievingDevice, CSTA_EV_EL_RETRIEVING_DEVICE)
    CSTA_EV_DEVICE(DivertingDevice, CSTA_EV_EL_DIVERTING_DEVICE)
    CSTA_EV_DEVICE(NewDestinationDevice, CSTA_EV_EL_NEW_DESTINATION_DEVICE)
    CSTA_EV_DEVICE(FailingDevice, CSTA_EV_EL_FAILING_DEVICE)
    CSTA_EV_DEVICE(ReleasingDevice, CSTA_EV_EL_RELEASING_DEVICE)
    CSTA_EV_DEVICE(TransferingDevice, CSTA_EV_EL_TRANSFERING_DEVICE)
    CSTA_EV_DEVICE(TransferedDevice, CSTA_EV_EL_TRANSFERED_DEVICE)
    CSTA_EV_DEVICE(TransferedToDevice, CSTA_EV_EL_TRANSFERED_TO_DEVICE)
    CSTA_EV_DEVICE(OfferedDevice, CSTA_EV_EL_OFFERED_DEVICE)
    CSTA_EV_DEVICE(ConferencingDevice, CSTA_EV_EL_CONFERENCING_DEVICE)
    CSTA_EV_DEVICE(ConferencedDevice, CSTA_EV_EL_CONFERENCED_DEVICE)
    CSTA_EV_DEVICE(AddedPartyDevice, CSTA_EV_EL_ADDED_PARTY_DEVICE)
    CSTA_EV_DEVICE(PrimaryCallDevice, CSTA_EV_EL_PRIMARY_CALL_DEVICE)
    CSTA_EV_DEVICE(SecondaryCallDevice, CSTA_EV_EL_SECONDARY_CALL_DEVICE)
    CSTA_EV_LONG(ServCompFailRequest, CSTA_EV_EL_SERV_COMP_FAIL_REQUEST, CSTA_FIELD_CSTA_REQUEST)
    CSTA_EV_DEVICE(QueueDevice, CSTA_EV_EL_QUEUE_DEVICE)
    CSTA_EV_DEVICE(CallInfoActiveDevice, CSTA_EV_EL_CALL_INFO_ACTIVE_DEVICE)
    CSTA_EV_TEXT(NetworkCalledDevice, CSTA_EV_EL_NETWORK_CALLED_DEVICE)
    CSTA_EV_TEXT(ReportingDeviceEPID, CSTA_EV_EL_REPORTING_DEVICE_EPID)
    CSTA_EV_LONG(PrecedenceLevel, CSTA_EV_EL_PRECEDENCE_LEVEL, CSTA_FIELD_RESOURCE_PRIORITY)
    CSTA_EV_DEVICE(LastDivertedDevice, CSTA_EV_EL_LAST_DIVERTED_DEVICE)
    CSTA_EV_LONG(ExtendedCauseCode, CSTA_EV_EL_EXTENDED_CAUSE, CSTA_FIELD_EXTENDED_CAUSE)
    CSTA_EV_TEXT(TrnkSeizureDateTime, CSTA_EV_EL_TRNK_SEIZURE_DATE_TIME)
    CSTA_EV_TEXT(AbandonedCallDateTime, CSTA_EV_EL_ABANDONED_CALL_DATE_TIME)
    CSTA_EV_TEXT(TrnkReleaseDateTime, CSTA_EV_EL_TRNK_RELEASE_DATE_TIME)
    CSTA_EV_TEXT(AliDBInfo, CSTA_EV_EL_ALI_DB_INFO)
    CSTA_EV_LONG(AliResponseTime, CSTA_EV_EL_ALI_RESPONSE_TIME, CSTA_FIELD_LONG)
    CSTA_EV_TEXT(AliKey, CSTA_EV_EL_ALI_KEY)
    CSTA_EV_TEXT(AliTRK, CSTA_EV_EL_ALI_TRK)
    CSTA_EV_TEXT(AliRawData, CSTA_EV_EL_ALI_RAW_DATA)
    CSTA_EV_LONG(AliConfiguredTimeout, CSTA_EV_EL_ALI_CONFIGURED_TIMEOUT, CSTA_FIELD_LONG)
    CSTA_EV_LONG(EventInfo2, CSTA_EV_EL_EVENT_INFO2, CSTA_FIELD_EVENT_INFO2)
    CSTA_EV_DEVICE(OriginalCalled, CSTA_EV_EL_ORIGINAL_CALLED)
    CSTA_EV_LONG(ReRouteReason, CSTA_EV_EL_REROUTE_REASON, CSTA_FIELD_REROUTE_REASON)
    CSTA_EV_LONG(RouteEndReason, CSTA_EV_EL_ROUTE_END_REASON, CSTA_FIELD_ROUTE_END_REASON)
    void setCRSCrossRefId(const sCommonContextId& c) { setContextIdField(c, CSTA_EV_EL_CRS_XREF_1, CSTA_EV_EL_CRS_XREF_2, CSTA_EV_EL_CRS_XREF_3); }
    // Reads the id from elements 97 to 99. cCrsRequest carries the same structure in elements 4 to
    // 6, so the id of an event can be read here and set unchanged in the routing request that
    // answers it.
    bool getCRSCrossRefId(sCommonContextId& c) const { return getContextIdField(c, CSTA_EV_EL_CRS_XREF_1, CSTA_EV_EL_CRS_XREF_2, CSTA_EV_EL_CRS_XREF_3); }
    // Defines the copying getCorrelatorData. The pointer form declared after it is an overload,
    // chosen by its single argument.
    CSTA_EV_TEXT(CorrelatorData, CSTA_EV_EL_CORRELATOR_DATA)
    // The correlator data as a pointer: "" and false when absent.
    bool getCorrelatorData(const char*& text) const;
    // The address is a cMsgHostAddressPort, which none of the macros covers, so this pair is
    // declared here and defined elsewhere.
    void setContactTransportAddress(const cMsgHostAddressPort& address);
    bool getContactTransportAddress(cMsgHostAddressPort& address) const;
};

#undef CSTA_EV_DEVICE
#undef CSTA_EV_LONG
#undef CSTA_EV_TEXT

// ------------------------------------------------- routing-service request
enum eCrsRequestElement : int32_t
{
    CRS_REQ_EL_REQUEST = 0,       // 0 RouteSelect, 1 RouteReject, 2 RouteEnd
    CRS_REQ_EL_ROUTE_SELECTED = 1, // text (RouteSelect)
    CRS_REQ_EL_ROUTE_NUMBER = 2,   // integer of the vendor part (RouteSelect)
    CRS_REQ_EL_ROUTE_FLAG = 3,     // flag of the vendor part (RouteSelect)
    CRS_REQ_EL_XREF_1 = 4,         // the routeing cross-reference id, a
    CRS_REQ_EL_XREF_2 = 5,         // context id over three elements
    CRS_REQ_EL_XREF_3 = 6,
};

// The values for element 0 of a routing request. setRequest takes a plain int32_t, so the compiler
// does not keep other numbers out.
enum eCrsRequestKind : int32_t
{
    CRS_REQUEST_ROUTE_SELECT = 0,
    CRS_REQUEST_ROUTE_REJECT = 1,
    CRS_REQUEST_ROUTE_END = 2,
};

// One class serves all three kinds of routing request. The route text, number and flag belong to a
// RouteSelect only, but the accessors do not check the kind; the sender has to set the fitting
// elements, and the receiver should read the request kind first.
class cCrsRequest : public cMarshalledUCEMessage
{
public:
    cCrsRequest() : cMarshalledUCEMessage(MARSHALLED_CRS_REQUEST) {}
    void setRequest(int32_t v) { setLongField(CRS_REQ_EL_REQUEST, v, CSTA_FIELD_CRS_REQUEST); }
    bool getRequest(int32_t& v) const { return getLongField(CRS_REQ_EL_REQUEST, CSTA_FIELD_CRS_REQUEST, v); }
    void setRouteSelected(const char* t) { setStringField(CRS_REQ_EL_ROUTE_SELECTED, t); }
    bool getRouteSelected(char* out, size_t cap) const { return getStringField(CRS_REQ_EL_ROUTE_SELECTED, out, cap); }
    void setRouteNumber(int32_t v) { setLongField(CRS_REQ_EL_ROUTE_NUMBER, v); }
    bool getRouteNumber(int32_t& v) const { return getLongField(CRS_REQ_EL_ROUTE_NUMBER, CSTA_FIELD_LONG, v); }
    void setRouteFlag(bool v) { setBoolField(CRS_REQ_EL_ROUTE_FLAG, v); }
    bool getRouteFlag(bool& v) const { return getBoolField(CRS_REQ_EL_ROUTE_FLAG, v); }
    // The cross-reference id ties the request to its routing dialogue. It is passed as a whole, in
    // the order 4, 5, 6, the same as in the getter.
    void setCRSCrossRefId(const sCommonContextId& c) { setContextIdField(c, CRS_REQ_EL_XREF_1, CRS_REQ_EL_XREF_2, CRS_REQ_EL_XREF_3); }
    bool getCRSCrossRefId(sCommonContextId& c) const { return getContextIdField(c, CRS_REQ_EL_XREF_1, CRS_REQ_EL_XREF_2, CRS_REQ_EL_XREF_3); }
};

// ----------------------------------------------------------------- bundle
// A bundle of events: one flat integer field (type code 7) holding the
// event kind of the bundle's opening event, then every event flattened in
// order.
void CstaFlattenBundleHead(VArray& out, int32_t openingEvent);
// Reads the leading field of a bundle; false when it is missing or not an
// integer field.
bool CstaUnflattenBundleHead(const uint8_t*& cursor, size_t& remaining, int32_t& openingEvent);
