#pragma once
// Where a program keeps the files it makes for the user (codeplug backups,
// the service log), per user and per program:
//  - Linux: $XDG_DATA_HOME/<appname in lower case> when $XDG_DATA_HOME is an
//    absolute path, else ~/.local/share/<appname in lower case>;
//  - Windows: <the roaming application data folder>\<appName>, from the
//    known-folder API (FOLDERID_RoamingAppData).
// The folder is not made here; whoever writes into it makes it. Empty when the
// user has no home folder to put it in.
#include <filesystem>
#include <string>

std::filesystem::path UserDataFolder(const std::string& appName);
