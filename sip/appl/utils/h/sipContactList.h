// cSipContactList: one destination contact of a call in a contact list
// (cLinkedList<cSipContactList>): the contact as the translation data give
// it and what the call adds to it (keyset use, prime mark, bandwidth
// reservation, prime address of record).
#pragma once

#include "RmMsg.h"
#include "cSdpNegotiator.h"
#include "sipContact.h"
#include "sipLinkedList.h"

#include <cstdint>
#include <memory>

class cSipContactList : public cListObject<cSipContactList>
{
public:
    static constexpr int NUMBER_SIZE = 13;      // at most 12 characters and a NUL
    static constexpr int HOST_NAME_SIZE = 128;  // provisioned host name
    static constexpr int AOR_SIZE = 128;        // address of record
    static constexpr int MAC_SIZE = 14;         // device MAC address, at most 13 characters

    cSipContact m_contact;
    char m_number[NUMBER_SIZE] = {};
    char m_provHostName[HOST_NAME_SIZE] = {};
    char m_aor[AOR_SIZE] = {};
    // Keyset use: 0 none, 1 primary, 2 phantom, 3 secondary (the binding's
    // type in the translation data).
    int32_t m_keysetUse = 0;
    bool m_prime = false;
    // Bandwidth reservation towards the contact as call admission granted
    // it (its id, and the session description admission chose to offer the
    // contact; none: the call's own is offered), and the reroute option of
    // a refused one (0 none).
    uRmId m_bwReservationId;
    std::shared_ptr<cSdpNegotiator> m_bwSdp;
    int32_t m_rerouteOption = 0;
    char m_macAddress[MAC_SIZE] = {};
};
