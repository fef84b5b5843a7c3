// The automatic log-off of hot desking: the business groups that name a
// time of day at which their users are logged off, the choice of the next
// log-off time, and the log-off of one group's sessions. The group's time
// is its hot-desking service entry (service 154, BgApi::getServiceEntry),
// the text "HH:MM" (anything else: no automatic log-off).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int HDT_MAX_BGS = 6000;
constexpr int HDT_PAGE_ROWS = 1000;
constexpr int32_t HDT_TOD_MIDNIGHT = 1440;  // 00:00 counts as the end of the day
constexpr int32_t HDT_BG_SERVICE = 154;

struct sHdtBg
{
    int32_t m_bgId = 0;
    int32_t m_tod = 0;  // minutes after midnight, 1 to 1440
};

struct HdtBgList
{
    int32_t m_count = 0;
    std::array<sHdtBg, HDT_MAX_BGS> m_entries{};
};

// The next log-off: in how many minutes, at which time of day, for which
// groups (every group that names that time). No group: 0 minutes.
struct sHdtNextLogoff
{
    int32_t m_minutes = 0;
    int32_t m_tod = 0;
    std::vector<int32_t> m_bgIds;
};

// The log-off time of a group's service entry text: 1 to 1440, -1 none.
int32_t hdtLogoffTod(const char* text);
// Fills the list with the groups that have automatic log-off, in the order
// of their ids, at most HDT_MAX_BGS; the walk over the groups ends at their
// end, at a database failure, and after at most HDT_MAX_BGS failed steps.
void hdtCreateListOfBgs(HdtBgList& list);
// The next log-off after `nowMinute` (0 to 1439, local time): the nearest
// time of day still to come, today or, when none is left today, tomorrow;
// a time equal to now is tomorrow's.
sHdtNextLogoff hdtChooseNext(const HdtBgList& list, int32_t nowMinute);
// Logs off every active session of a home number of the group, reading the
// sessions in pages of HDT_PAGE_ROWS: the number logged off, -1 when the
// data could not be read (what was logged off before stays so).
int hdtBgTableUtil(int32_t bgId);
