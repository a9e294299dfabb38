#pragma once
// The Network dialog's two text panes, the event log and the chat, keep
// their lines in rings of 101 lines: each new line goes in at the write
// index, the oldest is dropped once the ring is full, and the pane shows the
// last 100 lines joined, with "_" after them as a cursor mark.

inline constexpr int ringLineCount = 101;
inline constexpr int ringLineBytes = 256;
// The longest pane text: 100 full lines, the mark and the NUL.
inline constexpr int ringPaneBytes = (ringLineCount - 1) * (ringLineBytes - 1) + 2;

struct LineRing {
    char lines[ringLineCount][ringLineBytes] = {};
    int writeIndex = 0;
    int startIndex = 0;
};

extern LineRing eventLogRing;  // pane 1000
extern LineRing chatRing;      // pane 1050

// Adds text followed by "\r\n" as the next line. A text too long for a line
// is cut on a UTF-8 character boundary, so the line still ends in "\r\n".
void pushRingLine(LineRing& ring, const char* text);

// The pane's text: the kept lines, oldest first, then "_". Always
// NUL-ended within capacity (at least 1); returns its length.
int ringPaneText(const LineRing& ring, char* out, int capacity);
