// The columns of the registration file's two folded tables, named by the
// schemas that make them and by the upgrade that moves a file of the
// narrow tables into them (XlaRegFold.h).
#pragma once

// A binding's one row (XlaContactList.cpp).
#define XLA_CONTACT_TABLE_COLUMNS                   \
    " binding_id INTEGER PRIMARY KEY,"              \
    " ep_id INTEGER NOT NULL,"                      \
    " host TEXT NOT NULL,"                          \
    " port INTEGER NOT NULL DEFAULT 0,"             \
    " associated_ep_id INTEGER NOT NULL DEFAULT 0," \
    " conn_id INTEGER NOT NULL DEFAULT -1,"         \
    " conn_path INTEGER NOT NULL DEFAULT 0,"        \
    " contact_uri TEXT NOT NULL DEFAULT '',"        \
    " contact_attrs INTEGER NOT NULL DEFAULT 0,"    \
    " location_domain TEXT NOT NULL DEFAULT '',"    \
    " srtp_mode INTEGER NOT NULL DEFAULT 0,"        \
    " value1 INTEGER NOT NULL DEFAULT 0,"           \
    " value2 INTEGER NOT NULL DEFAULT 0,"           \
    " number TEXT NOT NULL DEFAULT '',"             \
    " host_name TEXT NOT NULL DEFAULT '',"          \
    " aor TEXT NOT NULL DEFAULT '',"                \
    " mac TEXT NOT NULL DEFAULT '',"                \
    " priority INTEGER NOT NULL DEFAULT 0,"         \
    " expiration INTEGER NOT NULL DEFAULT 0,"       \
    " call_id_crc INTEGER NOT NULL DEFAULT 0,"      \
    " type INTEGER NOT NULL DEFAULT 0,"             \
    " uuid TEXT NOT NULL DEFAULT '',"               \
    " ttl INTEGER NOT NULL DEFAULT 0,"              \
    " stamp INTEGER NOT NULL DEFAULT 0,"            \
    " fork INTEGER NOT NULL DEFAULT -1,"            \
    " cseq INTEGER NOT NULL DEFAULT 0,"             \
    " status INTEGER NOT NULL DEFAULT 0"

// An endpoint's registration row (XlaEpInfo.cpp).
#define XLA_ENDPOINT_REG_TABLE_COLUMNS              \
    " ep_id INTEGER PRIMARY KEY,"                   \
    " registered INTEGER NOT NULL DEFAULT 1,"       \
    " aor TEXT NOT NULL DEFAULT '',"                \
    " cluster_node INTEGER,"                        \
    " ttl INTEGER"
