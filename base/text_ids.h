// The ids of the string table's texts (app/res/strings.inc holds the
// English texts, the language files their translations as "ID<number>="):
// one numbering for every layer that looks a text up and for the resource
// script, whose compiler reads only #define.
#pragma once

#define IDS_EGDB_NOT_IN_USE 132  // Velmora is not using an endgame database, but you have th...
#define IDS_GAME_OVER 133  // Game over
#define IDS_DRAW_DECLARED 134  // Draw declared
#define IDS_DXP_LISTENING 135  // Listening for Dxp connections
#define IDS_DXP_CONNECTION_ESTABLISHED 136  // Connection established
#define IDS_DXP_LISTENING_TERMINATED 137  // Listening terminated
#define IDS_TIME_1_SEC 138  // 1 sec/move
#define IDS_TIME_2_SEC 139  // 2 sec/move
#define IDS_TIME_3_SEC 140  // 3 sec/move
#define IDS_TIME_5_SEC 141  // 5 sec/move
#define IDS_TIME_7_SEC 142  // 7 sec/move
#define IDS_TIME_10_SEC 143  // 10 sec/move
#define IDS_TIME_15_SEC 144  // 15 sec/move
#define IDS_TIME_20_SEC 145  // 20 sec/move
#define IDS_TIME_30_SEC 146  // 30 sec/move
#define IDS_TIME_1_MIN 147  // 1 min/move
#define IDS_TIME_2_MIN 148  // 2 min/move
#define IDS_TIME_5_MIN 149  // 5 min/move
#define IDS_TIME_10_MIN 150  // 10 min/move
#define IDS_TIME_30_MIN 151  // 30 min/move
#define IDS_TIME_1_HOUR 152  // 1 hour/move
#define IDS_TIME_INFINITE 153  // infinite
#define IDS_SETUP_MODE_HELP 154  // Setup mode: use left mouse button for black pieces, right...
#define IDS_DXP_ATTEMPTING_CONNECTION 155  // Attempting connection to
#define IDS_DXP_CONNECTED 156  // Connected
#define IDS_DXP_CONNECTION_ATTEMPT_FAILED 157  // Connection attempt failed
#define IDS_DXP_CANNOT_CONNECT 158  // Cannot connect to remote host
#define IDS_DXP_UNSUCCESSFUL 159  // Unsuccessful
#define IDS_DXP_GAMEEND_RECEIVED 160  // DXP_GAMEEND received, reason %d, stop code %d
#define IDS_DXP_GAMEEND_ACKNOWLEDGED 161  // DXP_GAMEEND received and acknowledged.
#define IDS_DXP_GAMEREQ_ACCEPTED 162  // DXP_GAMEREQ accepted
#define IDS_DXP_GAMEACC_FROM 163  // GAMEACC from %s
#define IDS_DXP_JUMPED_MISMATCH 164  // number jumped dont match
#define IDS_DXP_MOVE_ERROR 165  // MOVE error
#define IDS_DXP_MOVE_SQUARES_MISMATCH 166  // cannot match from and to squares of received move
#define IDS_DXP_CONNECTION_LOST 167  // Connection lost
#define IDS_NO_LIMIT 168  // No limit
#define IDS_EGDB_INIT_BEFORE_SEARCH 169  // before search
#define IDS_EGDB_INIT_IN_PARALLEL 170  // in parallel with search
#define IDS_NO_WLD_DATABASE_FOUND 171  // No WLD database found in '%s'
#define IDS_WLD_DATABASE_FOUND 172  // WLD database found with %d pieces.
#define IDS_WLD_DATABASE_CHECK 173  // WLD Endgame Database Check
#define IDS_CHOOSE_WLD_FOLDER 174  // Choose the WLD database directory
#define IDS_CHOOSE_MTC_FOLDER 175  // Choose the MTC database directory
#define IDS_NO_MTC_DATABASE_FOUND 176  // No MTC database found in '%s'
#define IDS_MTC_DATABASE_FOUND 177  // MTC database found with %d pieces.
#define IDS_MTC_DATABASE_CHECK 178  // MTC Endgame Database Check
#define IDS_TWO_MOVE_BALLOTS 179  // 2-move ballots
#define IDS_THREE_MOVE_BALLOTS 180  // 3-move ballots
#define IDS_SELECT_PDN_FILE_TO_SAVE 181  // Select PDN file to save game to
#define IDS_FILE_TOO_BIG 182  // File is too big!
#define IDS_RESULT_WHITE_WIN 183  // White win
#define IDS_RESULT_BLACK_WIN 184  // Black win
#define IDS_RESULT_DRAW 185  // Draw
#define IDS_RESULT_UNKNOWN 186  // Unknown
#define IDS_AVERAGE_TIME_TOO_SHORT 187  // Average time per move cannot be less than .1 second
#define IDS_EGDB_OFF 188  // Disabled
#define IDS_EGDB_STATE_READY 189  // Ready
#define IDS_EGDB_STATE_INITIALIZING 190  // Initializing
#define IDS_EGDB_STATE_UNINITIALIZED 191  // Uninitialized
#define IDS_EGDB_STATE_DISABLED 192  // Disabled
#define IDS_EGDB_STATE_INIT_FAILED 193  // Init failed
#define IDS_MODE_NORMAL 194  // Normal
#define IDS_MODE_TWO_PLAYERS 195  // 2-Player
#define IDS_MODE_ANALYSIS 196  // Analysis
#define IDS_MODE_ANALYSIS_ALLSCORES 197  // Analysis allscores
#define IDS_MODE_AUTOPLAY 198  // Autoplay
#define IDS_MODE_SETUP 199  // Setup
#define IDS_MODE_DXP_INITIATOR 200  // Dxp Initiator
#define IDS_MODE_DXP_FOLLOWER 201  // Dxp Follower
#define IDS_MODE_ANALYZE_GAME 202  // Analyze game
#define IDS_MODE_ANALYZE_GAME_ALLSCORES 203  // Analyze game allscores
#define IDS_MODE_ANALYZE_PDN 204  // Analyze PDN
#define IDS_MODE_ANALYZE_PDN_ALLSCORES 205  // Analyze PDN allscores
#define IDS_STATUS_EGDB 206  // Egdb
#define IDS_STATUS_SEARCH_MODE 207  // Search mode
#define IDS_PONDERING_MOVE 208  // pondering move
#define IDS_PONDER_MOVE 209  // ponder move
#define IDS_PONDER_RESULT 210  // ponder result
#define IDS_CLOCK_TEXT 211  // W %02d:%02d   B %02d:%02d moves %d 
#define IDS_TIP_STOP_SEARCHING 212  // Stop searching
#define IDS_TIP_START_SEARCHING 213  // Start searching
#define IDS_TIP_BACK_TO_START 214  // Back to start
#define IDS_TIP_BACK_ONE_MOVE 215  // Back one move
#define IDS_TIP_FORWARD_ONE_MOVE 216  // Forward one move
#define IDS_TIP_FORWARD_TO_END 217  // Forward to end
#define IDS_TIP_SIDE_TO_MOVE 218  // Change color of side to move
#define IDS_POSITION_TO_CLIPBOARD 219  // Position to clipboard
#define IDS_GAME_TO_CLIPBOARD 220  // Game to clipboard
#define IDS_NEW_GAME 221  // New game
#define IDS_NO_MOVES_IN_GAME 222  // There are no moves in the current game.
#define IDS_INFO 223  // Info
#define IDS_ANALYZE_NEEDS_FIXED_TIME 224  // Select a fixed time per move for Analyze Game.
#define IDS_SETTINGS_CONFLICT 225  // Settings Conflict
#define IDS_ANALYZE_TIME_INFINITE 226  // Search time per move is set to Infinite.  Select a shorte...
#define IDS_CANNOT_OPEN_PDN_FILE 227  // Cannot open PDN file.
#define IDS_ERROR_PARSING_PDN_FILE 228  // Error parsing PDN file.
#define IDS_TIME_CHANGED_TO_INFINITE 229  // Search time was changed from Game time to Infinite.
#define IDS_VERIFY_CRC_FAILED 230  // CRC failed
#define IDS_VERIFY_ERRORS 231  // errors
#define IDS_VERIFY_NO_ERRORS 232  // No errors
#define IDS_VERIFY_OK 233  // OK
#define IDS_WORD_VALUE 234  // value
#define IDS_WORD_DEPTH 235  // depth
#define IDS_WORD_KNPS 236  // kN/s
#define IDS_WORD_PV 237  // pv
#define IDS_WORD_SEC 238  // sec
#define IDS_SAVE_PDN_TITLE 239  // Select PDN file to save game to
#define IDS_LOAD_PDN_TITLE 240  // Select PDN file to load
#define IDS_PANE_GAME 241  // Game
#define IDS_PANE_STATUS 242  // Status
#define IDS_PANE_PONDER 243  // Ponder
#define IDS_PANE_DXP 244  // DamExchange
#define IDS_PANE_CLOCK 245  // Clock
#define IDS_GAMES_READ 246  // games read
#define IDS_NO_MOVES 247  // no moves
#define IDS_THINKING 248  // Thinking...
#define IDS_READ_FROM_PDN_FILE 249  // read from PDN file
#define IDS_EGDB_STATE_READY_FEWER_PIECES 250  // Ready with %d of %d pieces: damaged files, see the databas...
#define IDS_EGDB_STATE_READY_DAMAGED 251  // Ready: damaged files, see the database log
#define IDS_WLD_DATABASE_UNUSABLE 252  // The WLD database in '%s' cannot be used: its blocks were w...
#define IDS_VERIFY_NO_CRC 253  // no known CRC
#define IDS_VERIFY_CANNOT_READ 254  // cannot be read
#define IDS_FEN_SQUARE_OF_BOTH_COLOURS 255  // Position refused: square %d holds both a white and a black ...
#define IDS_FEN_BLACK_MAN_CROWNING_ROW 256  // Position refused: a black man stands on square %d, its crow...
#define IDS_FEN_WHITE_MAN_CROWNING_ROW 257  // Position refused: a white man stands on square %d, its crow...
#define IDS_FEN_TOO_MANY_WHITE 258  // Position refused: White has %d pieces, more than 20
#define IDS_FEN_TOO_MANY_BLACK 259  // Position refused: Black has %d pieces, more than 20
#define IDS_FEN_OFF_THE_BOARD 260  // Position refused: a piece stands off the board
#define IDS_WHOLE_GAME_ON_CLIPBOARD 261  // The whole game is on the clipboard.
#define IDS_ERROR_CAPTION 262  // Error
#define IDS_DXP_REQUEST_REFUSED 280  // game request refused: the position or the time control ca...
#define IDS_DXP_ACCEPT_IGNORED 281  // an accept without a request outstanding is ignored
#define IDS_DXP_MATCH_STOPS 282  // game request refused (code %d): the match stops
#define IDS_DXP_MOVE_NO_GAME 283  // a move with no game in progress is ignored
#define IDS_DXP_MOVE_OUT_OF_TURN 284  // a move out of turn is ignored
#define IDS_DXP_CAPTURED_DIFFER 285  // the captured pieces differ from the one legal move of the...
#define IDS_DXP_GAMEEND_NO_GAME 286  // a game end with no game in progress is ignored
#define IDS_DXP_BACKREQ_REFUSED 287  // take-back to move %d refused: no such move in the game
#define IDS_DXP_LINE_TOO_LONG 288  // protocol error: more than 132 characters without a NUL
#define IDS_DXP_BAD_HEADER 289  // protocol error: an empty message or one of no known kind
#define IDS_DXP_SEND_FAILED 290  // a send failed or did not finish in time
#define IDS_NO_START_POSITIONS 291  // The start positions file holds no game: no match starts.
#define IDS_MATCH_NO_GAME 292  // The match has no game to play.
#define IDS_MATCH_VALUES_KEPT 293  // No number a game request can carry; the old value is kept...
#define IDS_MATCH_FIELD_MINUTES 294  // minutes
#define IDS_MATCH_FIELD_MOVES 295  // moves
#define IDS_MATCH_FIELD_INITIAL 296  // initial time
#define IDS_MATCH_FIELD_INCREMENT 297  // increment
#define IDS_MATCH_NO_TIME 298  // An initial time and an increment of 0 leave no time to pl...
#define IDS_RESET_SETTINGS_REFUSED 299  // Reset settings to default is not available during DamExch...
#define IDS_DXP_REQUEST_DURING_MATCH 300  // game request refused: this side leads a match, which goes on
#define IDS_MATCH_RECORD_NOT_FOUND 301  // No match can be resumed: the match files hold the games of...
#define IDS_DXP_CONNECT_WHILE_LISTENING 302  // No connection to %s is attempted: this side is listening f...
#define IDS_DXP_CONNECT_WHILE_CONNECTED 303  // No connection to %s is attempted: a connection is in use; ...
#define IDS_CANNOT_WRITE_FILE 304  // Cannot write %s: %s
#define IDS_CANNOT_WRITE_GAME 305  // Cannot write the game to %s: %s. The file is left as it was.
#define IDS_MATCH_FILE_NOT_MOVED 306  // the match files are left as they are: %s cannot be moved ...
#define IDS_MATCH_FILE_NOT_WRITTEN 307  // %s is not written: %s. It is written at the next game end
#define IDS_MATCH_NOT_RESTORED 308  // The match cannot be resumed: %s cannot be moved to %s: %s...
#define IDS_MATCH_GAMES_UNWRITTEN 309  // The match cannot be resumed: games already played are not...
#define IDS_DXP_CANNOT_LISTEN 310  // Cannot listen for Dxp connections on port %d
#define IDS_PDN_FILES_FILTER 340  // PDN Files (*.pdn)
#define IDS_ALL_FILES_FILTER 341  // All Files (*.*)
