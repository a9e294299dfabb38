#pragma once
// The six file choosers of the game, one per request that opens or saves a
// file: title, filter, default extension and whether the file must exist.
// Every chooser starts in the last-used folder and offers "All files(*.*)"
// as its second filter.

#include <cstddef>

#include "platform/gui/file_chooser.h"

enum class FileRequestKind {
    openChips,
    openLand,
    openGame,
    openScenario,
    saveLog,
    loadLog,
};

// The chooser's request for the kind, starting in gameSettings.lastUsedFolder.
FileChooserRequest fileRequestFor(FileRequestKind kind);
