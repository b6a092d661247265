// Ids of the Game Time, Game Information and Select Game dialogs and of their
// controls; shared by their resource script and their dialog procedures.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_GAME_TIME 125
#define IDD_GAME_INFO 127
#define IDD_SELECT_GAME 128

// Game Time
#define IDC_TIME_MOVES 1017
#define IDC_TIME_MINUTES 1018
#define IDC_TIME_OPERATOR 1019
#define IDC_TIME_INITIAL 1058
#define IDC_TIME_INCREMENT 1036
#define IDC_TIME_INCREMENT_MODE 1060
#define IDC_TIME_MOVES_LABEL 1049
#define IDC_TIME_MINUTES_LABEL 1050
#define IDC_TIME_OPERATOR_LABEL 1051

// Game Information
#define IDC_INFO_EVENT 1025
#define IDC_INFO_DATE 1024
#define IDC_INFO_WHITE 1023
#define IDC_INFO_BLACK 1026
#define IDC_INFO_RESULT 1027
#define IDC_INFO_EVENT_LABEL 1044
#define IDC_INFO_DATE_LABEL 1045
#define IDC_INFO_WHITE_LABEL 1046
#define IDC_INFO_BLACK_LABEL 1047
#define IDC_INFO_RESULT_LABEL 1048

// Select Game
#define IDC_SELECT_GAME_LIST 1028
