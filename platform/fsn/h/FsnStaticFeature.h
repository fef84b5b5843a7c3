// Stand-in for the feature-status service's static feature presentation:
// what a device presents to its user (phone and device type, whether it
// offers large conference and transfer). Kept in the node database as
//   fsn_static_feature(dn PK, phone_type, device_type, has_lc, has_xfer)
#pragma once

namespace FSNAPI
{
struct staticFeatPres
{
    int phoneType = 0;
    int deviceType = 0;
    bool hasLC = false;
    bool hasXfer = false;
};

// Results of the reads.
enum eFsnResult : int
{
    FSN_OK = 0,
    FSN_NOT_FOUND = 1,
    FSN_BAD_ARGUMENT = 2,
    FSN_DB_FAILURE = 3,
};

class FsnStaticFeature
{
public:
    // The presentation of a device: FSN_OK with it filled, otherwise an error
    // and the presentation cleared.
    static int getStaticFeaturePresentation(const char* dn, staticFeatPres& presentation);
};

// Provisioning (and tests).
int fsnSeedStaticFeature(const char* dn, const staticFeatPres& presentation);
} // namespace FSNAPI
