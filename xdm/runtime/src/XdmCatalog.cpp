// The provisioning message catalogue and where it is found.
#include "XdmCatalog.h"

#include "VytCfg.h"

#include <cstring>

namespace XDM
{
// Finds and loads the numbered message texts and turns a message's printf format into plain text;
// xdmLoadCatalog fills XdmCatalogList, and xdmCatalogPlain reads from it.
AucCatalogServer XdmCatalogList;

std::string xdmCatalogDirectory()
{
    char value[1024] = {};
    // A directory that is stored but empty counts as not set, so the path under the install root
    // is used.
    if (VytCfgGetParamString("Quv/Xdm/CatalogDirectory", value, sizeof value, "") == VytSuccess && value[0] != '\0')
        return value;
    return AucCatalogServer::installRoot() + "/share/xdm";
}

bool xdmLoadCatalog()
{
    const std::string dir = xdmCatalogDirectory();
    return XdmCatalogList.read(dir.c_str(), XdmCatalogFile, XdmCatalogEntries);
}

std::string xdmCatalogPlain(int number)
{
    if (number < 0 || number >= XdmCatalogEntries)
        return "";
    const char* text = XdmCatalogList[static_cast<int16_t>(number)];
    std::string plain;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            plain += *p;
            continue;
        }
        if (p[1] == '%')
        {
            plain += '%';
            ++p;
            continue;
        }
        // Flags, width, precision and length up to the conversion letter.
        const char* end = p + 1;
        // strchr also finds the terminating NUL, so the end of the text has to be tested first.
        while (*end != '\0' && std::strchr("-+ #0123456789.*hlLqjzt", *end) != nullptr)
            ++end;
        // "Key %-10s at 5%%" comes out as "Key ? at 5%".
        plain += '?';
        if (*end == '\0')
            break;
        // The loop's own ++p then steps over the conversion letter; at the end of the text that
        // step would leave the string, hence the break above.
        p = end;
    }
    return plain;
}
} // namespace XDM
