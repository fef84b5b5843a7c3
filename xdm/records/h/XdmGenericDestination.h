// Generic destination and generic route records: a destination (id, name,
// number plan, carrier access code, end-of-dialled-digits bounds) or one of
// its route lists (signalling, bearer, route-list attributes), one route
// (the object it leads to and the digit manipulation on the way), the
// modify request and the reference counts.
//
// Image offsets: destination (192) 12 id, 16 name[68], 84 int16 signalling,
// 86 int16 bearer, 88 int16 destination attributes, 90 int16 route-list
// attributes, 92 number plan id, 96 number plan name[68], 164 carrier access
// code[16], 180 eddMin, 184 eddMax, 188 is-default (never carried by a copy
// or an image). Route (304) 12 unique id, 16 id, 20 name[16], 36 reference
// id, 40 reference number, 44 reference name[128], 172 int16 reference type,
// 174 int16 digits to delete, 176 digits to insert[32], 208 int16 nature of
// address, 210 int16 CAC signalling, 212 outgoing digit pulsing, 216 local
// toll id, 220 local toll name[31], 252 int16 prefixed, 254/270/286
// subscriber/national/international prefix[16], 302 int16 local numbers
// only. Modify (264) adds 192 update flags, 196 new name[68]. Reference (56)
// eleven counters from 12.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <cstdio>

class XdmGenericDestinationRef_t;

class XdmGenericDestination_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 192;

    XdmGenericDestination_t() { XdmGenericDestination_t::clear(); }
    void clear();
    // One destination table row; signalling -1, bearer -2, route-list
    // attributes 0; number plan name and context stay. False for null.
    bool set(const char* row);
    // The route-list level from one route table row. False for null.
    bool setRoute(const char* row);
    bool set(const char* name, int16_t destinationAttributes, int32_t numberPlanId, const char* numberPlanName,
             const char* carrierAccessCode);
    // Every field but the is-default flag.
    bool set(int32_t id, const char* name, int16_t signaling, int16_t bearer, int16_t destinationAttributes,
             int16_t attributes, int32_t numberPlanId, const char* numberPlanName, const char* carrierAccessCode,
             int32_t eddMin, int32_t eddMax, int32_t context);
    bool set(const XdmGenericDestination_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    // Name when not null; the id only when above 0.
    void setNumberPlan(const char* name, int32_t id);
    int32_t getNumberPlan() const { return m_numberPlanId; }
    void getNumberPlan(char* name) const;
    void setDestinationAttributes(int16_t v) { m_destinationAttributes = v; }
    void setAttributes(int16_t v) { m_attributes = v; }
    int16_t getDestinationAttributes() const { return m_destinationAttributes; }
    int16_t getAttributes() const { return m_attributes; }
    void initializeDestinationAttributes() { m_destinationAttributes = 0; }
    void initializeAttributes() { m_attributes = 0; }
    int getMediaServer() const { return m_destinationAttributes & 1; }
    int getPriority() const { return m_attributes & 1; }
    int getPrefaceAreaCode() const { return (m_attributes >> 1) & 1; }
    int getPrefaceCountryCode() const { return (m_attributes >> 2) & 1; }
    int getEnableReroute() const { return ((m_attributes >> 3) & 1) | ((m_destinationAttributes >> 1) & 1); }
    int getEnableRerouteModified() const { return (m_attributes >> 4) & 1; }

    void guiConvert();
    void xlaConvert();
    // "GenericDest" for a destination without route-list data (signalling
    // 1, bearer -1), else "RteList".
    bool write(FILE* file, const XdmGenericDestinationRef_t* reference = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_signaling), v(m_bearer), v(m_destinationAttributes), v(m_attributes);
        v(m_numberPlanId), v(m_numberPlanName), v(m_carrierAccessCode), v(m_eddMin), v(m_eddMax);
    }

    int32_t m_id;
    char m_name[68];
    int16_t m_signaling;
    int16_t m_bearer;
    int16_t m_destinationAttributes;
    int16_t m_attributes;
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    char m_carrierAccessCode[16];
    int32_t m_eddMin;
    int32_t m_eddMax;
    bool m_isDefault;
};

class XdmGenericRoute_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 304;

    XdmGenericRoute_t() { XdmGenericRoute_t::clear(); }
    void clear();
    // One route table row; reference and local toll names empty. False for null.
    bool set(const char* row);
    bool set(int32_t uniqueId, int32_t id, const char* name, int32_t referenceId, int32_t referenceNumber,
             const char* referenceName, int16_t referenceType, int16_t digitsToDelete, const char* digitsToInsert,
             int16_t natureOfAddress, int16_t cacSignaling, int32_t outDigitPulsing, int32_t context);
    bool set(int32_t uniqueId, int32_t id, const char* name, int32_t referenceId, int32_t referenceNumber,
             const char* referenceName, int16_t referenceType, int16_t digitsToDelete, const char* digitsToInsert,
             int16_t natureOfAddress, int16_t cacSignaling, int32_t outDigitPulsing, int32_t context,
             int32_t localTollId, const char* localTollName, int16_t prefixed, const char* subscriberPrefix,
             const char* nationalPrefix, const char* internationalPrefix, int16_t localNumbersOnly);
    bool set(const XdmGenericRoute_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    int32_t getReference() const { return m_referenceId; }
    int32_t getReferenceNumber() const { return m_referenceNumber; }
    int16_t getReferenceType() const { return m_referenceType; }
    void setReference(const char* name);

    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_uniqueId), v(m_id), v(m_name), v(m_referenceId), v(m_referenceNumber), v(m_referenceName);
        v(m_referenceType), v(m_digitsToDelete), v(m_digitsToInsert), v(m_natureOfAddress), v(m_cacSignaling);
        v(m_outDigitPulsing), v(m_localTollId), v(m_localTollName), v(m_prefixed), v(m_subscriberPrefix);
        v(m_nationalPrefix), v(m_internationalPrefix), v(m_localNumbersOnly);
    }

    int32_t m_uniqueId;
    int32_t m_id;
    char m_name[16];
    int32_t m_referenceId;
    int32_t m_referenceNumber;
    char m_referenceName[128];
    int16_t m_referenceType;
    int16_t m_digitsToDelete;
    char m_digitsToInsert[32];
    int16_t m_natureOfAddress;
    int16_t m_cacSignaling;
    int32_t m_outDigitPulsing;
    int32_t m_localTollId;
    char m_localTollName[31];
    int16_t m_prefixed;
    char m_subscriberPrefix[16];
    char m_nationalPrefix[16];
    char m_internationalPrefix[16];
    int16_t m_localNumbersOnly;
};

class XdmModifyGenericDestination_t : public XdmGenericDestination_t
{
public:
    static constexpr int IMAGE_SIZE = 264;
    static constexpr int32_t UPDATE_EDD_MIN = 1 << 5;
    static constexpr int32_t UPDATE_EDD_MAX = 1 << 6;

    XdmModifyGenericDestination_t() { XdmModifyGenericDestination_t::clear(); }
    // As the destination, but both bounds -1 (keep the stored bound).
    void clear();
    bool set(int32_t id, const char* name, const char* newName, int16_t signaling, int16_t bearer,
             int16_t destinationAttributes, int16_t attributes, int32_t numberPlanId, const char* numberPlanName,
             const char* carrierAccessCode, int32_t updateFlags, int32_t eddMin, int32_t eddMax, int32_t context);
    bool set(const XdmModifyGenericDestination_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmGenericDestination_t::imageFields(v);
        v(m_updateFlags), v(m_newName);
    }

    int32_t m_updateFlags;
    char m_newName[68];
};

class XdmGenericDestinationRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 56;
    static constexpr int COUNTS = 11;

    XdmGenericDestinationRef_t() { XdmGenericDestinationRef_t::clear(); }
    void clear();
    bool set(int32_t routes);
    bool set(int32_t routes, int32_t routeLists, int32_t dnCodes, int32_t homeDns, int32_t prefixAccessCodes,
             int32_t psDest, int32_t treatments, int32_t rerouteDest, int32_t originRoutes, int32_t codeProcesses,
             int32_t docDest);
    bool set(const XdmGenericDestinationRef_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    enum eCount
    {
        ROUTES,
        ROUTE_LISTS,
        DN_CODES,
        HOME_DNS,
        PREFIX_ACCESS_CODES,
        PS_DEST,
        TREATMENTS,
        REROUTE_DEST,
        ORIGIN_ROUTES,
        CODE_PROCESSES,
        DOC_DEST,
    };

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_counts);
    }

    int32_t m_counts[COUNTS];
};
