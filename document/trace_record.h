// V_TraceRecord: one trace underlay of a design (a BMP, DXF or TIF picture shown under the
// plan to trace over): the group object that shows it, the file it comes from, and its
// 'TRAC' chunk body in the design file.
//
// 'TRAC' body (big-endian): the triple (field 107, always the first 12 bytes), a 'POSN'
// chunk (the scene object's 3-D transform) and a 'FILE' chunk (the file's 'FPTH'
// reference, relative to the document being written). Readers take the two chunks in
// any order and skip others.
#pragma once

#include <cstdint>

#include "framework/v_object.h"

class V_FileStream;
class V_Object3D;
class V_Stream;

constexpr uint32_t kTagTrace = 0x54524143;     // 'TRAC'; frozen
constexpr uint32_t kTagTracePosition = 0x504F534E;  // 'POSN'
constexpr uint32_t kTagTraceFile = 0x46494C45;      // 'FILE'
// Types an underlay may be (the file object's type code); frozen.
constexpr uint32_t kTraceTypeBmp = 0x424D5000;  // 'BMP\0'
constexpr uint32_t kTraceTypeDxf = 0x44584600;  // 'DXF\0'
constexpr uint32_t kTraceTypeTif = 0x54494600;  // 'TIF\0'

class V_TraceRecord : public V_Object {
public:
    // No object, no file, word 0, triple (0, 0, 1.0), number 1.0.
    void Init();
    // Destroys the file object, then the record. The scene object is the trace root's.
    void Destroy() override;
    // The body both ways. 0, a stream error, or -1 for a file of another type (after the
    // alert "\"name.ext\" does not have a valid filetype and cannot be loaded."). Reading
    // stops at the first chunk that fails. A 'POSN' read without a scene object is skipped;
    // a second 'FILE' replaces the first (which is destroyed).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    void SetObject(V_Object3D* object) { sceneObject = object; }
    [[nodiscard]] V_Object3D* GetObject() const { return sceneObject; }
    // Owned by the record.
    [[nodiscard]] V_FileStream* GetFile() const { return file; }
    // Takes the file object over (the old one is destroyed).
    void SetFile(V_FileStream* newFile);

    int32_t word = 0;
    int32_t triple[3] = {};  // 16.16
    int32_t number = 0;      // 16.16

protected:
    ~V_TraceRecord() override = default;

private:
    V_Object3D* sceneObject = nullptr;
    V_FileStream* file = nullptr;
};
