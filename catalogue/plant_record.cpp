// The catalogue's plant record.
#include "catalogue/plant_record.h"

#include <cstring>

namespace {

// A tag's position here is also its block's index in fBlocks and its name's index in kFieldNames,
// so the three must keep one order. The pictures must also stay together after the two names,
// thumbnail first, because GetPicture and SetPicture reach them by adding the kind to a fixed
// start.
constexpr uint32_t kBlockTags[CPlant::kBlockCount] = {kPlantTagCommon, kPlantTagBotanical, kPlantTagThumbnail,
                                                      kPlantTagSpring, kPlantTagSummer,    kPlantTagFall,
                                                      kPlantTagWinter};
// Same order as fFloats, whose getters and setters use the fixed indices 0 to 3.
constexpr uint32_t kFloatTags[CPlant::kFloatCount] = {kPlantTagMaxHeight, kPlantTagAge, kPlantTagHeight,
                                                      kPlantTagWidth};
// Block names come first, then float names, so float f has its name at 7 + f: the height tag is
// float 2 and finds entry 9, "fHeight".
constexpr const char* kFieldNames[CPlant::kBlockCount + CPlant::kFloatCount] = {
    "fCommonName", "fBotanicalName", "fThumbnail", "fSpring", "fSummer", "fFall", "fWinter",
    "fMaxHeight",  "fAge",           "fHeight",    "fWidth"};

// Picture kinds follow the two name blocks.
constexpr int kFirstPictureBlock = 2;

// The stored length counts the terminating zero, so "Oak" takes 4 bytes.
void SetText(COdbBlob& block, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        block.SetData(nullptr, 0);
    else
        block.SetDataCopy(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace

COdbPersist* CPlant::Create() { return new CPlant(); }

CPlant::CPlant() = default;

CPlant::CPlant(const char* commonName, const char* botanicalName, const Picture (&pictures)[kPlantPictureKinds],
               float maxHeight, float age, float height, float width)
    : fFloats{maxHeight, age, height, width}
{
    SetText(fBlocks[0], commonName);
    SetText(fBlocks[1], botanicalName);
    for (int32_t kind = 0; kind < kPlantPictureKinds; ++kind)
        SetPicture(kind, pictures[kind].data, pictures[kind].length);
}

// The tag's position among the blocks, or -1, on which callers go on to try the floats or the base
// class.
int CPlant::BlockIndex(uint32_t tag)
{
    for (int i = 0; i < kBlockCount; ++i)
        if (kBlockTags[i] == tag)
            return i;
    return -1;
}

int CPlant::FloatIndex(uint32_t tag)
{
    for (int i = 0; i < kFloatCount; ++i)
        if (kFloatTags[i] == tag)
            return i;
    return -1;
}

COdbBlob* CPlant::Block(uint32_t tag)
{
    const int i = BlockIndex(tag);
    return i >= 0 ? &fBlocks[i] : nullptr;
}

const void* CPlant::GetPicture(int32_t kind, uint32_t& length)
{
    // Cleared first, so that each null return also reports length 0.
    length = 0;
    if (kind < 0 || kind >= kPlantPictureKinds)
        return nullptr;
    // Spring is kind 1 and so lies in block 3, after the two names and the thumbnail.
    COdbBlob& block = fBlocks[kFirstPictureBlock + kind];
    const void* data = block.GetData();
    if (data != nullptr)
        length = block.Length();
    return data;
}

void CPlant::SetPicture(int32_t kind, const void* data, uint32_t length)
{
    if (kind < 0 || kind >= kPlantPictureKinds)
        return;
    COdbBlob& block = fBlocks[kFirstPictureBlock + kind];
    if (data == nullptr || length == 0)
        block.SetData(nullptr, 0);
    else
        block.SetDataCopy(data, length);
}

// The index is not checked here: callers pass a constant from 0 to 3 or an index FloatIndex has
// found.
void CPlant::SetFloat(int index, float value)
{
    fFloats[index] = value;
    SetDirtyState(kOdbEventChanged);
}

uint32_t CPlant::GetFileLength(const COdbFileFormat* format) const
{
    // The own fields add 7 references of 8 bytes and 4 floats of 4 bytes, 72 in all, to the base
    // length.
    return COdbPersist::GetFileLength(format) + kBlockCount * COdbBlob::GetFileLength() + kFloatCount * 4;
}

// Walks the base tags, then the 7 blocks, then the 4 floats. With the base count already taken
// off, index 9 gives float 2, the height. Past the end, 11 is subtracted as well, so a derived
// class could go on from 0 in the same way.
uint32_t CPlant::ForEachTag(int& index) const
{
    const uint32_t tag = COdbPersist::ForEachTag(index);
    if (tag != kOdbTagNull)
        return tag;
    // The base took its own tags off the index.
    if (index >= 0 && index < kBlockCount)
        return kBlockTags[index];
    if (index >= kBlockCount && index < kBlockCount + kFloatCount)
        return kFloatTags[index - kBlockCount];
    index -= kBlockCount + kFloatCount;
    return kOdbTagNull;
}

bool CPlant::GetFieldName(uint32_t tag, COdbFixedString& name) const
{
    if (const int b = BlockIndex(tag); b >= 0) {
        name.Assign(kFieldNames[b]);
        return true;
    }
    if (const int f = FloatIndex(tag); f >= 0) {
        name.Assign(kFieldNames[kBlockCount + f]);
        return true;
    }
    return COdbPersist::GetFieldName(tag, name);
}

bool CPlant::GetValue(uint32_t tag, uint32_t type, void* buffer)
{
    if (const int b = BlockIndex(tag); b >= 0) {
        // For a blob request the buffer must point to a live COdbBlob, which is assigned to rather
        // than overwritten as raw bytes.
        if (type == kOdbTypeBlob)
            static_cast<COdbBlob*>(buffer)->Assign(fBlocks[b]);
        else
            OdbConvertValue(&fBlocks[b], kOdbTypeBlob, buffer, type);
        return true;
    }
    if (const int f = FloatIndex(tag); f >= 0) {
        OdbConvertValue(&fFloats[f], kOdbTypeSingle, buffer, type);
        return true;
    }
    return COdbPersist::GetValue(tag, type, buffer);
}

bool CPlant::SetValue(uint32_t tag, uint32_t type, const void* buffer)
{
    if (const int b = BlockIndex(tag); b >= 0) {
        if (type == kOdbTypeBlob)
            fBlocks[b].Assign(*static_cast<COdbBlob*>(const_cast<void*>(buffer)));
        else
            OdbConvertValue(buffer, type, &fBlocks[b], kOdbTypeBlob);
        return true;
    }
    if (const int f = FloatIndex(tag); f >= 0) {
        // Converted into a local first, so that the store goes through SetFloat and marks the
        // record changed.
        float value = 0;
        OdbConvertValue(buffer, type, &value, kOdbTypeSingle);
        SetFloat(f, value);
        return true;
    }
    return COdbPersist::SetValue(tag, type, buffer);
}

bool CPlant::Commit(COdbBufferedStream& stream, bool force, bool relocate)
{
    // The blocks first, so that the record written after them holds their current places.
    bool moved = false;
    // Commit stands left of the || so that it runs for every block; the other way round, the first
    // true result would skip the remaining blocks.
    for (COdbBlob& block : fBlocks)
        moved = block.Commit(stream, force, relocate) || moved;
    return COdbPersist::Commit(stream, force, relocate) || moved;
}

void CPlant::ReadObject(COdbBufferedStream& stream)
{
    COdbPersist::ReadObject(stream);
    // Fields are read in the order WriteObject writes them, blocks before floats; change both
    // together.
    for (int i = 0; i < kBlockCount; ++i)
        fBlocks[i].Read(stream);
    for (int i = 0; i < kFloatCount; ++i)
        fFloats[i] = stream.ReadFloat(kFloatTags[i]);
}

void CPlant::WriteObject(COdbBufferedStream& stream)
{
    COdbPersist::WriteObject(stream);
    for (COdbBlob& block : fBlocks)
        block.Write(stream);
    for (int i = 0; i < kFloatCount; ++i)
        stream.WriteFloat(fFloats[i], kFloatTags[i]);
}

void CPlant::AllocateInFile()
{
    COdbPersist::AllocateInFile();
    for (COdbBlob& block : fBlocks)
        block.AllocateInFile();
}

void CPlant::RemoveFromFile()
{
    for (COdbBlob& block : fBlocks)
        block.RemoveFromFile();
    COdbPersist::RemoveFromFile();
}

bool CPlant::Purge()
{
    bool all = true;
    // Purge is called before the && so that one block's refusal does not stop the others from
    // being purged. The result is true only when the blocks and the base all answered true.
    for (COdbBlob& block : fBlocks)
        all = block.Purge() && all;
    return COdbPersist::Purge() && all;
}

void CPlant::CopyFrom(const COdbPersist& other)
{
    COdbPersist::CopyFrom(other);
    // An object of another class gets only the base copy, and copying from itself stops here
    // before any block is assigned to itself.
    auto* plant = dynamic_cast<const CPlant*>(&other);
    if (plant == nullptr || plant == this)
        return;
    auto* source = const_cast<CPlant*>(plant);  // its blocks load on demand
    for (int i = 0; i < kBlockCount; ++i)
        fBlocks[i].Assign(source->fBlocks[i]);
    for (int i = 0; i < kFloatCount; ++i)
        fFloats[i] = plant->fFloats[i];
}
