// Recovery copies: what a session that ends without asking (a termination signal: a
// logout, a closed terminal, Ctrl+C in the shell that started the program) keeps of a
// garden's unsaved changes, and the offer to open them at the next start.
//
// The copy is written beside the garden as "<name> (recovered).<extension>", never over
// the garden's own file; where that folder takes no new file, and for an untitled garden,
// it goes to the folder "Recovered" in the configuration folder (plat/path.h
// WindowsFolder; the temporary folder when there is none or it takes no file) under a name
// not yet in use.
// Each copy is listed in the configuration file (section "Recovery"), and the next start
// asks about each listed copy that still exists: "Open" opens it as a garden of its own
// (the user then saves it where they like) and drops it from the list; "Not Now" keeps it
// listed for the start after.
#pragma once

#include <cstdint>
#include <string>

class V_DocFrame;

// The configuration section that lists the copies ("Copy1", "Copy2", ...: host paths).
constexpr const char* kRecoverySection = "Recovery";
// The question asked at start-up for each copy (the garden's name, the copy's path).
constexpr const char* kRecoveryQuestionFormat =
    "The program was ended before the changes to \"%s\" were saved. They were kept in "
    "\"%s\".\n\nOpen them now?";

// Writes the frame's design to its recovery copy and lists the copy (the frame's own file,
// title and modified flag stay as they are). 0, or -1 when no copy could be written
// anywhere. Installed as gWriteRecoveryCopyHook.
int32_t WriteRecoveryCopy(V_DocFrame* frame);
// The host path the copy of a garden kept in `gardenHostPath` takes beside it ("" for an
// untitled garden).
[[nodiscard]] std::string RecoveryCopyBeside(const std::string& gardenHostPath);
// Asks about each listed copy that exists, opening those the user takes; copies that are
// gone are dropped from the list. Run at start-up once the first document is open.
void OfferRecoveryCopies();
// How the offer asks (AskQuestion with "Open" and "Not Now"); tests answer in its place.
// 1: open the copy.
extern int32_t (*gAskRecoveryHook)(const char* message);
