#pragma once

// Writes the records of a binary serialization stream one by one. It knows
// the wire form of each record, not which records make a valid graph: the
// serializer decides the order.

#include <cstdint>
#include <string>
#include <vector>

#include "record/nrbf_reader.h"

namespace qb::nrbf {

struct MemberDecl {
    std::string name;
    MemberType type;
};

class Writer {
public:
    const std::vector<uint8_t>& Bytes() const { return out_; }
    std::vector<uint8_t> Take() { return std::move(out_); }
    void Reserve(size_t bytes) { out_.reserve(bytes); }

    // Wire primitives, little-endian.
    void U8(uint8_t v) { out_.push_back(v); }
    void I32(int32_t v);
    void I64(int64_t v);
    void F64(double v);
    void F32(float v);
    void Bool(bool v) { U8(v ? 1 : 0); }
    // Length (7 bits per byte, low first) and UTF-8 bytes.
    void Lps(const std::string& text);

    void Header(int32_t rootId, int32_t headerId = -1, int32_t major = 1, int32_t minor = 0);
    void Library(int32_t id, const std::string& name);
    // Class header and member types; the member values follow.
    void ClassWithMembersAndTypes(int32_t id, const std::string& name, const std::vector<MemberDecl>& members,
                                  int32_t libraryId);
    void SystemClassWithMembersAndTypes(int32_t id, const std::string& name,
                                        const std::vector<MemberDecl>& members);
    void ClassWithMembers(int32_t id, const std::string& name, const std::vector<std::string>& members,
                          int32_t libraryId);
    void SystemClassWithMembers(int32_t id, const std::string& name, const std::vector<std::string>& members);
    void ClassWithId(int32_t id, int32_t metadataId);
    void ObjectString(int32_t id, const std::string& text);
    void Reference(int32_t id);
    void Null() { U8(static_cast<uint8_t>(RecordType::ObjectNull)); }
    void NullMultiple(int32_t count);  // the short form when it fits
    void PrimitiveTyped(Prim type);    // the value follows
    // Array header; the items follow.
    void ArraySinglePrimitive(int32_t id, int32_t length, Prim type);
    void ArraySingleObject(int32_t id, int32_t length);
    void ArraySingleString(int32_t id, int32_t length);
    void BinaryArray(int32_t id, BinaryArrayType shape, const std::vector<int32_t>& lengths,
                     const std::vector<int32_t>& lowerBounds, const MemberType& element);
    void MessageEnd() { U8(static_cast<uint8_t>(RecordType::MessageEnd)); }

private:
    void ClassInfo(int32_t id, const std::string& name, const std::vector<std::string>& members);
    void ClassInfo(int32_t id, const std::string& name, const std::vector<MemberDecl>& members);
    void TypeInfo(const std::vector<MemberDecl>& members);
    void AdditionalInfo(const MemberType& type);

    std::vector<uint8_t> out_;
};

inline MemberType PrimitiveMember(Prim p) { return MemberType{BinaryType::Primitive, p, {}, 0}; }
inline MemberType PrimitiveArrayMember(Prim p) { return MemberType{BinaryType::PrimitiveArray, p, {}, 0}; }
inline MemberType StringMember() { return MemberType{BinaryType::String, Prim::Null, {}, 0}; }
inline MemberType ObjectMember() { return MemberType{BinaryType::Object, Prim::Null, {}, 0}; }
inline MemberType SystemClassMember(const std::string& name) {
    return MemberType{BinaryType::SystemClass, Prim::Null, name, 0};
}
inline MemberType ClassMember(const std::string& name, int32_t libraryId) {
    return MemberType{BinaryType::Class, Prim::Null, name, libraryId};
}

}  // namespace qb::nrbf
