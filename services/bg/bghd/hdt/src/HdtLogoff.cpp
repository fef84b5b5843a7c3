// The automatic log-off of hot desking (HdtLogoff.h).
#include "HdtLogoff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "BgApi.h"
#include "BgHotDesk.h"
#include "HdUtils.h"
#include "HdtTrace.h"
#include "RssHotDesk.h"
#include "SdalHotDesk.h"
#include "UceBaseMsg.h"

int32_t hdtLogoffTod(const char* text)
{
    if (text == nullptr) return -1;
    unsigned hour = 0;
    unsigned minute = 0;
    char rest = '\0';
    // The %c must find nothing: "08:3x" converts three items and is refused. The test of text[2]
    // catches "8: 30", which has five characters and converts two numbers because %2u skips
    // blanks. "08:30" gives 510, "24:00" gives -1.
    if (std::strlen(text) != 5 || std::sscanf(text, "%2u:%2u%c", &hour, &minute, &rest) != 2 || text[2] != ':' ||
        hour > 23 || minute > 59)
        return -1;
    const auto tod = static_cast<int32_t>(hour * 60 + minute);
    return tod == 0 ? HDT_TOD_MIDNIGHT : tod;
}

void hdtCreateListOfBgs(HdtBgList& list)
{
    list.m_count = 0;
    HDT_TRACE(HDT_TRC_INFO, "HDT::hdtCreateListOfBgs: Create list of BGs from DB");
    BGAPI::BusinessGroupEntry group;
    // The entry is also the cursor of the walk: it goes back into every getNextBusinessGroup call
    // and starts at -1, before a group has been read.
    group.m_bgId = -1;
    int failures = 0;
    while (list.m_count < HDT_MAX_BGS) {
        const int rc = BGAPI::BgHdApi::getNextBusinessGroup(group);
        if (rc == 12) {
            HDT_TRACE(HDT_TRC_INFO, "HDT::hdtCreateListOfBgs: There are no more BGs");
            return;
        }
        if (rc != 0) {
            // Failures are counted over the whole walk and not reset by a success, so a database
            // that keeps failing ends the loop. The groups gathered until then stay in the list.
            if (++failures >= HDT_MAX_BGS) return;
            continue;
        }
        HDT_TRACE(HDT_TRC_INFO, "HDT::hdtCreateListOfBgs: BgApi::getNextBusinessGroup SUCCESS, Bgid=%d, bgCount=%d",
                  group.m_bgId, list.m_count);
        BGAPI::ServiceEntry entry;
        entry.m_serviceId = HDT_BG_SERVICE;
        if (BGAPI::BgApi::getServiceEntry(group.m_bgId, entry) != 0) {
            HDT_TRACE(HDT_TRC_INFO, "HDT::hdtCreateListOfBgs: BG is not assigned to HD service");
            continue;
        }
        HDT_TRACE(HDT_TRC_INFO, "HDT::hdtCreateListOfBgs: BgApi::getServiceEntry() SUCCESS, Bgid=%d, bgCount=%d",
                  group.m_bgId, list.m_count);
        // One byte longer than the field and zeroed, so that a field filled to its end still
        // becomes a terminated text.
        char text[sizeof entry.m_data + 1] = {};
        std::memcpy(text, entry.m_data, sizeof entry.m_data);
        const int32_t tod = hdtLogoffTod(text);
        if (tod < 0) {
            HDT_TRACE(HDT_TRC_INFO,
                      "HDT::hdtCreateListOfBgs: BG Not added to the current BG list since auto log-off is disabled, "
                      "index=%d, Bgid=%d \n",
                      list.m_count, group.m_bgId);
            continue;
        }
        HDT_TRACE(HDT_TRC_INFO,
                  "HDT::hdtCreateListOfBgs: BG added to the current BG list, index=%d, Bgid=%d, Logoff TOD= "
                  "%2.2d:%2.2d \n",
                  list.m_count, group.m_bgId, (tod / 60) % 24, tod % 60);
        // The loop condition keeps this index below HDT_MAX_BGS. Entries from m_count on may be
        // left over from an earlier fill and must not be read.
        list.m_entries[static_cast<std::size_t>(list.m_count++)] = {group.m_bgId, tod};
    }
    // The list is full: no further group is asked for.
    HDT_TRACE(HDT_TRC_INFO, "HDT::hdtCreateListOfBgs: bgCount =%d exceed HDT_MAX_BGS ", list.m_count);
}

// At 23:50 (1430) a group at 1440 is 10 minutes away and one at 00:05 (5) is 15, so the first is
// chosen. At 08:30 a group at 510 is 1440 minutes away. With times of 1 to 1440, equal distances
// mean equal times of day, so tied groups share m_tod.
sHdtNextLogoff hdtChooseNext(const HdtBgList& list, int32_t nowMinute)
{
    sHdtNextLogoff next;
    // Minutes from now until a time of day: later today, or tomorrow.
    const auto until = [nowMinute](int32_t tod) { return tod > nowMinute ? tod - nowMinute : tod + 1440 - nowMinute; };
    for (int32_t i = 0; i < list.m_count; ++i) {
        const sHdtBg& bg = list.m_entries[static_cast<std::size_t>(i)];
        const int32_t minutes = until(bg.m_tod);
        // The test for an empty list takes the first group; without it the initial m_minutes of 0
        // would beat every distance.
        if (next.m_bgIds.empty() || minutes < next.m_minutes) {
            next.m_minutes = minutes;
            next.m_tod = bg.m_tod;
            next.m_bgIds.assign(1, bg.m_bgId);
        } else if (minutes == next.m_minutes) {
            next.m_bgIds.push_back(bg.m_bgId);
        }
    }
    return next;
}

int hdtBgTableUtil(int32_t bgId)
{
    HDT_TRACE(HDT_TRC_INFO, "HDT::hdtBgTableUtil: Find endpoints subscribed to Home Base HD");
    auto rows = std::make_unique<SDAL::sHdActiveHome[]>(HDT_PAGE_ROWS);
    const sCommonContextId none{};
    int64_t last = 0;
    int loggedOff = 0;
    for (;;) {
        int count = 0;
        if (SDAL::sdalReadActiveHomes(last, HDT_PAGE_ROWS, rows.get(), count) != SDAL::SDAL_OK) return -1;
        HDT_TRACE(HDT_TRC_INFO, "HDT::hdtBgTableUtil: Number of Rows fetched from DB = %d", count);
        for (int i = 0; i < count; ++i) {
            const SDAL::sHdActiveHome& row = rows[static_cast<std::size_t>(i)];
            // Moved on for rows of other groups too: a full page without a match would otherwise
            // be fetched again without end.
            last = row.m_index;
            int32_t homeBg = -1;
            const bool known = RSS::getSubSvcBgId(row.m_dn, homeBg) == 0;
            // The home record (session flag, remote number) is read for
            // the trace only when the trace is on.
            SDAL::sHdhSvcData home;
            if (gHdtTrid >= 0 && OpRttTstFlag(gHdtTrid, HDT_TRC_INFO)) {
                std::memcpy(home.m_hdr.m_dn, row.m_dn, std::min(sizeof home.m_hdr.m_dn, sizeof row.m_dn));
                home.m_hdr.m_dn[sizeof home.m_hdr.m_dn - 1] = '\0';
                if (SDAL::sdalReadHdhData(home) != SDAL::SDAL_OK) home.m_active = 0;
            }
            HDT_TRACE(HDT_TRC_INFO, "HDT::hdtBgTableUtil: Row %d fetched BGL info - BgId=%d, HdSession=%d, HomeDn=%s", i,
                      homeBg, static_cast<int>(home.m_active), row.m_dn);
            if (known && homeBg == bgId) {
                HDT_TRACE(HDT_TRC_INFO, "HDT::hdtBgTableUtil: Logoff HD session for Home Base Sub DN %s, RemoteDN %s",
                          row.m_dn, home.m_partner);
                // A partly done log-off counts as done. After a failure the walk goes on with the
                // next row.
                if (HdUtils::hdLogoff(row.m_dn, none, "") <= HdUtils::HD_DONE_PARTIAL)
                    ++loggedOff;
                else
                    HDT_TRACE(HDT_TRC_ERROR, "HDT::hdtBgTableUtil: Failure in logging off Home Base Sub DN %s", row.m_dn);
            }
            HDT_TRACE(HDT_TRC_INFO, "HDT::hdtBgTableUtil: last_index %d", static_cast<int>(last));
        }
        // A short page is the last one. With exactly 1000 sessions a second read brings no rows
        // and ends the loop.
        if (count < HDT_PAGE_ROWS) return loggedOff;
    }
}
