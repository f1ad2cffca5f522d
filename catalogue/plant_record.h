// The catalogue's plant record: one persistent object per plant species, holding its
// common and botanical names, a thumbnail and four season pictures (each a complete BMP
// file) and four sizes.
//
// Stored record (big-endian, after the persistent header): the block references of
// COMM, BOTA, THUM, SPRI, SUMM, FALL, WINT (8 bytes each; the bytes lie in ranges of
// their own and load on first use), then MAXH, AGE, HEIG, WIDT as 4-byte floats. The
// own fields are always read and written, whatever the file format says.
//
// The program only reads plant records; the class still carries the whole persistent
// protocol, so the database can load, purge and reload them, and so tests and the
// content builder can write catalogues with it.
#pragma once

#include <cstdint>

#include "odb/odb_blob.h"

// Class and field tags. Frozen: stored in catalogue files.
constexpr int32_t kPlantClassID = 20;
constexpr uint32_t kPlantTagCommon = 0x434F4D4D;     // 'COMM'
constexpr uint32_t kPlantTagBotanical = 0x424F5441;  // 'BOTA'
constexpr uint32_t kPlantTagThumbnail = 0x5448554D;  // 'THUM'
constexpr uint32_t kPlantTagSpring = 0x53505249;     // 'SPRI'
constexpr uint32_t kPlantTagSummer = 0x53554D4D;     // 'SUMM'
constexpr uint32_t kPlantTagFall = 0x46414C4C;       // 'FALL'
constexpr uint32_t kPlantTagWinter = 0x57494E54;     // 'WINT'
constexpr uint32_t kPlantTagMaxHeight = 0x4D415848;  // 'MAXH'
constexpr uint32_t kPlantTagAge = 0x41474520;        // 'AGE '
constexpr uint32_t kPlantTagHeight = 0x48454947;     // 'HEIG'
constexpr uint32_t kPlantTagWidth = 0x57494454;      // 'WIDT'

// Picture kinds: the thumbnail, then the seasons (a season's kind is the season + 1).
constexpr int32_t kPlantThumbnail = 0;
constexpr int32_t kPlantSpring = 1;
constexpr int32_t kPlantSummer = 2;
constexpr int32_t kPlantFall = 3;
constexpr int32_t kPlantWinter = 4;
constexpr int32_t kPlantPictureKinds = 5;

class CPlant : public COdbPersist {
public:
    static constexpr int kBlockCount = 7;
    static constexpr int kFloatCount = 4;

    struct Picture {
        const void* data = nullptr;
        uint32_t length = 0;
    };

    // The registry's factory: names empty, no pictures, sizes 0.
    static COdbPersist* Create();

    CPlant();
    // Each text is stored with its terminating zero; an empty or null text is an empty
    // block. Pictures are copied. Runs inside a failure frame (the copies may fail).
    CPlant(const char* commonName, const char* botanicalName, const Picture (&pictures)[kPlantPictureKinds],
           float maxHeight, float age, float height, float width);
    ~CPlant() override = default;

    [[nodiscard]] int32_t GetClassID() const override { return kPlantClassID; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    [[nodiscard]] uint32_t ForEachTag(int& index) const override;
    bool GetFieldName(uint32_t tag, COdbFixedString& name) const override;
    // Blocks are 'blob' values, sizes 'sing'; other types are converted.
    bool GetValue(uint32_t tag, uint32_t type, void* buffer) override;
    bool SetValue(uint32_t tag, uint32_t type, const void* buffer) override;
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override;
    void ReadObject(COdbBufferedStream& stream) override;
    void WriteObject(COdbBufferedStream& stream) override;
    void AllocateInFile() override;
    void RemoveFromFile() override;
    bool Purge() override;
    void CopyFrom(const COdbPersist& other) override;
    COdbBlob* GetBlock(int index) override { return index >= 0 && index < kBlockCount ? &fBlocks[index] : nullptr; }

    // The block of a field tag, or null.
    [[nodiscard]] COdbBlob* Block(uint32_t tag);
    // A picture's bytes (loaded on first use; null when empty or unreadable) and length.
    [[nodiscard]] const void* GetPicture(int32_t kind, uint32_t& length);
    void SetPicture(int32_t kind, const void* data, uint32_t length);

    [[nodiscard]] float GetMaxHeight() const { return fFloats[0]; }
    [[nodiscard]] float GetAge() const { return fFloats[1]; }
    [[nodiscard]] float GetHeight() const { return fFloats[2]; }
    [[nodiscard]] float GetWidth() const { return fFloats[3]; }
    void SetMaxHeight(float value) { SetFloat(0, value); }
    void SetAge(float value) { SetFloat(1, value); }
    void SetHeight(float value) { SetFloat(2, value); }
    void SetWidth(float value) { SetFloat(3, value); }

private:
    void SetFloat(int index, float value);
    [[nodiscard]] static int BlockIndex(uint32_t tag);
    [[nodiscard]] static int FloatIndex(uint32_t tag);

    // COMM, BOTA, THUM, SPRI, SUMM, FALL, WINT.
    COdbBlob fBlocks[kBlockCount]{COdbBlob{this}, COdbBlob{this}, COdbBlob{this}, COdbBlob{this},
                                  COdbBlob{this}, COdbBlob{this}, COdbBlob{this}};
    // MAXH, AGE, HEIG, WIDT.
    float fFloats[kFloatCount] = {};
};
