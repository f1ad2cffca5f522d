// Library entries with their icons: reading 'VRIF' and the shared colour tables, and
// writing a fresh 'VRIF' into the library through the edit copy.
#include "catalogue/library_items.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "catalogue/icon_strip.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"

namespace {

// Turns a positive result into -1, so that zero means success and a negative value is the error: 3
// becomes -1, while 0 and -7 pass unchanged.
int32_t AsError(int32_t r) { return r > 0 ? -1 : r; }

// A V_ColorList is given back through Destroy, not delete, so each table here sits in a TableOwner
// and early returns need no cleanup of their own.
struct TableDeleter {
    void operator()(V_ColorList* t) const
    {
        if (t != nullptr)
            t->Destroy();
    }
};
using TableOwner = std::unique_ptr<V_ColorList, TableDeleter>;

// The shared tables of the 'VRIF' chunks that follow an entry-level 'CGRP'.
struct SharedTables {
    TableOwner colour;
    TableOwner mask;
};

// Accepts null, so callers can pass an icon pair of which only one half was read.
void DisposeOffscreen(V_Offscreen* o)
{
    if (o != nullptr)
        o->Dispose();
}

// One 'CMAP' of 0x00RRGGBB words into a new table; each 8-bit channel becomes the high
// byte of its 16-bit channel.
int32_t ReadColorMap(V_Stream& stream, int32_t growStep, TableOwner& out)
{
    if (stream.ReadChunkHeader() != kChunkColorMap) {
        (void)stream.EndChunk();
        return -1;
    }
    const int32_t bytes = stream.ChunkBytesLeft();
    int32_t r = 0;
    // Checked before the table is made: four bytes a colour, so 1024 bytes (256 colours) pass,
    // while 1028 are too many and 1026 do not divide into words.
    if (bytes < 0 || bytes % 4 != 0 || bytes / 4 > kLibraryColorTableLimit) {
        r = -1;
    } else {
        out.reset(NewObject<V_ColorList>());
        if (out == nullptr || out->InitItems(0, growStep) != 0)
            r = kArrayOutOfMemory;
        for (int32_t i = 0; r == 0 && i < bytes / 4; ++i) {
            uint32_t word = 0;
            r = AsError(stream.ReadWriteValue(&word, kValueBig32));
            if (r == 0) {
                // The top byte of the word is dropped and the low byte of each channel stays zero:
                // 0x00123456 gives 0x1200, 0x3400, 0x5600.
                const RGB48 c{static_cast<uint16_t>(((word >> 16) & 0xFF) << 8),
                              static_cast<uint16_t>(((word >> 8) & 0xFF) << 8), static_cast<uint16_t>((word & 0xFF) << 8)};
                r = out->AppendItem(c) < 0 ? kArrayOutOfMemory : 0;
            }
        }
    }
    // The 'CMAP' is closed after a failed read too, so the stream leaves the chunk either way; the
    // first error wins over the one from closing.
    const int32_t e = stream.EndChunk();
    return r != 0 ? r : AsError(e);
}

// An entry-level 'CGRP' (open): a count other than 2 is passed over.
int32_t ReadSharedTables(V_Stream& stream, SharedTables& shared)
{
    int32_t count = 0;
    const int32_t r = AsError(stream.ReadWriteValue(&count, kValueBig32));
    if (r != 0 || count != 2)
        return r;
    // Both tables are read into locals and handed over together. If the mask table fails, the new
    // colour table is freed here and `shared` keeps what it had.
    TableOwner colour;
    TableOwner mask;
    int32_t e = ReadColorMap(stream, 16, colour);
    if (e == 0)
        e = ReadColorMap(stream, 2, mask);
    if (e != 0)
        return e;
    shared.colour = std::move(colour);
    shared.mask = std::move(mask);
    return 0;
}

// An image record's width and height, peeked without moving the stream.
bool PeekRecordSize(V_Stream& stream, int16_t& w, int16_t& h)
{
    // The position goes back even when the read fails, because the record's own reader starts
    // again at the width. The sizes mean something only when the result is true.
    const int32_t start = stream.Position();
    int16_t size[2] = {};
    const int32_t r = stream.ReadWriteValues(size, kValueBig16, 2);
    (void)stream.SetPosition(start);
    w = size[0];
    h = size[1];
    return r == 0;
}

// One 'BMAP' (open) into the strip's next cell, or into a new offscreen of the item's own.
int32_t ReadIcon(V_Stream& stream, V_IconStrip* strip, V_ColorList* table, V_Offscreen*& offscreen,
                 plat::Rect& cell)
{
    // `offscreen` is set only on success. DropIcons relies on this: a null offscreen beside a
    // strip means that no cell was taken.
    if (strip != nullptr) {
        const int32_t r = strip->ReadWriteCell(stream, cell, table, 0);
        if (r == 0)
            offscreen = strip->GetOffscreen();
        return r;
    }
    int16_t w = 0;
    int16_t h = 0;
    // The size is judged before anything is allocated. Both sides must lie in 1 to 256, so 256 x
    // 256 is read and 257 x 10 is refused.
    if (!PeekRecordSize(stream, w, h) || w <= 0 || h <= 0 || w > kLibraryOwnIconLimit || h > kLibraryOwnIconLimit)
        return -1;
    V_Offscreen* own = NewObject<V_Offscreen>();
    if (own == nullptr)
        return kArrayOutOfMemory;
    const int32_t r = own->ReadWrite(stream, table, 0);
    if (r != 0) {
        // The caller has not seen this offscreen yet, so it must be given back here or it is lost.
        own->Dispose();
        return r;
    }
    offscreen = own;
    own->GetBounds(cell);
    return 0;
}

// Gives back what a part-read 'VRIF' took.
void DropIcons(V_ItemIcons& icons, bool own)
{
    if (own) {
        DisposeOffscreen(icons.colour);
        DisposeOffscreen(icons.mask);
    } else {
        // ReadIconChunk notes the strip even when the icon in it failed to read, so the strip
        // alone does not prove that a cell was taken; the offscreen must be set as well.
        if (icons.colourStrip != nullptr && icons.colour != nullptr)
            icons.colourStrip->ReleaseCell(icons.colourCell);
        if (icons.maskStrip != nullptr && icons.mask != nullptr)
            icons.maskStrip->ReleaseCell(icons.maskCell);
    }
    icons.colour = icons.mask = nullptr;
}

// A 'VRIF' chunk (open) into `icons`.
int32_t ReadIconChunk(V_Stream& stream, const SharedTables& shared, V_ItemIcons& icons, bool& own)
{
    int16_t triples[5][3] = {};
    // The third triple, the view angles, has a field code of its own. Codes and order must stay
    // the same as in WriteIconChunk, or written chunks no longer read back.
    const int32_t codes[5] = {kFieldShorts, kFieldShorts, kFieldShorts2, kFieldShorts, kFieldShorts};
    for (int32_t i = 0; i < 5; ++i) {
        if (const int32_t r = AsError(SerializeTypedField(stream, triples[i], codes[i])); r != 0)
            return r;
    }
    // The depth with the 'VRIF' itself open. Each way out after this point unwinds to it, which
    // leaves the closing of the 'VRIF' to the caller.
    const int32_t depth = stream.ChunkDepth();
    if (stream.ReadChunkHeader() != kLibraryChunkIconGroup) {
        while (stream.ChunkDepth() > depth)
            (void)stream.EndChunk();
        return -1;
    }
    int32_t count = 0;
    int32_t r = AsError(stream.ReadWriteValue(&count, kValueBig32));
    if (r == 0 && count != 2)
        r = -1;
    // Everything is gathered in a local, so `icons` changes only when the whole chunk has been
    // read.
    V_ItemIcons read;
    // Strips are used only as a pair. With just one of them set, both icons go into offscreens of
    // the item's own, so a single flag can describe the ownership of both.
    own = gCurrentIconStrip == nullptr || gCurrentMaskStrip == nullptr;
    for (int32_t k = 0; r == 0 && k < 2; ++k) {
        if (stream.ReadChunkHeader() != kLibraryChunkBitmap) {
            r = -1;
            break;
        }
        V_IconStrip* strip = own ? nullptr : (k == 0 ? gCurrentIconStrip : gCurrentMaskStrip);
        // Null when no entry-level 'CGRP' with two tables came before this chunk in the entry.
        V_ColorList* table = k == 0 ? shared.colour.get() : shared.mask.get();
        r = ReadIcon(stream, strip, table, k == 0 ? read.colour : read.mask, k == 0 ? read.colourCell : read.maskCell);
        if (k == 0)
            read.colourStrip = strip;
        else
            read.maskStrip = strip;
        // Closes the 'BMAP' and whatever the image reader left open, but keeps the 'CGRP' open for
        // the next header. With `depth` 2, this stops at 3.
        while (stream.ChunkDepth() > depth + 1)
            (void)stream.EndChunk();
    }
    while (stream.ChunkDepth() > depth)
        (void)stream.EndChunk();
    if (r != 0) {
        // If the mask fails after the colour icon was read, the colour icon's cell or offscreen is
        // given back too.
        DropIcons(read, own);
        return r;
    }
    // File order: centre, view position, view angles, spare 1, spare 2.
    std::copy_n(triples[0], 3, read.centre);
    std::copy_n(triples[1], 3, read.viewPosition);
    std::copy_n(triples[2], 3, read.viewAngles);
    std::copy_n(triples[3], 3, read.spare1);
    std::copy_n(triples[4], 3, read.spare2);
    icons = read;
    return 0;
}

// The 'VRIF' chunk of `icons`, without shared tables.
int32_t WriteIconChunk(V_Stream& out, const V_ItemIcons& icons)
{
    int32_t r = out.BeginChunk(kLibraryChunkIcons);
    if (r != 0)
        return r;
    // The triples go out in the order ReadIconChunk takes them, which is not the order of the
    // members in V_ItemIcons.
    int16_t triples[5][3];
    std::copy_n(icons.centre, 3, triples[0]);
    std::copy_n(icons.viewPosition, 3, triples[1]);
    std::copy_n(icons.viewAngles, 3, triples[2]);
    std::copy_n(icons.spare1, 3, triples[3]);
    std::copy_n(icons.spare2, 3, triples[4]);
    const int32_t codes[5] = {kFieldShorts, kFieldShorts, kFieldShorts2, kFieldShorts, kFieldShorts};
    for (int32_t i = 0; r == 0 && i < 5; ++i)
        r = SerializeTypedField(out, triples[i], codes[i]);
    int32_t count = 2;
    if (r == 0 && (r = out.BeginChunk(kLibraryChunkIconGroup)) == 0) {
        r = out.ReadWriteValue(&count, kValueBig32);
        for (int32_t k = 0; r == 0 && k < 2; ++k) {
            V_IconStrip* strip = k == 0 ? icons.colourStrip : icons.maskStrip;
            V_Offscreen* own = k == 0 ? icons.colour : icons.mask;
            // A copy, because the cell call takes a rectangle it may change and `icons` is const.
            plat::Rect cell = k == 0 ? icons.colourCell : icons.maskCell;
            if ((r = out.BeginChunk(kLibraryChunkBitmap)) != 0)
                break;
            // A strip takes precedence: with one set, the icon is only part of the strip's
            // offscreen and must be written by its cell. An icon with neither strip nor offscreen
            // fails the whole chunk.
            if (strip != nullptr)
                r = strip->ReadWriteCell(out, cell, nullptr, 0);
            else if (own != nullptr)
                r = own->ReadWrite(out, nullptr, 0);
            else
                r = -1;
            // Each chunk that was begun is ended even after an error, and the earlier error is the
            // one kept. A BeginChunk that failed leaves the loop before this point.
            const int32_t e = out.EndChunk();
            if (r == 0)
                r = e;
        }
        const int32_t e = out.EndChunk();
        if (r == 0)
            r = e;
    }
    const int32_t e = out.EndChunk();
    return AsError(r != 0 ? r : e);
}

}  // namespace

// ---- Items -----------------------------------------------------------------------------------

V_LibraryItem::~V_LibraryItem() { DisposeOwnOffscreens(); }

// Disposes an offscreen only when the item owns it and it is not a strip's. Pointers and flag are
// cleared in any case, so a second call does nothing; the cells and strip pointers stay as they
// were.
void V_LibraryItem::DisposeOwnOffscreens()
{
    if (ownsOffscreens && icons.colourStrip == nullptr)
        DisposeOffscreen(icons.colour);
    if (ownsOffscreens && icons.maskStrip == nullptr)
        DisposeOffscreen(icons.mask);
    icons.colour = icons.mask = nullptr;
    ownsOffscreens = false;
}

void V_LibraryItem::Clear()
{
    V_LibraryEntry::Clear();
    // Must come before the icons are reset, since the pointers to dispose are in them.
    DisposeOwnOffscreens();
    icons = V_ItemIcons{};
}

void V_LibraryItem::TakeIcons(const V_ItemIcons& other)
{
    // When both offscreens are those the item already holds, nothing is disposed and the ownership
    // stays as it is. Otherwise the flag is cleared, so this item will not dispose the new pair.
    const bool same = other.colour == icons.colour && other.mask == icons.mask;
    if (!same)
        DisposeOwnOffscreens();
    icons = other;
}

// ---- The list ----------------------------------------------------------------------------------

int32_t V_LibraryItemList::ReadEntry(V_Stream& stream, int32_t index)
{
    auto* item = new (std::nothrow) V_LibraryItem;
    if (item == nullptr)
        return kArrayOutOfMemory;
    // Lives for this one entry: a 'CGRP' serves the 'VRIF' chunks that follow it in the same entry
    // and never those of the next.
    SharedTables shared;
    return ReadEntryWith(stream, index, item, [&](V_Stream& s, uint32_t tag) -> int32_t {
        if (tag == kLibraryChunkIconGroup)
            return ReadSharedTables(s, shared);
        // Zero for other tags lets the reading go on past them.
        if (tag != kLibraryChunkIcons)
            return 0;
        V_ItemIcons icons;
        bool own = false;
        const int32_t r = ReadIconChunk(s, shared, icons, own);
        if (r == 0) {
            // A second 'VRIF' replaces the first.
            item->DisposeOwnOffscreens();
            item->icons = icons;
            item->ownsOffscreens = own;
        }
        return r;
    });
}

// Reading with both strips set first walks the file once for the number of FORMs, then puts
// position and chunk depth back and reads as the base list does. Any failure in that walk only
// makes the count smaller or zero; it never fails the reading.
int32_t V_LibraryItemList::Serialize(V_Stream& stream)
{
    if (stream.Mode() != kStreamWriting && gCurrentIconStrip != nullptr && gCurrentMaskStrip != nullptr) {
        const int32_t start = stream.Position();
        const int32_t depth = stream.ChunkDepth();
        int32_t entries = 0;
        (void)stream.SetPosition(0);
        if (stream.ReadChunkHeader() == kChunkCat) {
            uint32_t type = 0;
            if (stream.ReadWriteValue(&type, kValueBig32) == 0 && type == kLibraryFormType) {
                // Each header is checked against the data as it is read, so a damaged count
                // of entries cannot pass the file's size.
                for (uint32_t tag = stream.ReadChunkHeader(); tag != 0; tag = stream.ReadChunkHeader()) {
                    if (tag == kChunkForm)
                        ++entries;
                    // Ending the chunk without reading its data moves on to the next header, so
                    // only the headers are looked at.
                    if (stream.EndChunk() != 0)
                        break;
                }
            }
        }
        while (stream.ChunkDepth() > depth)
            (void)stream.EndChunk();
        (void)stream.SetPosition(start);
        // Without the room the strips still grow as they fill.
        if (entries > 0) {
            (void)gCurrentIconStrip->Reserve(entries);
            (void)gCurrentMaskStrip->Reserve(entries);
        }
    }
    return V_LibraryEntryList::Serialize(stream);
}

int32_t V_LibraryItemList::WriteIcons(V_Stream& stream, int32_t index, const V_ItemIcons& icons)
{
    // A batch of one. The span points at this local, which outlives the call.
    const IconWrite one{index, &icons};
    return WriteIconsBatch(stream, std::span<const IconWrite>(&one, 1));
}

int32_t V_LibraryItemList::WriteIconsBatch(V_Stream& stream, std::span<const IconWrite> writes)
{
    // The whole batch is checked before any item or the stream is touched, so a bad index leaves
    // everything as it was.
    for (const IconWrite& w : writes) {
        if (ItemAt(w.index) == nullptr || w.icons == nullptr)
            return kArrayOutOfRange;
    }
    // Offsets and sizes as they were, for an edit that does not reach the file.
    std::vector<std::pair<int32_t, int32_t>> saved;
    for (int32_t i = 0; i < Count(); ++i)
        saved.emplace_back(Item(i)->GetOffset(), Item(i)->GetSize());

    V_LibraryEdit edit;
    int32_t result = edit.Begin(stream);
    bool changed = false;
    for (const IconWrite& w : writes) {
        V_LibraryItem* item = ItemAt(w.index);
        // Done before `result` is tested, so every item in the batch takes its icons even when the
        // edit could not begin or an earlier write failed.
        item->TakeIcons(*w.icons);
        if (result != 0)
            continue;
        // The chunk is built in a stream of its own, so its full length is known before room is
        // made in the library copy.
        V_Stream chunk(kStreamWriting);
        int32_t r = WriteIconChunk(chunk, *w.icons);
        if (r != 0) {
            // Only the item learns the icons.
            result = r;
            continue;
        }
        int32_t newLength = 0;
        (void)chunk.GetLength(&newLength);
        std::vector<uint8_t> bytes(static_cast<size_t>(newLength));
        (void)chunk.SetMode(kStreamReading);
        if (chunk.ReadWriteAt(bytes.data(), newLength, 0) != 0) {
            result = kLibraryEditRefused;
            continue;
        }

        // Where the chunk goes: the old 'VRIF', or after the last 'NAME' or 'VERS', or
        // right after the kind word.
        V_Stream& work = edit.Work();
        // An item's offset lies just past its FORM header, so the header is looked for
        // kLibraryEntryHeader bytes earlier. An entry that is not found there is refused, not
        // written over.
        if (!edit.IsForm(item->GetOffset() - kLibraryEntryHeader) || SeekToEntry(work, w.index) != 0) {
            result = kLibraryEditRefused;
            continue;
        }
        work.SetVersion(0);
        const int32_t formStart = work.Position() - kLibraryEntryHeader;
        uint8_t kind[4];
        r = AsError(work.ReadWrite(kind, 4));
        // After the kind word: the place that remains if the entry holds none of the chunks looked
        // for below.
        int32_t place = work.Position();
        int32_t oldExtent = 0;
        while (r == 0) {
            const int32_t at = work.Position();
            const uint32_t tag = work.ReadChunkHeader();
            if (tag == 0) {
                // A zero tag is either the end of the entry or a damaged header; the chunk error
                // tells the two apart.
                r = work.ChunkError() != 0 ? kLibraryEditRefused : 0;
                break;
            }
            const int32_t length = work.ChunkBytesLeft();
            r = AsError(work.EndChunk());
            if (tag == kLibraryChunkName || tag == kLibraryChunkVersion) {
                place = work.Position();
            } else if (tag == kLibraryChunkIcons) {
                place = at;
                // The eight header bytes plus the data rounded up to an even length: 13 bytes of
                // data take 8 + 14 = 22.
                oldExtent = 8 + ((length + 1) & ~1);
                break;
            }
        }
        (void)EndEntry(work);
        if (r != 0) {
            result = r;
            continue;
        }
        // The change in size with the new chunk rounded up to even. A new length of 101 over an
        // old extent of 90 gives 12; a length of 85 gives -4. The delta stays even, so the chunks
        // behind keep their alignment.
        const int32_t delta = (newLength - oldExtent + 1) & ~1;
        (void)work.SetMode(kStreamWriting);
        // Only the difference is inserted or removed, at the start of the chunk; the new bytes are
        // then written over the old ones and the gap together. With equal sizes this is a plain
        // overwrite.
        if (delta > 0)
            r = work.InsertBytes(place, delta);
        else if (delta < 0)
            r = work.DeleteBytes(place, -delta);
        if (r == 0)
            r = AsError(work.ReadWriteAt(bytes.data(), newLength, place));
        (void)work.SetMode(kStreamReading);
        // A length word follows the four-byte tag: first the FORM's, then the one of the 'CAT '
        // that starts the file. Both must grow by the same delta, or readers would end too early
        // or too late.
        if (r == 0)
            r = edit.AddToLength(formStart + 4, delta);
        if (r == 0)
            r = edit.AddToLength(4, delta);
        if (r != 0) {
            // The copy is no longer what the list says: none of it goes to the file.
            result = kLibraryEditRefused;
            continue;
        }
        changed = true;
        item->SetSize(item->GetSize() + delta);
        // Only later entries move; those before this one keep their offsets.
        for (int32_t i = w.index + 1; i < Count(); ++i)
            Item(i)->SetOffset(Item(i)->GetOffset() + delta);
        // Later writes of this batch find their FORMs where they now lie.
        if (delta != 0 && (r = edit.Rescan()) != 0)
            result = r;
    }
    // One failed write keeps the whole batch from the file, and a batch without a single change
    // commits nothing.
    if (result == 0 && changed)
        result = edit.Commit(stream);
    if (result < 0) {
        // The list again describes the unchanged file. The icons are not taken back: the items
        // keep the new ones.
        for (int32_t i = 0; i < Count(); ++i) {
            Item(i)->SetOffset(saved[static_cast<size_t>(i)].first);
            Item(i)->SetSize(saved[static_cast<size_t>(i)].second);
        }
    }
    return result;
}
