// The impact levels (security zones) of an API monitoring conference: with
// "Quv/Main/EnableLowerSecurityZoneNotification" true each party is shown the
// lowest level among the others it is conferenced with (side A of the
// monitored call the lower of the supervisor's and side B's, side B the
// lower of the supervisor's and side A's, the supervisor the lower of A's and
// B's). The leg keeps A, B and the supervisor's level C; a level shown to a
// side is kept for the other side in the call's services data and a display
// update goes to the side. With the setting false nothing here changes
// anything.
#pragma once

#include <cstdint>

class UceDistributor;

namespace silmService
{
bool SilmApiIsSecurityZoneNotificationEnabled();
// ---- the leg ----
void SilmApiABInitiateSecurityZoneLevel(UceDistributor* distributor);
void SilmApiABCheckSecurityZoneLevel(void* event, UceDistributor* distributor);
void SilmApiABMergedCheckSecurityZoneLevel(void* event, UceDistributor* distributor);
// flags: 1 side A is shown the lower of C and B, 2 side B the lower of C and
// A, 4 the supervisor is told the lower of A and B when it differs from oldLower.
void SilmApiABUpdateSecurityZoneLevel(UceDistributor* distributor, int flags, int32_t oldLower);
int SilmApiABSendSecurityZoneUpdate(int32_t level);
int SilmApiABSendMergedPartnerSecurityZoneUpdate(int32_t level);
// A new level (notification type 7) from `sourceModel`: in the leg in
// conference, in the merge-partner leg in conference.
void SilmApiABReceiveSecurityZoneLevel(uceModelID_t sourceModel, int32_t level, UceDistributor* distributor);
void SilmApiABMergedReceiveSecurityZoneLevel(uceModelID_t sourceModel, int32_t level, UceDistributor* distributor);
// ---- the conference model ----
void SilmApiCCheckSecurityZoneLevel(UceDistributor* distributor);
void SilmApiCUpdateSecurityZoneLevel(UceDistributor* distributor);
int SilmApiCSendSecurityZoneUpdate(int32_t level);
void SilmApiCReceiveSecurityZoneLevel(int32_t level, UceDistributor* distributor);
}  // namespace silmService
