// Lawful-interception data of a received SETUP: from user-specified
// calling and called party subaddresses, or from the argument of the
// lawful-interception operation, into the 80-octet record of the engine
// SETUP's tunnelled data (item 2), and the same data of an outgoing
// SETUP as subaddresses or the operation. The data themselves are never
// traced: traces say only whether they were present.
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include "UceSetup.h"

#include <cstdint>

namespace LNQTM
{
struct sLawfulInterception
{
    char m_caseId[26];        // LIID, at most 25 characters
    char m_timeStamp[11];
    char m_eventCounter[11];  // CIN, at most 10 characters
    char m_systemId[16];      // NEID, at most 15 characters
    int32_t m_direction;
    uint8_t m_rsvd68[12];
};
static_assert(sizeof(sLawfulInterception) == 80);

// The two subaddresses of one SETUP; a record only when both were user
// specified.
class cLiSubaddresses
{
public:
    cLiSubaddresses();
    // Calling party subaddress (0x6D): the case identity and direction.
    void calling(const Q931::ITU_IE& ie, SMFacade* facade, cUceSetup& setup);
    // Called party subaddress (0x71): the event counter.
    void called(const Q931::ITU_IE& ie, SMFacade* facade);
    // After the SETUP's elements: the record into the tunnelled data.
    void finish(cUceSetup& setup, SMFacade* facade);

private:
    sLawfulInterception m_record;
    bool m_calling = false;
    bool m_called = false;
};

// The lawful-interception operation's argument into the record.
void handle_UUS1(const ASN1::BEREncoded& argument, cUceSetup& setup, SMFacade* facade);
// Adds the record to the SETUP's tunnelled data; false when it does not fit.
bool addLawfulInterception(cUceSetup& setup, const sLawfulInterception& record);

// Sending. The engine SETUP's user-to-user information holds what goes
// out for an intercepted call (its tunnelled data has the record): with
// LI_FORM_SUBADDRESSES the calling and the called party subaddress
// elements back to back, with LI_FORM_OPERATION a protocol octet and the
// operation's argument (one constructed BER element).
constexpr uint64_t LI_FORM_SUBADDRESSES = 0x4;  // bit of m_existingMsgParametersExt
constexpr uint64_t LI_FORM_OPERATION = 0x8;
// The SETUP carries lawful-interception data to send.
bool liCarried(const cUceSetup& setup);
// The lawful-interception invoke (interpretation reject); a malformed
// argument throws (the SETUP is not built), an empty one is traced.
void add_UUS1Apdu(const cUceSetup& setup, Q931::ITU_Message& message, SMFacade* facade);
// The subaddress element that starts at octet position of the
// user-to-user information, added whole; its octet count is returned, so
// that a second call at that position adds the next one. An element that is
// not whole there, or is no subaddress, is traced and left out (0).
int add_SubAddress(const cUceSetup& setup, int position, Q931::ITU_Message& message, SMFacade* facade);
}  // namespace LNQTM
