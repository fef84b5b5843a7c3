// XDM::XdmDynamicContactReg: the model of registered (dynamic) contacts
// (category 35), built on the contact base. Here only what the endpoint
// model needs of it: clearing the dynamic registration of an endpoint's
// contacts. Every other command step answers with the base's defaults.
#pragma once

#include "XdmContactBase.h"
#include "XdmKeywords.h"

namespace XDM
{
class XdmDynamicContactReg : public XdmContactBase
{
public:
    XdmDynamicContactReg();
    ~XdmDynamicContactReg() override = default;

    void setTranslationServer(XdmTranslationServer* translation) { m_translation = translation; }
    // Every contact row the selection names leaves the translation data
    // (with its contact-table and associated-endpoint entries) and the
    // database: 0, 378 when none was found, 1188 without a translation
    // server, else the first failed removal's code.
    XdmCatalogEnum clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, const XdmContactSelection& condition);
    // The contacts of one endpoint (EP_ID equal to the id).
    XdmCatalogEnum clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* translation, int32_t endpointId);

private:
    XdmTranslationServer* m_translation = nullptr;
};
} // namespace XDM
