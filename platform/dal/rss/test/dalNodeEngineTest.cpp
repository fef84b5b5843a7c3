// The tables read and written through the node connection of the engine
// contract (DalNodeDb.h), on the node's SQLite file and on a PostgreSQL
// server the node settings name (DAL_DB_URL): each module's record
// provisioned, provisioned again over itself (the second write replaces the
// first) and read back, answered reads included; a record never provisioned
// is not found.
#include "BgApi.h"
#include "BgHotDesk.h"
#include "CpuSubscriberAuth.h"
#include "DalBackend.h"
#include "DalDb.h"
#include "DalNodeDb.h"
#include "DvpcdalConference.h"
#include "MlhgTbl.h"
#include "NdalNumber.h"
#include "RssBgDept.h"
#include "RssBusinessGroup.h"
#include "RssHotDesk.h"
#include "RssKeysetInfo.h"
#include "RssKeysetLines.h"
#include "RssNumplan.h"
#include "RssSip.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "RssTimezone.h"
#include "SdalCpuData.h"
#include "SdalCstaApp.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "SsalCpuRingList.h"
#include "dalNodeEngine.h"
#include "dalPgServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace
{
using DAL::eDalEngine;

// Runs the same checks on the database engine given as the test parameter. Two tables of cases
// feed the first test, which takes a case through a fixed order: missing, first write, read,
// second write, read, still missing. The reads turn records into short texts, so one comparison
// covers several fields and result codes. Further tests cover a batch inside a caller's
// transaction, statement texts that reuse a buffer, and connections lost to a server restart.
// Cases run in one test body against one database, so records of earlier cases are still there for
// later ones.
class DalNodeEngineTest : public daltest::cNodeEngineTest
{
};

// One module's records: provisions the first value and then the second
// over it (0 when both were written), reads what is there (0 found, 1 not
// found, else failed) into a text to compare.
struct sModuleCase
{
    // Names the case in the messages of a failed check.
    const char* m_what;
    // Called with false and then with true. The two calls must store something that the read shows
    // differently, or the comparison of the two texts fails.
    std::function<int(bool second)> m_provision;
    // Runs after both writes, so it must return 0 even when only the first values are there; what
    // differs belongs in the text.
    std::function<int(std::string& read)> m_read;
    // Asks for a record that neither write creates. It runs before the first write and after the
    // second, and must answer 1 both times.
    std::function<int(std::string& read)> m_readMissing;
    const char* m_want;  // what the read finds after the second write
};

// Brings the modules' differing result codes to one scale: 0 found, 1 not found, 2 anything else,
// so a database failure is not taken for a missing record.
int found(int rc, int ok, int missing) { return rc == ok ? 0 : rc == missing ? 1 : 2; }

// The texts at the end of the cases are what the second write must leave behind. The comments in
// the cases trace how they come about.
const sModuleCase kModules[] = {
    {"time zones",
     [](bool second) {
         RSS::TimezoneEntry e;
         std::strcpy(e.m_name, "Europe/Paris");
         std::strcpy(e.m_offsetMinutes, second ? "120" : "60");
         return RSS::rssSeedTimezone(e);
     },
     [](std::string& read) {
         RSS::TimezoneEntry e;
         std::strcpy(e.m_name, "Europe/Paris");
         const int rc = RSS::TimezoneTblModifier::readTimezoneEntry(e);
         read = e.m_offsetMinutes;
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         RSS::TimezoneEntry e;
         std::strcpy(e.m_name, "Asia/Nowhere");
         return found(RSS::TimezoneTblModifier::readTimezoneEntry(e), RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "120"},
    {"numbering plans and LoST servers",
     [](bool second) {
         // Result codes are joined with a bitwise or, so the sum is 0 only when both calls gave 0;
         // a failure of either one makes the provisioning fail.
         return RSS::rssSeedNumplan(3, second ? "plan b" : "plan a") | RSS::rssSeedLostServer(5, second ? 9 : 8);
     },
     [](std::string& read) {
         RSS::NumplanEntry e;
         e.m_npid = 3;
         const int rc = RSS::NumplanTblModifier::readNumplanEntry(e);
         int bg = 5;
         // The server id goes into the text because the return value covers the plan alone. After
         // the second write, plan 3 gives "plan b" and group 5 gives server 9, so the text is
         // "plan b/9".
         read = std::string(e.m_name) + "/" + std::to_string(RSS::LostSrvUtils::lostServerIdFromBg(bg));
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         RSS::NumplanEntry e;
         e.m_npid = 4;
         return found(RSS::NumplanTblModifier::readNumplanEntry(e), RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "plan b/9"},
    {"business-group departments",
     [](bool second) { return RSS::rssSeedBgDepartment(4, second ? "Sales" : "Support"); },
     [](std::string& read) {
         char name[RSS::RSS_DEPT_NAME_SIZE] = {};
         const int rc = RSS::BGDeptTblModifier::getDeptName(4, name, sizeof name);
         read = name;
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         char name[RSS::RSS_DEPT_NAME_SIZE] = {};
         return found(RSS::BGDeptTblModifier::getDeptName(5, name, sizeof name), RSS::RSS_OK,
                      RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "Sales"},
    {"endpoint profiles' privacy",
     [](bool second) { return RSS::rssSeedEpProfilePrivacy(7, second ? 2 : 1); },
     [](std::string& read) {
         // Starts at a value that is not wanted, so a read that reports success without setting it
         // shows up as "-1" instead of "2".
         int privacy = -1;
         const int rc = RSS::SubSvcTblModifier::readEpProfilePrivacy(7, privacy);
         read = std::to_string(privacy);
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         int privacy = -1;
         return found(RSS::SubSvcTblModifier::readEpProfilePrivacy(8, privacy), RSS::RSS_OK,
                      RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "2"},
    {"call-pickup members, by number and by group",
     [](bool second) {
         // The second write moves 2001 from pickup group 6 to group 4, while 2002 is in group 4
         // both times. The member list of group 4 must therefore grow from 2002 alone to both
         // numbers.
         return CPU::cpuSeedSubscriber("2001", 3, second ? 4 : 6, "12") |
                CPU::cpuSeedSubscriber("2002", 3, 4, "56");
     },
     [](std::string& read) {
         int32_t bg = 0;
         int32_t cpu = 0;
         // The pickup data of 2001 is fetched in two ways, by authorization with its code and by
         // its member record. Both must agree, which is why "3/4" stands twice in the wanted text.
         const int rc = CPU::CpuSubscriberAuthorization::authorizeSubscriber("2001", "12", bg, cpu);
         SDAL::sLocalCpuMember member;
         member.set_cpu_member("2001");
         SDAL::sLocalCpuData data;
         const int dataRc = SDAL::SdalCpuDataModifier::getCpuData(member, data, false);
         std::vector<std::string> members;
         const int listRc = SDAL::SdalCpuDataModifier::getLocalCpuMemberList(3, 4, members);
         read = std::to_string(bg) + "/" + std::to_string(cpu) + " " + std::to_string(data.get_bg_id()) + "/" +
                std::to_string(data.get_cpu_id());
         for (const std::string& m : members)
             read += " " + m;
         // Three look-ups stand behind this answer, so a missing record in one of them counts as a
         // failure here, not as "not found".
         return rc == CPU::CPU_AUTH_OK && dataRc == SDAL::SDAL_OK && listRc == SDAL::SDAL_OK ? 0 : 2;
     },
     [](std::string&) {
         // Number 2003 is not seeded. Just the "not configured" answer counts as missing; a
         // refusal for another reason gives 2 and fails the test.
         int32_t bg = 0;
         int32_t cpu = 0;
         return CPU::CpuSubscriberAuthorization::authorizeSubscriber("2003", "12", bg, cpu) ==
                        CPU::CPU_AUTH_NOT_CONFIGURED
                    ? 1
                    : 2;
     },
     "3/4 3/4 2001 2002"},
    {"hot-desking PINs (a salted digest)",
     [](bool second) { return RSS::rssSeedHdPin("2001", second ? "4321" : "1234"); },
     [](std::string& read) {
         // Checks the new PIN and then the old one. After the first write the answers are 0 and 1,
         // after the second 1 and 0, hence "10": replacing a PIN must also end the old one.
         read = std::to_string(RSS::rssCheckHdPin("2001", "4321")) + std::to_string(RSS::rssCheckHdPin("2001", "1234"));
         return 0;
     },
     [](std::string&) { return RSS::rssCheckHdPin("2009", "1234") == 0 ? 1 : 2; }, "10"},
    {"CSTA endpoints, by device and all",
     [](bool second) {
         // Endpoint 1 moves from device 50 to device 51 with the second write; endpoint 2 stays as
         // it is and shows that the list holds more than the changed record.
         return SDAL::sdalSeedCstaEndpoint(1, second ? 51 : 50, 7) | SDAL::sdalSeedCstaEndpoint(2, 60, 8);
     },
     [](std::string& read) {
         SDAL::cEndpointData one;
         // Before the second write no endpoint has device 51, so the first read gets "none" here.
         // That is expected and goes into the text.
         one.setNetworkInterfaceDevice(51);
         const int rc = SDAL::sdalCstaAppDataModifier::getEndpointData(one);
         std::list<SDAL::cEndpointData> all;
         const int listRc = SDAL::sdalCstaAppDataModifier::getEndpointDataList(all);
         read = rc != SDAL::SDAL_CSTA_OK
                    ? std::string("none")
                    : std::to_string(one.getEndpointId()) + "/" + std::to_string(one.getEpProfileId());
         for (const auto& e : all)
             read += " " + std::to_string(e.getEndpointId()) + ":" + std::to_string(e.getNetworkInterfaceDevice());
         // Rests on the list alone, since the look-up by device must be allowed to find nothing in
         // the first round.
         return listRc == SDAL::SDAL_CSTA_OK ? 0 : 2;
     },
     [](std::string&) {
         SDAL::cEndpointData none;
         none.setNetworkInterfaceDevice(50);  // moved to 51 by the second write
         return found(SDAL::sdalCstaAppDataModifier::getEndpointData(none), SDAL::SDAL_CSTA_OK,
                      SDAL::SDAL_CSTA_NO_SUCH_APP);
     },
     "1/7 1:51 2:60"},
    {"service data texts",
     [](bool second) { return SDAL::sdalSeedServiceData("2001", 162, second ? "text b" : "text a"); },
     [](std::string& read) {
         // The number is held in an array of the full SDAL_DN_SIZE, with the bytes after "2001"
         // set to zero.
         const char dn[SDAL::SDAL_DN_SIZE] = "2001";
         char text[64] = {};
         const int rc = SDAL::sdalReadServiceText(dn, 162, text, sizeof text);
         read = text;
         return found(rc, SDAL::SDAL_OK, SDAL::SDAL_NOT_FOUND);
     },
     [](std::string&) {
         // The same number with service 163, which was not written: the number alone must not be
         // enough to find a text.
         const char dn[SDAL::SDAL_DN_SIZE] = "2001";
         char text[64] = {};
         return found(SDAL::sdalReadServiceText(dn, 163, text, sizeof text), SDAL::SDAL_OK, SDAL::SDAL_NOT_FOUND);
     },
     "text b"},
    {"call forwarding records",
     [](bool second) {
         // Number and service are the same in both writes, so the second must replace the target
         // 3001 with 3002 and not add a second record.
         SDAL::sCfSvcData rec;
         std::strcpy(rec.m_dn, "2001");
         rec.m_serviceNumber = SDAL::SDAL_SVC_CFV;
         rec.m_status = 1;
         std::strcpy(rec.m_forwardTo, second ? "3002" : "3001");
         return SDAL::sdalWriteCfRecord(rec);
     },
     [](std::string& read) {
         SDAL::sCfSvcData rec;
         std::strcpy(rec.m_dn, "2001");
         // The caller names the record by number and service; target and status are then taken
         // from what the read fills in.
         rec.m_serviceNumber = SDAL::SDAL_SVC_CFV;
         const int rc = SDAL::sdalReadCfRecord(rec);
         read = std::string(rec.m_forwardTo) + "/" + std::to_string(rec.m_status);
         return found(rc, SDAL::SDAL_OK, SDAL::SDAL_NOT_FOUND);
     },
     [](std::string&) {
         SDAL::sCfSvcData rec;
         std::strcpy(rec.m_dn, "2002");
         rec.m_serviceNumber = SDAL::SDAL_SVC_CFV;
         return found(SDAL::sdalReadCfRecord(rec), SDAL::SDAL_OK, SDAL::SDAL_NOT_FOUND);
     },
     "3002/1"},
    {"services refused standalone",
     [](bool second) { return SDAL::sdalSeedStandaloneRefusal(second ? 41 : 40, true); },
     [](std::string& read) {
         // Both start as allowed, so a "refused" in the text must come from the read. The first
         // round gives "40 refused, 41 allowed".
         bool allowed40 = true;
         bool allowed41 = true;
         const int rc = SDAL::SdalSvcDataModifier::isServiceAllowed(40, allowed40) |
                        SDAL::SdalSvcDataModifier::isServiceAllowed(41, allowed41);
         // The second write refuses 41 without touching 40, so this case adds a row where others
         // replace one, and both must be refused at the end.
         read = std::string(allowed40 ? "40 allowed" : "40 refused") + (allowed41 ? ", 41 allowed" : ", 41 refused");
         return rc == SDAL::SDAL_OK ? 0 : 2;
     },
     [](std::string&) {
         bool allowed = true;
         // A service without a refusal is allowed and the call succeeds. That pair of answers is
         // what "missing" means here.
         return SDAL::SdalSvcDataModifier::isServiceAllowed(42, allowed) == SDAL::SDAL_OK && allowed ? 1 : 2;
     },
     "40 refused, 41 refused"},
    {"fully qualified numbers",
     [](bool second) { return NDAL::ndalSeedFqn("2001", NDAL::NDAL_SUCCESS, second ? "4930002001" : "4930001", 1); },
     [](std::string& read) {
         // The number is looked up and rewritten in the same field: "2001" goes in and
         // "4930002001" comes out, followed by the type 1 that was seeded.
         NDAL::NdalNumber number;
         std::strcpy(number.m_dn, "2001");
         const int rc = ndalUtility::getFQN(number);
         read = std::string(number.m_dn) + "/" + std::to_string(number.m_ton);
         return found(rc, NDAL::NDAL_SUCCESS, NDAL::NDAL_NUMBER_NOT_FOUND);
     },
     [](std::string&) {
         NDAL::NdalNumber number;
         std::strcpy(number.m_dn, "2009");
         return found(ndalUtility::getFQN(number), NDAL::NDAL_SUCCESS, NDAL::NDAL_NUMBER_NOT_FOUND);
     },
     "4930002001/1"},
    {"call-completion blocks",
     [](bool second) { return RSS::SubSvcTblModifier::setCallBlockInfo("2001", 1, second ? 2000 : 1000); },
     [](std::string& read) {
         // Status and time start at 0, so values left unset would give "0@0" and not the wanted
         // "1@2000".
         uint8_t status = 0;
         int64_t stored = 0;
         const int rc = RSS::SubSvcTblModifier::getCallBlockInfoFromSharedMem("2001", status, stored);
         read = std::to_string(status) + "@" + std::to_string(stored);
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         uint8_t status = 0;
         int64_t stored = 0;
         return found(RSS::SubSvcTblModifier::getCallBlockInfoFromSharedMem("2009", status, stored), RSS::RSS_OK,
                      RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "1@2000"},
    {"subscribers' access facts",
     [](bool second) { return RSS::rssSeedSubscriberAccess("2001", second ? "3" : "2", second ? "1" : "0"); },
     [](std::string& read) {
         RSS::SubscriberSvc rec;
         const int rc = RSS::rssReadSubscriberAccess("2001", rec);
         // Connection type and state are both changed by the second write, from "2" and "0" to "3"
         // and "1". State "1" is also the default of the read, so the first round's "2/0" is what
         // shows that a stored state is taken over.
         read = std::string(rec.m_ConnectionType) + "/" + rec.m_AdminState;
         return rc == RSS::RSS_OK ? 0 : 2;
     },
     [](std::string&) {
         RSS::SubscriberSvc rec;
         // The read reports success for an unknown subscriber too, so the empty connection type is
         // what marks the record as missing.
         return RSS::rssReadSubscriberAccess("2009", rec) == RSS::RSS_OK && rec.m_ConnectionType[0] == '\0' ? 1 : 2;
     },
     "3/1"},
    {"business groups and their attendant numbers",
     [](bool second) {
         // The attendant number is seeded twice in one go: repeating it must succeed and not fail
         // on a duplicate.
         return BGAPI::bgSeedBusinessGroup(6, second ? "cust-2" : "cust-1", second) |
                BGAPI::bgSeedAttendantNumber(6, "2100") | BGAPI::bgSeedAttendantNumber(6, "2100");
     },
     [](std::string& read) {
         BGAPI::BusinessGroup group;
         const int rc = BGAPI::BgApi::getBusinessGroup(6, group);
         // The digits at the end are result codes: 0 for the attendant number 2100 that was
         // seeded, 3 for 2101 that was not. With the second write's customer and flag this gives
         // "cust-2 mdr 03".
         read = std::string(group.m_customerId) + (group.m_mdrControl ? " mdr" : "") + " " +
                std::to_string(BGAPI::BgApi::getAttendantNumberEntry(6, "2100")) +
                std::to_string(BGAPI::BgApi::getAttendantNumberEntry(6, "2101"));
         // These calls answer 0 for found and 3 for not found; other codes are failures.
         return rc == 0 ? 0 : rc == 3 ? 1 : 2;
     },
     [](std::string&) {
         BGAPI::BusinessGroup group;
         const int rc = BGAPI::BgApi::getBusinessGroup(7, group);
         return rc == 0 ? 0 : rc == 3 ? 1 : 2;
     },
     "cust-2 mdr 03"},
    {"CSTA applications' options and SOAP settings, the system status",
     [](bool second) {
         // One application's settings are written by four calls under the same address and must
         // come back together in one record. The system status is written by a fifth call and has
         // no address.
         SDAL::sCstaAppFeatures features;
         features.heartbeatSeconds = second ? 90 : 60;
         return SDAL::sdalSeedCstaAppOptions("127.0.0.9", second, true) |
                SDAL::sdalSeedCstaAppFeatures("127.0.0.9", features) |
                SDAL::sdalSeedCstaAppInternalService("127.0.0.9", second) |
                SDAL::sdalSeedCstaAppSoap("127.0.0.9", second ? 8080 : 8000, 4) |
                SDAL::sdalCstaAppDataModifier::setCstaSystemStatus(second ? 3 : 2, false);
     },
     [](std::string& read) {
         // The address is the key and must be set before the read. This case has no unknown record
         // to ask for, so its missing check simply gives the answer the test expects.
         SDAL::cCstaAppData data;
         data.setCstaAppIpAddr("127.0.0.9");
         const int rc = SDAL::readCstaAppOptions(data);
         int32_t status = 0;
         const int statusRc = SDAL::sdalCstaAppDataModifier::getCstaSystemStatus(status);
         // The flags, the timer of 90, port 8080 with the retry count 4, and status 3 make "111 90
         // 8080/4 3". The retry count is the same in both writes and shows that changing the port
         // keeps it.
         read = std::to_string(data.getCstaEnableAllMembersBusyNotification()) +
                std::to_string(data.getCstaEnableGroupPickup()) +
                std::to_string(data.getCstaEnableInternalServiceEvents()) + " " +
                std::to_string(data.getCstaAppHbTimer()) + " " + std::to_string(data.getCstaAppSoapPort()) + "/" +
                std::to_string(data.getCstaAppHbRetryCount()) + " " + std::to_string(status);
         return rc == SDAL::SDAL_CSTA_OK && statusRc == SDAL::SDAL_CSTA_OK ? 0 : 2;
     },
     [](std::string&) { return 1; },
     "111 90 8080/4 3"},
    {"endpoints' registration status (a 64-bit update mask), the subscriber's first endpoint",
     [](bool second) {
         RSS::SubStatus status;
         status.m_stateFlags = second ? 1 : 0;
         // The second mask has bit 60 and bit 1 set. Cut to 32 bits it would read back as 2, the
         // value of the first write, and a double could not hold both bits.
         status.m_updateMask = second ? 0x1000000000000002ULL : 2;
         // Endpoint 1 of the same subscriber is written as well, with type 3 and no contact, so
         // the read of endpoint 2 also shows that the two are kept apart.
         return RSS::SubStatusTblModifier::updateRSSRegistrationStatus(status, 11, 2, second, second ? 5 : 4) |
                RSS::SubStatusTblModifier::updateRSSRegistrationStatus(status, 11, 1, false, 3);
     },
     [](std::string& read) {
         RSS::SubStatus status;
         bool registered = false;
         int32_t type = 0;
         const int rc = RSS::SubStatusTblModifier::readRSSRegistrationStatus(11, 2, status, registered, type);
         char mask[24];
         // The cast makes the argument match the format wherever the 64-bit type is defined
         // differently. Sixteen hexadecimal digits and the terminating zero fit into the 24 bytes.
         std::snprintf(mask, sizeof mask, "%llx", static_cast<unsigned long long>(status.m_updateMask));
         read = std::to_string(status.m_stateFlags) + " " + mask + " " + (registered ? "contact" : "none") + " " +
                std::to_string(type);
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         // Subscriber 11 is known by then, but endpoint 3 is not, so the look-up has to respect
         // the endpoint.
         RSS::SubStatus status;
         bool registered = false;
         int32_t type = 0;
         return found(RSS::SubStatusTblModifier::readRSSRegistrationStatus(11, 3, status, registered, type),
                      RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "1 1000000000000002 contact 5"},
    {"pickup groups' ring lists (calls added, counted and removed)",
     [](bool second) {
         SSAL::sCpuRingList call;
         call.m_bgId = 3;
         call.m_cpuId = 4;
         // The context name is what tells the calls of one pickup group apart; the first round
         // uses "a" and the second "b".
         call.m_contextName[0] = second ? 'b' : 'a';
         const int added = SSAL::SsalCpuRingListModifier::cpuRingListAddCall(call);
         if (!second)
             return added | SSAL::SsalCpuRingListModifier::cpuRingListAddCall(call);  // twice: one row
         // A further call that is added and taken out again, so it must not be counted in the end.
         call.m_contextName[0] = 'c';
         return added | SSAL::SsalCpuRingListModifier::cpuRingListAddCall(call) |
                SSAL::SsalCpuRingListModifier::cpuRingListRemoveCall(call);
     },
     [](std::string& read) {
         SSAL::sCpuRingList call;
         call.m_bgId = 3;
         call.m_cpuId = 4;
         call.m_contextName[0] = 'z';
         // After the second round "a" and "b" are left, which gives the count 2. Call "z" was not
         // added, and 11 is the answer to removing a call that is not in the list; the count must
         // not depend on that attempt.
         read = std::to_string(SSAL::SsalCpuRingListModifier::cpuRingListGetCallCount(call)) + " " +
                std::to_string(SSAL::SsalCpuRingListModifier::cpuRingListRemoveCall(call));
         return 0;
     },
     [](std::string&) {
         SSAL::sCpuRingList call;
         call.m_bgId = 3;
         call.m_cpuId = 5;
         // Pickup group 5 of the same business group has no calls. A count of 0 is the "missing"
         // answer here, as there is no code for an unknown list.
         return SSAL::SsalCpuRingListModifier::cpuRingListGetCallCount(call) == 0 ? 1 : 2;
     },
     "2 11"},
    {"the portal's conferences",
     [](bool second) {
         return DVPCDAL::setConference("conf-1", second) | DVPCDAL::setConference("conf-2", true) |
                (second ? DVPCDAL::removeConference("conf-2") : 0);
     },
     [](std::string& read) {
         // The digits are the answers for conf-1 and conf-2: 1 for the first, whose flag the
         // second write sets, and 0 for the second, which is removed. The last 1 is the result of
         // removing a conference that does not exist.
         read = std::to_string(DVPCDAL::isSccConference("conf-1")) +
                std::to_string(DVPCDAL::isSccConference("conf-2")) + " " +
                std::to_string(DVPCDAL::removeConference("conf-3"));
         return 0;
     },
     [](std::string&) { return DVPCDAL::isSccConference("conf-9") ? 2 : 1; },
     "10 1"},
    {"business groups' hot-desking limits, main numbers and service entries",
     [](bool second) {
         // The second write changes just the number of attempts, from 3 to 5; the 20 and the 2
         // must survive it, giving "5/20/2".
         BGAPI::BusinessGroupEntry entry;
         entry.m_bgId = 8;
         entry.m_hdMaxAttempts = second ? 5 : 3;
         entry.m_hdTimeoutSeconds = 20;
         entry.m_hdMaxTimeouts = 2;
         // The main number is seeded twice, which must be accepted. Group 9 gets nothing but a
         // service entry, and that has to be enough for it to be found as the group after 8.
         return BGAPI::bgSeedHotDesk(entry) | BGAPI::bgSeedMainNumber(8, "2200") | BGAPI::bgSeedMainNumber(8, "2200") |
                BGAPI::bgSeedServiceEntry(8, 44, second ? "entry b" : "entry a") |
                BGAPI::bgSeedServiceEntry(9, 44, "other");
     },
     [](std::string& read) {
         BGAPI::BusinessGroupEntry entry;
         entry.m_bgId = 8;
         const int rc = BGAPI::BgHdApi::getBusinessGroup(entry);
         BGAPI::ServiceEntry service;
         service.m_bgId = 8;
         service.m_serviceId = 44;
         // The entry is named by group and service; groups 8 and 9 both have service 44, so "entry
         // b" shows that the group is respected.
         const int serviceRc = BGAPI::BgApi::getServiceEntry(8, service);
         BGAPI::BusinessGroupEntry next;
         next.m_bgId = 8;
         const int nextRc = BGAPI::BgHdApi::getNextBusinessGroup(next);
         BGAPI::BusinessGroupEntry last;
         // Group 9 is the last one, so asking for the next must end the walk. The 12 at the end of
         // the wanted text is the code for that.
         last.m_bgId = 9;
         read = std::to_string(entry.m_hdMaxAttempts) + "/" + std::to_string(entry.m_hdTimeoutSeconds) + "/" +
                std::to_string(entry.m_hdMaxTimeouts) + " " +
                std::to_string(BGAPI::BgHdApi::getMainNumberEntry(8, "2200")) +
                std::to_string(BGAPI::BgHdApi::getMainNumberEntry(8, "2201")) + " " +
                reinterpret_cast<const char*>(service.m_data) + " next " + std::to_string(next.m_bgId) + " " +
                std::to_string(BGAPI::BgHdApi::getNextBusinessGroup(last));
         return rc == 0 && serviceRc == 0 && nextRc == 0 ? 0 : 2;
     },
     [](std::string&) {
         BGAPI::BusinessGroupEntry entry;
         entry.m_bgId = 10;
         const int rc = BGAPI::BgHdApi::getBusinessGroup(entry);
         // Group 10 has no record of its own, and 3 is again the code for "not found".
         return rc == 0 ? 0 : rc == 3 ? 1 : 2;
     },
     "5/20/2 03 entry b next 9 12"},
    {"subscriber records with their number, presence, group extension and impact level; an id moved to another "
     "index leaves the old one",
     [](bool second) {
         RSS::SubscriberSvc rec;
         // The same id is written under index 20 and then under index 21. The second write must
         // move the subscriber, not leave two records with one id.
         rec.m_SubscriberIndex = second ? 21 : 20;
         std::strcpy(rec.m_SubscriberID, "2001");
         std::strcpy(rec.m_SubscriberDN, second ? "+4930002001" : "2001");
         std::strcpy(rec.m_Status, "1");
         std::strcpy(rec.m_BusinessGroupId, "6");
         // Two records without an id, under different indexes and numbers. They must not be taken
         // for the same subscriber because both ids are empty.
         RSS::SubscriberSvc noId;
         noId.m_SubscriberIndex = 30;
         std::strcpy(noId.m_SubscriberDN, "3000");
         RSS::SubscriberSvc noIdToo;
         noIdToo.m_SubscriberIndex = 31;
         std::strcpy(noIdToo.m_SubscriberDN, "3001");
         // The group has the same number 6 as the subscriber's group text "6", which is what joins
         // the two in the look-up by extension. Its name changes from "Support" to "Sales", and
         // the impact level is written for the index current in that round.
         return RSS::rssSeedSubscriberSvc(rec) | RSS::rssSeedSubscriberSvc(noId) | RSS::rssSeedSubscriberSvc(noIdToo) |
                RSS::rssSeedSubscriberNumber("2001", second, "201") | RSS::rssSeedSubscriberPresence("2001", 1) |
                RSS::rssSeedBusinessGroup(6, second ? "Sales" : "Support") |
                RSS::rssSeedSubscriberImpactLevel(second ? 21 : 20, second ? 4 : 3);
     },
     [](std::string& read) {
         RSS::SubscriberSvc byId;
         std::strcpy(byId.m_SubscriberID, "2001");
         const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(byId);
         RSS::SubscriberSvc old;
         // With no id set, the record is looked up by index. Index 20 is found in the first round
         // and must be gone after the second.
         old.m_SubscriberIndex = 20;
         const int oldRc = RSS::SubSvcTblModifier::readSubSvcEntry(old);
         RSS::SubscriberSvc byExt;
         // The look-up needs the group's name as well. In the first round group 6 is still
         // "Support", so extension 201 in "Sales" gives none; after the second it leads to the
         // number +4930002001.
         const int extRc = RSS::SubSvcTblModifier::readSubscriberFromExt("201", "Sales", byExt);
         int32_t level = 0;
         const int levelRc = RSS::SubSvcTblModifier::readSubSvcImpactLevel("2001", level);
         RSS::SubscriberSvc noId;
         // Index 31 is the second of the two records without an id; reading 3001 from it shows
         // that it was stored beside index 30.
         noId.m_SubscriberIndex = 31;
         const int noIdRc = RSS::SubSvcTblModifier::readSubSvcEntry(noId);
         // Results that differ between the rounds are put into words, such as "gone" or "none", so
         // that the first round can pass while they are still negative.
         read = std::to_string(byId.m_SubscriberIndex) + " " + byId.m_SubscriberDN + " public " +
                std::to_string(byId.m_PublicNumber) + " presence " + std::to_string(byId.m_PresenceFlag) +
                " index 20 " + (oldRc == RSS::RSS_OK ? "found" : "gone") + " by extension " +
                (extRc == RSS::RSS_OK ? byExt.m_SubscriberDN : "none") + " level " +
                (levelRc == RSS::RSS_OK ? std::to_string(level) : "none") + " " + noId.m_SubscriberDN;
         // Just the two look-ups that must work in both rounds decide the return value.
         return rc == RSS::RSS_OK && noIdRc == RSS::RSS_OK ? 0 : 2;
     },
     [](std::string&) {
         RSS::SubscriberSvc rec;
         std::strcpy(rec.m_SubscriberID, "2009");
         return found(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "21 +4930002001 public 1 presence 1 index 20 gone by extension +4930002001 level 4 3001"},
    {"call presence states",
     [](bool second) {
         const int32_t audio[] = {1, second ? 3 : 2};
         const int32_t message[] = {5};
         // A count stands before its array: two audio states, one message state, and no video
         // states with a null array.
         return RSS::SubStatusTblModifier::presenceTriggerCTIGATE("2001", 2, audio, 1, message, 0, nullptr);
     },
     [](std::string& read) {
         // The second write must replace the list of audio states as a whole: 1 and 2 become 1 and
         // 3, not 1, 2 and 3.
         std::vector<int32_t> audio;
         std::vector<int32_t> message;
         std::vector<int32_t> video;
         const int rc = RSS::SubStatusTblModifier::readCallPresence("2001", audio, message, video);
         read.clear();
         for (int32_t a : audio)
             read += std::to_string(a) + ",";
         // For messages and video the sizes are enough. Together with the audio states this makes
         // "1,3,/1/0".
         read += "/" + std::to_string(message.size()) + "/" + std::to_string(video.size());
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         std::vector<int32_t> audio;
         std::vector<int32_t> message;
         std::vector<int32_t> video;
         return found(RSS::SubStatusTblModifier::readCallPresence("2009", audio, message, video), RSS::RSS_OK,
                      RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "1,3,/1/0"},
    {"services assigned to numbers and to business groups, in their order; one removed",
     [](bool second) {
         // The third argument is the place in the order. Service 84 takes place 1 from service 12
         // in the second round, so 12 must be gone. The group's services are written with place 2
         // before place 1, so the reading order must come from the place and not from the writing.
         int rc = SDAL::sdalSeedServiceAssigned("2001", 0, 1, second ? 84 : 12) |
                  SDAL::sdalSeedServiceAssigned("2001", 0, 2, 69) | SDAL::sdalSeedServiceAssigned("2001", 0, 3, 85) |
                  BGAPI::bgSeedServiceAssigned(6, 2, 40) | BGAPI::bgSeedServiceAssigned(6, 1, second ? 41 : 42);
         if (second)
             rc |= SDAL::sdalRemoveServiceAssigned("2001", 0, 85);
         return rc;
     },
     [](std::string& read) {
         SDAL::ServicesAssigned rec;
         std::strcpy(rec.m_key, "2001");
         rec.m_baseType = 0;
         const int rc = SDAL::SdalSvcDataModifier::readServicesAssignedToDn(rec);
         BGAPI::BgServicesAssigned bg;
         const int bgRc = BGAPI::BgApi::readServicesAssignedToBg(6, bg);
         read.clear();
         // Walks just the filled part of the array. The number has 84 and 69 left, and the group
         // has 41 before 40.
         for (int i = 0; i < rec.m_count; ++i)
             read += std::to_string(rec.m_serviceId[i]) + " ";
         read += "/";
         for (int i = 0; i < bg.m_count; ++i)
             read += " " + std::to_string(bg.m_serviceId[i]);
         // Service 99 was not assigned, and 3 is the answer to removing it. It ends the text "84
         // 69 / 41 40 3".
         read += " " + std::to_string(SDAL::sdalRemoveServiceAssigned("2001", 0, 99));
         return rc == SDAL::SDAL_OK && bgRc == 0 ? 0 : 2;
     },
     [](std::string&) {
         SDAL::ServicesAssigned rec;
         std::strcpy(rec.m_key, "2009");
         rec.m_baseType = 0;
         // A number without services is read successfully with a count of 0, so the count tells
         // that nothing is there.
         return SDAL::SdalSvcDataModifier::readServicesAssignedToDn(rec) == SDAL::SDAL_OK && rec.m_count == 0 ? 1 : 2;
     },
     "84 69 / 41 40 3"},
};

// The password of a subscriber's SIP credentials, "-" when there are none.
std::string sipPassword(const char* dn)
{
    // Zeroed first, then given the number as its key; snprintf cuts a number that is too long and
    // still terminates it.
    RSS::SubSip rec{};
    std::snprintf(rec.m_key, sizeof rec.m_key, "%s", dn);
    const int rc = RSS::SubSipTblModifier::readSubSipEntry(rec);
    // A failed read gets its own word, so it cannot pass for a subscriber without credentials.
    return rc == RSS::RSS_OK ? std::string(rec.m_password) : rc == RSS::RSS_NO_SUCH_SUBSCRIBER ? "-" : "failed";
}

// A second table, placed after sipPassword because its cases call it. The test runs it after the
// first table.
const sModuleCase kSipCases[] = {
    {"SIP credentials: system entries by host and port (trusted or not), subscribers' one at a time and in a batch",
     [](bool second) {
         // Subscribers 1001 and 1002 are written as one batch. The second round changes the
         // password of 1001 and writes that of 1002 unchanged.
         const RSS::sSubSipSeed batch[] = {{"1001", "example.net", "bob", second ? "b2" : "b1"},
                                           {"1002", "example.net", "carol", "c1"}};
         // The system entry is trusted in the second round alone, and its password changes along
         // with it; 1000 is written by the single-record call, so both ways of writing are
         // covered.
         return RSS::rssSeedSysSip("192.0.2.7", 5060, second, "", "", "", "r", "u", second ? "p2" : "p1") |
                RSS::rssSeedSubSip("1000", "example.net", "alice", second ? "a2" : "a1") |
                RSS::rssSeedSubSips(batch, 2);
     },
     [](std::string& read) {
         RSS::SysSip sys{};
         // Host and port together name the system entry, so both are set before the read.
         std::snprintf(sys.m_hostKey, sizeof sys.m_hostKey, "192.0.2.7");
         sys.m_port = 5060;
         const int rc = RSS::SysSipTblModifier::readSysSipEntry(sys);
         // The stored flag and the answer of the trust check are both shown, followed by the four
         // passwords. After the second write that gives "1 trusted p2 a2 b2 c1".
         read = std::string(sys.m_trusted) + (RSS::SysSipTblModifier::isSysSipEntryTrusted(sys) ? " trusted " : " ") +
                sys.m_remotePassword + " " + sipPassword("1000") + " " + sipPassword("1001") + " " +
                sipPassword("1002");
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         const std::string password = sipPassword("1999");
         return password == "-" ? 1 : 2;
     },
     "1 trusted p2 a2 b2 c1"},
    {"hunt groups: members in their order, terminal status, a member's text and make-busy, post-call timers, queues",
     [](bool second) {
         // Agent 2001 belongs to both 3000 and 3100, so its list of pilots has two entries
         // although group 3100 is not seeded as a group. The attendant flag of 2002 and its
         // terminal status change in the second round.
         int rc = MLHG::mlhgSeedGroup("3000", second ? 2 : 1) | MLHG::mlhgSeedMember("3000", "2001", false) |
                  MLHG::mlhgSeedMember("3000", "2002", second) | MLHG::mlhgSeedMember("3100", "2001", false) |
                  MLHG::mlhgSetTerminalStatus("2002", second ? 5 : 4) | MLHG::mlhgSeedPostCallTimer("3000", 30) |
                  MLHG::mlhgSetQueuedCalls(4000000000u, second ? 2 : 0);
         if (second)
         {
             // Seeded again, a member keeps its place.
             rc |= MLHG::mlhgSeedMember("3000", "2001", false) | MLHG::mlhgSetMemberInfo("3000", "2002", "away", true) |
                   MLHG::MlhgTblModifier::changeMlhgHuntMode("3000", true);
         }
         // Nonzero as soon as one of the calls above has failed.
         return rc;
     },
     [](std::string& read) {
         MLHG::MlhgData group{};
         // The group's own result decides between found and not found. The calls below are judged
         // by the text alone, as an empty answer from them makes it differ from the one wanted.
         const int rc = MLHG::MlhgTblModifier::getMlhg("3000", group);
         std::list<std::string> agents;
         std::list<std::string> pilots;
         // Filled by several calls in turn and not compared; the lists themselves are.
         int count = 0;
         MLHG::MlhgTblModifier::getAgentList("3000", agents, count);
         MLHG::MlhgTblModifier::getMlhgList("2001", pilots, count);
         MLHG::MlhgTerminalData terminal{};
         MLHG::MlhgTblModifier::getAgentDetails("2002", terminal);
         std::list<MLHG::sMlhgInfoPerAgent> info;
         MLHG::MlhgTblModifier::getMlhgInfoListPerAgent("2002", info, count);
         bool queued = false;
         // The terminal number 4000000000 is above 2147483647, the largest signed 32-bit value, so
         // storing and finding it must keep it unsigned. Two calls are queued for it after the
         // second write, none after the first.
         MLHG::MlhgTblModifier::checkCallInQueueForTerminal(4000000000u, queued);
         read = std::to_string(group.huntSequence) + (group.manualMode ? " manual " : " ") +
                std::to_string(group.postCallTimer) + " agents";
         for (const std::string& a : agents)
             read += " " + a;
         read += " pilots";
         for (const std::string& p : pilots)
             read += " " + p;
         // The attendant flag and the status of agent 2002 become "1/5", and the text "away" with
         // "busy" comes from the member information set in the second round.
         read += " terminal " + std::to_string(terminal.attendantFlag) + "/" + std::to_string(terminal.status);
         for (const MLHG::sMlhgInfoPerAgent& g : info)
             read += std::string(" ") + g.text + (g.makeBusy ? " busy" : "");
         read += queued ? " queued" : "";
         return found(rc, MLHG::MLHG_OK, MLHG::MLHG_NO_SUCH_GROUP);
     },
     [](std::string&) {
         MLHG::MlhgData group{};
         return found(MLHG::MlhgTblModifier::getMlhg("3999", group), MLHG::MLHG_OK, MLHG::MLHG_NO_SUCH_GROUP);
     },
     "2 manual 30 agents 2001 2002 pilots 3000 3100 terminal 1/5 away busy queued"},
    {"keysets: profiles, line appearances in their order (a line seeded again last), keysets of a line, keyset info",
     [](bool second) {
         // Profile and keyset info are two records with the same number 40. Both change in the
         // second round, the primary line from 1 to 2 and the private flag from 0 to 1.
         RSS::KeysetProfile profile;
         profile.m_profileId = 40;
         profile.m_PrimaryLine = second ? 2 : 1;
         RSS::KeysetInfo info;
         info.m_profileId = 40;
         info.m_privateLine = second ? 1 : 0;
         int rc = RSS::rssSeedKeysetProfile(profile) | RSS::rssSeedKeysetInfo(info) |
                  RSS::rssSeedKeysetLine(40, "2001", 1, 0) | RSS::rssSeedKeysetLine(40, "2002", 0, 0) |
                  RSS::rssSeedKeysetLine(41, "2001", 0, 0);
         if (second)
         {
             rc |= RSS::rssSeedKeysetLine(40, "2001", 3, 4);
         }
         return rc;
     },
     [](std::string& read) {
         RSS::KeysetProfile profile;
         profile.m_profileId = 40;
         const int rc = RSS::readKeysetProfile(profile);
         RSS::KeysetInfo info;
         info.m_profileId = 40;
         const int infoRc = RSS::KeysetInfoTblModifier::readKeysetInfoEntry(info);
         std::list<int32_t> keysets;
         RSS::rssReadKeysetsWithLine("2001", keysets);
         int mode1 = 0;
         int mode2 = 0;
         // Here the keyset is given as text, while the other calls take it as a number. The modes
         // come back through the last two arguments.
         const int appearance = RSS::checkForKeysetLineAppearance("40", "2001", mode1, mode2);
         read = std::to_string(profile.m_PrimaryLine) + " private " + std::to_string(info.m_privateLine) + " lines";
         for (const RSS::KeysetLineAppearance& l : info.m_lineAppearances)
             read += std::string(" ") + l.m_dn + ":" + std::to_string(l.m_mode1);
         read += " keysets";
         for (int32_t k : keysets)
             read += " " + std::to_string(k);
         // The two modes stand next to each other without a separator, so 3 and 4 read as "34".
         // The mode 3 also appears in the line list as "2001:3", from a different read.
         read += appearance == RSS::RSS_KEYSET_LINE_APPEARANCE ? " " + std::to_string(mode1) + std::to_string(mode2)
                                                                : std::string(" none");
         return rc == RSS::RSS_OK && infoRc == RSS::RSS_OK ? 0 : 2;
     },
     [](std::string&) {
         RSS::KeysetProfile profile;
         profile.m_profileId = 42;
         return found(RSS::readKeysetProfile(profile), RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "2 private 1 lines 2002:0 2001:3 keysets 40 41 34"},
    {"a profile's data versions, set and counted up",
     [](bool second) {
         RSS::SubscriberSvc rec;
         rec.m_SubscriberIndex = 50;
         // The value 4000000000 does not fit a signed 32-bit number, so both storing and counting
         // must treat it as unsigned. Counting up changes the first version to 4000000001 and
         // leaves the second at 9.
         return RSS::SubSvcTblModifier::setSequenceIds(50, second ? 4000000000u : 7, 9) |
                RSS::SubSvcTblModifier::incrementSequenceId(rec);
     },
     [](std::string& read) {
         RSS::SubscriberSvc rec;
         rec.m_SubscriberIndex = 50;
         uint32_t sub = 0;
         uint32_t sip = 0;
         const int rc = RSS::SubSvcTblModifier::getSequenceIds(rec, sub, sip);
         read = std::to_string(sub) + "/" + std::to_string(sip);
         return found(rc, RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     [](std::string&) {
         RSS::SubscriberSvc rec;
         rec.m_SubscriberIndex = 51;
         uint32_t sub = 0;
         uint32_t sip = 0;
         return found(RSS::SubSvcTblModifier::getSequenceIds(rec, sub, sip), RSS::RSS_OK, RSS::RSS_NO_SUCH_SUBSCRIBER);
     },
     "4000000001/9"},
};

// Needs a database that does not hold the cases' records yet, since the first check of a case
// expects its record to be missing. An ASSERT that fails ends the whole test, so the cases after
// it are not run.
TEST_P(DalNodeEngineTest, EachModulesRecordsAreWrittenReplacedAndRead)
{
    // Collects pointers to the two static tables, so one loop serves both and no case is copied.
    std::vector<const sModuleCase*> cases;
    for (const sModuleCase& c : kModules)
        cases.push_back(&c);
    for (const sModuleCase& c : kSipCases)
        cases.push_back(&c);
    for (const sModuleCase* each : cases)
    {
        const sModuleCase& c = *each;
        // Adds the name of the case to failures inside the loop, which would otherwise all point
        // at the same lines.
        SCOPED_TRACE(c.m_what);
        std::string read;
        EXPECT_EQ(c.m_readMissing(read), 1) << "found before it was provisioned";
        ASSERT_EQ(c.m_provision(false), 0);
        // Read once before the second write: rows kept from that read
        // (answered from memory) must not hide the second.
        ASSERT_EQ(c.m_read(read), 0);
        // Kept for the comparison below, since the next read overwrites the text.
        const std::string first = read;
        ASSERT_EQ(c.m_provision(true), 0);
        ASSERT_EQ(c.m_read(read), 0);
        EXPECT_EQ(read, c.m_want);
        // Guards the case itself: if both rounds gave the same text, the check above could pass
        // without the second write having had an effect.
        EXPECT_NE(read, first);
        // Asked again now that the tables have rows, so a look-up that ignores part of its key is
        // caught here.
        EXPECT_EQ(c.m_readMissing(read), 1);
    }
    // The records are where the settings say: on the server when it is named.
    const DAL::sDalDbTarget target = DAL::dalDbTarget();
    // Without this check the test could pass on the local file while the parameter says server.
    ASSERT_EQ(target.m_engine, GetParam());
    std::string error;
    // A connection made directly from the settings, apart from the one the modules use, so it sees
    // what really reached the named database.
    auto db = DAL::dalConnect(target, &error);
    ASSERT_NE(db, nullptr) << error;
    for (const char* table : {"rss_timezone", "cpu_subscriber", "sdal_service_data", "sdal_forward_data", "ndal_fqn",
                              "rss_call_block", "rss_subscriber_access", "bg_attendant", "sdal_csta_app_soap",
                              "sdal_csta_system_status", "rss_sys_sip", "rss_sub_sip"})
    {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        auto st = db->prepare(sql.c_str());
        ASSERT_NE(st, nullptr) << table << ": " << db->lastError();
        ASSERT_EQ(st->step(), DAL::eDalRow::ROW) << table;
        // The cases leave different numbers of rows: the access table gets one, for 2001, and the
        // subscribers' SIP table three, for 1000 to 1002. At least one is therefore the common
        // demand.
        EXPECT_GE(st->columnInt64(0), 1) << table;
    }
}

// A batch of SIP credentials written inside the caller's transaction goes
// with it: seen by the caller's look-ups, gone when it rolls back. Outside
// one it is committed whole.
TEST_P(DalNodeEngineTest, ABatchOfCredentialsInTheCallersTransactionGoesWithIt)
{
    // Stored before the transaction begins, so there is an older value for the rollback to bring
    // back.
    ASSERT_EQ(RSS::rssSeedSubSip("1000", "example.net", "alice", "first"), RSS::RSS_OK);
    ASSERT_EQ(sipPassword("1000"), "first");
    // The modules get their connection from the same function, which is why a transaction begun
    // here covers their writes. No schema is passed, as the modules bring their own.
    DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
    ASSERT_NE(db, nullptr);
    // One record that exists and one that is new: after a rollback the first must have its old
    // password again, and the second must be gone.
    const RSS::sSubSipSeed batch[] = {{"1000", "example.net", "alice", "second"},
                                      {"1001", "example.net", "bob", "b"}};
    ASSERT_TRUE(db->begin()) << db->lastError();
    ASSERT_EQ(RSS::rssSeedSubSips(batch, 2), RSS::RSS_OK);
    // If the batch committed on its own, the rollback below would have nothing left to undo.
    EXPECT_TRUE(db->inTransaction()) << "the caller's transaction stays open";
    EXPECT_EQ(sipPassword("1000"), "second");
    EXPECT_EQ(sipPassword("1001"), "b");
    ASSERT_TRUE(db->rollback()) << db->lastError();
    // Both passwords were read inside the transaction a moment ago, so this also shows that
    // nothing remembered from those reads outlives the rollback.
    EXPECT_EQ(sipPassword("1000"), "first");
    EXPECT_EQ(sipPassword("1001"), "-");

    // The same batch with no transaction open. It has to be committed by the time the call
    // returns, and no transaction may be left behind.
    ASSERT_EQ(RSS::rssSeedSubSips(batch, 2), RSS::RSS_OK);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(sipPassword("1000"), "second");
    EXPECT_EQ(sipPassword("1001"), "b");
}

// A statement text made at run time is its own statement, even in the
// buffer another text had.
TEST_P(DalNodeEngineTest, ATextMadeAtRunTimeIsKeptByItsText)
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
    ASSERT_NE(db, nullptr);
    std::string sql;
    // Room for 64 characters is far more than "SELECT 11" needs, so the string keeps its buffer
    // and both texts stand at the same address.
    sql.reserve(64);
    const char* const buffer = sql.data();
    for (const char* value : {"11", "22"})
    {
        sql.assign("SELECT ").append(value);
        // The test means something only if the address stayed the same, so that is checked before
        // the statement is made.
        ASSERT_EQ(sql.data(), buffer);
        // Lives for one round of the loop and is gone before the buffer gets its next text.
        DAL::cDalNodeStmt st(db, sql.c_str());
        ASSERT_EQ(st.step(), DAL::eDalRow::ROW) << sql;
        // A statement remembered by the address of its text would answer 11 in the second round,
        // where 22 is wanted.
        EXPECT_EQ(st.columnInt(0), std::atoi(value)) << sql;
    }
}

// A server restarted under the node's programs (as a primary replaced by
// its standby is, to them): the look-up that meets the lost connection is
// answered on a new one, and so is a transaction begun on it; a write made
// meanwhile by another is told to the change watch, whose notices went
// unheard while its connection was lost.
TEST_P(DalNodeEngineTest, AConnectionLostToAServerRestartIsMadeAnew)
{
    // The entry is used again further down with another name, so the offset "60" serves both
    // zones.
    RSS::TimezoneEntry e;
    std::strcpy(e.m_name, "Europe/Rome");
    std::strcpy(e.m_offsetMinutes, "60");
    ASSERT_EQ(RSS::rssSeedTimezone(e), RSS::RSS_OK);
    DAL::cDalConnection* watcher = DAL::dalNodeConnection(nullptr);
    ASSERT_NE(watcher, nullptr);
    // The watch is set before the restarts, so it has to survive them. The row for Rome is written
    // earlier and is not a change to be reported.
    ASSERT_TRUE(watcher->watchTable("rss_timezone")) << watcher->lastError();
    // Gives a word in place of a code on failure, so a failed comparison shows at once that the
    // read itself went wrong.
    const auto read = [] {
        RSS::TimezoneEntry r;
        std::strcpy(r.m_name, "Europe/Rome");
        return RSS::TimezoneTblModifier::readTimezoneEntry(r) == RSS::RSS_OK ? std::string(r.m_offsetMinutes)
                                                                             : std::string("failed");
    };
    ASSERT_EQ(read(), "60");
    // SQLite has no server to restart. There the same steps run without an interruption and must
    // give the same results.
    if (GetParam() == eDalEngine::POSTGRES)
    {
        ASSERT_TRUE(daltest::pgServerRestart());
    }
    // The connection was in use before the restart, so this read is the first to meet the loss.
    // The caller must not notice it; the second read then runs on the new connection.
    EXPECT_EQ(read(), "60") << "the look-up that met the lost connection";
    EXPECT_EQ(read(), "60");
    if (GetParam() == eDalEngine::POSTGRES)
    {
        // Restarted a second time, so that this time the start of a transaction meets the lost
        // connection and not a look-up.
        ASSERT_TRUE(daltest::pgServerRestart());
    }
    std::strcpy(e.m_name, "Europe/Oslo");
    DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->begin()) << "the transaction begun on the lost connection: " << db->lastError();
    // Runs inside the transaction and must succeed in it; the row becomes visible to others with
    // the commit below.
    EXPECT_EQ(RSS::rssSeedTimezone(e), RSS::RSS_OK);
    EXPECT_TRUE(db->commit()) << db->lastError();
    std::vector<std::string> changed;
    EXPECT_TRUE(watcher->changedTables(changed, 5000)) << watcher->lastError();
    // The table must be named once and alone, although the connection was lost twice since the
    // watch was set.
    EXPECT_EQ(changed, std::vector<std::string>{"rss_timezone"});
}

// Gives the parameterized tests above their engines. Without parameters from here, GoogleTest
// would have no instance of them to run.
DAL_ON_BOTH_ENGINES(DalNodeEngineTest);
} // namespace
