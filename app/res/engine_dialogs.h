// Ids of the engine dialogs (Endgame db and Hashtable Options, Parallel
// Search Control, Verify WLD Database Files) and of their controls; shared by
// their resource script and their dialog procedures.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_EGDB_OPTIONS 119
#define IDD_PARALLEL_SEARCH 126
#define IDD_VERIFY_DB 130

// Endgame db and Hashtable Options
#define IDC_HASH_SIZE 1005
#define IDC_WLD_CACHE 1006
#define IDC_WLD_DIR 1007
#define IDC_WLD_ENABLE 1008
#define IDC_WLD_MAXPIECES 1009
#define IDC_WLD_MAXKINGS 1010
#define IDC_WLD_CACHE_LABEL 1011
#define IDC_MTC_ENABLE 1012
#define IDC_WLD_CHECK 1013
#define IDC_WLD_INIT 1014
#define IDC_MTC_CHECK 1015
#define IDC_MTC_DIR 1016
#define IDC_WLD_BROWSE 1017
#define IDC_MTC_BROWSE 1018
#define IDC_WLD_VERIFY 1019
#define IDC_HASH_SIZE_LABEL 1038
#define IDC_WLD_MAXPIECES_LABEL 1039
#define IDC_WLD_MAXKINGS_LABEL 1040
#define IDC_WLD_INIT_LABEL 1041
#define IDC_WLD_DIR_LABEL 1042
#define IDC_MTC_DIR_LABEL 1043
#define IDC_WLD_GROUP 1056
#define IDC_MTC_GROUP 1057

// Parallel Search Control
#define IDC_THREADS 1020
#define IDC_CORES 1022
#define IDC_CORES_LABEL 1053
#define IDC_THREADS_LABEL 1054

// Verify WLD Database Files
#define IDC_VERIFY_TEXT 1035
