#include "record/nrbf_writer.h"

#include <cstring>

namespace qb::nrbf {

// The bytes go in as one piece: one check for room instead of one per byte
// (most of a save is 32-bit values).
void Writer::I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    out_.insert(out_.end(), bytes, bytes + 4);
}

void Writer::I64(int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    out_.insert(out_.end(), bytes, bytes + 8);
}

void Writer::F64(double v) {
    int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    I64(bits);
}

void Writer::F32(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    I32(bits);
}

void Writer::Lps(const std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size());
    do {
        uint8_t b = length & 0x7F;
        length >>= 7;
        if (length != 0) b |= 0x80;
        U8(b);
    } while (length != 0);
    out_.insert(out_.end(), text.begin(), text.end());
}

void Writer::Header(int32_t rootId, int32_t headerId, int32_t major, int32_t minor) {
    U8(static_cast<uint8_t>(RecordType::SerializedStreamHeader));
    I32(rootId);
    I32(headerId);
    I32(major);
    I32(minor);
}

void Writer::Library(int32_t id, const std::string& name) {
    U8(static_cast<uint8_t>(RecordType::BinaryLibrary));
    I32(id);
    Lps(name);
}

void Writer::ClassInfo(int32_t id, const std::string& name, const std::vector<std::string>& members) {
    I32(id);
    Lps(name);
    I32(static_cast<int32_t>(members.size()));
    for (const auto& m : members) Lps(m);
}

// The same, with the names taken from the declarations (no copies of them).
void Writer::ClassInfo(int32_t id, const std::string& name, const std::vector<MemberDecl>& members) {
    I32(id);
    Lps(name);
    I32(static_cast<int32_t>(members.size()));
    for (const auto& m : members) Lps(m.name);
}

void Writer::AdditionalInfo(const MemberType& type) {
    switch (type.type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            U8(static_cast<uint8_t>(type.prim));
            break;
        case BinaryType::SystemClass:
            Lps(type.className);
            break;
        case BinaryType::Class:
            Lps(type.className);
            I32(type.libraryId);
            break;
        default:
            break;
    }
}

void Writer::TypeInfo(const std::vector<MemberDecl>& members) {
    for (const auto& m : members) U8(static_cast<uint8_t>(m.type.type));
    for (const auto& m : members) AdditionalInfo(m.type);
}

void Writer::ClassWithMembersAndTypes(int32_t id, const std::string& name, const std::vector<MemberDecl>& members,
                                      int32_t libraryId) {
    U8(static_cast<uint8_t>(RecordType::ClassWithMembersAndTypes));
    ClassInfo(id, name, members);
    TypeInfo(members);
    I32(libraryId);
}

void Writer::SystemClassWithMembersAndTypes(int32_t id, const std::string& name,
                                            const std::vector<MemberDecl>& members) {
    U8(static_cast<uint8_t>(RecordType::SystemClassWithMembersAndTypes));
    ClassInfo(id, name, members);
    TypeInfo(members);
}

void Writer::ClassWithMembers(int32_t id, const std::string& name, const std::vector<std::string>& members,
                              int32_t libraryId) {
    U8(static_cast<uint8_t>(RecordType::ClassWithMembers));
    ClassInfo(id, name, members);
    I32(libraryId);
}

void Writer::SystemClassWithMembers(int32_t id, const std::string& name, const std::vector<std::string>& members) {
    U8(static_cast<uint8_t>(RecordType::SystemClassWithMembers));
    ClassInfo(id, name, members);
}

void Writer::ClassWithId(int32_t id, int32_t metadataId) {
    U8(static_cast<uint8_t>(RecordType::ClassWithId));
    I32(id);
    I32(metadataId);
}

void Writer::ObjectString(int32_t id, const std::string& text) {
    U8(static_cast<uint8_t>(RecordType::BinaryObjectString));
    I32(id);
    Lps(text);
}

void Writer::Reference(int32_t id) {
    U8(static_cast<uint8_t>(RecordType::MemberReference));
    I32(id);
}

void Writer::NullMultiple(int32_t count) {
    if (count >= 0 && count < 256) {
        U8(static_cast<uint8_t>(RecordType::ObjectNullMultiple256));
        U8(static_cast<uint8_t>(count));
    } else {
        U8(static_cast<uint8_t>(RecordType::ObjectNullMultiple));
        I32(count);
    }
}

void Writer::PrimitiveTyped(Prim type) {
    U8(static_cast<uint8_t>(RecordType::MemberPrimitiveTyped));
    U8(static_cast<uint8_t>(type));
}

void Writer::ArraySinglePrimitive(int32_t id, int32_t length, Prim type) {
    U8(static_cast<uint8_t>(RecordType::ArraySinglePrimitive));
    I32(id);
    I32(length);
    U8(static_cast<uint8_t>(type));
}

void Writer::ArraySingleObject(int32_t id, int32_t length) {
    U8(static_cast<uint8_t>(RecordType::ArraySingleObject));
    I32(id);
    I32(length);
}

void Writer::ArraySingleString(int32_t id, int32_t length) {
    U8(static_cast<uint8_t>(RecordType::ArraySingleString));
    I32(id);
    I32(length);
}

void Writer::BinaryArray(int32_t id, BinaryArrayType shape, const std::vector<int32_t>& lengths,
                         const std::vector<int32_t>& lowerBounds, const MemberType& element) {
    U8(static_cast<uint8_t>(RecordType::BinaryArray));
    I32(id);
    U8(static_cast<uint8_t>(shape));
    I32(static_cast<int32_t>(lengths.size()));
    for (int32_t l : lengths) I32(l);
    for (int32_t b : lowerBounds) I32(b);
    U8(static_cast<uint8_t>(element.type));
    AdditionalInfo(element);
}

}  // namespace qb::nrbf
