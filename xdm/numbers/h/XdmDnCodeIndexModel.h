// XDM::XdmDnCodeIndex: the model of DN code indexes (category 42,
// E164_CODE_INDEX_T). A code index is a named set of DN codes in which
// number analysis continues; its code is its id written in decimal. Only
// the DN code model builds one, while it creates, modifies or removes the
// DN codes of the index, and runs its commands inside the DN code command's
// transaction. It writes no translation data and propagates nothing.
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmDnCodeData.h"

#include <cstdint>
#include <string>

namespace XDM
{
class XdmDnCodeIndex : public XdmDnCodeData
{
public:
    XdmDnCodeIndex();
    XdmDnCodeIndex(const AucString& name, const int32_t& id);
    ~XdmDnCodeIndex() override = default;

    // "name(id)", the name or the id, then "[code]" when there is a code.
    static XdmCatalogEnum identify(AucString& text, const int32_t& id, const AucString& code, const AucString& name);
    XdmCatalogEnum identify() override;
    bool setNewCodeIndexName(const AucString& name)
    {
        m_newCodeIndexName = -name;
        return true;
    }

    // The one code index of the id and/or name (with neither: the only row
    // of the table): id, code and name filled in, the condition (bound
    // where the name is concerned) out. 649 not exactly one, 647/648 reads.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& code,
                            AucString& name, std::string* condition, DBBindList* binds);
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    // 1032 the name exists, 42 insert or code write, 46 no id left.
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // The rename: 652 the new name is taken, 43 update.
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    // 1055 while DN codes route to it, 1051 delete.
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;

    const char* getCodeIndexName() const { return -m_codeIndexName; }
};
} // namespace XDM
