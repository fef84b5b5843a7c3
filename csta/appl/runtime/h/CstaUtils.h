// Device texts as ctigate meets them: SIP URIs (a text with "@"), fully
// qualified numbers (beginning with "+") and DNs or service ids; their
// checks, the form a SIP URI is shown to applications in, and the text form
// of a 16-byte call-engine context id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern const char* const sipURIdomainCharacters;
extern const char* const firstDigitSupportedForDeviceID;
extern const char* const otherDigitsSupportedForDeviceID;
extern const char* const sipURIuserCharacters;

bool IsDeviceStringSIPUri(const char* device);
// "sip:" and the address (a leading "sip:" is not doubled); a null or empty
// device leaves out as it was.
void PrepareSipURIForApplication(const char* device, std::string& out);
// A SIP URI prepared as above, any other device unchanged; true for a SIP URI.
bool CheckAndPrepareSipURIForApplication(const char* device, std::string& out);
// Every one of the first length characters (0: all) is an allowed one.
bool isValidString(const char* text, const char* allowed, std::size_t length = 0);
bool isValidSIPUri(const char* text);
// True for the empty text, a valid SIP URI, or a number of
// "+0123456789*# -()" with "+" only in front.
bool isValidDeviceID(const char* text);

// Copies at most size - 1 characters of from (null: none) into a record's
// text field and zero-fills the rest of the field.
void CstaCopyText(char* to, std::size_t size, const char* from);

// The 32 capital hexadecimal characters of a context id and a NUL.
char* ucectxToStr(const unsigned char ctx[16], char out[33]);
// The context id of such a text; reading stops at the text's end (bytes
// after it are 0, a missing half digit counts as 0).
unsigned char* strToUceCtx(const char* text, unsigned char out[16]);

class cCtigateEvent;
class VString;
namespace RSS
{
struct SubscriberSvc;
}

// The business-group extension of dn into ext (64 bytes); ext is written only
// when the subscriber has one.
void CstaConvertDnToExt(const char* dn, char* ext);
// The fully qualified (international) number of device into out (64 bytes):
// a "+" number or a SIP URI as it is; the number the event's display data
// carries when event is given and useDisplayData is set; otherwise the
// number data's answer, looked up once per message. notTranslated (when
// given) says whether the number data failed to complete a local
// subscriber's number. A null or empty device or a null out gives "".
char* CstaGetInternationalNumFormat(const char* device, char* out, const cCtigateEvent* event, bool useDisplayData,
                                    bool* notTranslated);
// The uncached look-up behind it: the subscriber's entry and the number
// data. False only when the number data failed for a local subscriber; out
// (64 bytes) then holds the service id.
bool CstaLookUpInternationalNumFormat(const char* serviceId, char* out);

// The service id of a device as an application names it (separators, a
// "+" and country code, a national number), looked up once per message;
// device becomes it. Gives the device's text.
const char* CstaGetServiceID(VString& device);
// The uncached conversion behind it.
const char* CstaLookUpServiceID(VString& device);
// The conversion proper: false only for a device without text. "BBBB" (the
// bulk-monitor device) and SIP URIs stay as they are; a device that is no
// subscriber comes back without its separators. entry is left as the last
// subscriber read filled it.
bool CstaGetServiceID(VString& device, RSS::SubscriberSvc& entry);
// True when the service id of dn is a subscriber of this switch.
bool isLocalSubscriber(const char* dn);
// Removes the visual separators (blanks, "-", "(", ")", ".") of a number;
// with removePlus a "+" as well.
void CstaRemoveVisualSeparatorsFromDn(VString& dn, bool removePlus);

// ---- forms of a gateway application (type 2) and business-group access ----
// An application that is no gateway counts as having the EID "000000".
// The EID of the connection's application followed by the service id's
// business-group extension (or, without one, by the service id).
void CstaConvertSvcIDToEIDPlusExt(int32_t connHandle, const char* serviceId, VString& out);
// The reverse: the EID taken off the device, the rest read as an extension
// of the application's numbering plan; the device stays as it is when that
// finds no subscriber. Gives the device's text.
const char* CstaConvertEIDPlusExtensionToSvcID(int32_t connHandle, VString& device);
// The EID of the connection's application ("000000" for any other).
std::string CstaGatewayEndpointId(int32_t connHandle);
// A local subscriber's extension (or its service id without one); for any
// other the display number without the application's outside access code
// (or the service id when there is no display number).
void CstaConvSvcIdToExtOrExternalDn(int32_t connHandle, const char* serviceId, const char* displayNumber,
                                    VString& out);
// Converts device to its service id; true when it lies in a business group
// the connection's application may reach (every group when the application
// has no access list).
bool deviceBelongsToBGForIPAddress(int32_t connHandle, VString& device);

// ---- keysets and line appearances ----
// Every check asks the subscriber data afresh; a failed read answers false.
struct sCstaDeviceInfo;
class cCstaCallContext;
// The DN is provisioned as a keyset (or phantom line); only its first 41
// characters are the key.
bool isKeyset(const char* dn);
// The line has an appearance on the keyset; mode1 and mode2 hold what the
// subscriber data gave for it (written whatever the answer once the keyset
// was found).
bool getKeysetModes(const char* keysetDn, const char* lineDn, int& mode1, int& mode2);
// The offered device is a keyset.
bool isOfferedKeyset(const sCstaDeviceInfo& offered);
// The device answered on the key of a line that is not its own.
bool isAnsweringKeyset(const sCstaDeviceInfo& answering);
// Both are set and differ (a shared appearance) / are equal (the same keyset).
bool is_keyset_shared_appearance(const char* device, const char* keyId);
bool is_keyset_same_device(const char* device, const char* keyId);
// The context is a line-appearance connection in inactive mode: queued for
// another appearance, or held but not from this appearance.
bool is_sba_connection_inactive_mode(const cCstaCallContext* ctx);
// The privacy of the DN's keyset; false without a keyset record.
bool hasKeysetPrivacy(const char* dn);
// The DN is a phantom line.
bool CstaDevicePhantomLine(const char* dn);
// Both the phone and the line (its key id) present large conference.
bool isLCallowedForKeysetAppearance(const char* physicalDn, const char* logicalDn);

// ---- contacts of a device (asked afresh every time) ----
// The prime contacts of the DN, or its ordinary contacts when it has no prime
// contact; 2 when the contact list cannot be read. singleUaCsta: exactly one
// such contact, and it speaks CSTA over SIP.
int GetNumberOfContacts(const char* dn, bool& singleUaCsta);
// GetNumberOfContacts gives 2 or more (a failed look-up counts as several).
bool DeviceHasMultipleContacts(const char* dn);
// The address (at most size - 1 characters, terminated) and port of the
// DN's first prime contact; false, nothing written, when it has none.
bool getContactIPAddressAndPort(const char* dn, char* address, std::size_t size, uint16_t& port);
// The phones (international numbers) that carry the line logicalDn, other
// than the current and the partner phone, appended to out. False when the
// contact list cannot be used or holds a contact of an unexpected kind.
bool getUnusedPhysicalElementsOfLogicalElement(const char* logicalDn, std::vector<std::string>& out,
                                               const char* currentPhysical, const char* partnerPhysical);
// The same with a list of partner phones; true when out is not empty after.
bool getUnusedPhysicalElementsOfLogicalElement(const char* logicalDn, std::vector<std::string>& out,
                                               const char* currentPhysical,
                                               const std::vector<std::string>& partnerPhysicals);

// ---- subscriber call trace of the message in hand ----
// The call-trace id (OpRttCstaCallTrid) and detailed flag are found at most
// once per message (the main loop clears them), unless forced.
struct VytComMsg_t;
class cCstaEventElement;
class cElementBase;
// From the first of two devices under call trace.
void UpdateCallTraceId(const char* d1, const char* d2, bool force);
// From the combined trace id of a call-engine CSTA event.
void UpdateCallTraceId(const cCstaEventElement& event);
// From a platform message: a call-engine message's header, or the device of
// an older uaCSTA message.
void UpdateCallTraceId(const VytComMsg_t& msg);
// From the devices of an application's call-control request (null: nothing).
void UpdateCallTraceId(const cElementBase* request);

// The id of another context of the device of callContextId (same one-number
// device and contact) that is in the state / carries all of the flags; ""
// when there is none.
std::string getCtxIdAtStateOnDevice(int32_t state, const char* callContextId);
std::string getCtxIdWithCCFlagOnDevice(int32_t flags, const char* callContextId);

// Names for traces ("" for values without one).
const char* getStateString(int32_t state);
const char* getApplicationRequestIdString(int32_t request);
const char* MediaSecurityModeString(uint32_t mode);
// The assertion hook of the CSTA tools: an ERR trace line.
void TraceToolsAssertion(const char* text, const char* file, unsigned line);

// ---- service provisioning checks ----
// The service data of a DN as this runtime reads it: the service's status
// (1 assigned and active) and the further values of its record, read from
// the service data's "<status>,<value>,..." text. The one-number service
// (162) is read as its 168-byte record instead: the status is the record's,
// and m_record holds the whole record (no values).
struct sCstaServiceData
{
    int32_t m_serviceId = 0;
    int32_t m_status = 0;
    std::vector<int32_t> m_values;
    std::vector<uint8_t> m_record;
};
// Service ids the checks read.
constexpr int32_t CSTA_SVC_SILM_SUPERVISOR = 68;
constexpr int32_t CSTA_SVC_SILM_AGENT = 69;
constexpr int32_t CSTA_SVC_CSTA = 97;
constexpr int32_t CSTA_SVC_CCBS = 128;
constexpr int32_t CSTA_SVC_CCNR = 129;
constexpr int32_t CSTA_SVC_ONS = 162;
// The service is assigned to the DN (base type 1 with profileBase, else 0)
// and its data can be read into out; unless profileBase is set, its status
// must be 1.
bool GetServiceData(const char* dn, int32_t serviceId, sCstaServiceData& out, bool profileBase);
bool IsServiceActiveForDn(const char* dn, int32_t serviceId);
// The endpoint-profile service (33) of a trunk endpoint's profile: true when
// it is assigned to the profile id and readable; nameProvider gets the flag
// byte at offset 20 of its record (the endpoint provides caller names).
constexpr int32_t CSTA_SVC_ENDPOINT_PROFILE = 33;
bool CstaEndpointProfileService(int32_t profileId, bool& nameProvider);
// The one-number service of the DN is active (no assignment test).
bool ONSActiveOnDn(const char* dn);
// Whether the DN has the CSTA service: its service record can be read and
// the service is not denied (status 2); an inactive service counts. data,
// when given, gets the record read.
bool CstaServiceProvisionedForDN(const char* dn, sCstaServiceData* data = nullptr);
// Whether the dispatcher process may bulk-monitor the DN: it must have
// one-number-service data (left in data), and must not be both a hunt-group
// pilot and a hunt-group member.
bool IsSvcIdBulkMonitorable(const char* dn, sCstaServiceData& data);
// The monitoring indicator of the DN's CSTA service is 1.
bool isDeviceMonitoring(const char* dn);
// Completion of calls on no reply / on busy: the DN's own service when it is
// assigned (active or not), else the per-office setting.
bool CstaIsDeviceAssignedCCNR(const char* dn);
bool CstaIsDeviceAssignedCCBS(const char* dn);

// What a monitoring request asks: a ChangeConnectionInformation request by
// its flow direction (2 receive: silent, 1 transmit: whisper, 3 both:
// barge-in), any other by its participation type (2 silent, 1 barge-in).
struct sSilmRequest
{
    bool m_changeConnectionInformation = false;
    int32_t m_flowDirection = 0;
    int32_t m_participationType = 0;
};
// The supervisor (service 68, "<status>,<silent>,<whisper>,<barge-in>") /
// agent (service 69, "<status>,<tag>,<silent>,<whisper>,<barge-in>") may
// take part in the mode the request asks for.
bool SilmSupervisorSvcProvisionedForDN(const char* supervisorDn, const sSilmRequest& request);
bool SilmAgentSvcProvisionedForDN(const char* agentDn, const sSilmRequest& request);

// ---- pickup-group look-ups and small helpers ----
// The business-group id of a subscriber (above 0), or -1.
int getBGid(const char* dn);
// The pickup-group id of a DN, or 0.
int getCpuId(const char* dn);
// The number of calls ringing in the pickup group's ringing list, or 0.
int ringingListGetCalls(int cpuId, int bgId);
// The characters of a GenerateDigits request are the configured
// flash-transfer sequence ("wiB/CSTA/FlashTransferDigits", of A-D only).
bool GenerateDigitsForFlashTransfer(const char* charactersToSend);
// The 16-byte context id of its text, in one buffer of the process that the
// next call overwrites (main thread only).
unsigned char* stringToCtx(const char* text);
// The WebRTC flag of the DN's mobile-client data (its first 15 characters
// name it); false when the DN has none.
bool getIsATC(const char* dn);
// Whether calls wait in the queue of the hunt group of a pilot DN.
bool mlhgHasQueuedCalls(const char* pilotDn);
// Removes the binding of a one-number device to its one-number-service
// number from the one-number-service table; a refusal is only traced.
void removeOndOnsSSALEntry(const char* ondDevice, const char* onsDevice);
