#pragma once
// The player's settings file: one "Name=value" line per value, numbers in
// decimal, read and written the same way whatever locale the player runs.
// It lives at $XDG_CONFIG_HOME/quorvellans/settings.ini, or under
// ~/.config when XDG_CONFIG_HOME is unset.
//
// open() reads the whole file into the table (a missing file is an empty
// store, as a missing registry key was created empty); close() writes the
// table to a temporary file beside it and renames that over the settings
// file, so a crash or a full disk leaves either the old file or the new one,
// never half of one. Where that cannot be done (the folder is read-only, the
// disk is full, the file cannot be renamed over) but the file itself may be
// written, the table is written over the file in place, rather than lost. A settings file that is a link to a file elsewhere is
// replaced there and stays a link. Lines the game does not know are kept
// from one save to the next, as long as the table has room for them beside
// the game's own values.

#include <cstddef>

#include "platform/settings/settings_table.h"

class FileSettingsStore final : public TableSettingsStore {
public:
    // An empty path is a store that cannot be opened: the game then runs on
    // its defaults and saves nothing.
    explicit FileSettingsStore(const char* path);

    // False when the path is empty, names something other than a regular
    // file, or the file cannot be read.
    bool open() override;
    // Writes only when something was written since open(). False when the
    // folder cannot be made or the file can be neither replaced nor written
    // in place.
    bool close() override;
    const char* place() const override { return path_; }

    const char* path() const { return path_; }

private:
    bool readFile();
    bool writeFile();

    char path_[settingValueCapacity];
};

// The settings file's path for this user. False when no home folder is
// known or the path does not fit.
bool settingsFilePath(char* out, size_t capacity);
