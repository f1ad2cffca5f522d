// Folder scans: every file of one extension in a folder becomes a file object (dialog
// kind 11) in a list kept in order of name. The gallery, texture and library folders are
// read this way.
//
// Names are compared by bytes (strcmp: "B" < "C" < "a"); the extension and the first name
// match without regard to case. One folder search runs at a time.
#pragma once

#include <cstdint>

#include "framework/v_array.h"
#include "framework/v_file_stream.h"

// Lists the files folder\*.EXT (the folder is the record's text up to its name end; a
// separator, the kind it already uses, is added when it lacks one) into `list`, a V_Array of V_FileStream pointers
// the caller owns together with the objects put in it. A file whose name without
// extension, upper-cased, equals `firstName` (upper case, or null for none) goes to index
// 0; every other file is inserted by name after it. `extensionCode` spells the extension
// ('BMP' and a zero byte). Files whose path or name would not fit are skipped, as are
// folders. Answers the list's count, or -1 without a list. A folder that cannot be
// searched leaves the list as it was.
[[nodiscard]] int32_t ScanDirectory(const V_PathRecord& folder, const char* firstName, uint32_t extensionCode,
                                    V_Array* list);

// The search behind ScanDirectory. The record's text holds the pattern ("*.BMP") from its
// folder length on; each name found replaces it there and the record's lengths describe
// it (split at its last dot past the first character; a trailing dot starts no
// extension). FindFirstInFolder: 0 found, -1 none (no search stays open then).
// FindNextInFolder: 0 found, 1 no more, -1 without a search. EndFolderSearch: 0, or -1
// without a search.
[[nodiscard]] int32_t FindFirstInFolder(V_PathRecord& record);
[[nodiscard]] int32_t FindNextInFolder(V_PathRecord& record);
int32_t EndFolderSearch();

// Inserts `file` into `list` (ascending by name, from index `first` on) with a binary
// search; appended when it sorts after the last. Nothing without a list or a file.
// Answers the array's result (0, or its error code).
int32_t InsertSortedByName(V_Array* list, V_FileStream* file, int32_t first);
