// GetCSTAFeatures: the CSTA services and events the switch supports, each
// under its category, as the supported-tag map gives them for the
// switch-wide question (signalling type "other").
#pragma once

#include <memory>
#include <string>

struct tsMessageWrapper;
class cElementBase;

class cCstaGCF
{
public:
    explicit cCstaGCF(const tsMessageWrapper& wrapper);
    // Answers with one GetCSTAFeaturesResponse.
    void processIncomingMsg();

    // The response element (null only without a tag set).
    static std::unique_ptr<cElementBase> buildResponse();
    // The category tag of a service or event tag.
    static int serviceCategory(int tag);
    static int eventCategory(int tag);

private:
    std::string m_invokeId;
    int m_connHandle;
};
