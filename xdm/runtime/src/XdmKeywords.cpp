// The provisioning keyword table.
#include "XdmKeywords.h"

namespace XDM
{
const char* const XdmKeywordList[XDM_KEYWORDS] = {
    "endpoint",  // 0
    "endpoint alias",  // 1
    "dummy12",  // 2
    "domain code",  // 3
    "dynamic endpoint",  // 4
    "office code",  // 5
    "home DN",  // 6
    "E164 route",  // 7
    "IP destination",  // 8
    "E164 destination",  // 9
    "E164 DN code",  // 10
    "E164 prefix",  // 11
    "class of service",  // 12
    "rate area",  // 13
    "AIN trigger code",  // 14
    "carrier destination",  // 15
    "carrier routing",  // 16
    "operator routing",  // 17
    "next object",  // 18
    "charge rate",  // 19
    "dummy10",  // 20
    "intercept",  // 21
    "treatment",  // 22
    "code control",  // 23
    "time destination",  // 24
    "day schedule",  // 25
    "period schedule",  // 26
    "weekly schedule",  // 27
    "access token",  // 28
    "PNP location code",  // 29
    "PNP location extension",  // 30
    "origin destination",  // 31
    "origin route",  // 32
    "class of service map",  // 33
    "endpoint contact",  // 34
    "dynamic endpoint contact",  // 35
    "calling location",  // 36
    "OLI COS map",  // 37
    "SIP reason",  // 38
    "EGRESS virtual trunk group",  // 39
    "rate area triggers",  // 40
    "operator ENUM",  // 41
    "DN code index",  // 42
    "code process",  // 43
    "dummy2",  // 44
    "ENUM server",  // 45
    "sorm intercept",  // 46
    "endpoint provider",  // 47
    "endpoint location",  // 48
    "local toll",  // 49
    "exchange codes",  // 50
    "trunk destination",  // 51
    "trunk group",  // 52
    "trunk circuit",  // 53
    "media gateway circuit",  // 54
    "ISDN directory number",  // 55
    "line",  // 56
    "trunk group control",  // 57
    "media gateway",  // 58
    "numbering plan",  // 59
    "customer",  // 60
    "subscriber profile",  // 61
    "AIN trigger",  // 62
    "call profile",  // 63
    "AIN fault handling",  // 64
    "device host",  // 65
    "service logic host route",  // 66
    "own point code",  // 67
    "logical node",  // 68
    "code process operation",  // 69
    "outgoing call barring level",  // 70
    "NPA NXX",  // 71
    "OLI",  // 72
    "executable",  // 73
    "id",  // 74
    "peer",  // 75
    "group",  // 76
    "partner",  // 77
    "breadth",  // 78
    "d",  // 79
    "trace",  // 80
    "cache",  // 81
    "create",  // 82
    "attach",  // 83
    "go",  // 84
    "client",  // 85
    "translate",  // 86
    "DATA DOWNLOAD ERROR",  // 87
};

const char* xdmCategoryName(int category)
{
    return category >= XDM_MODEL_FIRST && category <= XDM_MODEL_LAST ? XdmKeywordList[category] : "";
}
} // namespace XDM
