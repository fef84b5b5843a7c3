// bwguard's message catalogue and where it is found (IrmCatalog.h).
#include "IrmCatalog.h"

#include "IrmPlatform.h"
#include "OpLog.h"
#include "VytCfg.h"

namespace IRMI
{
// Finds the message catalogue, loads it into this one shared list and builds texts from it.
// irmLoadCatalog() has to come before the functions that count or format texts, since they read
// only this list.
AucCatalogServer IrmCatalogList;

std::string irmCatalogDirectory()
{
    char value[1024] = {};
    // A failed read and an empty value both lead to the directory under the installation root.
    if (VytCfgGetParamString("Quv/Irm/CatalogDirectory", value, sizeof value, "") == VytSuccess && value[0] != '\0')
        return value;
    return AucCatalogServer::installRoot() + "/share/" + IrmCatalogDirectory;
}

bool irmLoadCatalog()
{
    const std::string dir = irmCatalogDirectory();
    if (IrmCatalogList.read(dir.c_str(), IrmCatalogFile, IrmCatalogEntries))
        return true;
    OpLogReport(__FILE__, __LINE__, 29, 2, 0xF0020, "Message catalogue %s/%s is not loaded", dir.c_str(),
                IrmCatalogFile);
    IrmPlatform::traceLog("irmLoadCatalog", AUC_HIGH, "Message catalogue %s/%s is not loaded", dir.c_str(),
                          IrmCatalogFile);
    return false;
}

int irmCatalogTexts()
{
    int n = 0;
    for (int i = 0; i < IrmCatalogList.size(); ++i)
        if (IrmCatalogList[static_cast<int16_t>(i)][0] != '\0')
            ++n;
    return n;
}

// Fills the first %s with value, or with nothing when value is null, and turns %% into one percent
// sign. "%s at 90%%" with "Link" gives "Link at 90%". Later %s marks, other sequences and a
// percent sign at the end are copied unchanged.
std::string irmCatalogText(int16_t number, const char* value)
{
    const std::string text = IrmCatalogList[number];
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 1 < text.size())
        {
            if (text[i + 1] == '%')
            {
                out += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 's' && !filled)
            {
                out += value != nullptr ? value : "";
                filled = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
} // namespace IRMI
