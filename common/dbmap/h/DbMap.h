// Names of the node database's tables and columns that more than one
// provisioning model reads, as string literals so that statements can be
// composed at compile time ("select ... from " DBMAP_COS_TABLE " where ...").
#pragma once

// Classes of service and the tables keyed by a class-of-service number.
#define DBMAP_COS_TABLE "CLASS_SERVICE_T"
#define DBMAP_COS_ID "COS_ID"
#define DBMAP_COS_NUMBER "COS_NUMBER"
#define DBMAP_COS_NAME "COS_NAME"
#define DBMAP_COS_DEFAULT_CPC "DEFAULT_CPC_COS"
#define DBMAP_COS_IS_DEFAULT "IS_DEFAULT"
#define DBMAP_COS_MAP_TABLE "COS_MAPPING_T"
#define DBMAP_OLI_COS_MAP_TABLE "OLI_COS_MAPPING_T"

// Rate areas and what a rate area names.
#define DBMAP_RATE_AREA_TABLE "RATE_AREA_T"
#define DBMAP_SLHR_TABLE "IN_SVCLOGIC_HOST_ROUTE_T"
#define DBMAP_OPC_TABLE "OPC_T"
#define DBMAP_LOGICAL_NODE_TABLE "LOGICAL_NODE_T"
#define DBMAP_LOCAL_TOLL_TABLE "LOCAL_TOLL_T"

// Tables that refer to classes of service and rate areas.
#define DBMAP_E164_CODE_TABLE "E164_CODE_T"
#define DBMAP_TRUNK_GROUP_TABLE "TRUNK_GROUP"
#define DBMAP_SUBSCRIBER_PROFILE_TABLE "SUBSCRIBER_PROFILE_T"
// The alias (ALIAS_T.ALIAS_ID) a subscriber profile names as its SIP URI;
// such an alias may not be removed.
#define DBMAP_SUBSCRIBER_PROFILE_ALIAS_ID "ALPHANUM_SIPURI_ID"
#define DBMAP_DOMAIN_CODE_TABLE "DOMAIN_CODE_T"
