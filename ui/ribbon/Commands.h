#pragma once
// The main window's command numbers and the rule that enables each one. The rules are a plain
// function of the window's state so that the ribbon, the menus and the tests share them.

#include <QString>

namespace tv::cmd {

inline constexpr int New = 32779;
inline constexpr int Reply = 32780;
inline constexpr int Forward = 32781;
inline constexpr int Delete = 32782;
inline constexpr int SendAgain = 32825;
inline constexpr int EmptyWastebasket = 32824;
inline constexpr int Print = 32817;
inline constexpr int PrintPreview = 32818;
inline constexpr int Copy = 57634;
inline constexpr int Cut = 57635;
inline constexpr int Paste = 57637;
inline constexpr int Undo = 57643;
inline constexpr int SelectAll = 2786;
inline constexpr int MarkRead = 32788;
inline constexpr int MarkUnread = 32797;
inline constexpr int MoveTo = 32778;
inline constexpr int AddToFavorites = 32807;
inline constexpr int SaveAppointment = 1600;
inline constexpr int SaveNote = 1601;
inline constexpr int Search = 32805;
inline constexpr int Call = 33101;
inline constexpr int AutoReply = 4279;
inline constexpr int Sync = 32798;
inline constexpr int Cancel = 32799;
inline constexpr int Rules = 32785;
inline constexpr int Settings = 32786;
inline constexpr int Groups = 32821;
inline constexpr int Import = 32822;
inline constexpr int Export = 32823;
inline constexpr int NewFolder = 32771;
inline constexpr int Rename = 32775;
inline constexpr int Remove = 32776;
inline constexpr int Conversation = 32784;
inline constexpr int LookFirst = 3210;
inline constexpr int LookLast = 3218;
inline constexpr int RecentFirst = 57616;
inline constexpr int RecentLast = 57625;
inline constexpr int About = 57664;
inline constexpr int Exit = 57665;
inline constexpr int OpenWindow = 32772;
inline constexpr int Website = 32773;
inline constexpr int TrayExit = 32777;

// What the enabling rules look at.
struct Context {
    int listStyle = 0; // 0 List, 1 Balloon, 2 Chat
    int currentFolder = 1;
    int contextMessage = -1;    // LocalId a context menu was opened on
    int selectedCount = 0;      // selected rows of the message list
    bool hasTarget = false;     // a target message exists (and was found)
    bool targetIsAdmin = false; // its Flags carry the administrator bit
    bool copyAvailable = false; // the message area (or conversation view) has a selection
    bool connected = false;
    bool syncRunning = false; // syncState -1
    int menuFolder = 0;       // drop-highlighted tree folder, else the current folder
    int contextFolder = 0;    // the folder a folder menu was opened on; 0 none
};

bool Enabled(int command, const Context& c);

} // namespace tv::cmd
