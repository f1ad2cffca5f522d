// One entry per reader of file data: each takes arbitrary bytes, hands them to the reader
// the way the program would meet them in a file, and checks what must hold whatever the
// bytes (no crash, leak or undefined behaviour under the sanitisers, bounded memory, and
// a few invariants of the reader's results). A broken invariant aborts.
//
// Two drivers call them: the libFuzzer targets (libfuzzer_main.cpp, built with clang and
// -DYD_FUZZ=ON) and the corpus test of the ordinary test build (corpus_test.cpp), which
// feeds each entry its seeds in tests/data/fuzz/<reader>/ and a fixed set of mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class V_Object3D;
class V_Stream;

namespace fuzz {

// The file reference chunk 'FPTH' read against a referring document, and the bytes taken
// as a path for a file object.
void PathRecordEntry(const uint8_t* data, size_t size);
// The stored image record of offscreens and pixmaps.
void ImageRecordEntry(const uint8_t* data, size_t size);
// Nested chunks and typed values, on a memory stream and on a file stream.
void ChunkStreamEntry(const uint8_t* data, size_t size);
// A font file added as a font resource: every face opened, its glyphs made and a line of
// text drawn with it.
void FontFileEntry(const uint8_t* data, size_t size);
// The settings file: the values the program reads, and a value written back.
void IniEntry(const uint8_t* data, size_t size);
// The scene model's stored bodies: positions, planes, units, lights and switches.
void SceneBodiesEntry(const uint8_t* data, size_t size);
// A scene file (FORM 'VMDL' holding 'ROOT') read by the object chunk readers into a
// design scene, written, read and written again.
void SceneFileEntry(const uint8_t* data, size_t size);
// The texture table of documents and texture libraries, with users on its placeholders.
void TextureTableEntry(const uint8_t* data, size_t size);
// An object database file: opened read-only and for writing, checked, its class tree
// walked, committed and closed.
void OdbFileEntry(const uint8_t* data, size_t size);
// An object database file beside a commit journal left by a broken commit: a 16-bit
// big-endian journal length, the journal's bytes, then the file's. Opened for writing
// (the journal rolled back or refused), then checked and walked as above.
void OdbJournalEntry(const uint8_t* data, size_t size);
// A stored query predicate read inside a list, matched, written and read again.
void OdbSelectEntry(const uint8_t* data, size_t size);
// A BMP file read into an offscreen; what it gives written back at each depth and read again.
void BmpEntry(const uint8_t* data, size_t size);
// A plant catalogue file met by the catalogue manager: every plant's names, sizes, season
// textures and thumbnail asked for (pictures decoded as BMP files), then the catalogue closed.
void CatalogueFileEntry(const uint8_t* data, size_t size);
// An object library file: its index read with the icons into offscreens of their own and
// into the gallery strips, then an icon write and a deletion checked against a fresh read.
void LibraryFileEntry(const uint8_t* data, size_t size);
// An object library file opened in a library window: icons built, each entry shown in the
// preview.
void LibraryPreviewEntry(const uint8_t* data, size_t size);

// A preferences form ('FORM' 'VPRF') and a compact 'CPRF' body, read, written and read again.
void PreferencesEntry(const uint8_t* data, size_t size);
// A trace underlay's 'TRAC' body read over a group object, written and read again.
void TraceRecordEntry(const uint8_t* data, size_t size);
// The observer record (body of a document's 'VPRF' chunk) read, written, read and written again.
void ObserverRecordEntry(const uint8_t* data, size_t size);
// A design's layer table ('LAYR' body) read into a layer list, written and read again.
void LayerTableEntry(const uint8_t* data, size_t size);
// A document file ('FORM' 'VMDL') read into a scene document, written, read and written again.
void DocumentFileEntry(const uint8_t* data, size_t size);
// A garden design file: the document file with the design's credits ('CRED'), layer table
// ('LAYR') and underlays ('TRAC'), read into a design document.
void DesignFileEntry(const uint8_t* data, size_t size);
// A design as a container keeps it: the stream "LOADSAVE" of a storage read through the
// storage stream into a design, and what read written into another storage and read back.
void LoadSaveStreamEntry(const uint8_t* data, size_t size);
// The Surface Editor's clip of features ('FEAT') read into a wall's face, laid on it,
// copied and read back.
void FeatureClipEntry(const uint8_t* data, size_t size);

// The Tumble Editor's slice clip pasted: chunks read into slices, all or none.
void SliceClipEntry(const uint8_t* data, size_t size);
// The Design window's clip of objects pasted into a world and settled, copied, pasted into
// another world and copied again: the same objects and the same bytes.
void DesignClipEntry(const uint8_t* data, size_t size);

struct Reader {
    const char* name;  // also the seed folder's name
    void (*entry)(const uint8_t* data, size_t size);
};

inline constexpr Reader kReaders[] = {
    {"path_record", PathRecordEntry}, {"image_record", ImageRecordEntry},
    {"chunk_stream", ChunkStreamEntry}, {"font_file", FontFileEntry}, {"ini", IniEntry},
    {"scene_bodies", SceneBodiesEntry},
    {"scene_file", SceneFileEntry},
    {"odb_file", OdbFileEntry},
    {"odb_journal", OdbJournalEntry},
    {"odb_select", OdbSelectEntry},
    {"catalogue_file", CatalogueFileEntry},
    {"library_file", LibraryFileEntry},
    {"library_preview", LibraryPreviewEntry},
    {"bmp", BmpEntry}, {"texture_table", TextureTableEntry},
    {"preferences", PreferencesEntry}, {"trace_record", TraceRecordEntry},
    {"observer_record", ObserverRecordEntry},
    {"layer_table", LayerTableEntry},
    {"document_file", DocumentFileEntry},
    {"design_file", DesignFileEntry},
    {"loadsave_stream", LoadSaveStreamEntry},
    {"slice_clip", SliceClipEntry},
    {"feature_clip", FeatureClipEntry},
    {"design_clip", DesignClipEntry},
};

// Aborts with a message when an invariant does not hold.
void Require(bool holds, const char* what);

// Starts the headless screen (640 x 480 at 32 bits) with its screen list, once per run:
// the entries that make offscreens or read preferences need it, and whichever runs
// first starts it for the others.
void StartHeadlessScreen();

// A scratch folder for the whole run (made once, ending in '/').
const char* ScratchFolder();

// Fills a fresh memory stream (made for writing) with the bytes and turns it to reading
// from the start, as a reader meets a file.
void LoadStream(V_Stream& s, const uint8_t* data, size_t size);
// What was written to a memory stream, as bytes; the stream is left turned to reading.
std::vector<uint8_t> StreamBytes(V_Stream& s);

// The objects under `root`, `root` counted, that a garden file keeps: all but the
// billboard slabs, which are made again on reading.
int32_t CountKeptObjects(const V_Object3D& root);

}  // namespace fuzz
