// The switching function's capabilities.
#include "CstaGSFC.h"

#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CstaVersion.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "VytPaths.h"

#include <fstream>
#include <memory>

namespace
{
constexpr const char* CAPS_FILE = "switchingCaps.CSTA";
// A line of the file contributes its first 254 characters. Anything further along the same line is
// dropped before parsing, so long content has to be spread over several lines.
constexpr std::size_t CAPS_LINE_MAX = 254;

// Changes the first occurrence and reports false when there is none, leaving text as it was.
bool replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}
} // namespace

cCstaGSFC::cCstaGSFC(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle) {}

bool cCstaGSFC::readCapabilities(std::string& text, int32_t connHandle)
{
    std::ifstream in(vyt::nodeDir() + "/etc/" + CAPS_FILE);
    if (!in)
    {
        CSTA_ERR("Can't open switchingCaps.CSTA");
        return false;
    }
    CSTA_INF("Open switchingCaps.CSTA successfully");
    text.clear();
    std::string line;
    // getline strips the line ends and nothing is put in their place, so the file becomes one
    // string: "<a>" and "<b>" on two lines turn into "<a><b>". A line break between two attributes
    // would not survive as a separator.
    while (std::getline(in, line))
        text += line.substr(0, CAPS_LINE_MAX);
    // The pattern starts at the element name and runs through ">" into the value, so the value is
    // changed and the tag kept. A setting that starts with "YES" in capitals leaves the file's
    // "all" in place.
    if (CstaVytData::GetText(cstakey::SendingServicesPermittedEnabled).compare(0, 3, "YES") != 0 &&
        !replace(text, "dynamicFeatureSupported>all", "dynamicFeatureSupported>none"))
        CSTA_ERR("Could not replace value of dynamicFeatureSupported");
    // An application with shared bridged appearances is told that devices
    // may be written with the line behind a slash.
    if (CstaVytData::AppUsesSharedBridgedAppearances(connHandle) &&
        !replace(text, "sFReprSlash>false", "sFReprSlash>true"))
        CSTA_ERR("Could not replace value of sFReprSlash");
    // A replacement that found nothing was logged above but does not fail the read: the answer
    // then goes out with the file's own value.
    return true;
}

void cCstaGSFC::processIncomingMsg()
{
    std::string text;
    std::unique_ptr<cElementBase> caps;
    if (readCapabilities(text, m_connHandle))
    {
        const eXmlStatus s = cElementBase::Parse(text.data(), text.size(), GetCSTATags(), sXmlLimits{}, caps);
        if (s != XML_OK)
        {
            CSTA_ERR("switchingCaps.CSTA is not valid XML (%s)\n%s", XmlStatusName(s), CstaMarkXmlError(text).c_str());
            // An unreadable file and invalid XML both arrive below as a null caps, and so share
            // the "generic" error answer.
            caps.reset();
        }
    }
    if (caps == nullptr)
    {
        CstaVytMessage::CstaSendCSTAErrorToApplication("generic", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
        return;
    }
    // The switching sub-domain's name in the file gives way to the
    // product and its software version.
    const char* versionName = GetCSTATags().GetStringFromId(cstatag::SwitchingSubDomainName);
    if (versionName != nullptr && caps->HasElement(versionName))
        caps->SetData(versionName, std::string("Korvanix; Tessaline Voice; Version=") + GetYocVersion());
    CstaVytMessage::CstaSendXMLToApplication(*caps, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(), "", -1,
                                             nullptr);
}
