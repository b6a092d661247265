// Ids of the DamExchange dialogs (Make Connection, Start DamExchange match)
// and of their controls; shared by their resource script and their dialog
// procedures.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_MAKE_CONNECTION 117
#define IDD_START_MATCH 118

// Make Connection
#define IDC_CONNECT_HOST 1000
#define IDC_CONNECT_HOST_LABEL 1052

// Start DamExchange match
#define IDC_MATCH_FIRST 1002         // minutes, or the initial seconds
#define IDC_MATCH_SECOND 1001        // moves, or the increment
#define IDC_MATCH_MINUTES_LABEL 1004
#define IDC_MATCH_INITIAL_LABEL 1063
#define IDC_MATCH_MOVES_LABEL 1003
#define IDC_MATCH_INCREMENT_LABEL 1062
#define IDC_MATCH_REPEAT 1058
#define IDC_MATCH_INCREMENTAL 1061
#define IDC_MATCH_RESUME 1014
#define IDC_MATCH_BALLOTS 1037
#define IDC_MATCH_BALLOTS_LABEL 1055
#define IDC_MATCH_FILE 1036
#define IDC_MATCH_BROWSE 1059
