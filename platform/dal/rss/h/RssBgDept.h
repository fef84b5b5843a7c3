// Departments of business groups in the node database: a department id and
// its name, table rss_bg_department(dept_id PK, name).
#pragma once

#include <cstddef>
#include <cstdint>

#include "RssSubscriber.h"

namespace RSS
{
constexpr int RSS_DEPT_NAME_SIZE = 61;  // at most 60 characters and a NUL

class BGDeptTblModifier
{
public:
    // The name of department deptId into name (size bytes, cut to fit and
    // terminated): RSS_OK, RSS_NO_SUCH_SUBSCRIBER when there is no such
    // department, RSS_BAD_ARGUMENT (id below 1, no room), RSS_DB_FAILURE.
    static int getDeptName(int32_t deptId, char* name, std::size_t size);
};

// Provisions a department (replacing one of the same id); RSS_OK or an error
// as above (a name of more than 60 characters is refused).
int rssSeedBgDepartment(int32_t deptId, const char* name);
} // namespace RSS
