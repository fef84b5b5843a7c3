// XDM::XdmLocalTollExchangeCodes: the exchange codes of a local toll
// (category 50, LOCAL_TOLL_AREA_EXCHANGE_CODES_T), keyed by the local toll
// id, an area code and a first exchange code, whose length is the width of
// every code of the list. Codes of 1 to 3 digits are kept as a bitmap (one
// bit per possible code: 2, 13 or 125 bytes); longer codes and lists that
// begin with "*" as text. The table keeps the bitmap as upper-case
// hexadecimal text.
//
// Commands: create, modify, remove and propagate. Each writes its row of
// the node database and its translation row in one transaction, so that the
// start-up load finds what the commands made; every value reaches the
// database bound. No code of a list writes outside the bitmap: a list with
// a signed code is refused.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmLocalToll.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XlaServiceTbl.h"

#include <cstdint>
#include <string>

namespace XDM
{
// One stored row of exchange codes, as the start-up load hands it on.
class XdmStoredExchangeCodes_t : public XdmBase_t
{
public:
    XdmCompressedExchangeCodes_t m_codes;
};

class XdmLocalTollExchangeCodes : public XdmModel
{
public:
    // The bitmap of the widest codes (3 digits: 1000 bits).
    static constexpr int BITMAP_BYTES = 125;
    static constexpr int COMPRESSED = 255;

    XdmLocalTollExchangeCodes();
    ~XdmLocalTollExchangeCodes() override = default;
    void clear(bool derived = false) override;

    // The bytes of the bitmap of codes of the width (1..3), 0 for width 4,
    // -1 for any other.
    static int bitmapBytes(int width);
    static void setBit(unsigned char* bitmap, int n) { bitmap[n / 8] |= static_cast<unsigned char>(1u << (n % 8)); }
    static bool getBit(const unsigned char* bitmap, int n) { return (bitmap[n / 8] & (1u << (n % 8))) != 0; }
    // The list (codes of the width, one separator character between them)
    // into the bitmap of COMPRESSED bytes (width 4: no bits): false for a
    // width outside 1..4 or a signed code. A code never has more digits than
    // the width, so no code reaches past the bitmap.
    static bool compressEX(const char* list, int width, unsigned char* bitmap);
    // The bitmap of the width as hexadecimal text, and back: false for an
    // empty text, one longer than the bitmap, of odd length or with a digit
    // outside 0-9, A-F.
    static std::string toHex(const unsigned char* bitmap, int width);
    static bool hexToBinCompressedExCodes(const char* text, int width, unsigned char* bitmap);

    static XdmCatalogEnum identify(AucString& text, int32_t localTollId, const AucString& areaCode,
                                   const AucString& firstCode);
    XdmCatalogEnum identify() override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    XdmCatalogEnum validateCreate(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateModify(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum validateRemove(XdmPlatform&, XdmDatabaseServer&, bool) override { return XDM_CAT_SUCCESS; }
    // 1052 codes that do not fit, or no row written.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 76 not stored or not translated.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 77 unknown or not translated.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_results.size(); }
    XdmBase_t* firstQuery() override { return m_results.first(); }
    XdmBase_t* nextQuery() override { return m_results.next(); }
    void clearQuery() override { m_results.clear(); }

    void setUpdateFlags();
    XLA::XlaTblLocalTollExchange::UpdtFlag getUpdateFlags() const { return m_flags; }
    const XLA::XlaTblLocalTollExchange& getTranslationRow() const { return m_row; }

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // The translation row of the command; false when its codes do not fit.
    bool fillRow();
    // The stored form of the codes (hexadecimal bitmap or text).
    std::string storedCodes(int width) const;

    int32_t m_localTollId = 0;
    AucString m_areaCode{16};
    AucString m_firstCode{10};
    AucString m_list{4000};
    unsigned char m_compressed[COMPRESSED] = {};
    int16_t m_dialPattern = 0;
    int32_t m_trafficType = -1;
    AucString m_newAreaCode{16};
    AucString m_newFirstCode{10};
    XLA::XlaTblLocalTollExchange m_row;
    XLA::XlaTblLocalTollExchange::UpdtFlag m_flags = 0;
    XdmOwnedList<XdmStoredExchangeCodes_t> m_results;
};
} // namespace XDM
